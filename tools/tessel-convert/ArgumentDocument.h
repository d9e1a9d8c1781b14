// The argument document the tool sends: the sixteen members, their
// defaults, and the document built from the defaults, an --args file and
// --set, in that order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tool {

struct Member {
    const char* name;
    int64_t defaultValue;
    const char* meaning;
};

// All sixteen members, in the order the library checks them, with defaults
// that make a plain copy with the stand-in converter.
extern const std::array<Member, 16> kMembers;

// The position of the member called `name` in kMembers (case counts).
std::optional<std::size_t> memberIndex(const std::string& name);

// The sixteen names, in the library's order.
std::vector<std::string> memberNames();

class ArgumentDocument {
public:
    // The defaults.
    ArgumentDocument();

    void setValue(std::size_t index, int64_t value) { values.at(index) = value; }

    // Applies one "Key=Value" of --set; on failure returns the message to
    // show (an unknown member with the names it is close to).
    std::optional<std::string> set(const std::string& assignment);

    // The document as compact JSON text, the members in the library's order.
    std::string json() const;

    // The same, one member a line, for people.
    std::string prettyJson() const;

private:
    std::array<int64_t, 16> values{};
};

}  // namespace tool

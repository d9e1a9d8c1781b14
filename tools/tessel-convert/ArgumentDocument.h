// The argument document the tool sends: the sixteen members, their
// defaults, and the document built from the defaults and --set.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tool {

struct Member {
    const char* name;
    int64_t defaultValue;
    const char* meaning;
};

// All sixteen members, in the order the library checks them, with defaults
// that make a plain copy with the stand-in converter.
extern const std::array<Member, 16> kMembers;

class ArgumentDocument {
public:
    ArgumentDocument();

    // Applies one "Key=Value"; on failure returns the message to show.
    std::optional<std::string> set(const std::string& assignment);

    // The document as JSON text.
    std::string json() const;

private:
    std::array<int64_t, 16> values{};
};

}  // namespace tool

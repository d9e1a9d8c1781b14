/*
 * Keeps one 64-bit integer for each entry of kMembers and turns them into JSON text. The table
 * drives everything: a member's position in it is also its position in the values array, so name
 * lookup, defaults, assignment and output all meet through that index. The constructor fills in
 * the defaults, later writes replace single values, and both JSON forms build a fresh object from
 * whatever the values are at that moment.
 */
#include "ArgumentDocument.h"

#include "JsonHandle.h"
#include "Quoting.h"
#include "Suggestion.h"

#include <cerrno>
#include <cstdlib>
#include <new>

namespace tool {

// contract:members (generated from contract/contract.json by contract/generate.py)
const std::array<Member, 16> kMembers{{
    {"AudioBitrate", 128000, "audio bit rate, bits per second"},
    {"AudioChannels", 2, "audio channel count"},
    {"AudioFormat", 1, "the converter's audio format code"},
    {"AudioSampleRate", 48000, "audio sample rate, Hz"},
    {"AudioIndex", 0, "index of the audio stream"},
    {"AudioId", 0, "id of the audio stream"},
    {"Container", 1, "the converter's container format code"},
    {"VideoCodec", 1, "the converter's video codec code"},
    {"VideoBitrate", 2000000, "video bit rate, bits per second"},
    {"VideoFrameRate", 25, "video frames per second, a whole number"},
    {"VideoHeight", 720, "video height, pixels"},
    {"VideoWidth", 1280, "video width, pixels"},
    {"VideoIndex", 0, "index of the video stream"},
    {"VideoId", 0, "id of the video stream"},
    {"ConvPriority", 1, "conversion priority"},
    {"AcceleratorActivated", 0, "hardware acceleration, on when 1"},
}};
// /contract:members

namespace {

// A JSON integer: an optional minus sign and decimal digits, within 64 bits.
std::optional<int64_t> parseInteger(const std::string& text) {
    // The digits start after an optional minus sign; an empty text and a lone "-" leave none and
    // are refused.
    const std::size_t digitsAt = (!text.empty() && text[0] == '-') ? 1 : 0;
    if (text.size() == digitsAt) {
        return std::nullopt;
    }
    // strtoll by itself would accept leading blanks and a plus sign, so " 5" and "+5" have to be
    // turned away here.
    for (std::size_t i = digitsAt; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
    }
    // strtoll reports overflow only through errno and never resets it, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || end != text.c_str() + text.size()) {
        return std::nullopt;
    }
    return static_cast<int64_t>(value);
}

}  // namespace

std::optional<std::size_t> memberIndex(const std::string& name) {
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
        if (name == kMembers[i].name) {
            return i;
        }
    }
    return std::nullopt;
}

std::vector<std::string> memberNames() {
    std::vector<std::string> names;
    for (const Member& member : kMembers) {
        names.emplace_back(member.name);
    }
    return names;
}

ArgumentDocument::ArgumentDocument() {
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
        values[i] = kMembers[i].defaultValue;
    }
}

std::optional<std::string> ArgumentDocument::set(const std::string& assignment) {
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos) {
        return "--set expects Key=Value, got " + quoted(assignment);
    }
    // The split is at the first '=', so "A=B=C" gives the key "A" and the text "B=C", which then
    // fails as an integer.
    const std::string key = assignment.substr(0, equals);
    const std::string text = assignment.substr(equals + 1);
    const std::optional<std::size_t> index = memberIndex(key);
    if (!index) {
        return "--set: unknown member " + quoted(key) + didYouMean(key, memberNames()) +
               " (tessel-convert defaults lists the sixteen)";
    }
    const std::optional<int64_t> value = parseInteger(text);
    if (!value) {
        return "--set " + key + ": " + quoted(text) +
               " is not an integer (decimal digits, optionally after '-', within signed 64 bits)";
    }
    // Reached only when both the key and the number are good, so a refused assignment leaves the
    // document as it was; a repeated key simply overwrites.
    values[*index] = *value;
    return std::nullopt;
}

namespace {

JsonPtr documentObject(const std::array<int64_t, 16>& values) {
    JsonPtr root = ownJson(json_object());
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
        // release() gives up ownership because json_object_set_new takes over the reference, even
        // when it fails.
        if (json_object_set_new(root.get(), kMembers[i].name, ownJson(json_integer(values[i])).release()) != 0) {
            throw std::bad_alloc();
        }
    }
    return root;
}

}  // namespace

std::string ArgumentDocument::json() const {
    return dumpJson(documentObject(values).get());
}

std::string ArgumentDocument::prettyJson() const {
    return dumpJson(documentObject(values).get(), JSON_INDENT(2));
}

}  // namespace tool

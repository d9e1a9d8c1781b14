#pragma once
// The argument document that the unit, end-to-end and unload tests and the
// benchmarks start conversions with: all sixteen required members.
#include <string>

inline constexpr const char kArgumentsDocument[] =
    R"({"AudioBitrate":128000,"AudioChannels":2,"AudioFormat":3,"AudioSampleRate":48000,)"
    R"("AudioIndex":0,"AudioId":1,"Container":4,"VideoCodec":5,"VideoBitrate":2000000,)"
    R"("VideoFrameRate":25,"VideoHeight":720,"VideoWidth":1280,"VideoIndex":0,"VideoId":2,)"
    R"("ConvPriority":1,"AcceleratorActivated":0})";

// The document with `overrides` (members, comma-separated) appended; a
// repeated member counts with its last value.
inline std::string argumentsJson(const std::string& overrides = "") {
    std::string json = kArgumentsDocument;
    if (!overrides.empty()) {
        json.insert(json.size() - 1, "," + overrides);
    }
    return json;
}

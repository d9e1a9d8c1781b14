/*
 * Parses the JSON text once, then walks one table that pairs each required key with the log line
 * for its failure and a function that writes the value into the audio block, the video block or
 * the task values. Lookup, type check and storing go member by member, so the table's order
 * decides which fault is logged. The acceleration message is written only after the whole table
 * has passed.
 */
#include "ConversionArguments.h"

#include <jansson.h>

#include <memory>

#include "LogSite.h"
#include "support/ResultCodes.h"

namespace tessel_duvu {
namespace {

// The 32-bit fields keep the low 32 bits of the document's 64-bit value.
int32_t narrowed(json_int_t value) {
    // Wraps without a range error: 4294967297 is stored as 1 and 4294967295 as -1, so an
    // AcceleratorActivated of 4294967297 also switches acceleration on.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

using Store = void (*)(ConversionArguments&, json_int_t);

struct Member {
    const char* key;
    int line;  // the line its is-invalid message carries
    Store store;
};

// Examination order: audio members, Container and the video members, then the
// two task values. The bitrates are 64-bit fields and take the full value.
constexpr Member kMembers[] = {
    {"AudioBitrate", 177, [](ConversionArguments& a, json_int_t v) { a.audio.audioBitrate = v; }},
    {"AudioChannels", 189, [](ConversionArguments& a, json_int_t v) { a.audio.audioChannels = narrowed(v); }},
    {"AudioFormat", 201, [](ConversionArguments& a, json_int_t v) { a.audio.audioFormat = narrowed(v); }},
    {"AudioSampleRate", 213, [](ConversionArguments& a, json_int_t v) { a.audio.audioSampleRate = narrowed(v); }},
    {"AudioIndex", 225, [](ConversionArguments& a, json_int_t v) { a.audio.audioIndex = narrowed(v); }},
    {"AudioId", 237, [](ConversionArguments& a, json_int_t v) { a.audio.audioId = narrowed(v); }},
    {"Container", 249, [](ConversionArguments& a, json_int_t v) { a.video.container = narrowed(v); }},
    {"VideoCodec", 261, [](ConversionArguments& a, json_int_t v) { a.video.videoCodec = narrowed(v); }},
    {"VideoBitrate", 273, [](ConversionArguments& a, json_int_t v) { a.video.videoBitrate = v; }},
    {"VideoFrameRate", 285, [](ConversionArguments& a, json_int_t v) { a.video.videoFrameRate = static_cast<double>(v); }},
    {"VideoHeight", 297, [](ConversionArguments& a, json_int_t v) { a.video.videoHeight = narrowed(v); }},
    {"VideoWidth", 309, [](ConversionArguments& a, json_int_t v) { a.video.videoWidth = narrowed(v); }},
    {"VideoIndex", 321, [](ConversionArguments& a, json_int_t v) { a.video.videoIndex = narrowed(v); }},
    {"VideoId", 333, [](ConversionArguments& a, json_int_t v) { a.video.videoId = narrowed(v); }},
    {"ConvPriority", 344, [](ConversionArguments& a, json_int_t v) { a.priority = narrowed(v); }},
    {"AcceleratorActivated", 357, [](ConversionArguments& a, json_int_t v) { a.acceleration = narrowed(v) == 1; }},
};

// Gives back the one reference json_loads returned, at whichever return ends the parse; unique_ptr
// skips it when the load failed and the pointer is null.
struct JsonRelease {
    void operator()(json_t* document) const { json_decref(document); }
};

}  // namespace

int parseConversionArguments(const char* json, ConversionArguments& out) {
    json_error_t error;
    const std::unique_ptr<json_t, JsonRelease> root(json_loads(json, 0, &error));
    if (!root) {
        logMessage(logcat::kConvJsonLoads, static_cast<const char*>(error.text));
        return kResultFailed;
    }
    for (const Member& member : kMembers) {
        // The reference is borrowed from the root, so it must not be released here. A root that is
        // an array yields null for the first key and is reported as AudioBitrate, with 100001
        // rather than 100006.
        json_t* value = json_object_get(root.get(), member.key);
        // A JSON real is refused even when whole: VideoFrameRate 30 passes and is stored as 30.0,
        // while 30.0 or 29.97 in the document fails.
        if (value == nullptr || !json_is_integer(value)) {
            logMessage(logcat::Site{logcat::kError, member.line, logcat::kConvMemberPrefix},
                       member.key, logcat::kConvMemberSuffix);
            return kResultInvalidArgument;
        }
        member.store(out, json_integer_value(value));
    }
    if (out.acceleration) {
        logMessage(logcat::kConvAccelerated);
    }
    return kResultOk;
}

}  // namespace tessel_duvu

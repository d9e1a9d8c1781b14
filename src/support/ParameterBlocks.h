#pragma once
// The two settings records handed to the converter by address. The converter
// reads them by byte offset, so the layout is fixed to the byte (little-endian,
// two's complement). Bytes this library does not set are zero. The 64-bit
// fields are 8-aligned on every target (i386 would align them to 4 by
// default), so a block has the same alignment in 32- and 64-bit builds.
#include <cstddef>
#include <cstdint>

struct VideoParams {
    int32_t videoId = 0;            // VideoId
    int32_t videoIndex = 0;         // VideoIndex
    int32_t videoWidth = 0;         // VideoWidth
    int32_t videoHeight = 0;        // VideoHeight
    alignas(8) int64_t videoBitrate = 0;      // VideoBitrate
    alignas(8) double videoFrameRate = 0.0;   // VideoFrameRate
    uint8_t unset32[8] = {};
    int32_t container = 0;          // Container
    int32_t videoCodec = 0;         // VideoCodec
    uint8_t unset48[3080] = {};
};

struct AudioParams {
    int32_t audioId = 0;            // AudioId
    int32_t audioIndex = 0;         // AudioIndex
    alignas(8) int64_t audioBitrate = 0;      // AudioBitrate
    int32_t audioSampleRate = 0;    // AudioSampleRate
    int32_t audioChannels = 0;      // AudioChannels
    uint8_t unset24[8] = {};
    int32_t audioFormat = 0;        // AudioFormat
    uint8_t unset36[3076] = {};
};

static_assert(sizeof(double) == 8, "double must be IEEE 754 binary64");
static_assert(sizeof(VideoParams) == 3128, "VideoParams layout");
static_assert(alignof(VideoParams) == 8, "VideoParams alignment");
static_assert(offsetof(VideoParams, videoId) == 0, "VideoId offset");
static_assert(offsetof(VideoParams, videoIndex) == 4, "VideoIndex offset");
static_assert(offsetof(VideoParams, videoWidth) == 8, "VideoWidth offset");
static_assert(offsetof(VideoParams, videoHeight) == 12, "VideoHeight offset");
static_assert(offsetof(VideoParams, videoBitrate) == 16, "VideoBitrate offset");
static_assert(offsetof(VideoParams, videoFrameRate) == 24, "VideoFrameRate offset");
static_assert(offsetof(VideoParams, unset32) == 32, "VideoParams gap at 32");
static_assert(offsetof(VideoParams, container) == 40, "Container offset");
static_assert(offsetof(VideoParams, videoCodec) == 44, "VideoCodec offset");
static_assert(offsetof(VideoParams, unset48) == 48, "VideoParams tail at 48");

static_assert(sizeof(AudioParams) == 3112, "AudioParams layout");
static_assert(alignof(AudioParams) == 8, "AudioParams alignment");
static_assert(offsetof(AudioParams, audioId) == 0, "AudioId offset");
static_assert(offsetof(AudioParams, audioIndex) == 4, "AudioIndex offset");
static_assert(offsetof(AudioParams, audioBitrate) == 8, "AudioBitrate offset");
static_assert(offsetof(AudioParams, audioSampleRate) == 16, "AudioSampleRate offset");
static_assert(offsetof(AudioParams, audioChannels) == 20, "AudioChannels offset");
static_assert(offsetof(AudioParams, unset24) == 24, "AudioParams gap at 24");
static_assert(offsetof(AudioParams, audioFormat) == 32, "AudioFormat offset");
static_assert(offsetof(AudioParams, unset36) == 36, "AudioParams tail at 36");

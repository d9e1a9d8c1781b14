/*
 * Checks the parameter blocks as raw memory: zero when fresh, the frame rate at a fixed offset,
 * and copies equal byte for byte.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "support/ParameterBlocks.h"

namespace {

template <typename Block>
bool allZero(const Block& block) {
    // Comparing bytes rather than members also covers the unset areas, which have no meaning of
    // their own to compare.
    unsigned char bytes[sizeof(Block)];
    std::memcpy(bytes, &block, sizeof bytes);
    for (unsigned char byte : bytes) {
        if (byte != 0) {
            return false;
        }
    }
    return true;
}

TEST(ParameterBlocks, FreshBlocksAreAllZero) {
    EXPECT_TRUE(allZero(VideoParams{}));
    EXPECT_TRUE(allZero(AudioParams{}));
    static_assert(std::is_trivially_copyable_v<VideoParams>);
    static_assert(std::is_trivially_copyable_v<AudioParams>);
}

TEST(ParameterBlocks, FrameRateIsADoubleAtByte24) {
    VideoParams video;
    video.videoFrameRate = 25;
    double stored = 0;
    std::memcpy(&stored, reinterpret_cast<const unsigned char*>(&video) + 24, sizeof stored);
    EXPECT_EQ(stored, 25.0);
}

TEST(ParameterBlocks, CopyTakesEveryByteIncludingUnsetOnes) {
    VideoParams video;
    // Nonzero marks, since a fresh block is all zero and a copy that skipped these bytes could
    // otherwise still compare equal.
    video.unset48[3079] = 0xAB;
    video.unset32[0] = 0xCD;
    AudioParams audio;
    audio.unset36[3075] = 0xEF;
    const VideoParams videoCopy = video;
    const AudioParams audioCopy = audio;
    EXPECT_EQ(std::memcmp(&videoCopy, &video, sizeof video), 0);
    EXPECT_EQ(std::memcmp(&audioCopy, &audio, sizeof audio), 0);
}

}  // namespace

#pragma once
// Result codes of the entry points, for every layer; the public header carries
// the same values (tied to these in api/tessel-duvu.cpp).

namespace tessel_duvu {

inline constexpr int kResultOk = 0;
inline constexpr int kResultInvalidArgument = 100001;
inline constexpr int kResultFailed = 100006;
inline constexpr int kUniteNoFactory = -7;
inline constexpr int kUniteSaveRefused = -8;
inline constexpr int kUniteFailed = -9;

// Error codes the library itself stores for a task: the converter delivered
// no transcoder, or failed without giving a code.
inline constexpr int kTaskNoTranscoder = kUniteNoFactory;
inline constexpr int kTaskFailedWithoutCode = kUniteFailed;

}  // namespace tessel_duvu

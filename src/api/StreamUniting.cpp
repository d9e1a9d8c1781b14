#include "StreamUniting.h"

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "PathCheck.h"
#include "support/ResultCodes.h"
#include "external/tessel/tessel.h"
#include "support/CancellationHeld.h"
#include "support/ForeignCall.h"
#include "support/LogSite.h"
#include "support/Utf16ToUtf8.h"
#include "worker/Waiter.h"

namespace tessel_duvu {
namespace {

constexpr std::chrono::milliseconds kPollPeriod{500};
constexpr std::chrono::milliseconds kSettlePause{100};

std::string utf8Path(const char16_t* path) { return utf16ToUtf8(wideFromPath(path)); }

// Polls until the converter is done (0) or has failed (-9).
int pollUntilDone(IMediaTranscoder& transcoder, Waiter& waiter) {
    for (;;) {
        const std::optional<double> progress = callForeign([&] { return transcoder.getProgress(); });
        if (!progress) {
            logMessage(logcat::kUniteCallThrew, "getProgress", logcat::kThrew);
            return kUniteFailed;
        }
        if (*progress < 0.0) {
            logMessageWith(logcat::kUniteFailed, [&](Plinth::CLogMsgMultibyte& message) {
                message << *progress << logcat::kUniteErrcode;
                if (const std::optional<int> code = callForeign([&] { return transcoder.getErrorCode(); })) {
                    message << *code;
                } else {
                    message << logcat::kUnknownCode;
                }
            });
            return kUniteFailed;
        }
        if (std::isnan(*progress) || *progress >= 100.0) {
            return kResultOk;
        }
        waiter.wait(kPollPeriod, nullptr);
    }
}

// Ends the transcoder through its factory exactly once, also when a path
// conversion runs out of memory halfway, the converter throws or the calling
// thread is cancelled.
class TranscoderHandle {
public:
    TranscoderHandle(IFactoryConv& factory, IMediaTranscoder& transcoder)
        : factory_(factory), transcoder_(&transcoder) {}
    ~TranscoderHandle() {
        // A destructor cannot let a forced unwind out: a cancel waits until
        // the transcoder is gone.
        const CancellationHeld uncancelled;
        destroy();
    }
    TranscoderHandle(const TranscoderHandle&) = delete;
    TranscoderHandle& operator=(const TranscoderHandle&) = delete;

    IMediaTranscoder* operator->() const { return transcoder_; }
    IMediaTranscoder& operator*() const { return *transcoder_; }
    void destroy() {
        // Cleared before the call: a destroyTranscoder that throws counts as done.
        if (IMediaTranscoder* const transcoder = std::exchange(transcoder_, nullptr)) {
            callForeign([&] { return factory_.destroyTranscoder(transcoder); });
        }
    }

private:
    IFactoryConv& factory_;
    IMediaTranscoder* transcoder_;
};

// A transcoder call before the polling threw: the converter failed.
int converterThrew(TranscoderHandle& transcoder, const char* operation) {
    logMessage(logcat::kUniteCallThrew, operation, logcat::kThrew);
    transcoder.destroy();
    return kUniteFailed;
}

}  // namespace

int uniteStreams(const char16_t* firstInputPath, const char16_t* secondInputPath,
                 const char16_t* outputPath) {
    logMessage(logcat::kUniteEnter);
    if (firstInputPath == nullptr || secondInputPath == nullptr || outputPath == nullptr) {
        logMessage(logcat::kUnitePathNull);
        return kResultInvalidArgument;
    }
    if (!acceptPath(firstInputPath, logcat::kUniteFirstNotUtf16) ||
        !acceptPath(secondInputPath, logcat::kUniteSecondNotUtf16) ||
        !acceptPath(outputPath, logcat::kUniteOutputNotUtf16)) {
        return kResultInvalidArgument;
    }
    IFactoryConv* factory = nullptr;
    if (!callForeign([&] { return createFactoryConv(&factory); }).value_or(false) ||
        factory == nullptr) {
        logMessage(logcat::kUniteNoFactory);
        return kUniteNoFactory;
    }
    IMediaTranscoder* created = nullptr;
    // Whatever a throwing createTranscoder left behind is not ours to destroy.
    if (!callForeign([&] { return factory->createTranscoder(1, "", &created, 0, 0, 0); }) ||
        created == nullptr) {
        logMessage(logcat::kUniteNoTranscoder);
        return kUniteNoFactory;
    }
    TranscoderHandle transcoder(*factory, *created);
    // Each path is converted before its call, so only the converter's own
    // failures count as thrown by it.
    if (!callForeign([&, path = utf8Path(firstInputPath)] { return transcoder->open(path.c_str()); }) ||
        !callForeign([&, path = utf8Path(secondInputPath)] { return transcoder->open(path.c_str()); })) {
        return converterThrew(transcoder, "open");
    }
    const std::optional<int> saving =
        callForeign([&, path = utf8Path(outputPath)] { return transcoder->save(path.c_str(), 0); });
    if (!saving) {
        return converterThrew(transcoder, "save");
    }
    if (*saving != 0) {
        logMessage(logcat::kUniteSaveRefused, *saving);
        transcoder.destroy();
        return kUniteSaveRefused;
    }
    Waiter& waiter = currentWaiter();
    const int result = pollUntilDone(*transcoder, waiter);
    waiter.wait(kSettlePause, nullptr);
    transcoder.destroy();
    if (result != kResultOk) {
        logMessage(logcat::kUniteReturn, result);
    } else {
        logMessage(logcat::kUniteLeave);
    }
    return result;
}

}  // namespace tessel_duvu

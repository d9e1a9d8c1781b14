#include "StreamUniting.h"

#include <chrono>
#include <cmath>
#include <string>

#include "PathCheck.h"
#include "ResultCodes.h"
#include "external/tessel/tessel.h"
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
        const double progress = transcoder.getProgress();
        if (progress < 0.0) {
            logMessageWith(logcat::kUniteFailed, [&](Plinth::CLogMsgMultibyte& message) {
                message << progress << logcat::kUniteErrcode << transcoder.getErrorCode();
            });
            return kUniteFailed;
        }
        if (std::isnan(progress) || progress >= 100.0) {
            return kResultOk;
        }
        waiter.wait(kPollPeriod, nullptr);
    }
}

// Ends the transcoder through its factory exactly once, also when a path
// conversion runs out of memory halfway.
class TranscoderHandle {
public:
    TranscoderHandle(IFactoryConv& factory, IMediaTranscoder& transcoder)
        : factory_(factory), transcoder_(&transcoder) {}
    ~TranscoderHandle() { destroy(); }
    TranscoderHandle(const TranscoderHandle&) = delete;
    TranscoderHandle& operator=(const TranscoderHandle&) = delete;

    IMediaTranscoder* operator->() const { return transcoder_; }
    IMediaTranscoder& operator*() const { return *transcoder_; }
    void destroy() {
        if (transcoder_ != nullptr) {
            factory_.destroyTranscoder(transcoder_);
            transcoder_ = nullptr;
        }
    }

private:
    IFactoryConv& factory_;
    IMediaTranscoder* transcoder_;
};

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
    if (!createFactoryConv(&factory) || factory == nullptr) {
        logMessage(logcat::kUniteNoFactory);
        return kUniteNoFactory;
    }
    IMediaTranscoder* created = nullptr;
    factory->createTranscoder(1, "", &created, 0, 0, 0);
    if (created == nullptr) {
        logMessage(logcat::kUniteNoTranscoder);
        return kUniteNoFactory;
    }
    TranscoderHandle transcoder(*factory, *created);
    transcoder->open(utf8Path(firstInputPath).c_str());
    transcoder->open(utf8Path(secondInputPath).c_str());
    const int saving = transcoder->save(utf8Path(outputPath).c_str(), 0);
    if (saving != 0) {
        logMessage(logcat::kUniteSaveRefused, saving);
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

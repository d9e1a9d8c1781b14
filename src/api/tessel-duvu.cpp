// The six exported functions. Each body runs behind one barrier that turns
// any exception into a result code, so none ever reaches the host. The one
// thing let through is a forced unwind: the host's own thread cancelled (or
// ended by pthread_exit) inside the call, which the host asked for and which
// must run to the thread's end. Each body runs with cancellation deferred;
// the caller's own type comes back on return.
#include "tessel-duvu/tessel-duvu.h"

#include <exception>
#include <new>

#include "support/ResultCodes.h"
#include "StreamUniting.h"
#include "TaskRegistry.h"
#include "external/tessel/tessel.h"
#include "support/DeferredCancellation.h"
#include "support/ForcedUnwind.h"
#include "support/LogSite.h"

namespace {

using namespace tessel_duvu;

// The public header spells the codes as macros for C hosts; they are the
// library's own values.
static_assert(TESSEL_OK == kResultOk);
static_assert(TESSEL_E_INVALID_ARGUMENT == kResultInvalidArgument);
static_assert(TESSEL_E_FAILED == kResultFailed);
static_assert(TESSEL_E_UNITE_NO_FACTORY == kUniteNoFactory);
static_assert(TESSEL_E_UNITE_SAVE_REFUSED == kUniteSaveRefused);
static_assert(TESSEL_E_UNITE_FAILED == kUniteFailed);
static_assert(TESSEL_E_TASK_NO_TRANSCODER == kTaskNoTranscoder);
static_assert(TESSEL_E_TASK_FAILED == kTaskFailedWithoutCode);

template <typename Body>
int guarded(const char* entryPoint, int failure, Body&& body) {
    DeferredCancellation deferred;
    const logcat::Site site{logcat::kError, logcat::kInternalErrorLine, entryPoint};
    int result = failure;
    try {
        result = body();
    } catch (const ForcedUnwind&) {
        throw;  // what the body held, its destructors have released
    } catch (const std::bad_alloc&) {
        logMessage(site, logcat::kOutOfMemory);
    } catch (const std::exception& error) {
        logMessage(site, logcat::kInternalError, error.what());
    } catch (...) {
        logMessage(site, logcat::kInternalError, "unknown exception");
    }
    // An asynchronous cancel that came meanwhile acts here, the call done.
    deferred.restore();
    return result;
}

}  // namespace

extern "C" {

int tessel_conv_raw(const char16_t* sourcePath, const char16_t* destinationPath,
                    const char* argumentsJson, uint64_t* taskID) {
    return guarded("tessel_conv_raw", kResultFailed, [&] {
        return taskRegistry().startConversion(sourcePath, destinationPath, argumentsJson, taskID);
    });
}

int tessel_conv_getProgress_raw(uint64_t taskID, double* progress, int* errorCode) {
    return guarded("tessel_conv_getProgress_raw", kResultFailed,
                   [&] { return taskRegistry().queryProgress(taskID, progress, errorCode); });
}

int tessel_conv_close_raw(uint64_t taskID) {
    return guarded("tessel_conv_close_raw", kResultFailed,
                   [&] { return taskRegistry().closeTask(taskID); });
}

int tessel_uniteStreams(const char16_t* firstInputPath, const char16_t* secondInputPath,
                        const char16_t* outputPath) {
    return guarded("tessel_uniteStreams", kUniteFailed, [&] {
        return uniteStreams(firstInputPath, secondInputPath, outputPath);
    });
}

int tessel_saveFrameRaw(int32_t streamIndex, int32_t frameNumber, double timeSeconds) {
    return guarded("tessel_saveFrameRaw", kResultFailed,
                   [&] { return saveFrameRaw(streamIndex, frameNumber, timeSeconds); });
}

int tessel_audioConvRaw(const char16_t* sourcePath, const char16_t* destinationPath,
                        int32_t sampleRate, int32_t channels) {
    return guarded("tessel_audioConvRaw", kResultFailed, [&] {
        return audioConvRaw(sourcePath, destinationPath, sampleRate, channels);
    });
}

}  // extern "C"

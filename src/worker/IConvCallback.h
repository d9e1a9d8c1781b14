#pragma once

namespace tessel_duvu {

// Where a conversion worker reports. All three operations are called on the
// worker's own thread; onFinished() comes exactly once, as the last call.
// There is no destruction through this interface.
class IConvCallback {
public:
    // Job `jobNumber` (1-based) has reached `percent`, strictly between 0 and 100.
    virtual void onProgress(int jobNumber, double percent) = 0;
    // A failure code from the converter (or the library's own -7 / -9).
    virtual void onError(int code) = 0;
    // The worker has ended its job list: success, failure or cancellation.
    virtual void onFinished() = 0;

protected:
    ~IConvCallback() = default;
};

}  // namespace tessel_duvu

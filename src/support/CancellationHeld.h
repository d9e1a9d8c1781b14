#pragma once
// Holds off thread cancellation on the calling thread for its lifetime. A
// cancel requested meanwhile stays pending and acts at the thread's first
// cancellation point afterwards. Used where a cancellation could not be let
// through: in destructors (a forced unwind cannot leave one) and in waits for
// a worker, which must end with the worker joined.
#ifndef _WIN32
#include <pthread.h>
#endif

namespace tessel_duvu {

class CancellationHeld {
public:
#ifndef _WIN32
    CancellationHeld() noexcept { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous_); }
    ~CancellationHeld() { pthread_setcancelstate(previous_, nullptr); }
#else
    CancellationHeld() noexcept = default;
#endif

    CancellationHeld(const CancellationHeld&) = delete;
    CancellationHeld& operator=(const CancellationHeld&) = delete;

private:
#ifndef _WIN32
    int previous_ = PTHREAD_CANCEL_ENABLE;
#endif
};

}  // namespace tessel_duvu

#pragma once
// Makes thread cancellation deferred on the calling thread for one call into
// the library: a host thread whose cancellation is asynchronous could
// otherwise be cancelled at any instruction, inside a lock or an allocation,
// or the moment a destructor lets cancellation act again (a forced unwind
// out of a destructor ends the process). With the type deferred, such a
// cancel waits for the next cancellation point.
//
// restore() gives the caller its own type back. Where that type is
// asynchronous and a cancel is pending, the cancel acts inside restore():
// call it where a forced unwind may leave, never from a destructor. A call
// that a forced unwind ends never restores; its thread is ending.
#ifndef _WIN32
#include <pthread.h>
#endif

namespace tessel_duvu {

class DeferredCancellation {
public:
#ifndef _WIN32
    // pthread_setcanceltype is async-cancel-safe.
    DeferredCancellation() noexcept { pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &previous_); }
    void restore() { pthread_setcanceltype(previous_, nullptr); }
#else
    // (Windows has no thread cancellation.)
    DeferredCancellation() noexcept {}
    void restore() {}
#endif

    DeferredCancellation(const DeferredCancellation&) = delete;
    DeferredCancellation& operator=(const DeferredCancellation&) = delete;

private:
#ifndef _WIN32
    int previous_ = PTHREAD_CANCEL_DEFERRED;
#endif
};

}  // namespace tessel_duvu

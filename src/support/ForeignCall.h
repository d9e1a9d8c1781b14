#pragma once
// The converter and the logging service are foreign code: any call into them
// may throw. Every such call is made through callForeign, which stops what it
// throws right where the call is made.
#include <optional>
#include <utility>

#include "ForcedUnwind.h"

namespace tessel_duvu {

// Makes one foreign call and returns its result, or nothing when it threw.
// A call that threw counts as made: callers never make it again (a handle
// that the call ends is cleared before the call).
//
// A forced unwind (the thread cancelled, or ended by pthread_exit, inside
// the call) is let through: the call counts as made, as one that threw, and
// the caller releases what it holds on the way out.
template <typename Call>
auto callForeign(Call&& call) -> std::optional<decltype(std::forward<Call>(call)())> {
    try {
        return std::forward<Call>(call)();
    } catch (const ForcedUnwind&) {
        throw;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace tessel_duvu

#pragma once
// The converter and the logging service are foreign code: any call into them
// may throw. Every such call is made through callForeign, which stops what it
// throws right where the call is made.
#include <optional>
#include <utility>

namespace tessel_duvu {

// Makes one foreign call and returns its result, or nothing when it threw.
// A call that threw counts as made: callers never make it again (a handle
// that the call ends is cleared before the call).
template <typename Call>
auto callForeign(Call&& call) noexcept -> std::optional<decltype(std::forward<Call>(call)())> {
    try {
        return std::forward<Call>(call)();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace tessel_duvu

#pragma once
// Runs a call that a fault could make block for good on a thread of its own,
// so the test can wait for it with a timeout and fail instead of hanging. A
// call that never returns is left behind, detached: whatever it touches must
// stay alive by itself (capture shared pointers or values).
#include <future>
#include <thread>
#include <utility>

namespace testdetached {

template <typename Body>
auto runDetached(Body body) -> std::future<decltype(body())> {
    std::packaged_task<decltype(body())()> task(std::move(body));
    auto result = task.get_future();
    std::thread(std::move(task)).detach();
    return result;
}

}  // namespace testdetached

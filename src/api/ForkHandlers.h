#pragma once

namespace tessel_duvu {

class TaskRegistry;

// Makes `registry` the one that the process's fork handlers act on, and
// registers the handlers (pthread_atfork) the first time; they go with the
// library when it is unloaded. The library's one registry is installed when
// it is made; a test may put one of its own in its place for a while. Where
// there is no fork() it does nothing.
void installForkHandlers(TaskRegistry& registry) noexcept;

}  // namespace tessel_duvu

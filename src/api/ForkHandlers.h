#pragma once

namespace tessel_duvu {

class TaskRegistry;

// Registers the process's fork handlers for the library's one registry
// (pthread_atfork; they go with the library when it is unloaded). Where
// there is no fork() it does nothing.
void installForkHandlers(TaskRegistry& registry) noexcept;

}  // namespace tessel_duvu

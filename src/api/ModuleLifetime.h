#pragma once
// How the library's own code stays in the process while its workers run it,
// and whether its teardown may wait for them. POSIX: ModuleLifetimePosix.cpp;
// Windows: ModuleLifetimeWindows.cpp.
//
// POSIX: unloading (dlclose) runs the library's static destructors under the
// loader's lock, where joining a worker deadlocks once the converter takes
// that lock itself (dlsym, dlopen of a plugin) inside a call the worker is
// in. So the first task started pins the library (RTLD_NODELETE): from then
// on dlclose never unloads it, tasks left open go on running and are still
// closed through the entry points (a later dlopen finds the same instance,
// ids continuing), and the destructors run only at process exit, outside
// that lock, where the table's teardown cancels and joins the tasks left
// open.
//
// Windows: the static destructors run from DllMain, under the loader lock,
// where a join deadlocks (a thread's exit needs that lock) and no foreign
// call is safe. So the first task started pins the DLL: from then on
// FreeLibrary never unloads it, tasks left open go on running and are still
// closed through the entry points (a later LoadLibrary finds the same
// instance, ids continuing), and the destructors run only at process exit,
// after Windows has ended every other thread. They then neither join nor
// call the converter: the tasks left open are abandoned with the process.
namespace tessel_duvu {

// Called by every start once it has made its worker's thread (the first one
// pins while that thread starts), before the start returns: the library
// cannot go while the start is in it. False when the library cannot make
// sure it stays loaded while the worker runs; the start then cancels and
// joins its worker and fails. (ModuleLifetime.cpp: pins once, through
// pinThisLibrary.)
bool keepLoadedWhileTasksRun() noexcept;

// Pins the library (or program) that holds this code for the life of the
// process; whether it is. Pinning twice is harmless.
bool pinThisLibrary() noexcept;

// Makes keepLoadedWhileTasksRun() answer `pin()` from then on, pinned or not
// (null gives the real answer back). Only for tests, and only while no start
// is in progress.
void replacePinForTesting(bool (*pin)()) noexcept;

// Whether the table's teardown may cancel and join the tasks left open:
// false while a Windows process exits.
bool teardownMayJoinWorkers() noexcept;

}  // namespace tessel_duvu

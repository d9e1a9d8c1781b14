#pragma once
// Thread cancellation (pthread_cancel) and pthread_exit end a thread by a
// forced unwind: an exception without a type of its own that runs every
// destructor on its way and must never be stopped; a handler that swallows
// it ends the process ("exception not rethrown"). Every catch-all of the
// library catches ForcedUnwind first, releases what it holds and rethrows.
//
// Only the GNU C++ library on POSIX threads has forced unwinds; elsewhere
// (Windows included) ForcedUnwind is a type that nothing throws, so the same
// handlers compile and never run.
#if defined(__GLIBCXX__) && !defined(_WIN32) && defined(__has_include)
#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define TESSEL_DUVU_HAVE_FORCED_UNWIND 1
#endif
#endif

namespace tessel_duvu {

#ifdef TESSEL_DUVU_HAVE_FORCED_UNWIND
using ForcedUnwind = abi::__forced_unwind;
#else
struct ForcedUnwind {};
#endif

}  // namespace tessel_duvu

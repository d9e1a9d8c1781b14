#pragma once
// Heap allocations made by the calling thread through the global operator
// new (all forms), counted by this benchmark's own replacement of it.
#include <cstdint>

namespace bench {
uint64_t threadAllocations();
}

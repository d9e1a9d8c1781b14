// Replaces the global operator new and delete of the benchmark program with
// counting forwarders to malloc and free.
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

// One count per thread, so the increment needs no atomic and allocations on other threads stay out
// of the caller's figure. It is never reset: a measurement subtracts two readings taken on the
// same thread.
thread_local uint64_t allocations = 0;

// Counts the request once, before the first attempt, so retries after a new-handler add nothing
// and a request that finally fails is still counted.
void* allocate(std::size_t size) {
    ++allocations;
    // malloc(0) may return null, which the loop would take for exhausted memory, while operator
    // new must return a non-null pointer even for size zero.
    if (size == 0) {
        size = 1;
    }
    for (;;) {
        if (void* memory = std::malloc(size)) {
            return memory;
        }
        // Read again on each round, because a handler may install another or remove itself. A
        // handler that returns leads to a new attempt; with none installed the request ends in
        // bad_alloc.
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    ++allocations;
    const auto align = static_cast<std::size_t>(alignment);
    // Rounds up to a multiple of the alignment, as aligned_alloc requires: 100 bytes at alignment
    // 64 give 163 / 64 * 64 = 128. Size 0 gives 63 / 64 * 64 = 0, which the next step raises to
    // 64.
    std::size_t rounded = (size + align - 1) / align * align;
    if (rounded == 0) {
        rounded = align;
    }
    for (;;) {
        if (void* memory = std::aligned_alloc(align, rounded)) {
            return memory;
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

}  // namespace

namespace bench {
uint64_t threadAllocations() { return allocations; }
}  // namespace bench

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// Catches whatever a new-handler throws as well as bad_alloc, since an exception leaving a
// noexcept function would terminate the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

// Every form of delete can end in free, which releases memory from both malloc and aligned_alloc,
// so size and alignment are ignored. Deleting leaves the count unchanged.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}

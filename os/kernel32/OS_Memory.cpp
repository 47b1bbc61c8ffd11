#include "os/kernel32/OS_Memory.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

// The leak checker of the address-checked builds scans the heap it knows and these extents, which hold the only
// pointers to some blocks.
#if defined(__SANITIZE_ADDRESS__)
#define OS_EXTENTS_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OS_EXTENTS_LEAK_CHECKED 1
#endif
#endif
#if defined(OS_EXTENTS_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

void* OS_Extent_Map() {
    // Twice the size is mapped and trimmed to the aligned extent inside it.
    const size_t span = 2 * kOS_ExtentBytes;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kOS_ExtentBytes - 1) & ~(uintptr_t{kOS_ExtentBytes} - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = aligned + kOS_ExtentBytes;
    if (start + span > end) munmap(reinterpret_cast<void*>(end), start + span - end);
    void* extent = reinterpret_cast<void*>(aligned);
    // Only advice: where large pages are off or none is free, the extent is backed by small pages.
    madvise(extent, kOS_ExtentBytes, MADV_HUGEPAGE);
#if defined(OS_EXTENTS_LEAK_CHECKED)
    __lsan_register_root_region(extent, kOS_ExtentBytes);
#endif
    return extent;
}

void OS_Extent_Unmap(void* extent) {
    if (extent == nullptr) return;
#if defined(OS_EXTENTS_LEAK_CHECKED)
    __lsan_unregister_root_region(extent, kOS_ExtentBytes);
#endif
    munmap(extent, kOS_ExtentBytes);
}

void OS_Memory_Prefault(void* p, size_t bytes) {
    static const uintptr_t page = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? uintptr_t(size) : uintptr_t{4096};
    }();
    const auto start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t first = (start + page - 1) & ~(page - 1);
    const uintptr_t end = (start + bytes) & ~(page - 1);
    if (bytes == 0 || end <= first) return;
#if defined(MADV_POPULATE_WRITE)
    madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
}

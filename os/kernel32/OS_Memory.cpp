#include "os/kernel32/OS_Memory.h"

#include <cstdint>
#include <sys/mman.h>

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

// Large extents of memory straight from the system, for pools whose blocks a frame walks: an extent is backed by
// large pages where the system gives them, so that a walk over many megabytes needs few address translations.
#pragma once

#include <cstddef>

// The size and alignment of an extent: one large page.
constexpr size_t kOS_ExtentBytes = size_t{2} << 20;

// A zero-filled extent of kOS_ExtentBytes, aligned to its size, or null when the system has no room. Pages are
// given on first touch.
void* OS_Extent_Map();
// Gives an extent of OS_Extent_Map back; null is ignored.
void OS_Extent_Unmap(void* extent);

// Gives the whole pages inside [p, p + bytes) their memory at once, as the first writes to them would one page at
// a time, for a caller about to write all of it: one call in place of a fault per page. Only a hint: where the
// system cannot do it, the pages come on first touch as before.
void OS_Memory_Prefault(void* p, size_t bytes);

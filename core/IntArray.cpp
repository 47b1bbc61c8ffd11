/*
 * Applies the shared length rule of GrowableStorage_SetLength to 32-bit elements.
 */
#include "core/IntArray.h"

#include "core/GrowableStorage.h"

bool IntArray::SetLength(int32_t n) { return GrowableStorage_SetLength(items, count, n); }

void IntArray::Free() { SetLength(0); }

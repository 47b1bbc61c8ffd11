/*
 * Resizing is left to GrowableStorage_SetLength, which works on the record's own fields.
 */
#include "core/ByteArray.h"

#include "core/GrowableStorage.h"

bool ByteArray::SetLength(int32_t n) { return GrowableStorage_SetLength(data, length, n); }

#include "ds/DS.h"

// No data structures exist yet.
void DS_DestroyAll() {}

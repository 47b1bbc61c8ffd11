#include "ds/DS.h"

#include "ds/DSMap.h"
#include "game/Async.h"

// Maps are the only data structures so far.
void DS_DestroyAll() {
    DSMap_DestroyAll();
    g_AsyncLoad = -1;
}

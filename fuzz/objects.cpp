// Feeds arbitrary bytes to the game data loader with the OBJT reader registered, then builds the per-event
// object lists and walks every parent chain. A malformed OBJT chunk (offsets outside the file, parent chains
// that loop) must fail cleanly or load, never crash, hang or read outside the image.
#include <cstdint>

#include "fuzz/FuzzHarness.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "instances/CObject.h"
#include "instances/Object.h"
#include "instances/ObjectLists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(Object_RegisterChunk);
    (void)ready;
    if (GameData_LoadBuffer(data, size)) {
        CreateObjectLists();
        for (int32_t i = 0; i < g_ObjectCount && i < 64; ++i)
            if (CObject* o = Object_FindByIndex(i)) {
                o->IsDescendantOf(0);
                o->MarkKeptInTree();
                Object_GetName(i);
            }
    }
    Object_FreeAll();
    FuzzHarness_Reset();
    return 0;
}

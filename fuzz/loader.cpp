// Feeds arbitrary bytes to the game data loader with every chunk reader registered (object types, rooms and
// timelines too): both passes, then a code block for every code entry and the script lookups, then a reset. A malformed file must fail cleanly, never crash or write outside the image.
#include <cstdint>
#include <cstdio>

#include "game/CommandLine.h"
#include "datafile/GameData.h"
#include "fuzz/FuzzHarness.h"
#include "game/GameLoad.h"
#include "instances/CTimeLine.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "rooms/CRoom.h"
#include "rooms/RoomChunk.h"
#include "rooms/layers/LayerBuild.h"
#include "script/CodeBlock.h"
#include "script/Error.h"
#include "script/Script.h"
#include "script/SourceLines.h"
#include "script/Variable.h"

namespace {

bool Init() {
    g_ErrorSuppress = true;
    g_CommandLine.headless = true;
    // The loader reports every malformed file on the consoles; keep the fuzzer's output readable.
    std::FILE* devnull = std::freopen("/dev/null", "w", stdout);
    (void)devnull;
    Object_RegisterChunk();
    Room_RegisterChunk();
    TimeLine_RegisterChunk();
    return true;
}

// The fuzzer's input as a game data file whose first 4 bytes after the header say how much of the rest is
// the debug companion (so both images get fuzzed).
void LoadBoth(const uint8_t* data, size_t size) {
    GameData_LoadBuffer(data, size);
    for (uint32_t i = 0; i < g_CodeEntryCount && i < 256; i++) {
        CodeBlock block(i);
        if (block.lineTable) {
            const uint32_t* e = LineTable_FindEntry(block.lineTable, 0);
            CodeBlock_LineFromOffset(e, block.source, nullptr);
            CodeBlock_SourceLineText(e, block.source);
        }
    }
    for (int32_t i = 0; i < g_ScriptCount && i < 256; i++) Script_GetName(kScriptNumberBase + i);
    Script_FindPrefixed("a");
    for (int32_t i = 0; i < Variable_NameCount() && i < 256; i++) Variable_GetName(kVariableIdBase + i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Init();
    (void)ready;
    // Inputs that start with "DBG!" carry a companion: u32 length of the companion, companion, then the file.
    if (size >= 8 && data[0] == 'D' && data[1] == 'B' && data[2] == 'G' && data[3] == '!') {
        uint32_t n = GameData_U32(data + 4);
        if (n <= size - 8) {
            const uint8_t* file = data + 8 + n;
            size_t fileSize = size - 8 - n;
            GameData_SetImage(file, fileSize);
            GameData_SetDebugImage(data + 8, n);
            if (Code_Load()) LoadGameData(g_GameFile.data, g_GameFile.size);
            for (uint32_t i = 0; i < g_CodeEntryCount && i < 256; i++) {
                CodeBlock block(i);
                if (block.lineTable) {
                    const uint32_t* e = LineTable_FindEntry(block.lineTable, 0xFFFFFFFFu);
                    CodeBlock_LineFromOffset(e, block.source, nullptr);
                    CodeBlock_SourceLineText(e, block.source);
                }
            }
        }
    } else {
        LoadBoth(data, size);
    }
    // Rooms, instances, object types and timelines of this input go before its code.
    Room_FreeAll();
    LayerList_Clear(&KeptUILayers);
    Instance_DeleteAll();
    Object_FreeAll();
    TimeLine_FreeAll();
    FuzzHarness_Reset();
    return 0;
}

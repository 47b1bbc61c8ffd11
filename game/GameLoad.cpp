#include "game/GameLoad.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/ConsoleOutput.h"
#include "audio/Audio.h"
#include "builtins/AssetTags.h"
#include "builtins/JSONRead.h"
#include "core/GameClock.h"
#include "datafile/CODE.h"
#include "datafile/GEN8.h"
#include "datafile/OPTN.h"
#include "rooms/RoomDraw.h"
#include "game/CommandLine.h"
#include "game/FONT.h"
#include "game/FUNC.h"
#include "game/InitBVLFunctions.h"
#include "game/OptionsIni.h"
#include "game/ProgramEntry.h"
#include "game/SPRT.h"
#include "game/TXTR.h"
#include "game/TempDirectory.h"
#include "game/VARI.h"
#include "graphics/Shader.h"
#include "instances/CInstance.h"
#include "instances/CTimeLine.h"
#include "game/GlobalVariables.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "io/File.h"
#include "os/kernel32/OS_File.h"
#include "physics/CPath.h"
#include "particles/CParticleSystem.h"
#include "platform/Extension.h"
#include "particles/CParticleType.h"
#include "particles/EffectInfo.h"
#include "particles/ParticleAssets.h"
#include "sequences/Sequence.h"
#include "rooms/CRoom.h"
#include "rooms/CTileset.h"
#include "script/CodeBlock.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/Language.h"
#include "script/Script.h"
#include "script/ScriptArray.h"
#include "script/TextParse.h"
#include "script/SourceLines.h"
#include "script/Variable.h"
#include "ui/UILayer.h"

namespace {

// The option switches to the subsystems they steer.
void ApplyOptions() {
    g_ArrayCopyOnWrite = g_GameOptions.copyOnWriteArrays;
    g_ErrorAbortOnAny = g_GameOptions.abortOnAnyError;
    g_StrictNumberText = g_GameOptions.strictNumberText;
    g_JSONStrict = g_GameOptions.strictJSON ? 1 : 0;
    g_WindowColour = g_GameOptions.windowColour;
}

}  // namespace

void GameData_Reset() {
    // Everything made from the previous image goes before its code: the rooms forget their instances, the
    // instances are freed while their object types still exist, then the object types and timelines, whose
    // events point at code blocks. Particle systems go first: they remove their elements from the current room.
    ParticleSystem_FreeAll();
    ParticleType_FreeAll();
    ParticleAssets_FreeAll();
    Room_FreeAll();
    Sequence_FreeAll();
    UILayer_FreeAll();
    Instance_DeleteAll();
    Object_FreeAll();
    TimeLine_FreeAll();
    // The rooms and instances that used them are gone; a file without these chunks must not find them.
    Path_FreeAll();
    Tileset_FreeAll();
    EffectInfo_ClearCache();
    // The tags of the file are its texts.
    AssetTags_Clear();
    // The shader records point into the image.
    Shader_FreeAll();
    // The sounds' images lie in the game data.
    Audio_FreeGameData();
    Script_FreeTable();
    Code_FreeTable();
    LineTable_ClearCache();
    Language_Free();
    Extension_Clear();
    Variable_Reset();
    OPTN_Reset();
    ApplyOptions();
    Sprite_ResetChunk();
    Font_ResetChunk();
    Texture_ResetChunks();
    GameData_ResetImage();
}

void GameData_TakeImage(std::vector<uint8_t>&& image) {
    GameData_Reset();
    GameData_AdoptImage(std::move(image));
}

void GameData_SetImage(const uint8_t* data, size_t size) {
    const size_t n = std::min<size_t>(size, 0xFFFFFFFFu);
    std::vector<uint8_t> image;
    image.reserve(n + 1);  // the image's terminator goes in without a copy
    image.assign(data, data + n);
    GameData_TakeImage(std::move(image));
}

namespace {

// The container's sizes are 32-bit: a larger file cannot be a game data file or a companion.
constexpr uint64_t kGameDataMaxFileBytes = 0xFFFFFFFFu;

// Only regular files are read, without waiting on them (a FIFO or device named as the game is refused), and a
// file is read to the size it had when opened. An allocation that fails is a failed read, not an error report.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    ErrorSuppressScope quiet;
    return OS_ReadRegularFile(path.c_str(), kGameDataMaxFileBytes, &out) == 0;
}

bool FileExists(const std::string& path) {
    OSFileInfo info;
    return OS_FileStat(path.c_str(), &info) && info.regular;
}

}  // namespace

namespace {

// "-inawindow" keeps the window out of fullscreen; the window is made from the first pass, so it acts there already.
void ApplyInAWindow() {
    if (g_CommandLine.inAWindow) g_GeneralInfo.windowFlags &= ~kWindowFlag_Fullscreen;
}

// The first pass's header: the save folder's name, and the error dialog on again for this game.
void TakeHeader() {
    ApplyInAWindow();
    g_GameName = g_GeneralInfo.gameName;
    g_ErrorDisplay = true;
}

// The second pass's general information: new instances take the ids after the last one of the file, and the
// game speed of version 14 and later.
void TakeGeneralInformation() {
    ApplyInAWindow();
    g_LastInstanceId = static_cast<int32_t>(g_GeneralInfo.lastInstanceId);
    if (g_GeneralInfo.version >= 14) GameSpeed_Set(g_GeneralInfo.gameSpeed);
}

}  // namespace

void TavellLoadGame() {
    const std::string& path = g_GameDataPath;
    g_StartupLog->Output("TavellLoadGame: %s\n", path.c_str());
    if (path.empty()) {
        // No open-file dialog here: without a game there is nothing to run.
        Error_MessageBox("Unable to find game!!: ");
        TempDirectory_Remove();
        std::exit(1);
    }
    g_GameDataPath = File_ResolveGameFile(g_GameDataPath.c_str());
    g_StartupLog->Output("TavellLoadGame() - %s\n", path.c_str());
    GameData_Reset();
    g_GameFile.path = path;
    Game_InitWorkingDirectory();

    // Options file beside the game file; a previous game's file is never read for this one.
    Options_CloseFile();
    std::string dir = path;
    size_t sep = dir.find_last_of('/');
    if (sep == std::string::npos) sep = dir.find_last_of('\\');
    if (sep != std::string::npos) {
        std::string ini = dir.substr(0, sep) + "/options.ini";
        g_StartupLog->Output("ZQG Game launching. Game file: %s\n", path.c_str());
        g_StartupLog->Output("Checking if INIFile exists at %s\n", ini.c_str());
        if (FileExists(ini)) {
            g_StartupLog->Output("INIFile %s Exists, loading....\n", ini.c_str());
            Options_OpenFile(ini.c_str());
        }
    }
    Options_ReadStartup();

    // Debug companion: everything from the last '.' becomes ".zqdebug".
    std::vector<uint8_t> dbg;
    size_t dot = path.find_last_of('.');
    bool haveDebug = false;
    if (dot != std::string::npos) {
        std::string dp = path.substr(0, dot) + ".zqdebug";
        haveDebug = FileExists(dp) && ReadWholeFile(dp, dbg);
    }

    g_StartupLog->Output("Reading File %s\n", path.c_str());
    std::vector<uint8_t> file;
    if (!ReadWholeFile(path, file)) {
        g_OutputConsole.Output("FAILED to load File %s\n", path.c_str());
        char text[4200];
        std::snprintf(text, sizeof text, "Unable to find game!!: %s", path.c_str());
        Error_MessageBox(text);
        TempDirectory_Remove();
        std::exit(1);
    }
    std::string keepPath = path;
    GameData_TakeImage(std::move(file));
    g_GameFile.path = keepPath;
    if (haveDebug) GameData_TakeDebugImage(std::move(dbg));
    g_StartupLog->Output("Loaded File %s(%d)\n", path.c_str(), static_cast<int>(g_GameFile.size));
}

// ---- first pass ----

bool Code_Load() {
    uint8_t* data = g_GameFile.data;
    uint32_t size = g_GameFile.size;
    g_GameFile.base = data;
    g_GameFile.end = data ? data + size : nullptr;
    if (!data) {
        GameData_Fail("no game data file in memory");
        return false;
    }
    uint32_t form = size >= 8 ? GameData_U32(data + 4) : 0;
    if (!GameData_FormSizeMatches(data, size)) {
        // The size word must match: a file of another length is cut short or padded, and is not read.
        GameData_RaiseLoadError("Error attempting to load wad file with unexpected size %d szFORM %d\n",
                                static_cast<int>(size), static_cast<int>(form));
        return false;
    }
    std::vector<ChunkView> chunks;
    if (!GameData_WalkChunks(data, size, chunks, "FORM")) return false;
    // GEN8 decides the table layouts and CODE gives the area that VARI patches: both are read before the walk,
    // so that a file with its chunks in another order is still read safely.
    const ChunkView* code = nullptr;
    for (const ChunkView& c : chunks) {
        if ((c.tag == GameData_Tag("GEN8") || c.tag == GameData_Tag("GEN7")) && c.size > 0 && !g_GeneralInfo.chunk) {
            if (!GEN8_ReadHeader(c)) return false;
            TakeHeader();
        }
        if (c.tag == GameData_Tag("CODE") && c.size > 0 && !code) code = &c;
    }
    if (code && !GameData_ReadCode(*code)) return false;
    bool functionsRegistered = false;
    for (const ChunkView& c : chunks) {
        if (c.size == 0) continue;
        if (c.tag == GameData_Tag("GEN8") || c.tag == GameData_Tag("GEN7")) {
            g_StartupLog->Output("Get Header Information\n");
            if (!functionsRegistered) {
                g_StartupLog->Output("InitBVLFunctions\n");
                // A second load in the same run finds the table filled: registering again would add
                // every built-in a second time.
                if (BuiltinFunctionCount == g_StartupBuiltinCount) InitBVLFunctions();
                functionsRegistered = true;
            }
        } else if (c.tag == GameData_Tag("STRG")) {
            g_StartupLog->Output("ID_STRG\n");
            if (!GameData_ReadStrings(c)) return false;
        } else if (c.tag == GameData_Tag("CODE")) {
            g_StartupLog->Output("Code_Load()\n");
        } else if (c.tag == GameData_Tag("VARI")) {
            g_StartupLog->Output("VARI_Load()\n");
            if (!VARI_Load(c)) return false;
        } else if (c.tag == GameData_Tag("EXTN")) {
            g_StartupLog->Output("Extension_Load()\n");
            if (!Extension_Load(c)) return false;
            Extension_InitNative();
        }
    }
    return !GameData_Failed();
}

// ---- second pass ----

namespace {
// What the game data load makes (the global scope, the assets' script objects) lives as long as the game: it is
// made in the oldest generation, which only full collections look at. Later objects are made in generation 0.
struct OldestGenerationWhileLoading {
    OldestGenerationWhileLoading() { g_GC.allocationGeneration = kGCGenerations - 1; }
    ~OldestGenerationWhileLoading() { g_GC.allocationGeneration = 0; }
    OldestGenerationWhileLoading(const OldestGenerationWhileLoading&) = delete;
    OldestGenerationWhileLoading& operator=(const OldestGenerationWhileLoading&) = delete;
};
}  // namespace

bool LoadGameData(uint8_t* data, uint32_t size) {
    OldestGenerationWhileLoading loading;
    g_StartupLog->Output("initialise everything! %p, %u\n", static_cast<void*>(data), size);
    if (Script_TableExists())
        g_OutputConsole.Output("Script_Init called with Script_Main_number %d\n", Script_Count());
    Script_FreeTable();
    g_RoomOrder.clear();
    OPTN_SetDefaults();
    ApplyOptions();
    Variable_CreateGlobalObject();
    // The collector frees unreachable objects on its own thread from here to shut-down.
    GC_StartFreeThread();
    if (!data) return false;
    if (!GameData_FormSizeMatches(data, size)) {
        GameData_Fail("the file is %u bytes long but its header does not say so; no chunk is read", size);
        return false;
    }
    std::vector<ChunkView> chunks;
    if (!GameData_WalkChunks(data, size, chunks, "FORM")) return false;
    bool result = true;
    for (const ChunkView& c : chunks) {
        std::string tag = GameData_TagText(c.tag);
        g_StartupLog->Output("Process Chunk: %s   %u  (%4.2fMB)\n", tag.c_str(), c.size, c.size * 9.536743e-7);
        if (c.size == 0) continue;
        bool ok = true;
        uint32_t t = c.tag;
        if (t == GameData_Tag("GEN8")) {
            ok = GEN8_Load(c);
            if (ok) TakeGeneralInformation();
        } else if (t == GameData_Tag("OPTN")) {
            if (OPTN_Load(c)) ApplyOptions();  // false only for another layout version, which is ignored
            ok = !GameData_Failed();
        } else if (t == GameData_Tag("SCPT")) {
            ok = SCPT_Load(c);
        } else if (t == GameData_Tag("TXTR")) {
            ok = TXTR_LoadChunk(c);
        } else if (t == GameData_Tag("CODE")) {
            if (!g_GeneralInfo.newerCodeFormat) CODE_TranslateOld();
        } else if (t == GameData_Tag("FUNC")) {
            ok = FUNC_Load(c);
        } else if (t == GameData_Tag("STRG") || t == GameData_Tag("VARI") || t == GameData_Tag("EXTN")) {
            // read by the first pass
        } else if (t == GameData_Tag("LANG")) {
            ok = Language_LoadChunk(c);
        } else if (t == GameData_Tag("GLOB")) {
            ok = GameData_ReadIndexList(c, &g_GlobalScriptCount, &g_GlobalScripts);
        } else if (t == GameData_Tag("FEAT")) {
            ok = GameData_ReadFeatures(c);
        } else if (t == GameData_Tag("NINE")) {
            g_DebugConsole.Output("Nine-slice resource type not handled yet\n");
        } else if (GameData_IsSkippedTag(t)) {
        } else if (GameData_IsOtherTag(t)) {
            if (t == GameData_Tag("TPAG")) {
                g_TPAGChunk = c.data;
                g_TPAGSize = c.size;
            } else if (t == GameData_Tag("BVEN")) {
                ok = GameData_ReadIndexList(c, &g_GameEndScriptCount, &g_GameEndScripts);
            } else if (t == GameData_Tag("UILR")) {
                g_UILRChunk = c.data;
            }
            bool audio = t == GameData_Tag("SOND") || t == GameData_Tag("AGRP") || t == GameData_Tag("AUDO");
            if (ChunkReaderFn* r = GameData_FindReader(t); ok && r && !(audio && g_CommandLine.noAudio)) ok = r(c);
        } else if (ChunkReaderFn* r = GameData_FindReader(t)) {
            ok = r(c);
        } else {
            g_DebugConsole.Output("unknown Chunk %s:%d\n", tag.c_str(), static_cast<int>(t));
            result = false;
        }
        if (!ok) {
            if (!GameData_Failed()) GameData_Fail("chunk %s could not be read", tag.c_str());
            result = false;
        }
    }
    return result && !GameData_Failed();
}

bool GameData_LoadBuffer(const uint8_t* data, size_t size) {
    GameData_SetImage(data, size);
    bool ok = Code_Load();
    if (ok) ok = LoadGameData(g_GameFile.data, g_GameFile.size);
    if (!ok) g_DebugConsole.Output("Failed to load the game\n");
    return ok;
}

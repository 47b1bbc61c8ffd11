/*
 * Connects the graphics code to the rest of the game by filling tables of function pointers, so
 * that code can reach the window, the clock, files, sprites and buffers through hooks. The small
 * functions adapt the game's own calls to the hook signatures. Installing stores addresses and
 * copies a few window settings; the adapters read the current state when they are called. The
 * shader chunk reader is registered separately, since it takes part in loading the data file.
 */
#include "game/GraphicsHost.h"

#include "graphics/backend/GraphicsHooks.h"
#include "debug/DebugMessages.h"
#include "debug/Profiler.h"
#include "ds/DSMap.h"
#include "game/ActiveLists.h"
#include "game/Async.h"
#include "game/CommandLine.h"
#include "game/FUNC.h"
#include "datafile/GEN8.h"
#include "datafile/GameData.h"
#include "game/PumpMessages.h"
#include "game/SharedTavellBlock.h"
#include "core/Timing.h"
#include "game/Window.h"
#include "graphics/GR_D3D.h"
#include "graphics/TextureHost.h"
#include "graphics/Shader.h"
#include "graphics/VertexBuffer.h"
#include "io/Buffer.h"
#include "io/BufferCopy.h"
#include "io/BufferFile.h"
#include "io/BufferTable.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "rooms/CRoom.h"
#include "sprites/CSprite.h"
#include "skeleton/SkeletonSprite.h"

namespace {

// Hands out pointers, not values, so the graphics side sees later changes and can write back
// through them. The shared block must exist when this is called. The initialisers are positional:
// swapping two of the same pointer type would still compile.
GR_WindowRecord Record() {
    SharedTavellBlock* b = g_SharedBlock;
    return GR_WindowRecord{&b->windowWidth,
                           &b->windowHeight,
                           &b->windowActive,
                           &b->fullscreen,
                           &b->fullscreenSwitching,
                           &b->borderlessFullscreen,
                           &b->noVsync,
                           &b->windowedWidth,
                           &b->windowedHeight,
                           &g_WindowDisplay.requestedWidth,
                           &g_WindowDisplay.requestedHeight,
                           &g_DisplayResetCountdown};
}

HWND GameWindow() { return g_Window.handle; }
// The windowed style is the bordered or borderless one the game chose; fullscreen is the borderless one.
uint32_t WindowedStyle() { return g_SharedBlock->fullscreen ? g_Window.borderedStyle : g_Window.style; }
uint32_t FullscreenStyle() { return g_Window.borderlessStyle; }
void Icons(HICON* big, HICON* small) {
    *big = g_Window.largeIcon;
    *small = g_Window.smallIcon;
}
// The window counts as inherited on any launch but the first.
bool Inherited() { return !g_FirstLaunch; }
bool Wallpaper() { return g_CommandLine.wallpaper; }
void Sleep(int64_t microseconds) { Timing_Sleep(microseconds, true); }

// Gives a view of the buffer's own memory, not a copy, so it must not be used after the buffer is
// freed or its storage moves. For an unknown id it returns false and leaves out untouched.
bool BinaryBuffer(int32_t id, GR_BinaryBufferView* out) {
    const Buffer* b = Buffer_Get(id);
    if (!b) return false;
    *out = GR_BinaryBufferView{b->data, b->size, b->usedSize, b->type == kBufferType_Wrap};
    return true;
}
// The texture loader's files: the save area first, then the game's own files.
constexpr int32_t kAsyncKind_ImageLoaded = 60;

uint8_t* ReadSaveFile(const char* name, uint32_t* size) {
    std::string path;
    File_GetSavePath(&path, name);
    // A file missing from the save area gives null without a read being tried, so the caller can
    // turn to the bundle. In that case size is not written.
    return path.empty() || !File_Exists(path.c_str()) ? nullptr : File_ReadAll(path.c_str(), size);
}
uint8_t* ReadBundleFile(const char* name, uint32_t* size) {
    std::string path;
    File_GetBundlePath(&path, name);
    return path.empty() ? nullptr : File_ReadAll(path.c_str(), size);
}
void PostImageEvent(const char* fileName, int32_t id, int32_t httpStatus, int32_t status) {
    // Four entries of three arguments each: key, number, text. A null text marks a numeric entry,
    // and the leading 4 must match the number of triples. The casts to double matter because
    // variable arguments are not converted to the type the callee reads.
    const int32_t map = DSMap_CreateFromValues(4, "filename", 0.0, fileName, "id", double(id), nullptr, "http_status",
                                               double(httpStatus), nullptr, "status", double(status), nullptr);
    Async_PostEventMap(map, kAsyncKind_ImageLoaded);
}
bool SpriteExists(int32_t sprite) { return Sprite_Data(sprite) != nullptr; }
bool SpriteFinishLoad(int32_t sprite, ImageLoadRequest* request) {
    CSprite* s = Sprite_Data(sprite);
    // A sprite may have gone before its image arrives, so a missing one gives false and is not
    // dereferenced.
    return s != nullptr && s->FinishAsyncLoad(request);
}
std::string SavePath(const char* name) { return File_GetSavePath(name); }
bool CreateDirectory(const char* path) { return Directory_CreateChecked(path); }
// The file travels through the hooks as an untyped pointer. Write and Close cast it back, so they
// must be given only what this function returned.
void* OpenWrite(const char* path) { return BufferFile_Open(path, "wb"); }
void Write(void* file, const void* data, size_t size) {
    // The length is narrowed to 32 bits, so one block must stay below 2 GiB.
    Buffer_WriteBlock(static_cast<BufferFile*>(file)->data, data, 1, int32_t(size));
}
bool Close(void* file) { return BufferFile_Close(static_cast<BufferFile*>(file)); }
// Graphics notices reach the remote debugger only while the game data allows debugging.
void DebuggerNotice(int32_t kind, const char* text) {
    if (g_GeneralInfo.debugByte == 0) Debug_QueueMessage(kind, text);
}

bool ShaderChunk(const ChunkView& c) {
    std::string error;
    // Gets the whole file as well as the chunk's own bytes. On failure the message goes to
    // GameData_Fail and the false result reports the chunk as malformed.
    if (Shader_Load(g_GameFile.base, g_GameFile.size, c.data, c.size, &error)) return true;
    GameData_Fail("%s", error.c_str());
    return false;
}

}  // namespace

// Has to run before the second loading pass, which hands each chunk to its registered reader.
void GraphicsHost_RegisterChunks() { GameData_RegisterChunk("SHDR", ShaderChunk); }

// Sets only the two vertex buffer hooks and needs no window or game data, so it can also be called
// by itself.
void GraphicsHost_InstallBufferHooks() {
    g_VertexBufferHooks.binaryBuffer = BinaryBuffer;
    g_VertexBufferHooks.copyFromBuffer = Buffer_CopyMemoryFromBuffer;
}

// Call it after the game data header has been read, because the window size and flags are copied
// from it at the end.
void GraphicsHost_Install() {
    GraphicsHost_InstallBufferHooks();
    GraphicsHooks& h = g_GraphicsHooks;
    // Only the address is stored, so the shared block and the window need not exist yet; they are
    // looked up when the hook runs.
    h.windowRecord = Record;
    h.window = GameWindow;
    h.windowedStyle = WindowedStyle;
    h.fullscreenStyle = FullscreenStyle;
    h.windowIcons = Icons;
    h.inheritedWindow = Inherited;
    h.wallpaper = Wallpaper;
    h.pumpMessages = PumpMessages;
    h.presenting = Window_OnPresent;
    h.now = Timing_Microseconds;
    h.sleep = Sleep;
    h.runDeferredDeletes = DeferredDelete_RunBudget;
    h.profiling = Profiler_IsEnabled;
    h.profileBegin = Profiler_Begin;
    h.profileEnd = Profiler_End;
    h.codeNames = FUNC_Names;
    h.framesBeginCleared = Room_EveryRoomClearsDisplay;
    GR_TextureHost& t = g_TextureHost;
    t.readSaveFile = ReadSaveFile;
    t.readBundleFile = ReadBundleFile;
    t.bundleFileExists = File_ExistsInBundle;
    t.loadFileAsync = File_LoadAsync;
    t.postImageEvent = PostImageEvent;
    t.spriteExists = SpriteExists;
    t.spriteFinishLoad = SpriteFinishLoad;
    t.freeSkeletonData = SkeletonSprite_FreeKit;
    t.savePath = SavePath;
    t.createDirectory = CreateDirectory;
    t.openWrite = OpenWrite;
    t.write = Write;
    t.close = Close;
    t.debuggerNotice = DebuggerNotice;
    // Copied once: a later change to g_GeneralInfo does not reach the graphics side unless this
    // runs again.
    g_GameWindowInfo.width = int32_t(g_GeneralInfo.windowWidth);
    g_GameWindowInfo.height = int32_t(g_GeneralInfo.windowHeight);
    g_GameWindowInfo.optionFlags = g_GeneralInfo.windowFlags;
}

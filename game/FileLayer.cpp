/*
 * Connects the file and buffer code to the game by filling two tables of function pointers, so
 * that code reaches directories, options, surfaces and vertex buffers without calling them by
 * name. A buffer group started through the table is wrapped in an asynchronous request, which
 * works the group, turns it into an event map and finally destroys it.
 */
#include "game/FileLayer.h"

#include "ds/DSMap.h"
#include "game/Async.h"
#include "game/CommandLine.h"
#include "datafile/OPTN.h"
#include "game/ProgramEntry.h"
#include "graphics/Surface.h"
#include "graphics/VertexBuffer.h"
#include "game/GlobalVariables.h"
#include "io/BufferAsync.h"
#include "io/BufferHooks.h"
#include "io/FileHooks.h"

namespace {

const std::string& LaunchDirectory() { return g_WorkingDirectory; }
// The live-wallpaper mode keeps the sandbox whatever the options say.
bool SandboxOff() { return g_GameOptions.sandboxOff && !g_CommandLine.wallpaper; }

// A buffer group as a request of the asynchronous-request list: each pass works it once and finishes it, so the
// same pass delivers its event.
class BufferGroupRequest : public AsyncRequest {
  public:
    explicit BufferGroupRequest(BufferAsyncGroup* group)
        : AsyncRequest(nullptr, 0, Process, Cleanup, group, true) {
        poll = Work;
    }

  private:
    static void Work(AsyncRequest* r) {
        // A request already complete is skipped, so polling it again does not work the group
        // twice.
        if (r->status == kAsyncStatus_Complete) return;
        BufferAsync_Work(static_cast<BufferAsyncGroup*>(r->userData));
        r->status = kAsyncStatus_Complete;
    }
    static int32_t Process(AsyncRequest*, void* group, int32_t* mapId) {
        return BufferAsync_Complete(static_cast<BufferAsyncGroup*>(group), mapId);
    }
    static void Cleanup(AsyncRequest* r) {
        BufferAsync_Destroy(static_cast<BufferAsyncGroup*>(r->userData));
        // The group is gone after the line above; clearing the pointer keeps the request from
        // holding a stale address.
        r->userData = nullptr;
    }
};

int32_t StartBufferRequest(BufferAsyncGroup* group) {
    auto* r = new BufferGroupRequest(group);
    // Group and request share one id, which is also what the caller gets back.
    group->id = r->id;
    return r->id;
}

// Builds a map of one to three number entries; each entry is a key, a number and a null string.
// Other counts create no map and return -1.
int32_t CreateEventMap(int32_t count, const char* const* k, const double* v) {
    switch (count) {
        case 1: return DSMap_CreateFromValues(1, k[0], v[0], nullptr);
        case 2: return DSMap_CreateFromValues(2, k[0], v[0], nullptr, k[1], v[1], nullptr);
        case 3: return DSMap_CreateFromValues(3, k[0], v[0], nullptr, k[1], v[1], nullptr, k[2], v[2], nullptr);
        default: return -1;
    }
}

bool VertexSource(int32_t id, BufferVertexSource* out) {
    VertexBufferView view;
    // On failure the output is left untouched, so callers must check the result first.
    if (!VertexBuffer_GetView(id, &view)) return false;
    out->data = view.data;
    out->vertexCount = view.vertexCount;
    out->frozen = view.frozen;
    // Format id 0 counts as a format; only negative ids mean none.
    out->hasFormat = view.formatId >= 0;
    out->vertexSize = view.vertexSize;
    return true;
}

}  // namespace

void FileLayer_Install() {
    g_FileHooks.gameDirectory = GetProgramDirectory;
    g_FileHooks.saveArea = GetSavePrefix;
    g_FileHooks.launchDirectory = LaunchDirectory;
    g_FileHooks.sandboxOff = SandboxOff;
    g_FileHooks.parameterCount = CommandLine_TokenCount;
    g_FileHooks.parameterString = CommandLine_Token;

    g_BufferHooks.startRequest = StartBufferRequest;
    g_BufferHooks.createEventMap = CreateEventMap;
    g_BufferHooks.postEventMap = Async_PostEventMap;
    g_BufferHooks.surfaceExists = GR_Surface_Exists;
    g_BufferHooks.surfaceLayout = GR_Surface_GetPixelLayout;
    g_BufferHooks.surfaceRead = GR_Surface_ReadPixels;
    g_BufferHooks.surfaceWrite = GR_Surface_WritePixels;
    g_BufferHooks.vertexBuffer = VertexSource;
}

/*
 * Runs the audio library's tick and turns what it reports into events, each a DSMap passed to a
 * hook in g_AudioHooks. A group load begins outside the tick: its file is read whole, queued in
 * s_pending, checked, and handed to the library as one block. A later tick polls for that block
 * once the library releases it and frees it there. The ticks and the group load pass Audio_Guard
 * before they touch the library.
 */
#include "audio/AudioTick.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/Audio.h"
#include "core/ConsoleOutput.h"
#include "os/kernel32/OS_Output.h"
#include "core/MemoryManager.h"
#include "ds/DSMap.h"
#include "io/Buffer.h"
#include "io/BufferTable.h"
#include "io/File.h"
#include "io/FileSandbox.h"

namespace {

// A group data file read whole and waiting to be handed to the library.
struct PendingGroupLoad {
    std::string fileName;
    uint8_t* data = nullptr;  // owned until handed over
    uint32_t size = 0;
    uint32_t groupId = 0;
};
// Filled by Audio_GroupLoad and emptied by Audio_GroupLoadPending, which hands over or frees each
// data block.
std::vector<PendingGroupLoad> s_pending;

constexpr uint32_t kGroupFileHeader = 20;  // 8 unchecked bytes, tag, size, entry count

// Recording events do not come through here: they carry a buffer id as well and use
// postEventMapBuffer.
void Post(int32_t map, int32_t kind) {
    if (g_AudioHooks.postEventMap) g_AudioHooks.postEventMap(map, kind);
}

void GenerateEndOfPlaybackEvents() {
    ZQAL_EndOfPlaybackNotice n;
    while (ZQAL_PollEndOfPlayback(&n) == ZQAL_OK)
        Post(DSMap_CreateFromValues(3, "sound_id", double(n.soundInstanceId), nullptr, "asset_id", double(n.assetId),
                                    nullptr, "was_stopped", double(n.wasStopped), nullptr),
             kAsyncKind_AudioPlaybackEnded);
}

}  // namespace

void Audio_GenerateQueueEvents() {
    uint32_t n = 0;
    if (Audio_CheckResult(ZQAL_QueueGetFinishedCount(&n)) != ZQAL_OK || n == 0) return;
    // The fetch below gets a pointer and no capacity, so the array must have the size the library
    // just counted.
    std::vector<ZQAL_QueueFinishedBuffer> records(n);
    Audio_CheckResult(ZQAL_QueueGetFinishedBuffers(records.data()));
    for (const ZQAL_QueueFinishedBuffer& r : records) {
        // The buffer may no longer exist. There is then no use to take off, but the event is still
        // posted.
        if (Buffer* b = Buffer_Get(r.bufferId)) {
            if (--b->useCount < 0) g_DebugConsole.Output("Decrementing buffer ref count to less than zero\n");
        }
        Post(DSMap_CreateFromValues(3, "queue_id", double(int32_t(r.queueId)), nullptr, "buffer_id",
                                    double(r.bufferId), nullptr, "queue_shutdown", double(r.shutdown), nullptr),
             kAsyncKind_AudioPlayback);
    }
}

namespace {

void TickGroups() {
    Audio_GroupLoadPending();
    uint32_t id;
    while (ZQAL_GroupPollLoaded(&id) == ZQAL_OK)
        Post(DSMap_CreateFromValues(2, "type", 0.0, "audiogroup_load", "group_id", double(id), nullptr),
             kAsyncKind_SaveLoad);
    void* data = nullptr;
    // These are blocks that ZQAL_GroupLoad accepted, so Audio_GroupLoadPending did not free them.
    // They came from File_ReadAll and go back to the same memory manager.
    while (ZQAL_GroupPollReleasedData(&data) == ZQAL_OK)
        if (data) MemoryManager::Free(data);
}

void TickInputs() {
    uint32_t n = 0;
    Audio_CheckResult(ZQAL_InputGetActiveCount(&n));
    // Each input is read and reported under its own handle: once one is stopped, the handles in use are no longer
    // 0 .. n - 1.
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t handle = 0, bytes = 0;
        if (ZQAL_InputGetActiveHandle(i, &handle) != ZQAL_OK) continue;
        if (ZQAL_InputGetAvailable(handle, &bytes) != ZQAL_OK || bytes < 1) continue;
        const int32_t id = Buffer_Create(int32_t(bytes), kBufferType_Fast, 1);
        Buffer* b = Buffer_Get(id);
        // Ends the recording work for this tick, the inputs not yet visited included; an input
        // without data above is merely skipped.
        if (b == nullptr) return;
        if (Audio_CheckResult(ZQAL_InputRead(handle, b->data, int32_t(bytes))) != ZQAL_OK) {
            g_DebugConsole.Output("Error: Failed to fetch data for audio input handle %d\n", int(handle));
            Buffer_FreeIndex(id);
            return;
        }
        // The read wrote straight into b->data, so the filled length has to be set by hand.
        b->usedSize = int32_t(bytes);
        const int32_t map = DSMap_CreateFromValues(3, "buffer_id", double(id), nullptr, "channel_index",
                                                   double(handle), nullptr, "data_len", double(bytes), nullptr);
        if (g_AudioHooks.postEventMapBuffer) g_AudioHooks.postEventMapBuffer(map, id, kAsyncKind_AudioRecording);
    }
}

}  // namespace

bool Audio_GroupFileEntries(const uint8_t* data, uint32_t size, std::vector<const uint8_t*>* entries,
                            uint32_t* tag, uint32_t* sizeWord) {
    *tag = *sizeWord = 0;
    entries->clear();
    uint32_t count = 0;
    if (size >= kGroupFileHeader) {
        std::memcpy(tag, data + 8, 4);
        std::memcpy(sizeWord, data + 12, 4);
        std::memcpy(&count, data + 16, 4);
    }
    uint32_t audo;
    // The tag is compared in the byte order in which it was read, so the test works on any
    // platform.
    std::memcpy(&audo, "AUDO", 4);
    // The entry table must fit in the file as well: its offsets are read next.
    if (*tag != audo || *sizeWord == 0 || uint64_t(count) * 4 > size - kGroupFileHeader) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        std::memcpy(&offset, data + kGroupFileHeader + size_t(i) * 4, 4);
        const uint8_t* image = nullptr;
        uint32_t length = 0;
        if (offset != 0 && uint64_t(offset) + 4 <= size) {
            std::memcpy(&length, data + offset, 4);
            // The sum is 64-bit, so a huge length cannot wrap. Offset 40 with length 100 needs a
            // file of at least 144 bytes. The pointer is to the length word, not to the bytes
            // after it.
            if (uint64_t(offset) + 4 + length <= size) image = data + offset;
        }
        // Null entries are kept, because an entry's position is the asset index used in
        // Audio_GroupLoadPending.
        entries->push_back(image);
    }
    return true;
}

void Audio_GroupLoadPending() {
    std::vector<PendingGroupLoad> pending;
    // Takes the whole list at once, so s_pending is already empty while the loads are worked
    // through.
    pending.swap(s_pending);
    for (PendingGroupLoad& p : pending) {
        std::vector<const uint8_t*> entries;
        uint32_t tag, size;
        if (!Audio_GroupFileEntries(p.data, p.size, &entries, &tag, &size)) {
            OS_Output_Print("Format error loading %s, id=%08x, size=%08x\n", p.fileName.c_str(), tag, size);
            MemoryManager::Free(p.data);
            continue;
        }
        // The entries point into p.data, so the block must stay allocated for as long as the
        // library uses the group.
        for (uint32_t i = 0; i < entries.size(); ++i) Audio_CheckResult(ZQAL_GroupSetAssetData(p.groupId, i, entries[i]));
        // A refused load leaves the block with the engine.
        if (Audio_CheckResult(ZQAL_GroupLoad(p.groupId, p.data)) != ZQAL_OK) MemoryManager::Free(p.data);
    }
}

bool Audio_GroupLoad(uint32_t groupId) {
    if (!Audio_Guard("Audio_GroupLoad")) return false;
    uint32_t n = 0;
    Audio_CheckResult(ZQAL_GroupGetCount(&n));
    // Group 0 cannot be loaded through this call, and valid ids end at n - 1.
    if (groupId == 0 || groupId >= n) return false;
    uint32_t state = 0;
    if (Audio_CheckResult(ZQAL_GroupIsLoaded(groupId, &state)) != ZQAL_OK) return false;
    if (state != 0) {
        const char* name = "";
        if (ZQAL_GroupGetName(groupId, &name) != ZQAL_OK) name = "";
        const char* what = state == 1 ? "currently loading" : state == 2 ? "already loaded"
                         : state == 3 ? "currently unloading" : "in an unknown state";
        g_DebugConsole.Output("audio_group_load() -> Group '%s' is %s\n", name, what);
        return false;
    }
    const char* fileName = "";
    Audio_CheckResult(ZQAL_GroupGetFileName(groupId, &fileName));
    PendingGroupLoad p;
    p.fileName = fileName;
    p.groupId = groupId;
    const std::string path = File_GetBundlePath(fileName);
    p.data = path.empty() ? nullptr : File_ReadAll(path.c_str(), &p.size);
    if (p.data == nullptr) {
        OS_Output_Print("Failed to load %s\n", fileName);
        return false;
    }
    // The move copies the raw data pointer, so from here the list entry is the owner.
    s_pending.insert(s_pending.begin(), std::move(p));
    Audio_GroupLoadPending();
    // True means that the file was read. A format error or a refused load is only reported by
    // Audio_GroupLoadPending.
    return true;
}

void Audio_Tick() {
    if (!Audio_Guard("Audio_Tick")) return;
    Audio_CheckResult(ZQAL_Tick());
    GenerateEndOfPlaybackEvents();
    Audio_GenerateQueueEvents();
    TickGroups();
    TickInputs();
}

// Posts no events itself.
void Audio_SubTick() {
    if (!Audio_Guard("Audio_SubTick")) return;
    Audio_CheckResult(ZQAL_SubTick());
}

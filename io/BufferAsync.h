#pragma once
// Asynchronous buffer saves and loads and their groups. Each request is worked in one go by the step's
// asynchronous-request pass on the main thread, and its completion reaches scripts as a Save-Load event (Other
// 72) with {"id", "status", "error"}. Between buffer_async_group_begin and buffer_async_group_end requests collect
// into one named group (a folder of the save area); saved files hold the raw bytes of the saved region.
//
//   int32_t id = BufferAsync_AddSave(buffer, "slot1.sav", 0, -1, nullptr, 0, 0, false, nullptr);
//   ...                         // the next pass writes "default/slot1.sav" and posts the event with "id" = id
#include <cstdint>

struct BufferAsyncGroup;

// One file of a group.
struct BufferAsyncEntry {
    BufferAsyncEntry* next = nullptr;
    int32_t bufferId = -1;
    char* fileName = nullptr;  // owned
    uint8_t* data = nullptr;   // save: an owned snapshot of the bytes; load: none
    int32_t size = 0;          // bytes to save, or the most bytes to load (negative: all)
    int32_t offset = 0;        // where the snapshot was taken, or where loaded bytes go
    int64_t userValue = 0;
};

// The completion of a group on the main thread: the event kind to dispatch (below 60: none) and its map.
using BufferAsyncCompletion = int32_t (*)(BufferAsyncGroup* group, int32_t* mapId);

struct BufferAsyncGroup {
    int32_t id = -1;  // the request's id
    BufferAsyncEntry* entries = nullptr;
    char* folder = nullptr;  // owned copy of the folder name, or null
    uint8_t save = 0;        // 1 save, 0 load
    int32_t success = 1;
    int32_t error = 0;
    uint8_t noFolder = 0;  // the folder name was empty or missing
    int64_t userValue = 0;
    BufferAsyncCompletion completion = nullptr;

    BufferAsyncGroup() = default;
    ~BufferAsyncGroup();
    BufferAsyncGroup(const BufferAsyncGroup&) = delete;
    BufferAsyncGroup& operator=(const BufferAsyncGroup&) = delete;
};

// A save of the region (offset, size) of the used bytes: a snapshot is taken now. Not grouped it starts at once
// in the folder given (or "default"); grouped it joins the open group (-1: the group's id comes from
// buffer_async_group_end) or starts at once under "default" when no group is open. The request id or -1.
int32_t BufferAsync_AddSave(int32_t bufferId, const char* fileName, int32_t offset, int32_t size,
                            BufferAsyncCompletion completion, int64_t entryUser, int64_t requestUser, bool grouped,
                            const char* folder);
// A load of at most size bytes (negative: all) of the file into the buffer at offset; raises the buffer's use
// count until the completion. Otherwise as BufferAsync_AddSave.
int32_t BufferAsync_AddLoad(int32_t bufferId, const char* fileName, int32_t offset, int32_t size,
                            BufferAsyncCompletion completion, int64_t entryUser, int64_t requestUser, bool grouped,
                            const char* folder);
// Makes a request of the entries (which it takes over) and returns its id, or -1. A completion of null is
// BufferAsync_Finish. With clearLists the pending lists of the open group are emptied first.
int32_t BufferAsync_Start(bool save, BufferAsyncEntry* entries, const char* folder, BufferAsyncCompletion completion,
                          int64_t userValue, bool clearLists);
// The default completion: drops the use counts of a load's buffers, makes {"id", "status", "error"} and returns 72.
int32_t BufferAsync_Finish(BufferAsyncGroup* group, int32_t* mapId);

// The request's work, completion and clean-up, called by the asynchronous-request pass.
void BufferAsync_Work(BufferAsyncGroup* group);
int32_t BufferAsync_Complete(BufferAsyncGroup* group, int32_t* mapId);
void BufferAsync_Destroy(BufferAsyncGroup* group);

// A new entry (name copied, no data).
BufferAsyncEntry* BufferAsync_NewEntry(int32_t bufferId, const char* fileName, int32_t offset, int32_t size,
                                       int64_t userValue);

// True between buffer_async_group_begin and buffer_async_group_end.
bool BufferAsync_GroupOpen();
// Frees the open group, its pending entries and the stored options (tests and shut-down).
void BufferAsync_Reset();

// The stored option values of buffer_async_group_option (they drive nothing on this platform).
struct BufferAsyncOptions {
    char* subtitle = nullptr;
    char* slotTitle = nullptr;
    char* ps4TitleId = nullptr;
    char* ps4Fingerprint = nullptr;
    char* ps5TitleId = nullptr;
    char* ps5Fingerprint = nullptr;
    int32_t padIndex = 0;
};
const BufferAsyncOptions& BufferAsync_Options();

struct RValue;
class CInstance;
#define BUFFER_ASYNC_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
BUFFER_ASYNC_BUILTIN(F_BufferAsyncGroupBegin);
BUFFER_ASYNC_BUILTIN(F_BufferAsyncGroupEnd);
BUFFER_ASYNC_BUILTIN(F_BufferAsyncGroupOption);
#undef BUFFER_ASYNC_BUILTIN

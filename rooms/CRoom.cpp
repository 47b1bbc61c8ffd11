/*
 * Creates, fills, clears and frees the room records held in RoomList and KeptRooms. Room_New
 * constructs a record in place in raw memory, so it has to end through Room_Delete, which clears
 * the contents, runs the destructor and then frees the memory; releasing a list slot takes the
 * same path. Instance records live in single blocks that are replaced whole, and ownsRoomData and
 * ownsRecordList decide whether a block is freed with its room. While a room is being cleared,
 * Room_Current answers with that room, whatever the current index says.
 */
#include "rooms/CRoom.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/MemoryManager.h"
#include "datafile/GEN8.h"
#include "instances/WorldPhysicsHooks.h"
#include "instances/CInstance.h"
#include "rooms/RoomInstances.h"
#include "script/CodeBlock.h"
#include "script/TextParse.h"
#include "rooms/RoomLifecycle.h"
#include "rooms/layers/LayerBuild.h"
#include "rooms/RoomHooks.h"

RoomListArray RoomList;
RoomListArray KeptRooms;
PtrArray RoomNames;
int32_t g_CurrentRoomIndex = -1;

// A room being destroyed is the current room for the duration.
static CRoom* s_roomBeingCleared = nullptr;

CRoom* Room_Current() {
    if (s_roomBeingCleared) return s_roomBeingCleared;
    return g_CurrentRoomIndex >= 0 ? KeptRooms.At(g_CurrentRoomIndex) : nullptr;
}

// ---- instance lists ----

void RoomInstanceList_Append(RoomInstanceList* list, CInstance* instance) {
    Instance_MotionChanged();  // the list it joins may be one the motion pass found still
    // Both links are overwritten, so the instance must already be out of its former list;
    // otherwise its old neighbours would still point at it.
    instance->roomNext = nullptr;
    instance->roomPrev = list->tail;
    if (list->tail) list->tail->roomNext = instance;
    else list->head = instance;
    list->tail = instance;
    list->count++;
}

void RoomInstanceList_PushHead(RoomInstanceList* list, CInstance* instance) {
    Instance_MotionChanged();
    instance->roomPrev = nullptr;
    instance->roomNext = list->head;
    if (list->head) list->head->roomPrev = instance;
    else list->tail = instance;
    list->head = instance;
    list->count++;
}

// The instance must be in this list. A null link is read as being at that end, so an instance with
// two null links is taken for the sole entry and the list becomes empty.
void RoomInstanceList_Unlink(RoomInstanceList* list, CInstance* instance) {
    if (instance->roomPrev) instance->roomPrev->roomNext = instance->roomNext;
    else list->head = instance->roomNext;
    if (instance->roomNext) instance->roomNext->roomPrev = instance->roomPrev;
    else list->tail = instance->roomPrev;
    // A walk that unlinks as it goes has to read roomNext beforehand, since it is null from here
    // on.
    instance->roomNext = instance->roomPrev = nullptr;
    list->count--;
}

bool RoomInstanceList_Contains(const RoomInstanceList* list, const CInstance* instance) {
    for (CInstance* i = list->head; i; i = i->roomNext)
        if (i == instance) return true;
    return false;
}

// ---- id arrays ----

void RoomIdArray_Append(RoomIdArray* a, int32_t value, int32_t growBy) {
    if (a->count >= a->capacity) {
        // With growBy 0 the capacity runs 1, 2, 4, 8; with growBy 256 it runs 256, 512, 768.
        int32_t cap = growBy > 0 ? a->capacity + growBy : (a->capacity > 0 ? a->capacity * 2 : 1);
        a->items = static_cast<int32_t*>(MemoryManager::Realloc(a->items, 4ull * static_cast<uint64_t>(cap)));
        a->capacity = cap;
    }
    a->items[a->count++] = value;
}

void RoomIdArray_Free(RoomIdArray* a) {
    MemoryManager::Free(a->items);
    *a = RoomIdArray{};
}

void RoomIdArray_RemoveSwap(RoomIdArray* a, int32_t value) {
    for (int32_t i = 0; i < a->count; i++) {
        if (a->items[i] != value) continue;
        // Order is not kept: removing 5 from {5, 7, 9} leaves {9, 7}. If the match is the last
        // entry, it is copied onto itself and then dropped by the count.
        a->items[i] = a->items[a->count - 1];
        a->count--;
        return;
    }
}

// ---- the room record ----

CRoom::CRoom() {
    for (CView*& v : views) v = new (MemoryManager::AllocChecked(sizeof(CView), __FILE__, __LINE__, true)) CView();
    IntHashMap_Init(&layerMap);
    IntHashMap_Init(&elementMap);
    IntHashMap_Init(&instanceElementMap);
    Room_Reset(this);
}

// Does not release the instance records, the room data or the creation code, so Room_Clear must
// have run first, as it does in Room_Delete.
CRoom::~CRoom() {
    if (g_MotionStillRoom == this) Instance_MotionChanged();  // a room made later at this address is not still
    // A view holds only plain numbers, so its memory can go without a destructor call.
    for (CView*& v : views) {
        MemoryManager::Free(v);
        v = nullptr;
    }
    IntHashMap_Destroy(&layerMap);
    IntHashMap_Destroy(&elementMap);
    IntHashMap_Destroy(&instanceElementMap);
    RoomIdArray_Free(&creationOrder);
    RoomIdArray_Free(&sequenceElementIds);
    RoomIdArray_Free(&effectLayerIds);
    MemoryManager::Free(caption);
    MemoryManager::Free(creationCodeText);
    MemoryManager::Free(name);
}

void Room_Reset(CRoom* room) {
    room->width = 640;
    room->height = 480;
    room->speed = 30;
    // The pointers are dropped, not freed. Room_Clear frees the texts and any owned records before
    // it gets here.
    room->caption = nullptr;
    room->creationCodeText = nullptr;
    room->roomData = nullptr;
    room->instanceRecords = nullptr;
    room->persistent = room->enableViews = room->clearViewportBackground = room->clearDisplayBuffer = 0;
    room->physicsWorld = 0;
    for (CView* v : room->views) {
        if (!v) continue;
        // The surface id is carried over the reset, while the other fields return to their
        // defaults.
        int32_t surface = v->surfaceId;
        *v = CView();
        v->surfaceId = surface;
    }
    Room_RemoveInstances(room);
    Room_RemoveDeactivatedInstances(room);
    RoomIdArray_Free(&room->creationOrder);
    Room_ClearLayers(room);
    IntHashMap_Init(&room->layerMap);
    IntHashMap_Init(&room->elementMap);
    IntHashMap_Init(&room->instanceElementMap);
    room->lastFoundElement = nullptr;
    // Only the count drops, so the buffer is reused; creationOrder above gives its buffer back.
    room->sequenceElementIds.count = 0;
    if (g_RoomHooks.collisionsCleared) g_RoomHooks.collisionsCleared();
}


RoomInstanceRecords* RoomRecords_Alloc(int32_t count) {
    const uint64_t n = static_cast<uint64_t>(count < 0 ? 0 : count);
    // The pointers start at byte 8, after the count and its padding. With 8-byte pointers and a
    // count of 3, head is 8 + 24 = 32, the records sit at 32, 80 and 128, and the block is 176
    // bytes. One Free releases it all.
    const uint64_t head = 8 + sizeof(void*) * n;
    auto* block = static_cast<uint8_t*>(
        MemoryManager::AllocChecked(head + sizeof(RoomInstanceRecord) * n, __FILE__, __LINE__, true));
    auto* list = reinterpret_cast<RoomInstanceRecords*>(block);
    list->count = static_cast<int32_t>(n);
    auto* recs = reinterpret_cast<RoomInstanceRecord*>(block + head);
    for (uint64_t i = 0; i < n; i++) list->records[i] = recs + i;
    return list;
}

// Copies the first `n` records of `src` into the first slots of `list` (null entries stay null).
static void CopyRecordsInto(RoomInstanceRecords* list, const RoomInstanceRecords* src, int32_t n) {
    // The list needs at least n slots. A null source entry overwrites the slot's pointer, and the
    // space behind it stays unused inside the block.
    for (int32_t i = 0; i < n; i++) {
        if (!src->records[i]) list->records[i] = nullptr;
        else std::memcpy(list->records[i], src->records[i], sizeof(RoomInstanceRecord));
    }
}

static RoomInstanceRecords* CopyRecords(const RoomInstanceRecords* src) {
    // A null source counts as zero records, so the copy loop never touches it.
    const int32_t n = src ? src->count : 0;
    RoomInstanceRecords* list = RoomRecords_Alloc(n);
    CopyRecordsInto(list, src, n);
    return list;
}

// A block the room already owns is kept, while null or a pointer into the loaded game data is
// replaced. The new block's address is the room's own, which matters because Room_IsFirstRoom
// compares these addresses.
void Room_GiveOwnRoomData(CRoom* room, const RoomInstanceRecords* records) {
    room->ownsRoomData = 1;
    // The room-data block: a block of the room's own that marks that it has an instance list.
    if (!room->roomData || RoomData_Contains(room->roomData))
        room->roomData = MemoryManager::AllocChecked(8, __FILE__, __LINE__, true);
    room->instanceRecords = CopyRecords(records);
}

void Room_Clear(CRoom* room) {
    if (!room) return;
    // The former value is restored at the end, so a clear nested in another one hands back to the
    // outer room.
    CRoom* saved = s_roomBeingCleared;
    s_roomBeingCleared = room;
    // Instances go first, while the records, texts and layers still exist for whatever their
    // clean-up reads.
    Room_CleanUpInstances(room);
    Room_ReleaseCarried(room);
    // Either flag is enough: ownsRecordList covers a room that still uses the file's room data but
    // got its own list from Room_InstanceAdd. A borrowed list is only forgotten.
    if (room->ownsRoomData || room->ownsRecordList) MemoryManager::Free(room->instanceRecords);
    room->instanceRecords = nullptr;
    room->ownsRecordList = 0;
    // The flag alone does not decide, because memory inside the loaded game data must not be freed
    // piecemeal.
    if (room->ownsRoomData && !RoomData_Contains(room->roomData)) MemoryManager::Free(const_cast<void*>(room->roomData));
    room->roomData = nullptr;
    MemoryManager::Free(room->caption);
    MemoryManager::Free(room->creationCodeText);
    room->caption = room->creationCodeText = nullptr;
    Room_Reset(room);
    LayerList_Clear(&room->layers);
    PhysicsWorld_Delete(room->physicsWorldObject);
    room->physicsWorldObject = nullptr;
    s_roomBeingCleared = saved;
    room->ownsRoomData = 0;
    room->roomData = nullptr;
    // A shared code block is only forgotten; deleting it would leave its owner with a dangling
    // pointer.
    if (room->ownsCreationCode) delete room->creationCode;
    room->creationCode = nullptr;
    room->ownsCreationCode = false;
}

void Room_Delete(CRoom* room) {
    if (!room) return;
    Room_Clear(room);
    room->~CRoom();
    MemoryManager::Free(room);
}

CRoom* Room_New() { return new (MemoryManager::AllocChecked(sizeof(CRoom), __FILE__, __LINE__, true)) CRoom(); }

// ---- lists ----

RoomListArray::~RoomListArray() { Clear(); }

bool RoomListArray::ReleaseElement(uint64_t i) {
    if (i >= count || !items || !items[i]) return false;
    CRoom* room = static_cast<CRoom*>(items[i]);
    // The slot is emptied before the room is destroyed, so a lookup by index during the clean-up
    // finds nothing instead of a half-cleared room.
    items[i] = nullptr;
    Room_Delete(room);
    return true;
}

bool RoomList_Resize(RoomListArray* list, int64_t n) { return list->SetLength(n < 0 ? 0 : static_cast<uint64_t>(n)); }

bool RoomList_InsertAt(RoomListArray* list, int64_t index, CRoom* room) {
    uint64_t old = list->count;
    if (index < 0 || static_cast<uint64_t>(index) > old) return false;
    if (!list->SetLength(old + 1)) return false;
    // Moves entries from the end so none is overwritten: inserting at 1 into {A, B, C} moves C to
    // 3, then B to 2. Rooms behind the insertion point change their index; an index equal to the
    // old count appends.
    for (uint64_t i = old; i > static_cast<uint64_t>(index); i--) list->items[i] = list->items[i - 1];
    list->items[index] = room;
    return true;
}

bool Room_Exists(int32_t index) { return RoomList.At(index) != nullptr; }

bool Room_EveryRoomClearsDisplay() {
    for (const RoomListArray* list : {&RoomList, &KeptRooms})
        for (uint64_t i = 0; i < list->count; ++i)
            if (const CRoom* room = list->At(int64_t(i)); room && !room->clearDisplayBuffer) return false;
    return true;
}

const char* Room_GetName(int32_t index) {
    if (index < 0 || index >= RoomNames.count || !RoomNames.items[index]) return "<undefined>";
    return static_cast<const char*>(RoomNames.items[index]);
}

bool Room_IsFirstRoom(const CRoom* room) {
    if (!room || g_RoomOrder.empty()) return false;
    const CRoom* first = RoomList.At(g_RoomOrder[0]);
    // Compares the data address, not the record, so a run-time room that points at the same data
    // as the asset also counts as the first room.
    return first && first->roomData == room->roomData;
}

static char* NewRoomName(int64_t index) {
    // Large enough for any index: 9 characters of prefix, at most 20 for the number and the
    // terminator make 30.
    char buf[32];
    std::snprintf(buf, sizeof buf, "__newroom%lld", static_cast<long long>(index));
    return MemoryManager::StrDup(buf);
}

int32_t Room_Add() {
    // The index comes from the name count, whereas Room_Duplicate takes it from RoomList. Both
    // rely on the two lists having equal length, so that a room and its name share one index.
    int32_t index = RoomNames.count;
    RoomNames.SetLength(index + 1);
    RoomNames.items[index] = NewRoomName(index);
    CRoom* room = Room_New();
    Room_GiveOwnRoomData(room, nullptr);
    RoomList_InsertAt(&RoomList, index, room);
    return index;
}

int32_t Room_Duplicate(int32_t index) {
    CRoom* source = RoomList.At(index);
    // Returns before a name or slot is added, so a failed call leaves both lists unchanged.
    if (!source) return -1;
    int32_t newIndex = static_cast<int32_t>(RoomList.count);
    int32_t n = RoomNames.count;
    RoomNames.SetLength(n + 1);
    RoomNames.items[n] = NewRoomName(newIndex);
    CRoom* room = Room_New();
    RoomList_InsertAt(&RoomList, newIndex, room);
    room->ownsRoomData = 1;
    Room_CopyFrom(room, source, false);
    return newIndex;
}

int32_t Room_InstanceAdd(CRoom* room, float x, float y, int32_t objectIndex) {
    if (!room) return -1;
    const RoomInstanceRecords* old = room->instanceRecords;
    const int32_t n = old ? old->count : 0;
    // Each call builds a new block and copies the old records into it, so record pointers taken
    // earlier may no longer be valid afterwards.
    RoomInstanceRecords* list = RoomRecords_Alloc(n + 1);
    if (old) CopyRecordsInto(list, old, n);
    // The new slot is uncleared memory, so each field has to be assigned below, including any
    // field added to the record later.
    RoomInstanceRecord* r = list->records[n];
    r->x = Double_Trunc32(x);
    r->y = Double_Trunc32(y);
    r->objectIndex = objectIndex;
    r->id = ++g_LastInstanceId;
    r->creationCode = -1;
    r->preCreationCode = -1;
    r->xscale = r->yscale = r->imageSpeed = 1.0f;
    r->imageIndex = 0;
    r->colour = 0xFFFFFFFFu;
    r->angle = 0;
    // Freed only now, after the copy has read it. A list borrowed from the game data is left
    // alone, and from here on the room owns its list.
    if (room->ownsRoomData || room->ownsRecordList) MemoryManager::Free(room->instanceRecords);
    room->instanceRecords = list;
    room->ownsRecordList = 1;
    // Growing by 256 keeps reallocations rare when many instances are added in a row.
    if (!FirstRoomEntered && Room_IsFirstRoom(room)) RoomIdArray_Append(&room->creationOrder, r->id, 256);
    return r->id;
}

void Room_FreeAll() {
    // The instances belong to the instance table, which frees them: the rooms forget them without events.
    for (RoomListArray* list : {&KeptRooms, &RoomList})
        for (uint64_t i = 0; i < list->count; i++)
            if (CRoom* room = list->At(static_cast<int64_t>(i))) {
                room->activeInstances = RoomInstanceList{};
                room->deactivatedInstances = RoomInstanceList{};
            }
    Room_ForgetCarriedWithoutRoots();
    g_CurrentRoomIndex = -1;
    // The run-time rooms go before the assets, because they may share creation code that the
    // assets own.
    KeptRooms.Clear();
    RoomList.Clear();
    RoomNames.SetLength(0);
    // UI layers set aside by the rooms just freed belong to the same game.
    LayerList_Clear(&KeptUILayers);
}

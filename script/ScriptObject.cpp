#include "script/ScriptObject.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#include "core/MemoryManager.h"
#include "core/SlotPool.h"
#include "script/Conversions.h"
#include "script/GC.h"
#include "script/ObjectModelServices.h"
#include "script/Property.h"
#include "script/ScriptArray.h"
#include "script/ScriptString.h"
#include "script/TempString.h"
#include "script/Variable.h"
#include "script/WeakRef.h"

ScriptObject* g_ScriptObjectFreeLists[kObjectKindCount];
int64_t g_ScriptObjectFreeListCount = 0;
int32_t g_DisposeVariableId = -1;
bool g_GameRunning = false;
bool g_ObjectHooksInUse = false;

void ScriptObject_SetGetOwnProperty(ScriptObject* obj, ObjectGetOwnPropertyFn fn) {
    if (fn) g_ObjectHooksInUse = true;
    obj->getOwnProperty = fn;
}

// ---------------------------------------------------------------------------------------------------------------
// Value slot pool

namespace {

constexpr uint32_t kSlotsPerChunk = 65535;
constexpr uint64_t kSlotChunkBytes = 16 + (uint64_t(kSlotsPerChunk) + 2) * 16;  // 1,048,608

struct SlotChunk {
    SlotChunk* next;
    uint8_t* first;  // first slot (16-byte aligned)
    uint8_t* end;
};

// The pooled class: chunks and a free list of fresh or returned slots, under its own lock.
struct SlotPoolClass {
    std::mutex lock;
    SlotChunk* chunks = nullptr;
    RValue* freeList = nullptr;
    int64_t total = 0;
    // The slots on freeList: changed under the lock, read without it by the memory report.
    std::atomic<int64_t> freeCount{0};
};
SlotPoolClass g_SlotClass;

// Main-thread list of recycled slots (linked through their first word). The count is changed on the main thread
// only and read by the memory report on any thread.
RValue* g_RecycledSlots = nullptr;
std::atomic<int64_t> g_RecycledCount{0};

// Under the class lock.
void AddClassFree(int64_t n) {
    g_SlotClass.freeCount.store(g_SlotClass.freeCount.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// On the main thread.
void AddRecycled(int64_t n) {
    g_RecycledCount.store(g_RecycledCount.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// Free and recycled slots count as free memory in the memory report, not as memory in use.
int64_t SlotPoolFreeBytes() {
    return (g_SlotClass.freeCount.load(std::memory_order_relaxed) + g_RecycledCount.load(std::memory_order_relaxed)) *
           16;
}

RValue* SlotClass_Alloc() {
    {
        std::lock_guard<std::mutex> hold(g_SlotClass.lock);
        if (RValue* slot = g_SlotClass.freeList) {
            g_SlotClass.freeList = static_cast<RValue*>(slot->ptr);
            AddClassFree(-1);
            return slot;
        }
    }
    static const bool probed = MemoryManager_AddFreeBytesProbe(SlotPoolFreeBytes);
    (void)probed;
    // A new chunk is made outside the lock: when its allocation fails, the report of the failure makes slots of its
    // own, and would wait for ever on the lock held here.
    uint8_t* memory = static_cast<uint8_t*>(MemoryManager::AllocChecked(kSlotChunkBytes, __FILE__, __LINE__, false));
    if (memory == nullptr) return nullptr;
    MemoryManager::Prefault(memory, kSlotChunkBytes);
    std::memset(memory, 0x78, kSlotChunkBytes);
    SlotChunk* chunk =
        reinterpret_cast<SlotChunk*>(MemoryManager::AllocChecked(sizeof(SlotChunk), __FILE__, __LINE__, true));
    if (chunk == nullptr) {
        MemoryManager::Free(memory);
        return nullptr;
    }
    uintptr_t first = (reinterpret_cast<uintptr_t>(memory) + 16 + 15) & ~uintptr_t(15);
    chunk->first = reinterpret_cast<uint8_t*>(first);
    chunk->end = chunk->first + uint64_t(kSlotsPerChunk) * 16;
    // Link the slots so that they are handed out from the chunk's end downward; the first slot hands out last.
    RValue* head = nullptr;
    RValue* last = reinterpret_cast<RValue*>(chunk->first);
    for (uint32_t i = 0; i < kSlotsPerChunk; ++i) {
        RValue* slot = reinterpret_cast<RValue*>(chunk->first + uint64_t(i) * 16);
        slot->ptr = head;
        head = slot;
    }
    std::lock_guard<std::mutex> hold(g_SlotClass.lock);
    chunk->next = g_SlotClass.chunks;
    g_SlotClass.chunks = chunk;
    // Another thread may have added slots meanwhile: they follow this chunk's.
    last->ptr = g_SlotClass.freeList;
    g_SlotClass.total += kSlotsPerChunk;
    AddClassFree(kSlotsPerChunk - 1);
    RValue* slot = head;
    g_SlotClass.freeList = static_cast<RValue*>(slot->ptr);
    return slot;
}

}  // namespace

RValue* RValueSlotPool_Alloc() {
    RValue* slot;
    if (GC_OnMainThread() && g_RecycledSlots != nullptr) {
        slot = g_RecycledSlots;
        g_RecycledSlots = static_cast<RValue*>(slot->ptr);
        AddRecycled(-1);
    } else {
        slot = SlotClass_Alloc();
        if (slot == nullptr) return nullptr;
    }
    slot->bits = 0;
    slot->flags = 0;
    slot->kind = RVK_Undefined;
    return slot;
}

void RValueSlotPool_Recycle(RValue* slot) {
    if (slot == nullptr) return;
    if (GC_OnMainThread()) {
        slot->ptr = g_RecycledSlots;
        g_RecycledSlots = slot;
        AddRecycled(1);
        return;
    }
    // Other threads give the slot back to the pooled class, whose lock makes that safe.
    std::lock_guard<std::mutex> hold(g_SlotClass.lock);
    slot->ptr = g_SlotClass.freeList;
    g_SlotClass.freeList = slot;
    AddClassFree(1);
}

int64_t RValueSlotPool_RecycledCount() { return g_RecycledCount.load(std::memory_order_relaxed); }
int64_t RValueSlotPool_TotalCount() {
    std::lock_guard<std::mutex> hold(g_SlotClass.lock);
    return g_SlotClass.total;
}

bool RValueSlotPool_Owns(const void* p) {
    std::lock_guard<std::mutex> hold(g_SlotClass.lock);
    const uint8_t* at = static_cast<const uint8_t*>(p);
    for (SlotChunk* c = g_SlotClass.chunks; c != nullptr; c = c->next)
        if (at >= c->first && at < c->end) return ((at - c->first) & 15) == 0;
    return false;
}

// Joins a list of slots (linked through their first word) to the recycled list.
void RValueSlotPool_RecycleList(RValue* head, RValue* tail, int64_t count) {
    if (head == nullptr) return;
    tail->ptr = g_RecycledSlots;
    g_RecycledSlots = head;
    AddRecycled(count);
}

// ---------------------------------------------------------------------------------------------------------------
// Construction, allocation and recycling

ScriptObject::ScriptObject()
    : slots(nullptr), recycleNext(nullptr), recyclePrev(nullptr), prototype(nullptr), className(nullptr),
      getOwnProperty(nullptr), deleteProperty(nullptr), defineOwnProperty(nullptr), properties(nullptr),
      weakRefs(nullptr), weakCount(0), slotCount(0), flags(kObjectFlag_Extensible), slotCapacity(0), markEpoch(0),
      generation(0), creationEpoch(g_GC.epoch), tableIndex(-1), defaultKind(RVK_Unset), baseAllocated(0),
      localsLayout(nullptr), objectKind(kObjectKind_Struct) {}

ScriptObject::~ScriptObject() {
    FreeProperties(false, nullptr);
    // An object deleted outside the collector's frees (every instance at the end of a game) still has its
    // observers: they read it as gone from now on.
    WeakRef_DetachAll(this);
    prototype = nullptr;
}

void ScriptObject::Delete(uint32_t deleteFlags) {
    if (deleteFlags & 1)
        delete this;
    else
        this->~ScriptObject();
}

namespace {

constexpr uint32_t kRoomSlots = 4;

// What the block of a plain object of ScriptObject_Alloc holds after the object, in the room its size class leaves:
// the header of its property map and the value slots of its first properties. A struct's map is then read from the
// object's last lines, and its first values need no slot of the pool. The mask of free slots and the first slot come
// before the map's header, so that a struct of one property finds them in the line that holds the object's last
// fields and the header's hot ones (the rest of the header, read only to remove or destroy, and the other slots lie
// in the next line).
struct MapRoom {
    uint32_t freeSlots = (1u << kRoomSlots) - 1;  // bit i set: slot i (first, then more[i - 1]) holds no property
    RValue first;
    PropertyMap map{8};
    RValue more[kRoomSlots - 1];

    RValue* Slot(int i) { return i == 0 ? &first : &more[i - 1]; }
    // The index of slot among the room's slots, or -1 when it lies elsewhere.
    int32_t IndexOf(const RValue* slot) const {
        if (slot == &first) return 0;
        const uintptr_t offset = reinterpret_cast<uintptr_t>(slot) - reinterpret_cast<uintptr_t>(more);
        return offset < sizeof(more) ? int32_t(offset / sizeof(RValue)) + 1 : -1;
    }
};
static_assert(sizeof(ScriptObject) + sizeof(MapRoom) <= 256 && sizeof(ScriptObject) > 128,
              "the object and its room share the object's size class");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(ScriptObject) + offsetof(MapRoom, map) + offsetof(PropertyMap, freeCallback) <= 3 * 64,
              "the mask, the first slot and the header's fields up to its table lie in the object's first three lines");
#pragma GCC diagnostic pop

MapRoom* RoomOf(const ScriptObject* obj) {
    return reinterpret_cast<MapRoom*>(const_cast<char*>(reinterpret_cast<const char*>(obj)) + sizeof(ScriptObject));
}

// The room of obj when its map lies there, else null.
MapRoom* MapInRoom(const ScriptObject* obj) {
    return obj->baseAllocated == kBaseAllocatedMapRoom && obj->properties == &RoomOf(obj)->map ? RoomOf(obj)
                                                                                                : nullptr;
}

int32_t RoomSlotIndex(const MapRoom* room, const RValue* slot) { return room->IndexOf(slot); }

}  // namespace

ScriptObject* ScriptObject_Alloc(uint32_t slotCount, uint32_t defaultKind, uint32_t objectKind) {
    ScriptObject* obj = nullptr;
    // Only the main thread touches the free lists.
    if (objectKind < kObjectKindCount && g_ScriptObjectFreeLists[objectKind] != nullptr && GC_OnMainThread()) {
        obj = g_ScriptObjectFreeLists[objectKind];
        ScriptObject* next = obj->recycleNext;
        g_ScriptObjectFreeLists[objectKind] = next;
        if (next != nullptr) {
            next->recyclePrev = nullptr;
            ScriptObject_Prefetch(next);  // the next allocation of the kind takes it
        }
        if (obj->properties != nullptr) __builtin_prefetch(obj->properties->entries);
        --g_ScriptObjectFreeListCount;
        if (slotCount > obj->slotCapacity) {
            // The kept slots array is too small: make one of the new size.
            MemoryManager::Free(obj->slots);
            obj->slots = nullptr;
            obj->slotCapacity = slotCount;
        }
        obj->slotCount = slotCount;
        obj->defaultKind = defaultKind;
        obj->objectKind = objectKind;
        obj->recycleNext = nullptr;
        obj->recyclePrev = nullptr;
        obj->prototype = nullptr;
        obj->localsLayout = nullptr;
        // The internal methods go back to the defaults, as a new object's: the freed object's (an arguments
        // object's, say) are not the new one's.
        obj->getOwnProperty = nullptr;
        obj->deleteProperty = nullptr;
        obj->defineOwnProperty = nullptr;
        if (defaultKind != RVK_Undefined && obj->slots != nullptr)
            for (uint32_t i = 0; i < slotCount; ++i) obj->slots[i].kind = defaultKind;
    } else {
        obj = new (::operator new(sizeof(ScriptObject) + sizeof(MapRoom))) ScriptObject();
        obj->baseAllocated = kBaseAllocatedMapRoom;
        obj->slotCount = slotCount;
        obj->slotCapacity = slotCount;
        obj->defaultKind = defaultKind;
        obj->objectKind = objectKind;
    }
    ScriptObject_Register(obj);
    return obj;
}

void ScriptObject_DeleteFreeLists() {
    for (uint32_t kind = 0; kind < kObjectKindCount; ++kind) {
        ScriptObject* obj = g_ScriptObjectFreeLists[kind];
        g_ScriptObjectFreeLists[kind] = nullptr;
        while (obj != nullptr) {
            ScriptObject* next = obj->recycleNext;
            obj->Delete(1);
            obj = next;
        }
    }
    g_ScriptObjectFreeListCount = 0;
    Locals_DeleteFreeList();
}

// ---------------------------------------------------------------------------------------------------------------
// Properties

namespace {

constexpr int32_t kMapBlockCapacity = 8;
constexpr uint32_t kMapBlockSlots = 4;

// A property map made in one block with its first entry table and its first value slots. The blocks come from a
// slot pool, so the maps made one after another (the instances' as each first stores a variable, in creation
// order) lie one after another, and finding a variable reads the header, an entry and a value slot of one block.
struct MapBlock {
    PropertyMap map{kMapBlockCapacity};
    uint32_t freeSlots = (1u << kMapBlockSlots) - 1;  // bit i set: slots[i] holds no property
    PropertyMap::Entry entries[kMapBlockCapacity]{};
    RValue slots[kMapBlockSlots];
};
static_assert(std::is_standard_layout_v<MapBlock>, "a map's block is found from the map at its start");

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t kEntriesOffset = offsetof(MapBlock, entries);
#pragma GCC diagnostic pop
// Where a block starts in its slot: its entries at the start of a cache line, and room in front of it for the
// slot's chunk pointer.
constexpr size_t kMapBlockOffset = SlotPool::OffsetPlacingAtLine(kEntriesOffset);
static_assert((kMapBlockOffset + sizeof(MapBlock) + 31) / 32 * 32 % SlotPool::kLine == 0,
              "every block starts where the first does in its cache line");

constinit SlotPool s_mapBlocks(sizeof(MapBlock), kMapBlockOffset);

MapBlock* BlockOf(const PropertyMap* map) {
    return map->heldEntries ? reinterpret_cast<MapBlock*>(const_cast<PropertyMap*>(map)) : nullptr;
}

// The index of slot among its map's block slots, or -1 when it lies elsewhere.
int32_t HeldSlotIndex(const PropertyMap* map, const RValue* slot) {
    const MapBlock* block = BlockOf(map);
    if (block == nullptr) return -1;
    const uintptr_t offset = reinterpret_cast<uintptr_t>(slot) - reinterpret_cast<uintptr_t>(block->slots);
    return offset < sizeof(block->slots) ? int32_t(offset / sizeof(RValue)) : -1;
}

}  // namespace

PropertyMap* PropertyMap_New() {
    auto* block = new (s_mapBlocks.Alloc()) MapBlock;
    block->map.entries = block->map.heldEntries = block->entries;
    block->map.growThreshold = PropertyMap::ThresholdFor(kMapBlockCapacity);
    return &block->map;
}

void PropertyMap_Delete(PropertyMap* map) {
    if (map == nullptr) return;
    MapBlock* block = BlockOf(map);
    if (block == nullptr) {
        delete map;
        return;
    }
    block->~MapBlock();
    s_mapBlocks.Free(block);
}

RValue* PropertyMap_NewSlot(PropertyMap* map) {
    MapBlock* block = BlockOf(map);
    if (block == nullptr || block->freeSlots == 0) return RValueSlotPool_Alloc();
    const int i = std::countr_zero(block->freeSlots);
    block->freeSlots &= block->freeSlots - 1;
    RValue* slot = &block->slots[i];
    slot->bits = 0;
    slot->flags = 0;
    slot->kind = RVK_Undefined;
    return slot;
}

void PropertyMap_FreeSlot(PropertyMap* map, RValue* slot) {
    const int32_t i = HeldSlotIndex(map, slot);
    if (i < 0) {
        RValueSlotPool_Recycle(slot);
        return;
    }
    BlockOf(map)->freeSlots |= 1u << i;
}

bool PropertyMap_HoldsSlot(const PropertyMap* map, const RValue* slot) { return HeldSlotIndex(map, slot) >= 0; }

SlotPoolStats PropertyMap_BlockStats() { return s_mapBlocks.Stats(); }

// An instance's map is made in a block, as instances are made many at a time and their variables are read in the
// order they were made; a plain object of ScriptObject_Alloc has its map's header and first slots in the room after
// it in its own block; other objects' maps and slots are made apart.
PropertyMap* ScriptObject::CreatePropertyMap() {
    if (properties == nullptr) {
        if (objectKind == kObjectKind_Instance) {
            properties = PropertyMap_New();
        } else {
            properties = baseAllocated == kBaseAllocatedMapRoom ? &(new (RoomOf(this)) MapRoom)->map
                                                                 : new PropertyMap(8);
            properties->Alloc();
        }
    }
    return properties;
}

void ScriptObject::DeletePropertyMap() {
    MapRoom* room = MapInRoom(this);
    PropertyMap* map = properties;
    properties = nullptr;
    if (room != nullptr)
        room->~MapRoom();
    else
        PropertyMap_Delete(map);
}

// A value slot of kind for a new property of obj's map.
static inline RValue* NewSlot(ScriptObject* obj, uint32_t kind) {
    MapRoom* room = MapInRoom(obj);
    if (room == nullptr || room->freeSlots == 0) {
        RValue* slot = PropertyMap_NewSlot(obj->properties);
        if (slot != nullptr) slot->kind = kind;
        return slot;
    }
    const int i = std::countr_zero(room->freeSlots);
    room->freeSlots &= room->freeSlots - 1;
    RValue* slot = room->Slot(i);
    slot->bits = 0;
    slot->flags = 0;
    slot->kind = kind;
    return slot;
}

// Gives back a slot of the room (when room is obj's room holding its map and the slot is one of it) or of the map.
static inline void FreeSlot(ScriptObject* obj, MapRoom* room, RValue* slot) {
    if (room != nullptr) {
        if (const int32_t i = RoomSlotIndex(room, slot); i >= 0) {
            room->freeSlots |= 1u << i;
            return;
        }
    }
    PropertyMap_FreeSlot(obj->properties, slot);
}

RValue* ScriptObject::NewPropertySlot() { return NewSlot(this, RVK_Undefined); }

void ScriptObject::FreePropertySlot(RValue* slot) { FreeSlot(this, MapInRoom(this), slot); }

bool ScriptObject::HoldsPropertySlot(const RValue* slot) const {
    const MapRoom* room = MapInRoom(this);
    return room != nullptr ? RoomSlotIndex(room, slot) >= 0 : PropertyMap_HoldsSlot(properties, slot);
}

RValue* ScriptObject::GetOrAddProperty(int32_t id) {
    if (properties == nullptr) CreatePropertyMap();
    RValue* slot = properties->Find(uint32_t(id));
    if (slot != nullptr) return slot;
    slot = NewSlot(this, defaultKind);
    if (slot != nullptr) properties->Insert(uint32_t(id), slot);
    return slot;
}

RValue* ScriptObject::GetOrCreateOwnProperty(int32_t id) { return GetOrAddProperty(id); }

RValue* ScriptObject::GetOrCreateProperty(int32_t id) {
    if (properties == nullptr) CreatePropertyMap();
    RValue* slot = properties->Find(uint32_t(id));
    if (slot == nullptr) {
        for (ScriptObject* p = prototype; p != nullptr && slot == nullptr; p = p->prototype)
            if (p->properties != nullptr) slot = p->properties->Find(uint32_t(id));
    }
    if (slot == nullptr) {
        slot = NewSlot(this, defaultKind);
        if (slot == nullptr) return nullptr;
        properties->Insert(uint32_t(id), slot);
    }
    if (Property_IsObject(slot)) {
        RValue* value = reinterpret_cast<RValue*>(TempString_Alloc(sizeof(RValue)));
        if (value == nullptr) return slot;
        *value = RValue_Undefined();
        Property_Get(value, slot, this, kArrayNoIndex);
        return value;
    }
    return slot;
}

RValue* ScriptObject::SlotForId(int32_t id) {
    if (RValue* fixed = FixedSlot(id)) return fixed;
    return GetOrAddProperty(id);
}

RValue* ScriptObject::FindOwnById(int32_t id) const {
    if (RValue* fixed = FixedSlot(id)) return fixed;
    return properties ? properties->Find(uint32_t(id)) : nullptr;
}

void ScriptObject::AllocSlots(uint32_t n) {
    MemoryManager::Free(slots);
    slots = nullptr;
    slotCount = slotCapacity = 0;
    if (n == 0) return;
    slots = static_cast<RValue*>(MemoryManager::AllocChecked(uint64_t(n) * sizeof(RValue), __FILE__, __LINE__, true));
    if (slots == nullptr) return;
    for (uint32_t i = 0; i < n; ++i) slots[i].kind = defaultKind == RVK_Unset ? RVK_Unset : defaultKind;
    slotCount = slotCapacity = n;
}

bool ScriptObject::HasProperty(const char* name) {
    if (properties == nullptr) return false;
    RValue* slot = FindProperty(name);
    return slot != nullptr && !RValue_IsUnset(slot);
}

RValue* ScriptObject::FindProperty(const char* name) {
    int32_t id = Variable_FindId(name);
    if (id < 0) return nullptr;
    return FindOwnById(id);
}

// The slot a setter writes, or null when the object takes no named properties.
static RValue* SetterSlot(ScriptObject* obj, int32_t id) {
    if (id < 0 || !(obj->flags & kObjectFlag_Extensible)) return nullptr;
    return obj->SlotForId(id);
}

static int32_t SetterId(ScriptObject* obj, const char* name) {
    if (!(obj->flags & kObjectFlag_Extensible) || name == nullptr) return -1;
    return Variable_GetId(name);
}

RValue* ScriptObject::SetObjectById(int32_t id, ScriptObject* value, uint32_t valueFlags) {
    RValue* slot = SetterSlot(this, id);
    if (slot == nullptr) return nullptr;
    RValue_Free(slot);
    slot->obj = value;
    slot->flags = valueFlags;
    slot->kind = RVK_Struct;
    GC_WriteBarrier(this, value);
    return slot;
}

RValue* ScriptObject::SetBoolById(int32_t id, bool value) {
    RValue* slot = SetterSlot(this, id);
    if (slot != nullptr) RValue_SetBool(slot, value);
    return slot;
}

static RValue* SetIntSlot(RValue* slot, int64_t value, uint32_t valueFlags) {
    if (slot == nullptr) return nullptr;
    RValue_SetReal(slot, double(value));
    slot->flags = valueFlags;
    return slot;
}

RValue* ScriptObject::SetIntById(int32_t id, int64_t value) { return SetIntSlot(SetterSlot(this, id), value, 0); }

RValue* ScriptObject::SetRealById(int32_t id, double value) {
    RValue* slot = SetterSlot(this, id);
    if (slot != nullptr) RValue_SetReal(slot, value);
    return slot;
}

static RValue* SetInt64Slot(RValue* slot, int64_t value) {
    if (slot != nullptr) RValue_SetInt64(slot, value);
    return slot;
}

RValue* ScriptObject::SetStringById(int32_t id, const char* text) {
    RValue* slot = SetterSlot(this, id);
    if (slot != nullptr) RValue_SetString(slot, text);
    return slot;
}

static RValue* SetValueSlot(ScriptObject* obj, RValue* slot, const RValue* value, uint32_t valueFlags) {
    if (slot == nullptr) return nullptr;
    GCContainerScope container(obj);
    RValue_Assign(slot, value);
    slot->flags = valueFlags;
    return slot;
}

RValue* ScriptObject::SetValueById(int32_t id, const RValue* value) {
    return SetValueSlot(this, SetterSlot(this, id), value, 0);
}

static RValue* SetRefSlot(RValue* slot, uint64_t handle) {
    if (slot == nullptr) return nullptr;
    RValue_Free(slot);
    *slot = RValue_Ref(handle);
    return slot;
}

RValue* ScriptObject::SetRefById(int32_t id, uint64_t handle) { return SetRefSlot(SetterSlot(this, id), handle); }

RValue* ScriptObject::SetObject(const char* name, ScriptObject* value, uint32_t valueFlags) {
    return SetObjectById(SetterId(this, name), value, valueFlags);
}
RValue* ScriptObject::SetBool(const char* name, bool value) { return SetBoolById(SetterId(this, name), value); }
RValue* ScriptObject::SetInt(const char* name, int64_t value, uint32_t valueFlags) {
    return SetIntSlot(SetterSlot(this, SetterId(this, name)), value, valueFlags);
}
RValue* ScriptObject::SetReal(const char* name, double value) { return SetRealById(SetterId(this, name), value); }
RValue* ScriptObject::SetInt64(const char* name, int64_t value) {
    return SetInt64Slot(SetterSlot(this, SetterId(this, name)), value);
}
RValue* ScriptObject::SetString(const char* name, const char* text) {
    return SetStringById(SetterId(this, name), text);
}
RValue* ScriptObject::SetValue(const char* name, const RValue* value, uint32_t valueFlags) {
    return SetValueSlot(this, SetterSlot(this, SetterId(this, name)), value, valueFlags);
}
RValue* ScriptObject::SetRef(const char* name, uint64_t handle) { return SetRefById(SetterId(this, name), handle); }

void ScriptObject::CopyPropertiesFrom(ScriptObject* source, bool keepMap) {
    if (source == nullptr || source == this) return;
    if (!keepMap || properties == nullptr) {
        // The old properties go; the prototype, which FreeProperties forgets as well, stays.
        ScriptObject* kept = prototype;
        FreeProperties(false, nullptr);
        prototype = kept;
        CreatePropertyMap();
    }
    if (source->properties == nullptr) return;
    GCContainerScope container(this);
    PropertyMap* from = source->properties;
    for (int32_t i = 0; i < from->capacity; ++i) {
        if (!from->IsUsed(i)) continue;
        RValue* slot = NewSlot(this, RVK_Undefined);
        if (slot == nullptr) return;
        RValue_Copy(slot, from->entries[i].value);
        slot->flags = from->entries[i].value->flags;
        uint32_t id = from->entries[i].key;
        RValue* old = properties->Find(id);
        if (old != nullptr) {
            properties->Remove(id);
            RValue_Free(old);
            FreePropertySlot(old);
        }
        properties->Insert(id, slot);
    }
}

// Values whose release a free context defers to the main thread.
static bool DeferredOnRelease(const RValue* value) {
    uint32_t kind = value->kind & kRValueKindMask;
    return kind == RVK_String || kind == RVK_Array;
}

// Releases the values of obj's fixed slots and frees their array.
[[gnu::noinline]] static void FreeFixedSlots(ScriptObject* obj, GCFreeContext* context) {
    RValue* slots = obj->slots;
    const uint32_t capacity = obj->slotCapacity;
    // With a free context (the background thread, or a sweep that defers its arrays), string and array values wait
    // for the main thread as the map's do: releasing an array lowers a count that the main thread may be using. The
    // slots array then lives until those values are released.
    bool defer = false;
    if (context != nullptr)
        for (uint32_t i = 0; i < capacity && !defer; ++i) defer = DeferredOnRelease(&slots[i]);
    if (defer && !GC_FreeContextKeepSlots(context, slots)) defer = false;
    for (uint32_t i = 0; i < capacity; ++i) {
        if (defer && DeferredOnRelease(&slots[i])) {
            GC_FreeContextDefer(context, &slots[i], false);
            continue;
        }
        RValue_Free(&slots[i]);
        slots[i] = RValue_Undefined();
    }
    if (!defer) MemoryManager::Free(slots);
    obj->slots = nullptr;
}

void ScriptObject::FreeProperties(bool keepSmallMaps, GCFreeContext* context) {
    if (slots != nullptr) FreeFixedSlots(this, context);
    slotCount = slotCapacity = 0;
    if (properties != nullptr) {
        PropertyMap* map = properties;
        MapRoom* room = MapInRoom(this);
        // A small map is kept, emptied: its used entries are cleared as they are met (the others are all zero
        // already), and the walk ends at the last of them.
        const bool keep = keepSmallMaps && map->capacity <= 8;
        PropertyMap::Entry* entries = map->entries;  // not null while the count is above 0
        if (context == nullptr && room != nullptr) {
            // Released here, and every slot is the room's or the pool's (a map in a room has no block).
            for (int32_t i = 0, left = map->count; left > 0 && i < map->capacity; ++i) {
                if (entries[i].hash == 0) continue;
                --left;
                RValue* slot = entries[i].value;
                if (keep) entries[i] = PropertyMap::Entry{};
                RValue_Free(slot);
                *slot = RValue_Undefined();
                if (const int32_t k = RoomSlotIndex(room, slot); k >= 0)
                    room->freeSlots |= 1u << k;
                else
                    RValueSlotPool_Recycle(slot);
            }
            if (keep)
                map->count = 0;
            else
                DeletePropertyMap();
            prototype = nullptr;
            return;
        }
        for (int32_t i = 0, left = map->count; left > 0 && i < map->capacity; ++i) {
            if (entries[i].hash == 0) continue;
            --left;
            RValue* slot = entries[i].value;
            if (keep) entries[i] = PropertyMap::Entry{};
            const bool held = room != nullptr ? RoomSlotIndex(room, slot) >= 0 : PropertyMap_HoldsSlot(map, slot);
            if (context != nullptr && DeferredOnRelease(slot)) {
                if (held) {
                    // The value waits for the main thread in a slot of the pool: the block may go before it.
                    RValue* out = RValueSlotPool_Alloc();
                    if (out != nullptr) {
                        *out = *slot;
                        *slot = RValue_Undefined();
                        FreeSlot(this, room, slot);
                        GC_FreeContextDefer(context, out, true);
                        continue;
                    }
                } else {
                    GC_FreeContextDefer(context, slot, true);
                    continue;
                }
            }
            RValue_Free(slot);
            *slot = RValue_Undefined();
            if (held)
                FreeSlot(this, room, slot);
            else if (context != nullptr)
                GC_FreeContextSlot(context, slot);
            else
                RValueSlotPool_Recycle(slot);
        }
        if (keep) {
            map->count = 0;
        } else {
            DeletePropertyMap();
        }
    }
    prototype = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Virtual operations

bool ScriptObject::MarkSelf(bool forced) {
    if (!forced && generation > g_GC.collectedGeneration) return false;
    if (markEpoch == g_GC.epoch) return false;
    GC_MarkObjectBits(this);
    return true;
}

void ScriptObject::MarkChildren() {
    if (prototype != nullptr) GC_MarkGray(prototype, false);
    if (slots != nullptr)
        for (uint32_t i = 0; i < slotCount; ++i) GC_MarkHeldValue(&slots[i]);
    if (properties != nullptr) {
        const PropertyMap* map = properties;
        for (int32_t i = 0, left = map->count; left > 0 && i < map->capacity; ++i) {
            if (!map->IsUsed(i)) continue;
            --left;
            GC_MarkHeldValue(map->entries[i].value);
        }
    }
    // The weak references on the weak list are not children: each lives as long as what holds it, and leaves the
    // list when it is freed. Kept reachable by their target, those made every frame to a long-lived object would
    // never be freed.
}

bool ScriptObject::Mark(bool forced) {
    if (!MarkSelf(forced)) return false;
    MarkChildren();
    return true;
}

void ScriptObject::Free(bool keepSmallMaps) {
    ClearWeakRefs();
    FreeProperties(keepSmallMaps, nullptr);
}

void ScriptObject::FreeWithContext(bool keepSmallMaps, GCFreeContext* context) {
    FreeProperties(keepSmallMaps, context);
}

void ScriptObject::ClearWeakRefs() { WeakRef_DetachAll(this); }

RValue* ScriptObject::GetSpecialProperty() {
    if (!g_GameRunning || g_DisposeVariableId < 0) return nullptr;
    RValue* slot = FindOwnById(g_DisposeVariableId);
    if (slot == nullptr || (slot->kind & kRValueKindMask) != RVK_Struct) return nullptr;
    return slot;
}

// ---------------------------------------------------------------------------------------------------------------
// Plain structs and script-visible classes

static ScriptObject* g_StructPrototype = nullptr;

ScriptObject* Struct_GetPrototype() {
    if (g_StructPrototype != nullptr) return g_StructPrototype;
    GCRoots_Init();  // the shared prototype is always rooted
    ScriptObject* proto = ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Prototype);
    proto->flags |= kObjectFlag_Extensible;
    proto->className = "___struct___";
    int32_t id = Variable_GetId("toString");
    ScriptObject* function = id >= 0 ? Function_CreateObject(Struct_ToText, 0) : nullptr;
    if (function != nullptr) proto->SetObjectById(id, function, kRValueFlagsReadOnlyName);
    g_StructPrototype = proto;
    GCRoots_Add(proto);
    return proto;
}

void Struct_ForgetPrototype() { g_StructPrototype = nullptr; }
ScriptObject* Struct_PeekPrototype() { return g_StructPrototype; }

ScriptObject* Struct_NewPlain(RValue* holder) {
    ScriptObject* s = ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct);
    *holder = RValue_Undefined();
    RValue_SetObject(holder, s);
    Struct_Init(holder);
    return s;
}

void Struct_Init(RValue* value) {
    if ((value->kind & kRValueKindMask) != RVK_Struct || value->obj == nullptr) return;
    ScriptObject* obj = value->obj;
    obj->flags |= kObjectFlag_Extensible;
    obj->className = "Object";
    obj->getOwnProperty = nullptr;  // the object model's defaults
    obj->deleteProperty = nullptr;
    obj->defineOwnProperty = nullptr;
    obj->prototype = Struct_GetPrototype();
    GC_WriteBarrier(obj, obj->prototype);
}

// Every holder a class prototype was made into, so that the collector's shut-down can forget them all.
static std::vector<ScriptObject**> s_classPrototypeHolders;

void ScriptObject_TrackPrototypeHolder(ScriptObject** holder) {
    if (std::find(s_classPrototypeHolders.begin(), s_classPrototypeHolders.end(), holder) ==
        s_classPrototypeHolders.end())
        s_classPrototypeHolders.push_back(holder);
}

void ScriptObject_ForgetClassPrototypes(bool unroot) {
    for (ScriptObject** holder : s_classPrototypeHolders) {
        if (unroot && *holder != nullptr) GCRoots_Remove(*holder);
        *holder = nullptr;
    }
}

void ScriptObject::InitClass(ScriptObject** prototypeHolder, const char* name, const char* prototypeName,
                             const ClassProperty* table, int32_t count) {
    flags |= kObjectFlag_Extensible;
    className = name;
    if (*prototypeHolder == nullptr) {
        ScriptObject_TrackPrototypeHolder(prototypeHolder);
        GCRoots_Init();
        ScriptObject* proto = ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Prototype);
        proto->prototype = Object_CreatePrototype();
        if (proto->prototype != nullptr) GC_WriteBarrier(proto, proto->prototype);
        proto->className = prototypeName;
        proto->flags |= kObjectFlag_Extensible;
        *prototypeHolder = proto;
        for (int32_t i = 0; i < count; ++i) {
            int32_t id = Variable_GetId(table[i].name);
            if (id < 0) continue;
            ScriptObject* property = Property_Create(nullptr, table[i].getter, table[i].setter);
            proto->SetObjectById(id, property, 0);
        }
        GCRoots_Add(proto);
    }
    prototype = *prototypeHolder;
    GC_WriteBarrier(this, prototype);
}

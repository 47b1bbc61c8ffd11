#pragma once
// The base of every collected script object (structs, methods, property objects, array owners, instances,
// weak references and the script-visible objects of other subsystems), its property map keyed by variable id,
// the 16-byte value slot pool, allocation with per-kind recycling, prototype lookup and the setters that fill
// objects by name or by variable id.
//
//   ScriptObject* s = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
//   RValue v; v.obj = s; v.kind = RVK_Struct; v.flags = 0;
//   Struct_Init(&v);                          // a plain struct with the shared struct prototype
//   s->SetRealById(100000, 2.5);               // property by variable id
//   RValue* p = s->GetOrCreateProperty(100000); // own or inherited slot, created when found nowhere
//
// Objects belong to the main thread; the collector (script/GC.h) frees them when they become unreachable.
#include <cstdint>

#include "core/PropertyMap.h"
#include "core/SlotPool.h"
#include "script/RValue.h"

struct GCFreeContext;

// Object kinds.
enum : uint32_t {
    kObjectKind_Struct = 0,
    kObjectKind_Instance = 1,
    kObjectKind_AccessorPair = 2,
    kObjectKind_Method = 3,
    kObjectKind_Property = 4,
    kObjectKind_ArrayOwner = 5,
    kObjectKind_WeakRef = 6,
    kObjectKind_Proxy = 7,  // data-structure proxy, time-source callback holder
    kObjectKind_Prototype = 29,
    kObjectKindCount = 30,  // per-kind free lists
};

// Object flags.
enum : uint32_t {
    kObjectFlag_Extensible = 1,    // takes named properties
    kObjectFlag_Disposed = 2,      // dispose hook already run
    kObjectFlag_Constructor = 4,   // a method that may be used as a constructor
    kObjectFlag_Queued = 16,       // queued for marking
    kObjectFlag_Remembered = 32,   // entered in a remembered set
    kObjectFlag_NameSlots = 64,    // fixed slot i holds the variable of id 100,000 + i (the global object)
    kObjectFlag_Pooled = 128,      // waits in a pool for reuse, still in the object table (see GC_ParkObject)
};

// The baseAllocated of a plain object made with room after it for its property map's header and the value slots of
// its first properties.
constexpr uint32_t kBaseAllocatedMapRoom = 2;

// Slots a plain struct is made with (structs keep their properties in the map).
constexpr uint32_t kStructDefaultSlotCount = 0;

// The slot layout of a code's Locals objects: slot i holds the local of variable id ids()[i], for the count
// distinct local ids that the code's bytecode names. An id is found through its bucket, id & mask: the bucket
// holds it with its slot, or is empty (no such local), or holds another id (then the following buckets are
// searched, as open addressing places them). An empty bucket h holds the id (h + 1) & mask, which no id whose
// bucket is h equals (there are at least two buckets), so that one comparison tells a hit whatever the id, -1
// included. Layouts are made once per set of ids and never freed (Locals_Layout in script/Conversions.h), so that
// a Locals object may outlive its code.
struct LocalsLayout {
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    struct Bucket {
        int32_t id;
        // The slot's byte offset in the slot array (slot * sizeof(RValue): a lookup adds it to the array's address
        // as it stands); kEmpty: an empty bucket.
        uint32_t offset;
    };
    uint32_t mask;
    uint32_t count;
    const int32_t* ids;  // count entries, the slot order
    // Freed Locals objects of this layout (main thread only), linked through recycleNext: their slot arrays
    // hold count unset slots, so that taking one again is only the collector's bookkeeping.
    mutable ScriptObject* pool;
    mutable int32_t pooled;
    uint32_t slotBytes;  // count * sizeof(RValue): what a call takes of the held-locals stack
    Bucket buckets[1];   // mask + 1 of them

    // The slot of id, or -1.
    int32_t Find(int32_t id) const {
        for (uint32_t h = (uint32_t)id & mask;; h = (h + 1) & mask) {
            if (buckets[h].offset == kEmpty) return -1;
            if (buckets[h].id == id) return (int32_t)(buckets[h].offset / sizeof(RValue));
        }
    }
};

// Internal methods of the object model; null means inherited along the prototype chain, else the default.
typedef void (*ObjectGetOwnPropertyFn)(ScriptObject* object, RValue* result, int32_t id);
typedef bool (*ObjectDeletePropertyFn)(ScriptObject* object, int32_t id, bool strict);
// Define-own-property: 1 done, 0 refused, 2 refused with the throw flag set.
typedef int (*ObjectDefineOwnPropertyFn)(ScriptObject* object, int32_t id, RValue* value, bool strict);

class ScriptObject {
public:
    RValue* slots;              // fixed slots (see localsLayout and kObjectFlag_NameSlots), or null
    ScriptObject* recycleNext;  // links on the per-kind free list while waiting there
    ScriptObject* recyclePrev;
    ScriptObject* prototype;
    const char* className;
    ObjectGetOwnPropertyFn getOwnProperty;
    ObjectDeletePropertyFn deleteProperty;
    ObjectDefineOwnPropertyFn defineOwnProperty;
    PropertyMap* properties;    // created on first use
    ScriptObject** weakRefs;    // the WeakRef objects observing this object
    uint32_t weakCount;
    uint32_t slotCount;
    uint32_t flags;
    uint32_t slotCapacity;
    uint32_t markEpoch;
    int32_t generation;
    uint32_t creationEpoch;
    int32_t tableIndex;  // -1 before registration and after release
    uint32_t defaultKind;  // kind word of a slot created on demand
    // Non-zero: a plain object (made as a ScriptObject itself, never as a derived class), recycled on its kind's
    // free list; kBaseAllocatedMapRoom: one that ScriptObject_Alloc made with room after it for its property map's
    // header and first value slots (see CreatePropertyMap).
    uint32_t baseAllocated;
    // A Locals object laid out by its code's local ids: fixed slot i holds the local of id layout->ids[i]. Null
    // for every other object (fixed slot i then holds id i, or 100,000 + i with kObjectFlag_NameSlots).
    const LocalsLayout* localsLayout;
    // Last, so that a derived class's first fields follow it in the same cache line (an instance's first field
    // takes the padding after it): a walk over instances reads it with their hot fields.
    uint32_t objectKind;

    // Fills the base fields (flags 1, table index -1, creation epoch = the collector's epoch); derived
    // constructors end with ScriptObject_Register(this).
    ScriptObject();
    ScriptObject(const ScriptObject&) = delete;
    ScriptObject& operator=(const ScriptObject&) = delete;

    // Blocks are given back without a size: one of ScriptObject_Alloc is larger than the object (its map's header
    // stands after it), so the object's own size would not be the size it was taken with.
    static void operator delete(void* p) noexcept { ::operator delete(p); }

    // Virtual operations, in slot order (slot 0 is the deleting destructor).
    virtual ~ScriptObject();
    // Slot of id searching the prototype chain; created on the object when found nowhere. A property object
    // found there is read through into a temporary value.
    virtual RValue* GetOrCreateProperty(int32_t id);
    // Own slot of id, created when absent.
    virtual RValue* GetOrCreateOwnProperty(int32_t id);
    // Marks self and queues the children; false when the object is not visited in this pass.
    virtual bool Mark(bool forced);
    // Marks self only; false when skipped (above the collected generation unless forced, or already marked).
    virtual bool MarkSelf(bool forced);
    // Queues the prototype and every struct, method, accessor or array held in slots and properties.
    virtual void MarkChildren();
    // Clears weak references, frees properties and slots (derived classes that are not recycled delete
    // themselves).
    virtual void Free(bool keepSmallMaps);
    // Frees properties and slots handing strings and arrays to the free context (background free thread).
    virtual void FreeWithContext(bool keepSmallMaps, GCFreeContext* context);
    // Detaches every observing WeakRef.
    virtual void ClearWeakRefs();
    // The dispose hook ("@@Dispose@@" holding a struct) or null.
    virtual RValue* GetSpecialProperty();

    // Deletes the object: with bit 0 of flags its memory is freed too.
    void Delete(uint32_t deleteFlags);

    PropertyMap* CreatePropertyMap();
    // Deletes the property map (not its values' slots) and forgets it.
    void DeletePropertyMap();
    // Own slot of id (map), created with the default kind when absent.
    RValue* GetOrAddProperty(int32_t id);
    // A value slot for a new property of the map (kind undefined): one of the room after the object while the map
    // lies there and one is free, else PropertyMap_NewSlot's.
    RValue* NewPropertySlot();
    // Gives back a slot that held a property of the map, its value already released and the property removed (or
    // the map being emptied). Main thread, or the thread that frees the object.
    void FreePropertySlot(RValue* slot);
    // Whether slot lies in the object's room or in its map's block: it goes with them.
    bool HoldsPropertySlot(const RValue* slot) const;
    // The fixed slot of id (fixed slots cover the ids of localsLayout, or those from 0, or from 100,000 with
    // kObjectFlag_NameSlots), or null.
    RValue* FixedSlot(int32_t id) const {
        if (slots == nullptr) return nullptr;
        int64_t i = localsLayout ? int64_t(localsLayout->Find(id))
                                 : (flags & kObjectFlag_NameSlots) ? int64_t(id) - 100000 : int64_t(id);
        return i >= 0 && i < int64_t(slotCount) ? &slots[i] : nullptr;
    }
    // Fixed slot of id when the object has fixed slots covering it, else the own map slot (created).
    RValue* SlotForId(int32_t id);
    // Own slot of id or null (fixed slot or map; nothing created).
    RValue* FindOwnById(int32_t id) const;
    // Gives the object n fixed slots of the default kind (used by the global object).
    void AllocSlots(uint32_t n);

    bool HasProperty(const char* name);
    RValue* FindProperty(const char* name);

    // Setters by name: the slot written, or null when the object takes no named properties (or the name has no
    // variable id).
    RValue* SetObject(const char* name, ScriptObject* value, uint32_t valueFlags);
    RValue* SetBool(const char* name, bool value);
    RValue* SetInt(const char* name, int64_t value, uint32_t valueFlags);
    RValue* SetReal(const char* name, double value);
    RValue* SetInt64(const char* name, int64_t value);
    RValue* SetString(const char* name, const char* text);
    RValue* SetValue(const char* name, const RValue* value, uint32_t valueFlags);
    RValue* SetRef(const char* name, uint64_t handle);
    // Setters by variable id (flags 0).
    RValue* SetBoolById(int32_t id, bool value);
    RValue* SetIntById(int32_t id, int64_t value);
    RValue* SetRealById(int32_t id, double value);
    RValue* SetStringById(int32_t id, const char* text);
    RValue* SetValueById(int32_t id, const RValue* value);
    RValue* SetRefById(int32_t id, uint64_t handle);
    RValue* SetObjectById(int32_t id, ScriptObject* value, uint32_t valueFlags);

    // Copies every property of source (assignment rules); keepMap keeps the object's existing map.
    void CopyPropertiesFrom(ScriptObject* source, bool keepMap);
    // Releases slots and properties; with a context, strings and arrays are handed to it.
    void FreeProperties(bool keepSmallMaps, GCFreeContext* context);

    struct ClassProperty {
        const char* name;
        void (*getter)(ScriptObject* self, ScriptObject* other, RValue* result, int32_t argc, RValue** args);
        void (*setter)(ScriptObject* self, ScriptObject* other, RValue* result, int32_t argc, RValue** args);
    };
    // Makes the object an instance of a script-visible class; *prototypeHolder is created once.
    void InitClass(ScriptObject** prototypeHolder, const char* name, const char* prototypeName,
                   const ClassProperty* table, int32_t count);
};

// Asks for the cache lines of an object's base fields ahead of their use: the collector's walks and the free lists
// meet objects scattered in memory, each a miss when met cold.
inline void ScriptObject_Prefetch(const ScriptObject* obj) {
    const char* p = reinterpret_cast<const char*>(obj);
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
    __builtin_prefetch(p + 128);
}

// Native accessor of a property object: (self, other, result, argument count, argument pointers).
typedef void (*PropertyAccessorFn)(ScriptObject* self, ScriptObject* other, RValue* result, int32_t argc,
                                   RValue** args);

// A registered base object (recycled when its kind's free list has one).
ScriptObject* ScriptObject_Alloc(uint32_t slotCount, uint32_t defaultKind, uint32_t objectKind);
// Registers obj in the object table and fills its collector bookkeeping (derived constructors end with it).
void ScriptObject_Register(ScriptObject* obj);
// Makes the object held by value a plain struct ("Object", the shared struct prototype).
void Struct_Init(RValue* value);
// A new empty plain struct, stored into holder (which is taken as holding nothing); returns the struct.
ScriptObject* Struct_NewPlain(RValue* holder);
// The shared prototype of plain structs (made on first use).
ScriptObject* Struct_GetPrototype();

// Forgets the prototypes of every script-visible class (InitClass), taking them out of the root set first when
// unroot is set: the collector's shut-down frees them, and a new set of variable ids makes them stale.
void ScriptObject_ForgetClassPrototypes(bool unroot);
// Adds a holder of a prototype made outside InitClass (a higher layer's, rooted when made) to those that
// ScriptObject_ForgetClassPrototypes forgets.
void ScriptObject_TrackPrototypeHolder(ScriptObject** holder);

// Gives obj a getOwnProperty internal method of its own. Every object with an internal method of its own that the
// interpreter's plain-struct test looks for (getOwnProperty here; no object is given a defineOwnProperty) got it
// here, which sets g_ObjectHooksInUse (never reset): until then no prototype chain holds one, and the test need not
// walk the chain.
void ScriptObject_SetGetOwnProperty(ScriptObject* obj, ObjectGetOwnPropertyFn fn);
extern bool g_ObjectHooksInUse;

// The shared struct prototype without making it (null when there is none), and forgetting it (shut-down).
ScriptObject* Struct_PeekPrototype();
void Struct_ForgetPrototype();

// Per-kind free lists of released objects of kinds 0, 2 and 4 (doubly linked through the recycle links).
extern ScriptObject* g_ScriptObjectFreeLists[kObjectKindCount];
extern int64_t g_ScriptObjectFreeListCount;
// Deletes every waiting object (shut-down, restart, tests).
void ScriptObject_DeleteFreeLists();

// The 16-byte value slot pool: slots are recycled, never given back to the heap. Main thread for the recycled
// list; other threads take fresh slots from the pooled chunks (which have their own lock).
RValue* RValueSlotPool_Alloc();
void RValueSlotPool_Recycle(RValue* slot);
// Joins count slots linked through their first word (head to tail) to the recycled list (main thread).
void RValueSlotPool_RecycleList(RValue* head, RValue* tail, int64_t count);
// Counts for tests: slots waiting on the recycled list, slots ever made.
int64_t RValueSlotPool_RecycledCount();
int64_t RValueSlotPool_TotalCount();
// Whether p is a slot of the pool's chunks.
bool RValueSlotPool_Owns(const void* p);

// Property maps made in one block of a pool with their first entry table and their first value slots (a map that
// grows past that table keeps its slots where they are), as instances have theirs. Delete, NewSlot and FreeSlot
// take any map but one in an object's room, whose slots the object's own calls above take and give back.
PropertyMap* PropertyMap_New();
void PropertyMap_Delete(PropertyMap* map);
// A value slot for a new property of map (kind undefined): one of its block while one is free, else a pool slot.
RValue* PropertyMap_NewSlot(PropertyMap* map);
// Gives back a slot that held a property of map, its value already released and the property removed (or the map
// being emptied). Main thread, or the thread that frees the map's object.
void PropertyMap_FreeSlot(PropertyMap* map, RValue* slot);
// Whether slot is one of the map's block, which goes with the map.
bool PropertyMap_HoldsSlot(const PropertyMap* map, const RValue* slot);
// The blocks' pool, for tests.
SlotPoolStats PropertyMap_BlockStats();

// Variable id of "@@Dispose@@" once resolved (-1 before).
extern int32_t g_DisposeVariableId;
// True while the game runs (dispose hooks are only read then).
extern bool g_GameRunning;

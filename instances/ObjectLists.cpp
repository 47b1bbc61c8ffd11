/*
 * Completes the event maps of the object types and derives lookup tables from them.
 * Object_PrepareEvents links parents and children, then inherits events, then extends collision
 * handlers to descendants; each pass relies on the one before. CreateObjectLists runs on the
 * finished maps and records, per event type and number, which objects respond, while
 * CreateColPairs flags the objects involved in collisions and, when needed, stores their pairs.
 * Event pointers are shared between the maps of different types, not copied.
 */
#include "instances/ObjectLists.h"

#include <vector>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "datafile/GEN8.h"
#include "core/Timing.h"
#include "instances/CObject.h"
#include "instances/Object.h"
#include "script/CodeBlock.h"

int32_t g_ObjectEventCounts[kObjectListTypes][kObjectListNumbers];
ObjectEventList g_ObjectEventLists[kObjectListTypes][kObjectListNumbers];
std::unordered_set<uint64_t, ColPairHash> g_CollisionPairs;

// Puts the larger index in the high half, so the order of the arguments does not matter: (3, 7)
// and (7, 3) both give 7 << 32 | 3.
uint64_t ColPair_Key(int32_t a, int32_t b) {
    const uint32_t hi = static_cast<uint32_t>(a > b ? a : b);
    const uint32_t lo = static_cast<uint32_t>(a > b ? b : a);
    return static_cast<uint64_t>(hi) << 32 | lo;
}

namespace {

// Entries of a map in slot order, copied first so that inserting into the same map cannot disturb the walk.
struct EventEntry {
    uint64_t key;
    CEvent* event;
};
EventEntry* CopyEntries(const CHashMap<CEvent*>& map, int32_t* count) {
    *count = 0;
    // An empty map or a failed allocation gives null with a count of 0, so callers run no
    // iterations and pass the null on to Free.
    if (map.count == 0 || map.entries == nullptr) return nullptr;
    auto* out = static_cast<EventEntry*>(
        MemoryManager::AllocChecked(sizeof(EventEntry) * static_cast<uint64_t>(map.count), __FILE__, __LINE__, false));
    if (out == nullptr) return nullptr;
    map.ForEach([&](const auto& e) {
        if (*count < map.count) out[(*count)++] = EventEntry{e.key, e.value};
    });
    return out;
}

// The high half of a key is the event type. For a collision the low half is the index of the other
// object, which OtherOf extracts.
bool IsCollisionKey(uint64_t key) { return (key >> 32) == static_cast<uint64_t>(EVENT_COLLISION); }
int32_t OtherOf(uint64_t key) { return static_cast<int32_t>(static_cast<uint32_t>(key)); }

}  // namespace

void CObject::InheritEvents() {
    int32_t steps = g_ObjectCount + 1;  // a parent chain that loops back ends the walk
    for (CObject* a = Object_FindByIndex(parentIndex); a && a != this && steps-- > 0;
         a = Object_FindByIndex(a->parentIndex)) {
        int32_t n = 0;
        // Ancestors are visited nearest first, and only missing keys are inserted, so the closest
        // definition wins: if parent and grandparent both define an event, the parent's is taken
        // and the grandparent's finds the slot filled.
        EventEntry* entries = CopyEntries(a->events, &n);
        for (int32_t i = 0; i < n; ++i)
            if (events.FindSlot(entries[i].key) < 0) events.Insert(entries[i].key, entries[i].event);
        MemoryManager::Free(entries);
    }
}

void CObject::AddCollisionEventsForDescendants(CEvent* event, CObject* other) {
    // Depth-first over the other object's descendants, without recursion (a long parent chain is data).
    std::vector<CObject*> pending{other};
    while (!pending.empty()) {
        CObject* o = pending.back();
        pending.pop_back();
        o->children.ForEach([&](const auto& c) {
            CObject* child = c.value;
            // Skipping the starting object stops a loop through it; any other loop stops at the
            // key check below, because the key was inserted on the first visit.
            if (child == nullptr || child == other) return;
            const uint64_t key = Event_Key(EVENT_COLLISION, child->index);
            if (events.FindSlot(key) >= 0) return;  // a handler of its own: the whole subtree keeps it
            // Say the handler is for object 2, which has child 5 with child 8. The handler is
            // added for 5 and then 8. If this object already handles 5, neither is added from
            // here.
            events.Insert(key, event);
            pending.push_back(child);
        });
    }
}

void CObject::PrepareCollisionEvents() {
    // The unprepared ancestors are prepared first, root first; marking each before its own work ends a chain
    // that loops back.
    std::vector<CObject*> chain;
    // The flag makes this a one-time job per type: a second call finds an empty chain and does
    // nothing.
    for (CObject* o = this; o && !(o->flags & kObjectFlag_CollisionPrepared); o = o->parent) {
        o->flags |= kObjectFlag_CollisionPrepared;
        chain.push_back(o);
    }
    // Root first, because each type copies collision events from its parent, whose map has to be
    // complete by then.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->PrepareOwnCollisionEvents();
}

void CObject::PrepareOwnCollisionEvents() {
    int32_t n = 0;
    // Works on a snapshot, so handlers added below are not spread again; they need not be, since
    // each spread already covers the whole subtree of the other object.
    EventEntry* entries = CopyEntries(events, &n);
    for (int32_t i = 0; i < n; ++i) {
        if (!IsCollisionKey(entries[i].key)) continue;
        CObject* other = Object_FindByIndex(OtherOf(entries[i].key));
        if (other && other->children.count > 0) AddCollisionEventsForDescendants(entries[i].event, other);
    }
    MemoryManager::Free(entries);

    // Done after the type's own handlers were spread, so that those fill their slots first and the
    // parent's only fill what is left.
    if (parent) {
        int32_t pn = 0;
        EventEntry* pe = CopyEntries(parent->events, &pn);
        for (int32_t i = 0; i < pn; ++i)
            if (IsCollisionKey(pe[i].key) && Object_Exists(OtherOf(pe[i].key)) && events.FindSlot(pe[i].key) < 0)
                events.Insert(pe[i].key, pe[i].event);
        MemoryManager::Free(pe);
    }
}

void Object_PrepareEvents() {
    Object_ForEach([](CObject* o) {
        // A negative index means no parent, and 100000 and up are instance ids. A type naming
        // itself as parent stays without one.
        if (o->parentIndex >= 0 && o->parentIndex <= 99999) {
            CObject* p = Object_FindByIndex(o->parentIndex);
            if (p && p != o) {
                o->parent = p;
                p->children.Insert(o->index, o);
            }
        }
    });
    const int64_t start = Timing_Microseconds();
    // Inheritance has to finish for all types before the collision pass, which spreads inherited
    // handlers as well as a type's own.
    Object_ForEach([](CObject* o) { o->InheritEvents(); });
    Object_ForEach([](CObject* o) { o->PrepareCollisionEvents(); });
    g_OutputConsole.Output("Collision Event time(microsecs)=%ld\n", static_cast<long>(Timing_Microseconds() - start));
}

void ObjectLists_BuildForEventType(int32_t type, int32_t highestNumber) {
    if (type < 0 || type >= kObjectListTypes) return;
    // Numbers past the table are cut off rather than refused, so the part that fits is still
    // built.
    if (highestNumber >= kObjectListNumbers) highestNumber = kObjectListNumbers - 1;
    for (int32_t number = 0; number <= highestNumber; ++number) {
        int32_t& count = g_ObjectEventCounts[type][number];
        ObjectEventList& list = g_ObjectEventLists[type][number];
        // A rebuild restarts the count but keeps the array and its capacity for reuse.
        count = 0;
        const uint64_t key = Event_Key(type, number);
        // Going by index rather than in table order leaves each list sorted by ascending object
        // index.
        for (int32_t i = 0; i < g_ObjectCount; ++i) {
            CObject* o = Object_FindByIndex(i);
            if (o == nullptr) continue;
            CEvent* ev = o->events.Find(key);
            if (ev == nullptr) continue;
            // An event without code has nothing to run and is left out, except for alarms, which
            // are listed with or without code.
            if (ev->code == nullptr && type != EVENT_ALARM) continue;
            // Room is added five entries at a time: the first object takes the capacity from 0 to
            // 5, the sixth from 5 to 10.
            if (count >= list.capacity) {
                list.objects = static_cast<uint32_t*>(
                    MemoryManager::Realloc(list.objects, sizeof(uint32_t) * static_cast<uint64_t>(count + 5)));
                list.capacity += 5;
            }
            list.objects[count++] = static_cast<uint32_t>(i);
        }
    }
}

void CreateObjectLists() {
    ObjectLists_BuildForEventType(EVENT_CREATE, 0);
    ObjectLists_BuildForEventType(EVENT_DESTROY, 0);
    ObjectLists_BuildForEventType(EVENT_ALARM, 12);
    ObjectLists_BuildForEventType(EVENT_STEP, 16);
    // Collisions get no lists by number, as their number is an object index; CreateColPairs
    // handles them instead.
    for (int32_t n = 0; n < kObjectListNumbers; ++n) g_ObjectEventCounts[EVENT_COLLISION][n] = 0;
    ObjectLists_BuildForEventType(EVENT_KEYBOARD, 128);
    ObjectLists_BuildForEventType(EVENT_MOUSE, 128);
    ObjectLists_BuildForEventType(EVENT_OTHER, 128);
    ObjectLists_BuildForEventType(EVENT_DRAW, 77);
    ObjectLists_BuildForEventType(EVENT_KEYPRESS, 128);
    ObjectLists_BuildForEventType(EVENT_KEYRELEASE, 128);
    ObjectLists_BuildForEventType(13, 128);
    ObjectLists_BuildForEventType(EVENT_PRECREATE, 0);
    CreateColPairs();
}

void CreateColPairs() {
    const int64_t start = Timing_Microseconds();
    // Pairs are stored only for games with managed objects, the feature bit tested here, or at
    // least one physics object. The collision flags below are set either way.
    bool pairs = g_ManagedObjectsExist || ((g_GeneralInfo.featureMask >> 57) & 1);
    for (int32_t i = 0; i < g_ObjectCount && !pairs; ++i) {
        CObject* o = Object_FindByIndex(i);
        if (o && o->usesPhysics) pairs = true;
    }
    g_CollisionPairs.clear();
    int32_t withCollisions = 0;
    Object_ForEach([&](CObject* o) {
        bool any = false;
        o->events.ForEach([&](const auto& e) {
            if (!IsCollisionKey(e.key)) return;
            any = true;
            // Both sides are flagged, so an object that others react to carries the flag even if
            // it handles no collision itself.
            o->flags |= kObjectFlag_CollisionEvents;
            CObject* other = Object_FindByIndex(OtherOf(e.key));
            if (other == nullptr) return;
            other->flags |= kObjectFlag_CollisionEvents;
            // Two objects that handle each other produce the same key, and the set keeps a single
            // entry.
            if (pairs) g_CollisionPairs.insert(ColPair_Key(o->index, other->index));
        });
        if (any && pairs) ++withCollisions;
    });
    // The seconds are printed from whole milliseconds: 2345 microseconds show as 0.002 seconds
    // next to the exact 2345.
    const int64_t elapsed = Timing_Microseconds() - start;
    g_OutputConsole.Output(
        "CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d resizes %d final "
        "size %d\n",
        static_cast<double>(elapsed / 1000) / 1000.0, static_cast<long long>(elapsed), g_ObjectCount, 0,
        withCollisions, 0, static_cast<int32_t>(g_CollisionPairs.size()));
}

// Resetting pointer and capacity together lets the next build allocate afresh, and the zeroed
// counts keep readers off the freed arrays.
void ObjectLists_Free() {
    for (auto& row : g_ObjectEventLists)
        for (ObjectEventList& l : row) {
            MemoryManager::Free(l.objects);
            l.objects = nullptr;
            l.capacity = 0;
        }
    for (auto& row : g_ObjectEventCounts)
        for (int32_t& c : row) c = 0;
    g_CollisionPairs.clear();
}

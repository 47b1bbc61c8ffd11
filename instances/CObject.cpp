/*
 * Builds object types from the game file and keeps their instance lists. A load first clears the
 * object, then reads its fixed fields, physics vertices and event lists from one entry, with each
 * read preceded by a check that it lies inside the file. Every object has two linked lists whose
 * nodes come from shared pools: its own instances, and the family list that also takes in the
 * instances of its descendants. Adding or removing an instance follows the parent pointers
 * upwards, while marking for the collision tree follows the children downwards. The parent
 * pointers must therefore be linked before instances are added.
 */
#include "instances/CObject.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "datafile/GameData.h"
#include "instances/CInstance.h"
#include "instances/Event.h"
#include "instances/Object.h"

// Raised by the first loaded object whose managed word is nonzero; clearing or reloading an object
// does not lower it.
bool g_ManagedObjectsExist = false;

// Constant initialisation makes both pools ready before any dynamic initialiser could construct an
// object that points at them.
constinit SlotPool g_ObjectNodePool(sizeof(ObjectListNode), sizeof(void*));
constinit SlotPool g_FamilyNodePool(sizeof(ObjectListNode), sizeof(void*));

// Adds at the tail, so a list keeps the order in which instances joined. Duplicates are not looked
// for, and the list's nodePool must already be set.
void ObjectList_Append(ObjectList* list, CInstance* instance) {
    auto* n = static_cast<ObjectListNode*>(list->nodePool->Alloc());
    n->instance = instance;
    n->next = nullptr;
    n->prev = list->tail;
    if (list->tail)
        list->tail->next = n;
    else
        list->head = n;
    list->tail = n;
    ++list->count;
}

// The node must belong to this list: a missing neighbour is taken to mean that the node is the
// head or tail. The node goes back to the pool, so the caller must not read it afterwards.
void ObjectList_RemoveNode(ObjectList* list, ObjectListNode* n) {
    if (n->prev)
        n->prev->next = n->next;
    else
        list->head = n->next;
    if (n->next)
        n->next->prev = n->prev;
    else
        list->tail = n->prev;
    list->nodePool->Free(n);
    --list->count;
}

// Linear search that drops the first match only and returns false when there is none. Returning
// straight after the removal matters, as the loop step would otherwise read a freed node.
bool ObjectList_Remove(ObjectList* list, CInstance* instance) {
    for (ObjectListNode* n = list->head; n; n = n->next) {
        if (n->instance != instance) continue;
        ObjectList_RemoveNode(list, n);
        return true;
    }
    return false;
}

void ObjectList_Clear(ObjectList* list) {
    for (ObjectListNode* n = list->head; n;) {
        // Read before the node is freed, because the pool may reuse its memory.
        ObjectListNode* next = n->next;
        list->nodePool->Free(n);
        n = next;
    }
    list->head = list->tail = nullptr;
    list->count = 0;
}

// Each list remembers its own pool, since a node must be freed to the pool it was taken from.
CObject::CObject(int32_t objectIndex) : index(objectIndex) {
    instances.nodePool = &g_ObjectNodePool;
    familyInstances.nodePool = &g_FamilyNodePool;
}

CObject::~CObject() {
    Clear();
    events.Destroy();
    children.Destroy();
}

void CObject::Clear() {
    spriteIndex = -1;
    depth = 0;
    parent = nullptr;
    // Assigns the whole word, so marks such as kObjectFlag_KeptInTree are lost here as well.
    flags = kObjectFlag_Visible | kObjectFlag_Constructed;
    parentIndex = -1;
    maskIndex = -1;
    MemoryManager::Free(name);
    name = nullptr;
    std::free(physicsVertices);
    physicsVertices = nullptr;
    physicsVertexCount = 0;
    ObjectList_Clear(&instances);
    ObjectList_Clear(&familyInstances);
    // ownEvents is the owning array; the events table only refers to the same records, so they are
    // deleted through the array alone.
    for (int32_t i = 0; i < ownEventCount; ++i) delete ownEvents[i];
    MemoryManager::Free(ownEvents);
    ownEvents = nullptr;
    ownEventCount = 0;
    if (events.entries) {
        // The table would still point at the events just deleted, so its slots are zeroed. Its
        // allocation stays for the next load; only the destructor destroys it.
        std::memset(static_cast<void*>(events.entries), 0, sizeof(*events.entries) * static_cast<size_t>(events.capacity));
        events.count = 0;
    }
}

namespace {

// u32 at a file offset that has been checked to lie inside the file.
uint32_t FileU32(uint64_t offset) { return GameData_U32(g_GameFile.base + offset); }
float FileF32(uint64_t offset) {
    uint32_t bits = FileU32(offset);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Offsets and lengths are 64-bit so that a huge count cannot wrap: 0x40000000 entries of 4 bytes
// give 0x100000000, which would be 0 in 32 bits and pass as an empty range.
bool NeedInFile(uint64_t offset, uint64_t length, const char* what, int32_t objectIndex) {
    if (GameData_InFile(offset, length)) return true;
    GameData_Fail("OBJT: %s of object %d at offset %llu lies outside the file", what, objectIndex,
                  static_cast<unsigned long long>(offset));
    return false;
}

}  // namespace

// Returns false at the first bad range, count or event. What was read until then stays in the
// object, owned by it, and is released by the next Clear or the destructor.
bool CObject::LoadFromChunk(uint32_t entry, uint32_t version) {
    Clear();
    // The size covers every fixed word the version has, the last one starting at 32, 68 or 80, so
    // the reads below need no checks of their own.
    const uint64_t fixedSize = version >= 9 ? 84 : version >= 6 ? 72 : 36;
    if (!NeedInFile(entry, fixedSize, "entry", index)) return false;

    const uint32_t sprite = FileU32(entry + 4);
    // The top bit is dropped unless one of the three bits below it is set: 0x80000005 becomes 5,
    // while 0xFFFFFFFF is kept whole and stays -1.
    spriteIndex = (sprite & 0x70000000u) == 0 ? static_cast<int32_t>(sprite & 0x7FFFFFFFu) : static_cast<int32_t>(sprite);
    auto setFlag = [&](uint32_t bit, uint32_t word) {
        if (word)
            flags |= bit;
        else
            flags &= ~bit;
    };
    setFlag(kObjectFlag_Visible, FileU32(entry + 8));
    const uint32_t managed = FileU32(entry + 12);
    setFlag(kObjectFlag_Managed, managed);
    if (managed) g_ManagedObjectsExist = true;
    setFlag(kObjectFlag_Solid, FileU32(entry + 16));
    depth = static_cast<int32_t>(FileU32(entry + 20));
    setFlag(kObjectFlag_Persistent, FileU32(entry + 24));
    parentIndex = static_cast<int32_t>(FileU32(entry + 28));
    maskIndex = static_cast<int32_t>(FileU32(entry + 32));

    uint64_t at = 36;
    if (version >= 6) {
        usesPhysics = FileU32(entry + 36) != 0;
        sensor = FileU32(entry + 40) != 0;
        collisionShape = static_cast<int32_t>(FileU32(entry + 44));
        density = FileF32(entry + 48);
        restitution = FileF32(entry + 52);
        collisionGroup = static_cast<int32_t>(FileU32(entry + 56));
        linearDamping = FileF32(entry + 60);
        angularDamping = FileF32(entry + 64);
        const int32_t vertexCount = static_cast<int32_t>(FileU32(entry + 68));
        if (version >= 9) {
            friction = FileF32(entry + 72);
            awake = FileU32(entry + 76) != 0;
            kinematic = FileU32(entry + 80) != 0;
            at = 84;
        } else {
            // Entries of versions 6 to 8 end at the vertex count, so these three settings get
            // fixed values; the bit pattern is the float 0.2.
            uint32_t bits = 0x3E4CCCCDu;
            std::memcpy(&friction, &bits, 4);
            awake = 1;
            kinematic = 0;
            at = 72;
        }
        if (vertexCount < 0) {
            GameData_Fail("OBJT: object %d has a negative physics vertex count (%d)", index, vertexCount);
            return false;
        }
        // Two floats per vertex. With 3 vertices in a version 9 entry this is 24 bytes, and the
        // event lists start at entry + 84 + 24 = entry + 108.
        const uint64_t bytes = 8ull * static_cast<uint64_t>(vertexCount);
        if (!NeedInFile(entry + at, bytes, "physics vertices", index)) return false;
        physicsVertexCount = vertexCount;
        if (vertexCount > 0) {
            physicsVertices = static_cast<float*>(std::malloc(bytes));
            if (physicsVertices == nullptr) {
                GameData_Fail("OBJT: no memory for the physics vertices of object %d", index);
                return false;
            }
            for (uint64_t i = 0; i < 2ull * static_cast<uint64_t>(vertexCount); ++i)
                physicsVertices[i] = FileF32(entry + at + 4 * i);
        }
        at += bytes;
    }

    // Event lists: one list per event type, each a count and offsets of event records.
    const uint64_t lists = entry + at;
    if (!NeedInFile(lists, 4, "event type count", index)) return false;
    const uint32_t typeCount = FileU32(lists);
    if (!NeedInFile(lists + 4, 4ull * typeCount, "event lists", index)) return false;
    for (uint32_t t = 0; t < typeCount; ++t) {
        // The offsets of lists and records count from the start of the file, not from this entry.
        const uint32_t list = FileU32(lists + 4 + 4ull * t);
        if (!NeedInFile(list, 4, "event list", index)) return false;
        const uint32_t count = FileU32(list);
        if (!NeedInFile(list + 4ull, 4ull * count, "event list", index)) return false;
        for (uint32_t m = 0; m < count; ++m) {
            const uint32_t record = FileU32(list + 4 + 4ull * m);
            if (!NeedInFile(record, 4, "event record", index)) return false;
            const int32_t number = static_cast<int32_t>(FileU32(record));
            CEvent* ev = new CEvent;
            ev->objectIndex = static_cast<uint32_t>(index);
            if (!Event_CreateCodeRef(&ev->code, record + 4)) {
                delete ev;
                return false;
            }
            // The event type is the list's position t; the record itself stores only the number
            // within that type.
            const uint64_t key = Event_Key(static_cast<int32_t>(t), number);
            // A second record with the same type and number replaces the first, which is freed.
            const int32_t slot = events.FindSlot(key);
            if (slot >= 0) {
                CEvent* old = events.entries[slot].value;
                events.entries[slot].value = ev;
                // The owning array must swap the pointer too, or Clear would delete the old event
                // a second time and never free the new one.
                for (int32_t k = 0; k < ownEventCount; ++k)
                    if (ownEvents[k] == old) ownEvents[k] = ev;
                delete old;
            } else {
                ownEvents = static_cast<CEvent**>(
                    MemoryManager::Realloc(ownEvents, sizeof(CEvent*) * static_cast<uint64_t>(ownEventCount + 1)));
                ownEvents[ownEventCount++] = ev;
                events.Insert(key, ev);
            }
        }
    }
    return true;
}

// The walk starts at the parent, so an object is not its own descendant unless its chain loops
// back to it. The lookup comes before the comparison, so an index without an object gives false
// even when it equals the one asked for.
bool CObject::IsDescendantOf(int32_t objectIndex) const {
    int32_t steps = g_ObjectCount + 1;  // a parent chain that loops back ends the walk
    for (int32_t p = parentIndex; steps-- > 0;) {
        CObject* o = Object_FindByIndex(p);
        if (o == nullptr) return false;
        if (p == objectIndex) return true;
        p = o->parentIndex;
    }
    return false;
}

// For a type C with parent B and grandparent A, the instance joins C's own list and the family
// lists of C, B and A. The parent links must not change before RemoveInstance, which finds those
// lists by the same walk.
void CObject::AddInstance(CInstance* instance) {
    ObjectList_Append(&instances, instance);
    // An ancestor whose family list already ends in the instance was reached again through a parent chain that
    // loops back: each object of the chain lists the instance once.
    for (CObject* o = this; o && !(o->familyInstances.tail && o->familyInstances.tail->instance == instance);
         o = o->parent)
        ObjectList_Append(&o->familyInstances, instance);
}

void CObject::RemoveInstance(CInstance* instance) {
    ObjectList_Remove(&instances, instance);
    // The tail test of AddInstance cannot end this walk, so a step limit does. On a looping chain
    // the extra rounds find nothing to remove.
    int32_t steps = g_ObjectCount + 1;
    for (CObject* o = this; o && steps-- > 0; o = o->parent) ObjectList_Remove(&o->familyInstances, instance);
}

// Uses an explicit stack instead of recursion, so a deep tree of children costs heap rather than
// call stack.
void CObject::MarkKeptInTree() {
    std::vector<CObject*> pending{this};
    while (!pending.empty()) {
        CObject* o = pending.back();
        pending.pop_back();
        // An object with either flag ends its branch, and its children are not reached through it.
        // As the mark is set before the children are pushed, a loop among them also ends here.
        if (o->flags & (kObjectFlag_CollisionEvents | kObjectFlag_KeptInTree)) continue;
        o->flags |= kObjectFlag_KeptInTree;
        o->children.ForEach([&](const auto& e) {
            if (e.value) pending.push_back(e.value);
        });
    }
}

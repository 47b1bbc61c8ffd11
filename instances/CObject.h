#pragma once
// Object types: the class of a game instance with its name, sprite, mask, depth, flags, parent, physics
// settings, event map and the lists of its instances.
//
//   CObject* o = Object_FindByIndex(3);
//   if (CEvent* e = o->events.Find(Event_Key(EVENT_STEP, 0))) ...   // own or inherited handler
//   for (ObjectListNode* n = o->familyInstances.head; n; n = n->next) ...   // instances of o and descendants
#include <cstdint>

#include "core/PrefetchTrail.h"
#include "core/SlotPool.h"

#include "instances/CEvent.h"
#include "instances/CHashMap.h"

class CInstance;

// Flags of an object type.
enum : uint32_t {
    kObjectFlag_Solid = 0x01,
    kObjectFlag_Visible = 0x02,
    kObjectFlag_Persistent = 0x04,
    kObjectFlag_CollisionEvents = 0x08,  // has a collision event, or some object has one with it
    kObjectFlag_Constructed = 0x10,
    kObjectFlag_KeptInTree = 0x20,       // a collision function asked for its instances
    kObjectFlag_CollisionPrepared = 0x40,
    kObjectFlag_Managed = 0x80,
};

// The bytes of an instance that the frame's walks over instance lists read, from its object kind (which every
// dispatch checks) through its flags, stamp, links and image state to its positions: one cache line (checked
// against the layout in CInstance.cpp).
constexpr uint32_t kInstanceWalkBytes = 64;

// A doubly linked list of instances: nodes are allocated per membership and appended at the tail.
struct ObjectListNode {
    ObjectListNode* next;
    ObjectListNode* prev;
    CInstance* instance;
};
struct ObjectList {
    ObjectListNode* head = nullptr;
    ObjectListNode* tail = nullptr;
    int32_t count = 0;
    // The event passes' walks over the list: its nodes, and their instances.
    PrefetchTrail<sizeof(ObjectListNode)> nodeTrail;
    PrefetchTrail<kInstanceWalkBytes> instanceTrail;
    // Where the nodes come from (set by the list's owner).
    SlotPool* nodePool = nullptr;
};
// The nodes of the object types' own instance lists, which the event passes walk: kept apart from the family
// lists' nodes, in the order they were made, a walk over a list made in one go reads them one after another.
extern SlotPool g_ObjectNodePool;
extern SlotPool g_FamilyNodePool;
void ObjectList_Append(ObjectList* list, CInstance* instance);
// Unlinks and frees the first node holding the instance; false when absent.
bool ObjectList_Remove(ObjectList* list, CInstance* instance);
// Frees every node (the instances are not touched).
void ObjectList_Clear(ObjectList* list);
// Unlinks and frees the node (which is on the list).
void ObjectList_RemoveNode(ObjectList* list, ObjectListNode* node);
// Unlinks and frees, in one walk, every node whose instance picked(instance) picks.
template <typename F>
void ObjectList_RemoveWhere(ObjectList* list, F&& picked) {
    for (ObjectListNode* n = list->head; n;) {
        ObjectListNode* next = n->next;
        if (picked(n->instance)) ObjectList_RemoveNode(list, n);
        n = next;
    }
}

class CObject {
  public:
    char* name = nullptr;       // owned copy, or null
    CObject* parent = nullptr;  // resolved by Object_PrepareEvents
    IntHashMap<CObject*> children{4};
    CHashMap<CEvent*> events{8};  // own, inherited and spread collision handlers; the map owns none
    float* physicsVertices = nullptr;  // physicsVertexCount pairs (x, y)
    uint8_t usesPhysics = 0;
    uint8_t sensor = 0;
    uint8_t awake = 0;
    uint8_t kinematic = 0;
    int32_t collisionShape = 0;  // 0 circle, 1 box, 2 polygon
    int32_t collisionGroup = 0;
    float density = 0, restitution = 0, linearDamping = 0, angularDamping = 0, friction = 0;
    int32_t physicsVertexCount = 0;
    ObjectList instances;        // instances whose object index is this object (nodes from g_ObjectNodePool)
    ObjectList familyInstances;  // instances of this object and of all its descendants (nodes from g_FamilyNodePool)
    uint32_t flags = kObjectFlag_Visible | kObjectFlag_Constructed;
    int32_t spriteIndex = -1;
    int32_t depth = 0;
    int32_t parentIndex = -1;
    int32_t maskIndex = -1;
    int32_t index;
    // The handlers read for this object (freed with it; the event map only points at them).
    CEvent** ownEvents = nullptr;
    int32_t ownEventCount = 0;

    explicit CObject(int32_t objectIndex);
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // Back to the defaults: name freed, instance lists emptied, event map emptied; the handlers this object
    // defines itself are freed, inherited ones belong to their ancestors.
    void Clear();
    // Fills the object from one OBJT entry at file offset `entry` of a game data file with format version
    // `version`. False (reported through GameData_Fail) when the entry reaches outside the file.
    bool LoadFromChunk(uint32_t entry, uint32_t version);
    bool HasEvent(int32_t type, int32_t number) const { return events.FindSlot(Event_Key(type, number)) >= 0; }
    // True when an ancestor (not the object itself) has that index.
    bool IsDescendantOf(int32_t objectIndex) const;
    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);
    // Marks the object and its descendants so that their instances stay in the spatial tree.
    void MarkKeptInTree();

    // Event preparation (instances/ObjectLists.cpp).
    void InheritEvents();
    void PrepareCollisionEvents();
    void PrepareOwnCollisionEvents();
    void AddCollisionEventsForDescendants(CEvent* event, CObject* other);
};

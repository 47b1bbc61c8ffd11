/*
 * Keeps a room's layers and the elements on them linked, ordered and findable by id. Layers and
 * elements are pooled records that sit in a linked list and in a hash map of the room at once, so
 * insertion and removal here update both sides together. Instances take part through an instance
 * element found by instance id, while the instance itself carries flags and the id of its layer.
 * Removing elements can run game scripts, so several functions copy ids first and look layers up
 * again afterwards. Depth changes either move a layer within the list or merge one dynamic layer
 * into another.
 */
#include "rooms/layers/LayerOperations.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "instances/CInstance.h"
#include "instances/Instance.h"
#include "rooms/CRoom.h"
#include "rooms/layers/LayerBuild.h"
#include "rooms/layers/LayerPools.h"
#include "script/Error.h"

// Index of the room that Layer_GetTargetRoom picks; -1 stands for the current room.
int32_t LayerTargetRoom = -1;
// Bare instance pointers in the order they were queued, each at most once. An instance that is
// freed while still queued would leave a dangling pointer here.
CInstance** DepthChangeQueue = nullptr;
int32_t DepthChangeQueueCount = 0;
static int32_t s_depthQueueCapacity = 0;

// ---- layers ----

void Room_InsertLayer(CRoom* room, CLayer* layer) {
    if (!room || !layer) return;
    CLayer* at = room->layers.head;
    for (; at; at = at->next) {
        // The list holds the other layer types first and the room layers last, each group by
        // ascending depth. A layer goes behind those of equal depth: a room layer of depth 100 put
        // into room layers 0, 100, 200 stops at 200 and lands after the existing 100. With no
        // stopping point it becomes the tail.
        if (layer->type == kLayerType_Room) {
            if (at->type == kLayerType_Room && at->depth > layer->depth) break;
        } else if (at->depth > layer->depth || at->type == kLayerType_Room) {
            break;
        }
    }
    LayerList_InsertBefore(&room->layers, at, layer);
    IntHashMap_InsertPtr(&room->layerMap, static_cast<uint32_t>(layer->id), layer);
}

// The layer is marked dynamic, which allows it to be destroyed once emptied and to be merged by
// Layer_SetDepth. With a null room it is returned unlinked, and the caller has to insert it.
CLayer* Room_CreateDynamicLayer(CRoom* room, int32_t depth) {
    CLayer* layer = LayerPool_Alloc();
    layer->id = Layer_NextRuntimeId();
    layer->depth = depth;
    layer->dynamic = 1;
    layer->type = kLayerType_Room;
    if (room) Room_InsertLayer(room, layer);
    return layer;
}

// The name is copied, so the caller keeps its own buffer. The id and depth are set before
// insertion because they are the map key and the sort key.
CLayer* Room_CreateLayer(CRoom* room, int32_t depth, const char* name, uint32_t type) {
    CLayer* layer = LayerPool_Alloc();
    layer->id = Layer_NextRuntimeId();
    layer->depth = depth;
    layer->dynamic = 0;
    layer->type = type;
    layer->name = Layer_CopyText(name);
    if (room) Room_InsertLayer(room, layer);
    return layer;
}

CLayer* Room_FindLayer(CRoom* room, int32_t id) {
    return room ? IntHashMap_FindPtr<CLayer>(&room->layerMap, static_cast<uint32_t>(id)) : nullptr;
}

// Returns the first match in list order, so without onlyDynamic a layer of another type at this
// depth wins over a room layer.
CLayer* Room_FindLayerAtDepth(CRoom* room, int32_t depth, bool onlyDynamic) {
    if (!room) return nullptr;
    // The other layer types come before the room layers, each run by ascending depth: only a deeper room layer
    // ends the search, so that a deeper UI layer at the head does not hide the room layers at the depth.
    for (CLayer* l = room->layers.head; l; l = l->next) {
        if (l->depth == depth && (!onlyDynamic || l->dynamic)) return l;
        if (l->depth > depth && l->type == kLayerType_Room) break;
    }
    return nullptr;
}

// Ignores case for the letters A to Z only; other bytes must match exactly. A null name equals
// nothing, not even another null, so unnamed layers are not found by name.
bool Layer_NameEquals(const char* a, const char* b) {
    if (!a || !b) return false;
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
        if (!x) return true;
    }
}

CLayer* Room_FindLayerByName(CRoom* room, const char* name) {
    if (!room || !name) return nullptr;
    for (CLayer* l = room->layers.head; l; l = l->next)
        if (Layer_NameEquals(l->name, name)) return l;
    return nullptr;
}

void Room_DestroyLayer(CRoom* room, int32_t layerId) {
    CLayer* layer = Room_FindLayer(room, layerId);
    if (!layer || layer->destroying) return;
    // Set before the elements go, because their removal can lead back here for the same layer; the
    // nested call then returns at the check above.
    layer->destroying = 1;
    // Takes the head anew on each pass instead of keeping a next pointer, since removing an
    // element can run scripts that change the list.
    while (CLayerElement* e = layer->elements.head) {
        int32_t before = layer->elements.count;
        Layer_RemoveElement(room, layer, e, true);
        if (layer->elements.count == before) break;  // an element of an unknown kind stays linked
    }
    // The Destroy events of its instances may have destroyed the layer meanwhile.
    if (Room_FindLayer(room, layerId) != layer) return;
    LayerList_Unlink(&room->layers, layer);
    IntHashMap_Remove(&room->layerMap, static_cast<uint32_t>(layerId));
    LayerPool_Free(layer);
}

// A kept room is preferred over the room asset of the same index, but only while it is persistent.
// An index that yields neither falls back to the current room.
CRoom* Layer_GetTargetRoom() {
    if (LayerTargetRoom != -1) {
        CRoom* kept = KeptRooms.At(LayerTargetRoom);
        if (kept && kept->persistent) return kept;
        if (CRoom* asset = RoomList.At(LayerTargetRoom)) return asset;
    }
    return Room_Current();
}

// ---- elements ----

static inline bool IsActiveInstanceElement(const CLayerElement* e) {
    if (e->kind != kLayerElement_Instance) return false;
    const CInstance* inst = static_cast<const CLayerInstanceElement*>(e)->instance;
    // An element whose instance is not bound yet counts as active, so it belongs to the leading
    // run of a room layer.
    return !inst || (inst->instanceFlags & kInstanceFlag_Deactivated) == 0;
}

// Links an element and registers it by id, and for an instance also by instance id. The element id
// and instance id must be set beforehand. Unless append is given, the place depends on the layer
// type: run order on room layers, order key on the others.
void Layer_InsertElement(CRoom* room, CLayer* layer, CLayerElement* element, bool append) {
    if (!room || !layer || !element) return;
    LayerElementList* list = &layer->elements;
    if (append) {
        ElementList_PushTail(list, element);
    } else if (layer->type == kLayerType_Room) {
        if (element->kind == kLayerElement_Instance) {
            ElementList_PushHead(list, element);
        } else {
            // Room layers keep active instances in front, so other elements go right behind that
            // run; with no active instance, last stays null and the element becomes the head.
            CLayerElement* last = nullptr;
            for (CLayerElement* e = list->head; e && IsActiveInstanceElement(e); e = e->next) last = e;
            ElementList_InsertAfter(list, last, element);
        }
    } else {
        // Order keys descend along the list and equal keys keep insertion order: a new 3 in 5, 3,
        // 3, 1 goes after the second 3.
        CLayerElement* last = nullptr;
        for (CLayerElement* e = list->head; e && e->orderKey >= element->orderKey; e = e->next) last = e;
        ElementList_InsertAfter(list, last, element);
    }
    element->layer = layer;
    IntHashMap_InsertPtr(&room->elementMap, static_cast<uint32_t>(element->id), element);
    if (element->kind == kLayerElement_Instance)
        IntHashMap_InsertPtr(&room->instanceElementMap,
                             static_cast<uint32_t>(static_cast<CLayerInstanceElement*>(element)->instanceId), element);
}

// Gives the element a fresh id, overwriting any it had, and links it before initialising it.
// Returns -1 when an argument is null.
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool initialise) {
    if (!room || !layer || !element) return -1;
    element->id = NextElementId++;
    Layer_InsertElement(room, layer, element, false);
    if (initialise) Layer_InitElement(room, layer, element);
    return element->id;
}

// Only dynamic layers are considered, so a layer of the same depth that is not dynamic is passed
// over and a new dynamic one is made beside it.
int32_t Layer_AddElementAtDepth(int32_t depth, CLayerElement* element) {
    CRoom* room = Room_Current();
    if (!room || !element) return -1;
    CLayer* layer = Room_FindLayerAtDepth(room, depth, true);
    if (!layer) layer = Room_CreateDynamicLayer(room, depth);
    return Layer_AddElement(room, layer, element, true);
}

static void ForgetElement(CRoom* room, CLayerElement* element) {
    IntHashMap_Remove(&room->elementMap, static_cast<uint32_t>(element->id));
    // The record goes back to a pool and may be reused, so the one-entry cache of Room_FindElement
    // must not keep pointing at it.
    if (room->lastFoundElement == element) room->lastFoundElement = nullptr;
}

// Takes an element out for good: lookups first, then its uninitialisation, the storage it owns,
// the list link and the record. The layer itself stays, even when emptied; Room_RemoveElement
// handles that case.
void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance) {
    if (!room || !layer || !element) return;
    // Checked before anything is changed, so an element of an unknown kind stays fully registered
    // and linked.
    if (element->kind < kLayerElement_Background || element->kind > kLayerElement_Text) {
        Error_Raise("Trying to remove layer element of unknown type: %d\n", static_cast<int>(element->kind));
        return;
    }
    ForgetElement(room, element);
    // Copied now because the clean-up below may recycle both records, and the check after it
    // compares against these values.
    const int32_t id = element->id, layerId = layer->id;
    const bool runsScripts = element->kind == kLayerElement_Sequence && element->initialised;
    Layer_UninitElement(room, element);
    // A sequence's clean-up function ran there: when it destroyed this layer, or removed this element by another
    // road, the record is already back in its pool (and may be another element's now) and is not touched again.
    if (runsScripts && (element->id != id || element->layer != layer || Room_FindLayer(room, layerId) != layer))
        return;
    // Filled in while the element can still be read; the destruction itself waits until the record
    // is gone.
    CInstance* destroy = nullptr;
    switch (element->kind) {
        case kLayerElement_Background: {
            auto* b = static_cast<CLayerBackgroundElement*>(element);
            MemoryManager::Free(b->settings);
            b->settings = nullptr;
            break;
        }
        case kLayerElement_Instance: {
            auto* ie = static_cast<CLayerInstanceElement*>(element);
            IntHashMap_Remove(&room->instanceElementMap, static_cast<uint32_t>(ie->instanceId));
            if (ie->instance) {
                ie->instance->instanceFlags &= ~(0x400u | 0x2000000u);
                ie->instance->layer = -1;
            }
            // The element was uninitialised above: the instance is found again by its id.
            if (destroyInstance && ie->instanceId != -14) destroy = Instance_FindById(ie->instanceId);
            break;
        }
        case kLayerElement_OldTilemap: {
            auto* t = static_cast<CLayerOldTilemapElement*>(element);
            MemoryManager::Free(t->tileList);
            t->tileList = nullptr;
            LegacyTiles_ReturnBlocks(&t->tileBlocks);
            break;
        }
        case kLayerElement_Tilemap: {
            auto* t = static_cast<CLayerTilemapElement*>(element);
            // Cells that lie inside the loaded room data belong to that data; only a separate
            // allocation is freed here. The text of a text element follows the same rule.
            if (!RoomData_Contains(t->cells)) MemoryManager::Free(t->cells);
            t->cells = nullptr;
            break;
        }
        case kLayerElement_Text: {
            auto* t = static_cast<CLayerTextElement*>(element);
            if (!RoomData_Contains(t->text)) MemoryManager::Free(t->text);
            t->text = nullptr;
            break;
        }
        default: break;
    }
    ElementList_Unlink(&layer->elements, element);
    LayerElementPool_Free(element);
    // Comes last because a Destroy event can run scripts that change or destroy the layer; by now
    // neither the layer nor the element is needed.
    if (destroy) Layer_DestroyElementInstance(destroy);
}

CLayerElement* Room_FindElement(CRoom* room, int32_t id, CLayer** outLayer) {
    if (!room) return nullptr;
    // Repeated lookups of the same id skip the hash map. On failure the cache keeps its old entry
    // and outLayer is left unwritten.
    CLayerElement* e = room->lastFoundElement;
    if (!e || e->id != id) {
        e = IntHashMap_FindPtr<CLayerElement>(&room->elementMap, static_cast<uint32_t>(id));
        if (!e) return nullptr;
        room->lastFoundElement = e;
    }
    if (outLayer) *outLayer = e->layer;
    return e;
}

void Room_RemoveElement(CRoom* room, int32_t elementId, bool removeEmptyDynamicLayer, bool destroyInstance) {
    CLayer* layer = nullptr;
    CLayerElement* e = Room_FindElement(room, elementId, &layer);
    if (!e || !layer) return;
    int32_t layerId = layer->id;
    Layer_RemoveElement(room, layer, e, destroyInstance);
    // Looked up again by id because scripts run by the removal may have destroyed the layer, which
    // makes the old pointer unusable.
    layer = Room_FindLayer(room, layerId);
    if (removeEmptyDynamicLayer && layer && layer->dynamic && layer->elements.count == 0)
        Room_DestroyLayer(room, layerId);
}

// ---- instances ----

static CLayerInstanceElement* InstanceElementOf(CRoom* room, const CInstance* instance) {
    return IntHashMap_FindPtr<CLayerInstanceElement>(&room->instanceElementMap, static_cast<uint32_t>(instance->id));
}

// Ties the instance to its element and mirrors the layer in the instance: 0x400 marks it as being
// on a layer, 0x2000000 as on a layer other than a room layer, 0x4000000 as on a UIGui layer. The
// last two are cleared when they do not apply, so nothing remains from an earlier layer.
static void BindInstance(CLayerInstanceElement* e, CLayer* layer, CInstance* instance) {
    e->instance = instance;
    Instance_DrawInputsChanged();
    instance->instanceFlags |= 0x400;
    instance->layer = layer->id;
    if (layer->type != kLayerType_Room) instance->instanceFlags |= 0x2000000;
    else instance->instanceFlags &= ~0x2000000u;
    if (layer->type == kLayerType_UIGui) instance->instanceFlags |= 0x4000000;
    else instance->instanceFlags &= ~0x4000000u;
    e->initialised = 1;
}

// Does nothing for an instance already marked as on a layer. An element that already carries this
// instance id but has no instance is taken over with its id, order key and list place, and the
// orderKey argument is then unused. The instance's depth is overwritten with the layer's.
void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance, int32_t orderKey) {
    if (!room || !layer || !instance || (instance->instanceFlags & 0x400)) return;
    CLayerInstanceElement* e = InstanceElementOf(room, instance);
    if (e && e->instance) {
        g_DebugConsole.Output("Attempting to add instance %d multiple times to a layer\n", instance->id);
        return;
    }
    bool takenOver = e != nullptr;
    if (!e) {
        e = LayerElementPool_AllocInstance();
        e->id = NextElementId++;
        e->instanceId = instance->id;
        e->orderKey = orderKey;
    }
    BindInstance(e, layer, instance);
    instance->depth = static_cast<float>(layer->depth);
    if (!takenOver) {
        Layer_InsertElement(room, layer, e, (instance->instanceFlags & 0x80000) != 0);
    } else if (instance->instanceFlags & kInstanceFlag_Deactivated) {
        // The element stood among the active ones while it had no instance; a deactivated instance
        // must move to the tail to keep the runs in order.
        Layer_ReorderInstanceElement(room, instance);
    }
}

// To be called after the deactivated flag has changed: an active instance moves to the head, a
// deactivated one to the tail. Layers of other types are left alone, as their order comes from the
// order keys.
void Layer_ReorderInstanceElement(CRoom* room, CInstance* instance) {
    if (!room || !instance || !(instance->instanceFlags & 0x400)) return;
    CLayer* layer = Room_FindLayer(room, instance->layer);
    if (!layer || layer->type != kLayerType_Room) return;
    CLayerInstanceElement* e = InstanceElementOf(room, instance);
    if (!e || e->layer != layer) return;
    ElementList_Unlink(&layer->elements, e);
    if (instance->instanceFlags & kInstanceFlag_Deactivated) ElementList_PushTail(&layer->elements, e);
    else ElementList_PushHead(&layer->elements, e);
}

void Room_RemoveInstanceFromLayer(CRoom* room, CInstance* instance, const CLayer* keep) {
    if (!room || !instance || !(instance->instanceFlags & 0x400)) return;
    CLayer* layer = Room_FindLayer(room, instance->layer);
    if (!layer) {
        // The layer no longer exists, so only the marks on the instance are left to clear.
        instance->instanceFlags &= ~kInstanceFlags_LayerBits;
        instance->layer = -1;
        return;
    }
    Layer_RemoveInstance(room, layer, instance, keep);
}

// Detaches the instance without destroying it and frees its element. A dynamic layer emptied this
// way is destroyed too, unless it is the one passed as keep.
void Layer_RemoveInstance(CRoom* room, CLayer* layer, CInstance* instance, const CLayer* keep) {
    if (!room || !layer || !instance || !(instance->instanceFlags & 0x400)) return;
    CLayerInstanceElement* e = InstanceElementOf(room, instance);
    if (!e || !e->layer) return;
    if (e->layer != layer) {
        g_DebugConsole.Output("Layer system integrity compromised, instance %d not on layer %d\n", instance->id,
                              layer->id);
        return;
    }
    ForgetElement(room, e);
    IntHashMap_Remove(&room->instanceElementMap, static_cast<uint32_t>(instance->id));
    ElementList_Unlink(&layer->elements, e);
    LayerElementPool_FreeInstance(e);
    instance->instanceFlags &= ~kInstanceFlags_LayerBits;
    instance->layer = -1;
    if (layer->dynamic && layer->elements.count == 0 && layer != keep) Room_DestroyLayer(room, layer->id);
}

// ---- depth ----

// The three runs of a room layer's element list: [head, a) active instances, [a, d) others, [d, end)
// deactivated instances; the pointers are the first element of the next run (null at the end).
struct Runs {
    CLayerElement* firstOther;
    CLayerElement* firstDeactivated;
};

// For active A1, A2, a tile element T1 and a deactivated D1, firstOther is T1 and firstDeactivated
// is D1. Without T1 both are D1, and with active instances alone both are null.
static Runs SplitRuns(const CLayer* layer) {
    Runs r{nullptr, nullptr};
    CLayerElement* e = layer->elements.head;
    while (e && IsActiveInstanceElement(e)) e = e->next;
    r.firstOther = e;
    while (e && !(e->kind == kLayerElement_Instance && !IsActiveInstanceElement(e))) e = e->next;
    r.firstDeactivated = e;
    return r;
}

// Moves the elements of one layer into another run by run, then frees the emptied layer, so the
// caller's pointer to it is dead afterwards. Merging A2, T2, D2 into A1, T1, D1 gives A2, A1, T2,
// T1, D2, D1.
static void MergeInto(CRoom* room, CLayer* from, CLayer* to) {
    for (CLayerElement* e = from->elements.head; e; e = e->next) {
        // The room's element maps need no update, since the records keep their addresses and ids;
        // only the references to the layer change.
        e->layer = to;
        if (e->kind == kLayerElement_Instance) {
            if (CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance) inst->layer = to->id;
        }
    }
    // Both splits are taken before any element moves, because unlinking and inserting would change
    // the links they are read from.
    Runs fr = SplitRuns(from);
    Runs tr = SplitRuns(to);
    // Collect the three runs of `from` in order.
    auto take = [&](CLayerElement* first, CLayerElement* stop, CLayerElement** out, int32_t* n) {
        *n = 0;
        for (CLayerElement* e = first; e != stop; e = e->next) out[(*n)++] = e;
    };
    // The count must match the linked elements, as it sizes the array that the three runs fill
    // back to back: 2 active, 1 other and 3 deactivated start at 0, 2 and 3.
    int32_t total = from->elements.count;
    CLayerElement** all = static_cast<CLayerElement**>(
        MemoryManager::AllocChecked(sizeof(CLayerElement*) * static_cast<uint64_t>(total > 0 ? total : 1), __FILE__,
                                    __LINE__, false));
    int32_t nActive, nOther, nDeact;
    take(from->elements.head, fr.firstOther, all, &nActive);
    take(fr.firstOther, fr.firstDeactivated, all + nActive, &nOther);
    take(fr.firstDeactivated, nullptr, all + nActive + nOther, &nDeact);
    // Each leaves through the list primitive, so that a walk over `from` goes past it.
    for (int32_t i = 0; i < nActive + nOther + nDeact; i++) ElementList_Unlink(&from->elements, all[i]);
    LayerElementList* list = &to->elements;
    // Where the other elements go: after the target's last active-instance element.
    CLayerElement* lastActive = tr.firstOther ? tr.firstOther->prev : list->tail;
    // The target has no active instances, or is empty, so there is no element of its own to insert
    // behind.
    if (tr.firstOther == list->head) lastActive = nullptr;
    // Active run to the head, in its own order.
    CLayerElement* after = nullptr;
    for (int32_t i = 0; i < nActive; i++) {
        ElementList_InsertAfter(list, after, all[i]);
        after = all[i];
    }
    // Without active instances in the target, the others follow the active run just moved in; if
    // there is none either, null puts the first of them at the head.
    CLayerElement* otherAfter = lastActive ? lastActive : after;
    for (int32_t i = 0; i < nOther; i++) {
        ElementList_InsertAfter(list, otherAfter, all[nActive + i]);
        otherAfter = all[nActive + i];
    }
    for (int32_t i = 0; i < nDeact; i++) {
        CLayerElement* e = all[nActive + nOther + i];
        // The previous link is read afresh for each element, so each one lands directly before the
        // target's first deactivated element and the moved run keeps its order.
        if (tr.firstDeactivated) ElementList_InsertAfter(list, tr.firstDeactivated->prev, e);
        else ElementList_PushTail(list, e);
    }
    MemoryManager::Free(all);
    LayerList_Unlink(&room->layers, from);
    IntHashMap_Remove(&room->layerMap, static_cast<uint32_t>(from->id));
    LayerPool_Free(from);
}

// Finds the new place by walking from the old one instead of from the head. With merge set, a
// dynamic layer that meets another dynamic layer of the same type and depth is merged into it and
// freed, so the caller must not use the pointer afterwards without looking it up by id.
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge) {
    if (!room || !layer || layer->depth == depth) return;
    int32_t old = layer->depth;
    layer->depth = depth;
    bool canMerge = merge && layer->dynamic;
    CLayer* target = nullptr;
    CLayer* after = nullptr;  // insert after this (null: the head)
    CLayer* before = nullptr; // or before this (null: the tail)
    bool backwards = depth < old;
    if (backwards) {
        CLayer* p = layer->prev;
        for (; p; p = p->prev) {
            // Layers of equal depth are walked past, so a layer moving to a smaller depth lands in
            // front of them: in 0, 100, 200, changing 200 to 100 puts it before the old 100. A
            // layer of another type ends the walk, which keeps the type groups apart.
            if (p->depth < depth || p->type != layer->type) break;
            if (canMerge && !target && p->depth == depth && p->dynamic) target = p;
        }
        after = p;
        // No layer lies between the stopping point and this one, so the new depth already fits the
        // current place.
        if ((p ? p->next : room->layers.head) == layer && !target) return;
    } else {
        CLayer* n = layer->next;
        for (; n; n = n->next) {
            // The mirror case also passes equal depths, so here the layer lands behind them: in 0,
            // 100, 200, changing 0 to 100 puts it after the old 100.
            if (n->depth > depth || n->type != layer->type) break;
            if (canMerge && !target && n->depth == depth && n->dynamic) target = n;
        }
        before = n;
        if ((n ? n->prev : room->layers.tail) == layer && !target) return;
    }
    if (target) {
        MergeInto(room, layer, target);
        return;
    }
    LayerList_Unlink(&room->layers, layer);
    if (backwards) LayerList_InsertAfter(&room->layers, after, layer);
    else LayerList_InsertBefore(&room->layers, before, layer);
}

// A repeated request keeps the first position in the queue. The array grows from 32 entries by
// doubling and is not shrunk here.
void Layer_QueueDepthChange(CInstance* instance) {
    if (!instance) return;
    for (int32_t i = 0; i < DepthChangeQueueCount; i++)
        if (DepthChangeQueue[i] == instance) return;
    if (DepthChangeQueueCount >= s_depthQueueCapacity) {
        int32_t cap = s_depthQueueCapacity ? s_depthQueueCapacity * 2 : 32;
        DepthChangeQueue = static_cast<CInstance**>(
            MemoryManager::Realloc(DepthChangeQueue, sizeof(CInstance*) * static_cast<uint64_t>(cap)));
        s_depthQueueCapacity = cap;
    }
    DepthChangeQueue[DepthChangeQueueCount++] = instance;
}

void Layer_RemoveFromDepthChangeQueue(CInstance* instance) {
    for (int32_t i = 0; i < DepthChangeQueueCount; i++) {
        if (DepthChangeQueue[i] != instance) continue;
        // Closes the gap by shifting, which keeps the order of the rest: removing b from a, b, c
        // leaves a, c. One match is enough because the queue holds no duplicates.
        for (int32_t k = i + 1; k < DepthChangeQueueCount; k++) DepthChangeQueue[k - 1] = DepthChangeQueue[k];
        DepthChangeQueueCount--;
        return;
    }
}

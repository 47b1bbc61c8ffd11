/*
 * Links layers and their elements into doubly linked lists and releases the memory they own. The
 * list functions share a few templates that keep head, tail and count in step, and the element
 * versions also maintain the figures used by drawing and animation. Release runs from the list to
 * the layer to its elements, unlinking each record before it is freed. Names, texts and tile cells
 * may point into the room data image, so each of these pointers is tested against the recorded
 * image range before it is freed.
 */
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerDraw.h"

#include <cstring>
#include <new>

#include "core/MemoryManager.h"
#include "datafile/GameData.h"
#include "rooms/layers/LayerPools.h"
#include "rooms/layers/LayerWalk.h"

// The image the rooms were read from: its texts and cells are shared, never freed, even after the image
// itself was released (rooms read from it are freed at the next ROOM read or at exit).
static const uint8_t* s_roomDataBase = nullptr;
static const uint8_t* s_roomDataEnd = nullptr;

// Layers whose texts or cells lie in the old image must be released before the range changes.
// Afterwards their pointers would fail RoomData_Contains and be passed to Free.
void RoomData_SetImage(const uint8_t* base, const uint8_t* end) {
    s_roomDataBase = base;
    s_roomDataEnd = end;
}

const uint8_t* RoomData_End() { return s_roomDataEnd; }

bool RoomData_Contains(const void* p) {
    auto* b = static_cast<const uint8_t*>(p);
    // The end is exclusive. Null, or a range that was never set, counts as outside.
    return p && s_roomDataBase && b >= s_roomDataBase && b < s_roomDataEnd;
}

char* Layer_CopyText(const char* text) { return text ? MemoryManager::StrDup(text) : nullptr; }

// ---- list primitives ----

template <typename L, typename N> static void Unlink(L* list, N* n) {
    // A missing neighbour means n is at that end of the list, so head or tail moves instead.
    // Nothing checks that n belongs to this list; a foreign node would spoil the count and perhaps
    // the ends.
    if (n->prev) n->prev->next = n->next;
    else list->head = n->next;
    if (n->next) n->next->prev = n->prev;
    else list->tail = n->prev;
    // Both links are cleared, so a loop that unlinks as it goes must read next beforehand or start
    // again from the head.
    n->next = n->prev = nullptr;
    list->count--;
}

template <typename L, typename N> static void PushHead(L* list, N* n) {
    n->prev = nullptr;
    n->next = list->head;
    // In an empty list the new node becomes the tail as well.
    if (list->head) list->head->prev = n;
    else list->tail = n;
    list->head = n;
    list->count++;
}

template <typename L, typename N> static void PushTail(L* list, N* n) {
    n->next = nullptr;
    n->prev = list->tail;
    if (list->tail) list->tail->next = n;
    else list->head = n;
    list->tail = n;
    list->count++;
}

template <typename L, typename N> static void InsertAfter(L* list, N* after, N* n) {
    // A null position means the front: in the list A, B, inserting X after null gives X, A, B, and
    // after A gives A, X, B.
    if (!after) return PushHead(list, n);
    n->prev = after;
    n->next = after->next;
    if (after->next) after->next->prev = n;
    else list->tail = n;
    after->next = n;
    list->count++;
}

void LayerList_Unlink(LayerList* list, CLayer* layer) { Unlink(list, layer); }
void LayerList_PushHead(LayerList* list, CLayer* layer) { PushHead(list, layer); }
void LayerList_PushTail(LayerList* list, CLayer* layer) { PushTail(list, layer); }
void LayerList_InsertAfter(LayerList* list, CLayer* after, CLayer* layer) { InsertAfter(list, after, layer); }
void LayerList_InsertBefore(LayerList* list, CLayer* before, CLayer* layer) {
    if (!before) return PushTail(list, layer);
    // When before is the head its prev is null, which InsertAfter turns into a push at the front.
    InsertAfter(list, before->prev, layer);
}

// The element list's own figures: its version and the count of the kinds the layer update animates.
static void Joined(LayerElementList* list, const CLayerElement* e, int32_t sign) {
    // The version grows on leaving as well as joining, so a LayerQuietDraw recorded earlier no
    // longer matches the list. Only animatedCount follows the sign, which requires an element's
    // kind to stay the same while it is linked.
    list->version++;
    if (e->kind == kLayerElement_Background || e->kind == kLayerElement_Sprite || e->kind == kLayerElement_Tilemap)
        list->animatedCount += sign;
}

void ElementList_Unlink(LayerElementList* list, CLayerElement* e) {
    // Called while e is still linked, because Unlink clears its next and prev.
    LayerWalk::ElementLeaving(e);
    Unlink(list, e);
    Joined(list, e, -1);
}
void ElementList_PushHead(LayerElementList* list, CLayerElement* e) {
    PushHead(list, e);
    Joined(list, e, 1);
}
void ElementList_PushTail(LayerElementList* list, CLayerElement* e) {
    PushTail(list, e);
    Joined(list, e, 1);
}
void ElementList_InsertAfter(LayerElementList* list, CLayerElement* after, CLayerElement* e) {
    InsertAfter(list, after, e);
    Joined(list, e, 1);
}

// ---- effect descriptions ----

void LayerEffectParam_Destroy(LayerEffectParam* param) {
    if (!param) return;
    MemoryManager::Free(param->name);
    // Kind 4 holds separately owned texts, which must be freed before the array that points to
    // them. The other kinds store their values in the array itself.
    if (param->valueKind == 4 && param->values) {
        char** texts = static_cast<char**>(param->values);
        for (int32_t i = 0; i < param->valueCount; i++) MemoryManager::Free(texts[i]);
    }
    MemoryManager::Free(param->values);
    *param = LayerEffectParam{};
}

void LayerEffectDesc_Destroy(LayerEffectDesc* desc) {
    if (!desc) return;
    MemoryManager::Free(desc->typeName);
    // The array length drives this loop, not paramCount, which can differ from it.
    for (int32_t i = 0; i < desc->paramArrayLength; i++) LayerEffectParam_Destroy(&desc->params[i]);
    MemoryManager::Free(desc->params);
    // The record was made by placement new in memory from MemoryManager, so it is destroyed and
    // freed in two steps rather than by delete.
    desc->~LayerEffectDesc();
    MemoryManager::Free(desc);
}

// Bytes for one value of a parameter: three values take 12 bytes as floats or ints, 3 as bytes,
// and 24 as text pointers where a pointer has 8 bytes.
static size_t ValueSize(int32_t kind) {
    switch (kind) {
        case 3: return 1;
        case 4: return sizeof(char*);
        default: return 4;
    }
}

// Makes a deep copy that shares no memory with the source, so each can be destroyed on its own
// through LayerEffectDesc_Destroy.
LayerEffectDesc* LayerEffectDesc_Copy(const LayerEffectDesc* desc) {
    if (!desc) return nullptr;
    auto* copy = new (MemoryManager::AllocChecked(sizeof(LayerEffectDesc), __FILE__, __LINE__, true)) LayerEffectDesc();
    copy->typeName = Layer_CopyText(desc->typeName);
    copy->paramCount = desc->paramCount;
    copy->affectsSingleLayer = desc->affectsSingleLayer;
    copy->paramArrayLength = desc->paramArrayLength;
    if (desc->paramArrayLength > 0) {
        copy->params = static_cast<LayerEffectParam*>(MemoryManager::AllocChecked(
            sizeof(LayerEffectParam) * static_cast<uint64_t>(desc->paramArrayLength), __FILE__, __LINE__, true));
        for (int32_t i = 0; i < desc->paramArrayLength; i++) {
            const LayerEffectParam& s = desc->params[i];
            LayerEffectParam& d = copy->params[i];
            d.name = Layer_CopyText(s.name);
            d.valueKind = s.valueKind;
            d.valueCount = s.valueCount;
            if (s.valueCount > 0 && s.values) {
                size_t bytes = ValueSize(s.valueKind) * static_cast<size_t>(s.valueCount);
                d.values = MemoryManager::AllocChecked(bytes, __FILE__, __LINE__, true);
                // Each text is duplicated. Copying only the pointers would leave two descriptions
                // owning the same texts, and destroying both would free them twice.
                if (s.valueKind == 4) {
                    for (int32_t k = 0; k < s.valueCount; k++)
                        static_cast<char**>(d.values)[k] = Layer_CopyText(static_cast<char**>(s.values)[k]);
                } else {
                    std::memcpy(d.values, s.values, bytes);
                }
            }
        }
    }
    return copy;
}

// ---- releasing layers ----

// Frees what an element owns besides its record.
static void ReleaseElementContents(CLayerElement* e) {
    // The kind decides the cast, so it must match the record's real type. Kinds not listed own
    // nothing here but the clip rectangle, and freed pointers are set to null.
    switch (e->kind) {
        case kLayerElement_Background: {
            auto* b = static_cast<CLayerBackgroundElement*>(e);
            MemoryManager::Free(b->settings);
            b->settings = nullptr;
            break;
        }
        case kLayerElement_OldTilemap: {
            auto* t = static_cast<CLayerOldTilemapElement*>(e);
            // The pointer table and the tile records share one allocation, so a single free
            // releases both; the tile blocks are separate.
            MemoryManager::Free(t->tileList);
            t->tileList = nullptr;
            LegacyTiles_FreeBlocks(&t->tileBlocks, 1);
            break;
        }
        case kLayerElement_Tilemap: {
            auto* t = static_cast<CLayerTilemapElement*>(e);
            // Cells still inside the room data image are shared and only forgotten; cells
            // allocated elsewhere belong to the element.
            if (!RoomData_Contains(t->cells)) MemoryManager::Free(t->cells);
            t->cells = nullptr;
            break;
        }
        case kLayerElement_Text: {
            auto* t = static_cast<CLayerTextElement*>(e);
            if (!RoomData_Contains(t->text)) MemoryManager::Free(t->text);
            t->text = nullptr;
            break;
        }
        default: break;
    }
    MemoryManager::Free(e->clipRect);
    e->clipRect = nullptr;
}

// Does not unlink the layer itself, so one that is still in a list must be taken out before its
// record is deleted.
void Layer_ReleaseContents(CLayer* layer, bool deleteRecord) {
    if (!layer) return;
    if (!RoomData_Contains(layer->name)) MemoryManager::Free(layer->name);
    layer->name = nullptr;
    LayerEffectDesc_Destroy(layer->effectDesc);
    layer->effectDesc = nullptr;
    LayerScriptHolder_Release(layer);
    LayerElementList& list = layer->elements;
    // Starts from the head each time, since unlinking moves the head on and clears the element's
    // own next.
    while (CLayerElement* e = list.head) {
        ElementList_Unlink(&list, e);
        // Delete mode 0 only detaches the elements; their records and contents stay allocated.
        if (list.deleteMode == 0) continue;
        ReleaseElementContents(e);
        e->~CLayerElement();
        MemoryManager::Free(e);
    }
    // The script and effect values are freed only together with the record. A layer that is kept
    // still holds them, but has no name, effect description or elements.
    if (deleteRecord) {
        RValue_Free(&layer->beginScript);
        RValue_Free(&layer->endScript);
        RValue_Free(&layer->effect);
        layer->~CLayer();
        MemoryManager::Free(layer);
    }
}

void LayerList_Clear(LayerList* list) {
    while (CLayer* layer = list->head) {
        // Unlinking comes first because it writes to the layer and its neighbours, and the layer
        // may be freed on the next line.
        LayerList_Unlink(list, layer);
        if (list->deleteMode == 1 || list->deleteMode == 3) Layer_ReleaseContents(layer, true);
        else if (list->deleteMode == 2) MemoryManager::Free(layer);
    }
}

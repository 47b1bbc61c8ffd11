/*
 * Turns a room template's layers into run-time layers and manages the life of their elements.
 * Room_BuildLayers clears the room and copies each template layer with its elements;
 * Room_AttachInstancesToLayers then initialises the elements, places instances that have no
 * element and drops elements that have no instance. Room_UninitElements shuts elements down, and
 * Room_ClearLayers frees room layers but moves the others to KeptUILayers, from which
 * Room_ReattachKeptLayers hands them to the next current room. An element's initialised flag ties
 * these steps together: initialising skips elements that have it, shutting down skips those that
 * do not.
 */
#include "rooms/layers/LayerBuild.h"
#include "rooms/layers/LayerDraw.h"

#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "datafile/GameData.h"
#include "core/ConsoleOutput.h"
#include "instances/CInstance.h"
#include "instances/Instance.h"
#include "rooms/RoomParticles.h"
#include "rooms/CRoom.h"
#include "rooms/LayerUpdate.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"
#include "rooms/layers/LayerRecords.h"
#include "rooms/layers/LayerWalk.h"
#include "rooms/layers/LayerDraw.h"
#include "script/ScriptObject.h"
#include "script/TextParse.h"
#include "rooms/RoomSequenceHooks.h"

// Filled at its tail by Room_ClearLayers and emptied from its tail by Room_ReattachKeptLayers, so
// the layers are taken back in the reverse of the order in which they were set aside.
LayerList KeptUILayers;

namespace {

// Text inside the loaded room data is shared by pointer; other text is duplicated so that the new
// layer or element does not depend on the template's copy. Null stays null.
char* SharedOrCopy(char* text) { return (!text || RoomData_Contains(text)) ? text : Layer_CopyText(text); }

// Copies only the identity. List links, kind and the initialised flag stay as the pool set them,
// because the copy is not in the template's list. The name pointer is shared with the template,
// not duplicated.
void CopyHead(CLayerElement* dst, const CLayerElement* src) {
    dst->id = src->id;
    dst->orderKey = src->orderKey;
    if (src->kind != kLayerElement_Instance && src->kind != kLayerElement_OldTilemap) dst->name = src->name;
}

// The placement fields that sprite and particle-system elements share.
template <typename T> void CopyPlacement(T* d, const T* s) {
    d->xscale = s->xscale;
    d->yscale = s->yscale;
    d->angle = s->angle;
    d->blend = s->blend;
    d->alpha = s->alpha;
    d->x = s->x;
    d->y = s->y;
}

// A copy of a template element, not linked and not initialised; null when the kind copies nothing.
CLayerElement* CopyElement(const CLayerElement* src) {
    switch (src->kind) {
        case kLayerElement_Background: {
            auto* s = static_cast<const CLayerBackgroundElement*>(src);
            // Without settings there is nothing to copy; the caller skips a null result, so the
            // run-time layer simply lacks this element.
            if (!s->settings) return nullptr;
            CLayerBackgroundElement* d = LayerElementPool_AllocBackground();
            // The copy gets its own settings block, so changes made while the room runs do not
            // reach the template.
            d->settings = static_cast<BackgroundSettings*>(
                MemoryManager::AllocChecked(sizeof(BackgroundSettings), __FILE__, __LINE__, false));
            *d->settings = *s->settings;
            CopyHead(d, src);
            return d;
        }
        case kLayerElement_Instance: {
            CLayerInstanceElement* d = LayerElementPool_AllocInstance();
            // Only the id is taken. Layer_InitElement looks the instance up later and fills in the
            // pointer.
            d->instanceId = static_cast<const CLayerInstanceElement*>(src)->instanceId;
            CopyHead(d, src);
            return d;
        }
        case kLayerElement_OldTilemap: {
            auto* s = static_cast<const CLayerOldTilemapElement*>(src);
            if (!s->tileList && !s->tileBlocks.head) return nullptr;
            CLayerOldTilemapElement* d = LayerElementPool_AllocOldTilemap();
            if (s->tileList) {
                // The list is one block: a 4-byte count, n pointers, then n records of 48 bytes.
                // With two tiles and 8-byte pointers that is 4 + 16 + 96 = 116 bytes, with the
                // records starting at offset 20.
                int32_t n = static_cast<int32_t>(GameData_U32(s->tileList));
                size_t bytes = 4 + sizeof(void*) * static_cast<size_t>(n) + 48ull * static_cast<size_t>(n);
                d->tileList = static_cast<uint8_t*>(MemoryManager::AllocChecked(bytes, __FILE__, __LINE__, true));
                std::memcpy(d->tileList, s->tileList, 4);
                uint8_t** dptr = reinterpret_cast<uint8_t**>(d->tileList + 4);
                uint8_t* const* sptr = reinterpret_cast<uint8_t* const*>(s->tileList + 4);
                uint8_t* records = d->tileList + 4 + sizeof(void*) * static_cast<size_t>(n);
                for (int32_t i = 0; i < n; i++) {
                    // The pointers are rebuilt to lead into the new block; copying the template's
                    // pointers would tie this list to the template's records.
                    dptr[i] = records + 48ull * static_cast<size_t>(i);
                    if (sptr[i]) std::memcpy(dptr[i], sptr[i], 48);
                }
            }
            if (s->tileBlocks.head) {
                // The allocator is asked in tiles, not blocks, and a block holds 32: three
                // template blocks ask for 96 tiles.
                d->tileBlocks = LegacyTiles_AllocBlocks(s->tileBlocks.count * 32);
                LegacyTileBlock* db = d->tileBlocks.head;
                for (LegacyTileBlock* sb = s->tileBlocks.head; sb && db; sb = sb->next, db = db->next) {
                    std::memcpy(db->tiles, sb->tiles, sizeof db->tiles);
                    db->used = sb->used;
                }
                d->tileCount = s->tileCount;
                // The tiles are already unpacked into blocks, so Layer_InitElement must pass this
                // element by; it would otherwise replace tileBlocks with blocks built from
                // tileList.
                d->initialised = 1;
            }
            CopyHead(d, src);
            return d;
        }
        case kLayerElement_Sprite: {
            auto* s = static_cast<const CLayerSpriteElement*>(src);
            CLayerSpriteElement* d = LayerElementPool_AllocSprite();
            d->sprite = s->sprite;
            d->imageIndex = s->imageIndex;
            d->imageSpeed = s->imageSpeed;
            d->speedType = s->speedType;
            CopyPlacement(d, s);
            // Playback starts at the template's image index, whatever head position the template
            // element holds.
            d->headPosition = s->imageIndex;
            CopyHead(d, src);
            return d;
        }
        case kLayerElement_Tilemap: {
            auto* s = static_cast<const CLayerTilemapElement*>(src);
            CLayerTilemapElement* d = LayerElementPool_AllocTilemap();
            d->tileset = s->tileset;
            d->x = s->x;
            d->y = s->y;
            d->width = s->width;
            d->height = s->height;
            d->frame = s->frame;
            // Multiplied in 64 bits. A zero or negative dimension, or missing cells, still gives
            // an element, only without copied cells.
            int64_t n = static_cast<int64_t>(s->width) * s->height;
            if (n > 0 && s->cells) {
                d->cells = static_cast<uint32_t*>(
                    MemoryManager::AllocChecked(4ull * static_cast<uint64_t>(n), __FILE__, __LINE__, true));
                // Cells that lie in the room data are in packed form and are expanded, with the
                // end of the data passed along as the limit for reading. Cells held elsewhere are
                // already one 32-bit value each and are copied directly: a 20 by 10 map takes 800
                // bytes.
                if (RoomData_Contains(s->cells))
                    Tilemap_UnpackCells(reinterpret_cast<const uint8_t*>(s->cells), d->cells, static_cast<int32_t>(n),
                                        RoomData_End());
                else
                    std::memcpy(d->cells, s->cells, 4ull * static_cast<uint64_t>(n));
            }
            CopyHead(d, src);
            return d;
        }
        case kLayerElement_ParticleSystem: {
            auto* s = static_cast<const CLayerParticleSystemElement*>(src);
            CLayerParticleSystemElement* d = LayerElementPool_AllocParticleSystem();
            // An id other than -1 makes Layer_InitElement keep that system instead of creating one
            // from the asset.
            d->systemId = s->systemId;
            d->asset = s->asset;
            CopyPlacement(d, s);
            CopyHead(d, src);
            return d;
        }
        case kLayerElement_Tile: {
            CLayerTileElement* d = LayerElementPool_AllocTile();
            // The whole-struct assignment below also overwrites the base part, including the
            // template's list links and initialised flag. The fresh head from the pool is saved
            // here and put back afterwards, and CopyHead then fills in the identity.
            CLayerElement head = *d;
            *d = *static_cast<const CLayerTileElement*>(src);
            static_cast<CLayerElement&>(*d) = head;
            CopyHead(d, src);
            return d;
        }
        case kLayerElement_Sequence: {
            CLayerSequenceElement* d = LayerElementPool_AllocSequence();
            // The head is saved and restored as for tiles.
            CLayerElement head = *d;
            *d = *static_cast<const CLayerSequenceElement*>(src);
            static_cast<CLayerElement&>(*d) = head;
            d->changeFlags = 0;
            // The template's instance index must not be carried over: the copy has no sequence
            // instance until Layer_InitElement creates one, and shutting it down would otherwise
            // release a slot it does not own.
            d->instanceIndex = -1;
            CopyHead(d, src);
            return d;
        }
        case kLayerElement_Text: {
            CLayerTextElement* d = LayerElementPool_AllocText();
            CLayerElement head = *d;
            *d = *static_cast<const CLayerTextElement*>(src);
            static_cast<CLayerElement&>(*d) = head;
            // The struct assignment left the template's own text pointer here; it is replaced by a
            // shared or duplicated one.
            d->text = SharedOrCopy(static_cast<const CLayerTextElement*>(src)->text);
            CopyHead(d, src);
            return d;
        }
        default: return nullptr;
    }
}

}  // namespace

// The room is cleared before its maps are made anew, and each layer receives its elements before
// it is linked into the room and its map. A null room or template leaves everything as it was.
// Elements copied here still need Room_AttachInstancesToLayers to bind them to instances.
void Room_BuildLayers(CRoom* room, const CRoom* templ) {
    if (!room || !templ) return;
    Room_ClearLayers(room);
    IntHashMap_Init(&room->layerMap);
    IntHashMap_Init(&room->elementMap);
    IntHashMap_Init(&room->instanceElementMap);
    // Room_ClearLayers does not reset this list itself, and the loop below adds the new layers'
    // ids to it.
    room->effectLayerIds.count = 0;
    for (const CLayer* t = templ->layers.head; t; t = t->next) {
        CLayer* l = LayerPool_Alloc();
        l->id = t->id;
        l->depth = t->depth;
        l->type = t->type;
        l->x = t->x;
        l->y = t->y;
        l->hspeed = t->hspeed;
        l->vspeed = t->vspeed;
        l->visible = t->visible;
        l->effectEnabled = t->effectEnabled;
        l->effectEnabledRequested = t->effectEnabledRequested;
        l->shader = t->shader;
        // Through the layer's own holder, so that the collector keeps its scripts and effect while this layer holds
        // them, whatever becomes of the room data's layer.
        Layer_CopyScriptsAndEffect(l, t);
        // A layer whose effect is an FX struct is walked by the effects step and the room events.
        if (RValue_GetKind(&l->effect) == RVK_Struct && l->effect.obj && l->effect.obj->objectKind == 22)
            Room_AddEffectLayer(room, l->id);
        if (t->effectDesc) l->effectDesc = LayerEffectDesc_Copy(t->effectDesc);
        l->name = SharedOrCopy(t->name);
        for (const CLayerElement* e = t->elements.head; e; e = e->next) {
            CLayerElement* copy = CopyElement(e);
            if (copy) Layer_InsertElement(room, l, copy, false);
        }
        // Pushing at the tail keeps the template's layer order.
        LayerList_PushTail(&room->layers, l);
        IntHashMap_InsertPtr(&room->layerMap, static_cast<uint32_t>(l->id), l);
    }
}

// Both branches take the head layer off the list, which is what ends the loop. Layers of other
// types leave with their elements still attached and initialised, so they can go on living in the
// next room.
void Room_ClearLayers(CRoom* room) {
    if (!room) return;
    while (CLayer* l = room->layers.head) {
        if (l->type == kLayerType_Room) {
            while (CLayerElement* e = l->elements.head) {
                // The count shows whether the removal took effect. If it did not, the same head
                // element would come back for ever, so it is unlinked by hand.
                int32_t before = l->elements.count;
                Layer_RemoveElement(room, l, e, false);
                if (l->elements.count == before) {
                    ElementList_Unlink(&l->elements, e);  // unknown kind: dropped from the list
                }
            }
            LayerList_Unlink(&room->layers, l);
            LayerPool_Free(l);
        } else {
            LayerList_Unlink(&room->layers, l);
            LayerList_PushTail(&KeptUILayers, l);
        }
    }
    // The maps also held the elements of the layers just set aside, which is why
    // Room_ReattachKeptLayers has to enter those again.
    IntHashMap_Destroy(&room->layerMap);
    IntHashMap_Destroy(&room->instanceElementMap);
    IntHashMap_Destroy(&room->elementMap);
    // The cached element may have been freed above, so a later lookup must not start from it.
    room->lastFoundElement = nullptr;
}

// With no current room the layers stay in the kept list for a later call. The elements are only
// registered again, not initialised, since they kept their state while set aside.
void Room_ReattachKeptLayers() {
    CRoom* room = Room_Current();
    if (!room) return;
    while (CLayer* l = KeptUILayers.tail) {
        LayerList_Unlink(&KeptUILayers, l);
        Room_InsertLayer(room, l);
        for (CLayerElement* e = l->elements.head; e; e = e->next) {
            IntHashMap_InsertPtr(&room->elementMap, static_cast<uint32_t>(e->id), e);
            // Elements of these two kinds are recorded in a second place besides elementMap:
            // sequences in the room's id list, instances in the map keyed by instance id. Both
            // must be refilled for the new room.
            if (e->kind == kLayerElement_Sequence) Room_AddSequenceElementId(room, e->id);
            if (e->kind == kLayerElement_Instance)
                IntHashMap_InsertPtr(&room->instanceElementMap,
                                     static_cast<uint32_t>(static_cast<CLayerInstanceElement*>(e)->instanceId), e);
        }
    }
}

void Layer_PlaceInstance(CRoom* room, CInstance* instance) {
    // Layer_InitElement sets 0x400 when it binds an instance to an element, so an instance that
    // already has its place is not given a second element.
    if (!room || !instance || (instance->instanceFlags & 0x400)) return;
    // An instance that names no layer (-1) and one whose named layer does not exist both fall back
    // to placement by depth.
    CLayer* layer = instance->layer != -1 ? Room_FindLayer(room, instance->layer) : nullptr;
    if (!layer) {
        int32_t depth = Double_Trunc32(instance->depth);
        layer = Room_FindLayerAtDepth(room, depth, true);
        if (!layer) layer = Room_CreateDynamicLayer(room, depth);
    }
    Layer_AddInstance(room, layer, instance, 0);
}

// The order matters. Initialising the elements first binds and flags the instances they name; only
// then are the remaining instances placed, so none gets a duplicate. Instance elements still
// without an instance after both steps are removed last.
void Room_AttachInstancesToLayers() {
    CRoom* room = Room_Current();
    if (!room) return;
    // A sequence element's create function runs as it is initialised and may remove elements and layers: walk the
    // elements by id.
    std::vector<int32_t> elementIds;
    for (CLayer* l = room->layers.head; l; l = l->next)
        for (CLayerElement* e = l->elements.head; e; e = e->next) elementIds.push_back(e->id);
    for (int32_t id : elementIds) {
        CLayer* layer = nullptr;
        if (CLayerElement* e = Room_FindElement(room, id, &layer)) Layer_InitElement(room, layer, e);
    }
    g_InstanceIdTable.ForEach([room](int32_t, CInstance* inst) {
        if (inst) Layer_PlaceInstance(room, inst);
    });
    // Removing unbound elements can destroy an emptied dynamic layer: walk the layers by id.
    std::vector<int32_t> ids;
    for (CLayer* l = room->layers.head; l; l = l->next) ids.push_back(l->id);
    for (int32_t layerId : ids) {
        CLayer* l = Room_FindLayer(room, layerId);
        if (!l) continue;
        // Ids are gathered before anything is removed, because removal changes the list being
        // walked.
        std::vector<int32_t> unbound;
        for (CLayerElement* e = l->elements.head; e; e = e->next)
            if (e->kind == kLayerElement_Instance && !static_cast<CLayerInstanceElement*>(e)->instance)
                unbound.push_back(e->id);
        for (int32_t id : unbound) Room_RemoveElement(room, id, true, false);
        l = Room_FindLayer(room, layerId);
        // Only room layers need the reordering: the draw walks stop at the first deactivated
        // instance on a room layer, so an active one behind it would not be drawn. On other layers
        // they go on past it.
        if (!l || l->type != kLayerType_Room) continue;
        // Deactivated instances' elements move to the tail (their order among themselves reversed).
        CLayerElement* e = l->elements.tail;
        // Walking back from the tail through A, B, C, D with B and D deactivated first moves D,
        // which stays last, then B, giving A, C, D, B.
        int32_t left = l->elements.count;
        while (e && left-- > 0) {
            // Read before the move, since pushing the element to the tail changes its links.
            CLayerElement* p = e->prev;
            if (e->kind == kLayerElement_Instance) {
                CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
                if (inst && (inst->instanceFlags & kInstanceFlag_Deactivated)) {
                    ElementList_Unlink(&l->elements, e);
                    ElementList_PushTail(&l->elements, e);
                }
            }
            e = p;
        }
    }
}

// Only layers of the room type are shut down. Elements on the other layers stay initialised, so a
// later Layer_InitElement leaves them as they are.
void Room_UninitElements() {
    LayerScriptInstance_Forget();
    if (CRoom* room = Room_Current()) {
        // Clean-up functions run here and may destroy or move layers and elements: the layers are taken first, and
        // the elements are walked so that one leaving its list is gone past.
        std::vector<std::pair<CLayer*, int32_t>> layers;
        for (CLayer* l = room->layers.head; l; l = l->next)
            if (l->type == kLayerType_Room) layers.push_back({l, l->id});
        LayerWalk walk(room);
        for (const auto& [l, id] : layers) {
            // An earlier clean-up function may have removed this layer. The id must still lead to
            // the same record, as a record on its own does not prove that the layer is still in
            // the room.
            if (l->destroying || Room_FindLayer(room, id) != l) continue;
            walk.StartElements(l->elements.head);
            while (CLayerElement* e = walk.NextElement()) Layer_UninitElement(room, e);
        }
    }
    // Layer scripts of the next room make a new hidden instance.
    LayerScriptInstance_Forget();
}

// Repeated calls do nothing once the flag is set. Where something needed is absent, such as the
// instance, the tile list or a sequence instance, the method returns with the flag still clear, so
// a later call can try again.
void Layer_InitElement(CRoom* room, CLayer* layer, CLayerElement* element) {
    if (!room || !layer || !element || element->initialised) return;
    switch (element->kind) {
        case kLayerElement_Background:
        case kLayerElement_Sprite:
        case kLayerElement_Tilemap:
        case kLayerElement_Tile:
        case kLayerElement_Text: element->initialised = 1; return;
        case kLayerElement_Instance: {
            auto* ie = static_cast<CLayerInstanceElement*>(element);
            CInstance* inst = Instance_FindById(ie->instanceId);
            // The element stays unbound; Room_AttachInstancesToLayers removes such elements after
            // it has placed the instances.
            if (!inst) return;
            if ((inst->instanceFlags & 0x400) && inst->layer != -1) {
                // Another element bound to this instance is dropped.
                for (CLayer* l = room->layers.head; l; l = l->next) {
                    for (CLayerElement* e = l->elements.head; e; e = e->next) {
                        if (e == element || e->kind != kLayerElement_Instance ||
                            static_cast<CLayerInstanceElement*>(e)->instance != inst)
                            continue;
                        // The old element leaves its list, the id map and the lookup cache before
                        // its record returns to the pool, so that none of them leads to a pooled
                        // record. Its entry in instanceElementMap needs no removal, because the
                        // insertion further down replaces it under the same instance id.
                        ElementList_Unlink(&l->elements, e);
                        IntHashMap_Remove(&room->elementMap, static_cast<uint32_t>(e->id));
                        if (room->lastFoundElement == e) room->lastFoundElement = nullptr;
                        LayerElementPool_FreeInstance(static_cast<CLayerInstanceElement*>(e));
                        // Leaves both loops at once: the walk cannot go on from a freed element,
                        // and one dropped element is enough.
                        goto bound;
                    }
                }
            }
        bound:
            ie->instance = inst;
            // Binding an instance can make an element draw that drew nothing before, without any
            // change to the element list. The draw inputs are therefore reported as changed, so
            // that a layer remembered as drawing nothing is examined again.
            Instance_DrawInputsChanged();
            inst->layer = layer->id;
            inst->instanceFlags |= 0x400;
            // Both bits are set or cleared each time, so an instance moved between layers keeps
            // nothing of its former layer. A GUI layer sets both, another non-room layer only
            // 0x2000000, and a room layer neither.
            if (layer->type != kLayerType_Room) inst->instanceFlags |= 0x2000000;
            else inst->instanceFlags &= ~0x2000000u;
            if (layer->type == kLayerType_UIGui) inst->instanceFlags |= 0x4000000;
            else inst->instanceFlags &= ~0x4000000u;
            // The element map of instances now names this element.
            IntHashMap_InsertPtr(&room->instanceElementMap, static_cast<uint32_t>(ie->instanceId), element);
            element->initialised = 1;
            return;
        }
        case kLayerElement_OldTilemap: {
            auto* t = static_cast<CLayerOldTilemapElement*>(element);
            // An element without a list either was copied with its blocks ready or has nothing to
            // unpack.
            if (!t->tileList) return;
            int32_t n = static_cast<int32_t>(GameData_U32(t->tileList));
            t->tileCount = n;
            t->tileBlocks = LegacyTiles_AllocBlocks(n);
            uint8_t* const* recs = reinterpret_cast<uint8_t* const*>(t->tileList + 4);
            LegacyTileBlock* b = t->tileBlocks.head;
            for (int32_t i = 0; i < n && b; i++) {
                // Each block holds 32 tiles, so for 70 tiles the walk moves on at i = 32 and i =
                // 64 and puts the last six into the third block.
                if (i > 0 && i % 32 == 0) b = b->next;
                if (!b) break;
                const uint8_t* r = recs[i];
                if (!r) continue;
                LegacyTile& tile = b->tiles[i % 32];
                // A record is twelve 4-byte words: words 0 to 8 are read as integers, 9 and 10 as
                // floats by copying their bits, and the last, at byte 44, is the colour.
                auto I = [r](int k) { return static_cast<int32_t>(GameData_U32(r + 4 * k)); };
                auto F = [r](int k) {
                    float f;
                    std::memcpy(&f, r + 4 * k, 4);
                    return f;
                };
                tile.x = static_cast<float>(I(0));
                tile.y = static_cast<float>(I(1));
                tile.background = I(2);
                tile.left = I(3);
                tile.top = I(4);
                tile.width = I(5);
                tile.height = I(6);
                tile.depth = static_cast<float>(I(7));
                tile.id = I(8);
                tile.xscale = F(9);
                tile.yscale = F(10);
                // The top byte is the opacity and the lower three are the blend colour: 0x80ffffff
                // gives blend 0xffffff and alpha 128 / 255, about 0.5.
                uint32_t colour = GameData_U32(r + 44);
                tile.blend = colour & 0xffffff;
                tile.alpha = static_cast<float>(colour >> 24) / 255.0f;
                tile.visible = 1;
                b->used++;
            }
            element->initialised = 1;
            return;
        }
        case kLayerElement_ParticleSystem: {
            auto* p = static_cast<CLayerParticleSystemElement*>(element);
            // A system is created only when an asset is named and none is attached yet. The
            // element counts as initialised even if no hook is installed.
            if (p->asset != -1 && p->systemId == -1 && g_RoomParticleHooks.createForElement)
                p->systemId = g_RoomParticleHooks.createForElement(p->asset, layer->id, p);
            element->initialised = 1;
            return;
        }
        case kLayerElement_Sequence: {
            auto* s = static_cast<CLayerSequenceElement*>(element);
            const int32_t index = Room_CreateSequenceInstance(s->sequence, s->headPosition, s->speedScale);
            // The element stays uninitialised and is not entered in the room's sequence list, so
            // Layer_UninitElement later passes it by.
            if (index < 0) {
                g_DebugConsole.Output("Couldn't create new sequence instance for layer element\n");
                return;
            }
            Room_AddSequenceElementId(room, element->id);
            s->instanceIndex = index;
            // Complete before its create function runs, which may steer it or remove it (the element is not
            // touched after the call).
            element->initialised = 1;
            Room_RunSequenceEvent(index, 0);
            return;
        }
        default: return;
    }
}

// Undoes Layer_InitElement and clears the flag, so that a second call does nothing and the element
// can be initialised again. The element itself stays in its layer and in the maps.
void Layer_UninitElement(CRoom* room, CLayerElement* element) {
    if (!element || !element->initialised) return;
    switch (element->kind) {
        case kLayerElement_Instance: {
            auto* ie = static_cast<CLayerInstanceElement*>(element);
            if (ie->instanceId >= 0) {
                // The instance is looked up by id instead of through the stored pointer, so
                // nothing is written if it no longer exists.
                if (CInstance* inst = Instance_FindById(ie->instanceId)) {
                    inst->layer = -1;
                    inst->instanceFlags &= ~kInstanceFlags_LayerBits;
                }
            }
            ie->instance = nullptr;
            break;
        }
        case kLayerElement_OldTilemap:
            // Only the unpacked blocks are given back. An element that has a tileList keeps it and
            // can be unpacked from it again.
            LegacyTiles_ReturnBlocks(&static_cast<CLayerOldTilemapElement*>(element)->tileBlocks);
            break;
        case kLayerElement_Sequence: {
            auto* s = static_cast<CLayerSequenceElement*>(element);
            if (room) RoomIdArray_RemoveSwap(&room->sequenceElementIds, element->id);
            // Marked shut down before the clean-up function runs, so that a removal it causes does not run it
            // again. That removal pools the record, which a new element may take (with an instance of its own in
            // another slot): the record is only let go of its slot when it still names it.
            const int32_t index = s->instanceIndex;
            element->initialised = 0;
            Room_ReleaseSequenceInstance(index);
            if (s->instanceIndex == index) s->instanceIndex = -1;
            return;
        }
        default: break;
    }
    element->initialised = 0;
}

void Layer_DestroyElementInstance(CInstance* instance) {
    if (instance) Instance_Destroy(reinterpret_cast<ScriptObject*>(instance));
}

#include "game/RoomSave.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/MemoryManager.h"
#include "game/InstanceSerialise.h"
#include "game/RValueBuffer.h"
#include "game/SaveStream.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/CollisionHooks.h"
#include "instances/CollisionLists.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "io/Buffer.h"
#include "physics/InstanceGeometry.h"
#include "rooms/CRoom.h"
#include "rooms/RoomDraw.h"
#include "rooms/RoomInstances.h"
#include "rooms/cameras/CCamera.h"
#include "rooms/layers/LayerBuild.h"
#include "rooms/layers/LayerDraw.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"

namespace {

// The fewest bytes a saved record of each kind takes, for checking counts against what is left.
constexpr int64_t kMinBackground = 52, kMinTilemap = 29, kMinSprite = 40, kMinTile = 52, kMinLayer = 40;
constexpr int64_t kMinSlot = 4, kMinInstance = 188;

// A script value as the saved records hold it: -1 for a struct or method, else its integer reading.
int32_t ScriptNumber(const RValue& v) {
    if (v.kind == RVK_Struct) return -1;
    RValue copy = v;
    return Arg_GetInt32(&copy, 0);
}

// Element names of loaded tilemaps: elements never own their names (they share the room data's), so a loaded
// name is kept once for the program's life.
const char* KeptName(const std::string& name) {
    static std::unordered_set<std::string> names;
    return names.insert(name).first->c_str();
}

void WriteMatrix(SaveWriter& w, const Matrix& m) {
    for (float f : m.m) w.F32(f);
}
void ReadMatrix(SaveReader& r, Matrix* m) {
    for (float& f : m->m) f = r.F32();
}

}  // namespace

// ---- cameras ----

bool Camera_Write(const CCamera* c, Buffer* buffer) {
    SaveWriter w(buffer);
    w.S32(c->id);
    for (const Matrix* m : {&c->projMat, &c->viewMat, &c->viewProjMat, &c->invProjMat, &c->invViewMat,
                            &c->invViewProjMat})
        WriteMatrix(w, *m);
    for (float f : {c->viewX, c->viewY, c->viewWidth, c->viewHeight, c->speedX, c->speedY, c->borderX, c->borderY,
                    c->angle})
        w.F32(f);
    w.S32(c->target);
    w.S32(ScriptNumber(c->beginScript));
    w.S32(ScriptNumber(c->endScript));
    w.S32(ScriptNumber(c->updateScript));
    w.Bool(c->isOrthographic);
    w.Bool(c->dirty);
    return w.ok;
}

bool Camera_Read(CCamera* c, Buffer* buffer) {
    SaveReader r(buffer);
    c->id = r.S32();
    for (Matrix* m : {&c->projMat, &c->viewMat, &c->viewProjMat, &c->invProjMat, &c->invViewMat, &c->invViewProjMat})
        ReadMatrix(r, m);
    for (float* f : {&c->viewX, &c->viewY, &c->viewWidth, &c->viewHeight, &c->speedX, &c->speedY, &c->borderX,
                     &c->borderY, &c->angle})
        *f = r.F32();
    c->target = r.S32();
    for (RValue* script : {&c->beginScript, &c->endScript, &c->updateScript}) {
        const int32_t n = r.S32();
        RValue_Clear(script);
        *script = RValue_Real(n);
    }
    c->isOrthographic = r.Bool() ? 1 : 0;
    c->dirty = r.Bool() ? 1 : 0;
    return r.ok;
}

bool Cameras_Save(Buffer* buffer) {
    const CameraManager& m = g_CameraManager;
    SaveWriter w(buffer);
    w.S32(m.capacity);
    for (int32_t s = 0; s < m.capacity && w.ok; ++s) {
        const CCamera* c = m.cameras ? m.cameras[s] : nullptr;
        w.Bool(c != nullptr);
        if (c && w.ok) w.ok = Camera_Write(c, buffer);
    }
    return w.ok;
}

bool Cameras_Load(Buffer* buffer) {
    CameraManager& m = g_CameraManager;
    if (m.cameras)
        for (int32_t s = 0; s < m.capacity; ++s)
            if (m.cameras[s]) Camera_Destroy(m.cameras[s]->id);
    SaveReader r(buffer);
    const int32_t n = r.Count(kMinSlot);
    for (int32_t s = 0; s < n && r.ok; ++s) {
        if (!r.Bool()) continue;
        auto* c = new CCamera();
        // A camera comes back at its own slot: an id outside the saved table is a damaged save (it would size the
        // table).
        if (!Camera_Read(c, buffer) || c->id < 0 || c->id >= n) {
            delete c;
            return false;
        }
        Camera_Restore(c, c->id);
    }
    return r.ok;
}

// ---- layers ----

bool Layer_WriteElementToBuffer(const BackgroundSettings* s, Buffer* buffer) {
    SaveWriter w(buffer);
    const BackgroundSettings none;
    if (!s) s = &none;
    w.Bool(s->visible);
    w.Bool(s->foreground);
    w.S32(s->sprite);
    w.Bool(s->htiled);
    w.Bool(s->vtiled);
    w.F32(s->xscale);
    w.F32(s->yscale);
    w.Bool(s->stretch);
    w.S32(static_cast<int32_t>(s->blend));
    w.F32(s->alpha);
    w.F32(s->imageIndex);
    w.F32(s->imageSpeed);
    w.S32(s->speedType);
    return w.ok;
}

BackgroundSettings* Layer_ReadElementFromBuffer(Buffer* buffer) {
    SaveReader r(buffer);
    BackgroundSettings s;
    s.visible = r.Bool();
    s.foreground = r.Bool();
    s.sprite = r.S32();
    s.htiled = r.Bool();
    s.vtiled = r.Bool();
    s.xscale = r.F32();
    s.yscale = r.F32();
    s.stretch = r.Bool();
    s.blend = static_cast<uint32_t>(r.S32());
    s.alpha = r.F32();
    s.imageIndex = r.F32();
    s.imageSpeed = r.F32();
    s.speedType = r.S32();
    if (!r.ok) return nullptr;
    auto* out = static_cast<BackgroundSettings*>(
        MemoryManager::AllocChecked(sizeof(BackgroundSettings), __FILE__, __LINE__, true));
    *out = s;
    return out;
}

namespace {

int32_t CountOfKind(const CLayer* layer, uint32_t kind) {
    int32_t n = 0;
    for (const CLayerElement* e = layer->elements.head; e; e = e->next) n += e->kind == kind;
    return n;
}

void WriteTilemap(SaveWriter& w, const CLayerTilemapElement* t) {
    w.S32(t->tileset);
    w.Str(t->name);
    w.F32(t->x);
    w.F32(t->y);
    w.S32(t->width);
    w.S32(t->height);
    w.F32(t->frame);
    const int64_t cells = static_cast<int64_t>(t->width) * t->height;
    for (int64_t i = 0; i < cells && w.ok; ++i) w.U32(t->cells ? t->cells[i] : 0);
    w.U32(t->mask);
}

void WriteSprite(SaveWriter& w, const CLayerSpriteElement* s) {
    w.S32(s->sprite);
    w.F32(s->imageSpeed);
    w.S32(s->speedType);
    w.F32(s->xscale);
    w.F32(s->yscale);
    w.F32(s->angle);
    w.U32(s->blend);
    w.F32(s->alpha);
    w.F32(s->x);
    w.F32(s->y);
}

void WriteTile(SaveWriter& w, const CLayerTileElement* t) {
    w.Bool(t->visible);
    w.S32(t->sprite);
    w.F32(t->x);
    w.F32(t->y);
    w.S32(t->width);
    w.S32(t->height);
    w.F32(t->xscale);
    w.F32(t->yscale);
    w.F32(t->angle);
    w.U32(t->blend);
    w.F32(t->alpha);
    w.S32(t->left);
    w.S32(t->top);
}

CLayerElement* ReadTilemap(SaveReader& r) {
    CLayerTilemapElement t;
    t.tileset = r.S32();
    const std::string name = r.Str();
    t.x = r.F32();
    t.y = r.F32();
    t.width = r.S32();
    t.height = r.S32();
    t.frame = r.F32();
    // The cell block is sized by the record: a size the rest of the save cannot hold is a damaged save.
    const int64_t cells = static_cast<int64_t>(t.width) * t.height;
    if (!r.ok || t.width < 0 || t.height < 0 || cells > r.Remaining() / 4) return nullptr;
    uint32_t* block = cells > 0 ? static_cast<uint32_t*>(
                                      MemoryManager::AllocChecked(uint64_t(cells) * 4, __FILE__, __LINE__, true))
                                : nullptr;
    for (int64_t i = 0; i < cells; ++i) block[i] = r.U32();
    t.mask = r.U32();
    if (!r.ok) {
        MemoryManager::Free(block);
        return nullptr;
    }
    CLayerTilemapElement* e = LayerElementPool_AllocTilemap();
    e->tileset = t.tileset;
    e->name = name.empty() ? nullptr : KeptName(name);
    e->x = t.x;
    e->y = t.y;
    e->width = t.width;
    e->height = t.height;
    e->frame = t.frame;
    e->cells = block;
    e->mask = t.mask;
    return e;
}

CLayerElement* ReadSprite(SaveReader& r) {
    CLayerSpriteElement s;
    s.sprite = r.S32();
    s.imageSpeed = r.F32();
    s.speedType = r.S32();
    s.xscale = r.F32();
    s.yscale = r.F32();
    s.angle = r.F32();
    s.blend = static_cast<uint32_t>(r.S32());
    s.alpha = r.F32();
    s.x = r.F32();
    s.y = r.F32();
    if (!r.ok) return nullptr;
    CLayerSpriteElement* e = LayerElementPool_AllocSprite();
    e->sprite = s.sprite;
    e->imageSpeed = s.imageSpeed;
    e->speedType = s.speedType;
    e->xscale = s.xscale;
    e->yscale = s.yscale;
    e->angle = s.angle;
    e->blend = s.blend;
    e->alpha = s.alpha;
    e->x = s.x;
    e->y = s.y;
    return e;
}

CLayerElement* ReadTile(SaveReader& r) {
    CLayerTileElement t;
    t.visible = r.Bool();
    t.sprite = r.S32();
    t.x = r.F32();
    t.y = r.F32();
    t.width = r.S32();
    t.height = r.S32();
    t.xscale = r.F32();
    t.yscale = r.F32();
    t.angle = r.F32();
    t.blend = r.U32();
    t.alpha = r.F32();
    t.left = r.S32();
    t.top = r.S32();
    if (!r.ok) return nullptr;
    CLayerTileElement* e = LayerElementPool_AllocTile();
    e->visible = t.visible;
    e->sprite = t.sprite;
    e->x = t.x;
    e->y = t.y;
    e->width = t.width;
    e->height = t.height;
    e->xscale = t.xscale;
    e->yscale = t.yscale;
    e->angle = t.angle;
    e->blend = t.blend;
    e->alpha = t.alpha;
    e->left = t.left;
    e->top = t.top;
    return e;
}

}  // namespace

bool Layer_WriteToBuffer(const CLayer* layer, Buffer* buffer) {
    SaveWriter w(buffer);
    w.S32(layer->id);
    w.Str(layer->name);
    w.S32(layer->depth);
    w.F32(layer->x);
    w.F32(layer->y);
    w.F32(layer->hspeed);
    w.F32(layer->vspeed);
    w.Bool(layer->visible);
    w.Bool(layer->dynamic);
    w.S32(ScriptNumber(layer->beginScript));
    w.S32(ScriptNumber(layer->endScript));
    w.S32(layer->effect.kind == RVK_Undefined ? -1 : ScriptNumber(layer->effect));
    w.S32(layer->shader);
    w.S32(CountOfKind(layer, kLayerElement_Background));
    for (const CLayerElement* e = layer->elements.head; e && w.ok; e = e->next)
        if (e->kind == kLayerElement_Background)
            w.ok = Layer_WriteElementToBuffer(static_cast<const CLayerBackgroundElement*>(e)->settings, buffer);
    w.S32(CountOfKind(layer, kLayerElement_Tilemap));
    for (const CLayerElement* e = layer->elements.head; e && w.ok; e = e->next)
        if (e->kind == kLayerElement_Tilemap) WriteTilemap(w, static_cast<const CLayerTilemapElement*>(e));
    w.S32(CountOfKind(layer, kLayerElement_Sprite));
    for (const CLayerElement* e = layer->elements.head; e && w.ok; e = e->next)
        if (e->kind == kLayerElement_Sprite) WriteSprite(w, static_cast<const CLayerSpriteElement*>(e));
    w.S32(CountOfKind(layer, kLayerElement_Tile));
    for (const CLayerElement* e = layer->elements.head; e && w.ok; e = e->next)
        if (e->kind == kLayerElement_Tile) WriteTile(w, static_cast<const CLayerTileElement*>(e));
    return w.ok;
}

bool Room_LoadLayersFromBuffer(CRoom* room, Buffer* buffer, bool isCurrent) {
    if (!room) return false;
    SaveReader r(buffer);
    const int32_t id = r.S32();
    const std::string name = r.Str();
    const int32_t depth = r.S32();
    const float x = r.F32(), y = r.F32(), hspeed = r.F32(), vspeed = r.F32();
    const bool visible = r.Bool(), dynamic = r.Bool();
    const int32_t begin = r.S32(), end = r.S32(), effect = r.S32(), shader = r.S32();
    if (!r.ok) return false;
    CLayer* layer = LayerPool_Alloc();
    layer->id = id;
    layer->name = Layer_CopyText(name.c_str());
    layer->depth = depth;
    layer->x = x;
    layer->y = y;
    layer->hspeed = hspeed;
    layer->vspeed = vspeed;
    layer->visible = visible;
    layer->dynamic = dynamic;
    Layer_SetBeginScript(layer, RValue_Real(begin));
    Layer_SetEndScript(layer, RValue_Real(end));
    Layer_SetEffect(layer, RValue_Int32(effect));
    layer->shader = shader;
    Room_InsertLayer(room, layer);

    // The layer is in the room from here on, so a failure below leaves it to the room's own clean-up.
    auto add = [&](CLayerElement* e) {
        if (!e) return false;
        Layer_AddElement(room, layer, e, isCurrent && e->kind != kLayerElement_Tile);
        return true;
    };
    for (int32_t i = 0, n = r.Count(kMinBackground); i < n && r.ok; ++i) {
        BackgroundSettings* s = Layer_ReadElementFromBuffer(buffer);
        if (!s) return false;
        CLayerBackgroundElement* e = LayerElementPool_AllocBackground();
        e->settings = s;
        add(e);
    }
    for (int32_t i = 0, n = r.Count(kMinTilemap); i < n && r.ok; ++i)
        if (!add(ReadTilemap(r))) return false;
    for (int32_t i = 0, n = r.Count(kMinSprite); i < n && r.ok; ++i)
        if (!add(ReadSprite(r))) return false;
    for (int32_t i = 0, n = r.Count(kMinTile); i < n && r.ok; ++i)
        if (!add(ReadTile(r))) return false;
    return r.ok;
}

// ---- views and rooms ----

bool View_WriteToBuffer(const CView* v, Buffer* buffer) {
    SaveWriter w(buffer);
    const CView none;
    if (!v) v = &none;
    w.Bool(v->visible);
    // The buffer truncates each toward zero by its own rule, which holds for values beyond the integers too.
    for (float f : {v->xview, v->yview, v->wview, v->hview}) w.Put(kBufferData_S32, RValue_Real(f));
    for (int32_t i : {v->xport, v->yport, v->wport, v->hport}) w.S32(i);
    w.F32(v->angle);
    for (int32_t i : {v->hborder, v->vborder, v->hspeed, v->vspeed, v->object, v->surfaceId}) w.S32(i);
    w.S32(v->cameraID);
    return w.ok;
}

bool View_ReadFromBuffer(CView* v, Buffer* buffer) {
    SaveReader r(buffer);
    CView read;
    read.visible = r.Bool();
    for (float* f : {&read.xview, &read.yview, &read.wview, &read.hview}) *f = static_cast<float>(r.S32());
    for (int32_t* i : {&read.xport, &read.yport, &read.wport, &read.hport}) *i = r.S32();
    read.angle = r.F32();
    for (int32_t* i : {&read.hborder, &read.vborder, &read.hspeed, &read.vspeed, &read.object, &read.surfaceId})
        *i = r.S32();
    read.cameraID = r.S32();
    if (r.ok && v) *v = read;
    return r.ok;
}

bool Room_SaveState(CRoom* room, Buffer* buffer) {
    if (room->physicsWorld) Error_Raise("ERROR: game_save unavailable for rooms using physics");
    SaveWriter w(buffer);
    w.Str(room->caption);
    w.S32(room->width);
    w.S32(room->height);
    w.S32(room->speed);
    w.Bool(room->persistent);
    w.Str(room->creationCodeText);
    w.Bool(room->enableViews);
    for (const CView* v : room->views)
        if (w.ok) w.ok = View_WriteToBuffer(v, buffer);
    w.S32(room->layers.count);
    for (const CLayer* l = room->layers.head; l && w.ok; l = l->next) w.ok = Layer_WriteToBuffer(l, buffer);
    for (RoomInstanceList* list : {&room->activeInstances, &room->deactivatedInstances}) {
        w.S32(list->count);
        for (CInstance* inst = list->head; inst && w.ok; inst = inst->roomNext) w.ok = Instance_Serialise(inst, buffer);
    }
    return w.ok;
}

namespace {

char* OwnedText(const std::string& text) { return MemoryManager::StrDup(text.c_str()); }

// The instance ids read so far by a whole load (null outside one).
std::unordered_set<int32_t>* s_LoadedIds = nullptr;

// Reads one saved instance into a new instance of the room's list. It joins the room even when its record is cut
// short, so the room's own clean-up takes it out again. An id that the load has met already (or a negative one)
// makes the save damaged: the instance takes a new id that no instance of the load holds, since an id names one
// instance.
// The list decides the object type's lists: an instance of the current room's active list is in them and one of
// the deactivated list is not, as the activation pass keeps them. An instance whose deactivated flag disagrees with
// its list was activated or deactivated in the event that saved: its change is queued again, so the next update
// moves it as it would have moved in the saved game.
bool ReadInstance(CRoom* room, Buffer* buffer, bool isCurrent, bool deactivated) {
    auto* inst = new CInstance(0.0f, 0.0f, 0, g_InternalObjectIndex, isCurrent);
    bool ok = Instance_Deserialise(inst, buffer, isCurrent && !deactivated);
    if (s_LoadedIds && (inst->id < 0 || !s_LoadedIds->insert(inst->id).second)) {
        do inst->id = ++g_LastInstanceId;
        while (!s_LoadedIds->insert(inst->id).second);
        ok = false;
    }
    if (deactivated) inst->instanceFlags |= kInstanceFlag_InDeactivatedList;
    else inst->instanceFlags &= ~kInstanceFlag_InDeactivatedList;
    // An object change queued at the save was made already (the record holds the new object, whose lists the
    // instance joined): no change waits for it now.
    inst->instanceFlags &= ~kInstanceFlag_ObjectChangePending;
    if (isCurrent && deactivated != ((inst->instanceFlags & kInstanceFlag_Deactivated) != 0))
        DeactivatedInstances::Insert(inst);
    GCRoots_Add(inst);
    RoomInstanceList_Append(deactivated ? &room->deactivatedInstances : &room->activeInstances, inst);
    // One destroyed in the event that saved (its record keeps the mark) leaves the room with its next removal of
    // dead instances, which looks only while some are counted. Only the current room can hold such an instance: a
    // room's end removes its dead.
    if (isCurrent && (inst->instanceFlags & kInstanceFlag_Destroyed)) ++g_DestroyedInstanceCount;
    if (isCurrent) {
        Instance_IdHashAdd(inst);
        Layer_PlaceInstance(room, inst);
    }
    return ok;
}

// ---- the rooms' section read through without a change, before the load replaces the running rooms ----

// Reads past `words` four-byte fields.
void SkipWords(SaveReader& r, int32_t words) {
    for (int32_t i = 0; i < words && r.ok; ++i) r.S32();
}

bool SkipValue(Buffer* buffer) {
    RValue v = RValue_Undefined();
    const bool ok = RValue_ReadFromBuffer(&v, buffer);
    RValue_Free(&v);
    return ok;
}

// A layer record as Room_LoadLayersFromBuffer reads it.
bool SkipLayer(SaveReader& r) {
    r.S32();
    r.Str();
    SkipWords(r, 11);
    for (int32_t i = 0, n = r.Count(kMinBackground); i < n && r.ok; ++i) {
        BackgroundSettings* settings = Layer_ReadElementFromBuffer(r.buffer);
        if (!settings) return false;
        MemoryManager::Free(settings);
    }
    for (int32_t i = 0, n = r.Count(kMinTilemap); i < n && r.ok; ++i) {
        r.S32();
        r.Str();
        SkipWords(r, 2);
        const int32_t width = r.S32(), height = r.S32();
        r.F32();
        const int64_t cells = static_cast<int64_t>(width) * height;
        if (!r.ok || width < 0 || height < 0 || cells > r.Remaining() / 4) return false;
        SkipWords(r, static_cast<int32_t>(cells) + 1);
    }
    for (int32_t i = 0, n = r.Count(kMinSprite); i < n && r.ok; ++i) SkipWords(r, 10);
    for (int32_t i = 0, n = r.Count(kMinTile); i < n && r.ok; ++i) SkipWords(r, 13);
    return r.ok;
}

// An instance record as ReadInstance and Instance_Deserialise read it, its id not met before in the load.
bool SkipInstance(SaveReader& r, std::unordered_set<int32_t>* ids) {
    const int32_t id = r.S32();
    if (!r.ok || id < 0 || !ids->insert(id).second) return false;
    r.U32();
    r.S32();
    SkipWords(r, 41);
    if (r.Bool()) SkipWords(r, 13);
    r.S32();
    const int32_t count = r.S32();
    if (!r.ok || count < 0) return false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t varId = r.S32();
        if (!r.ok || varId < 0 || !SkipValue(r.buffer)) return false;
    }
    return r.ok;
}

// A room record as Room_LoadState reads it.
bool SkipRoom(SaveReader& r, std::unordered_set<int32_t>* ids) {
    r.Str();
    SkipWords(r, 4);
    r.Str();
    r.Bool();
    if (!r.ok) return false;
    for (int k = 0; k < 8; ++k)
        if (!View_ReadFromBuffer(nullptr, r.buffer)) return false;
    for (int32_t i = 0, n = r.Count(kMinLayer); i < n && r.ok; ++i)
        if (!SkipLayer(r)) return false;
    for (int list = 0; list < 2 && r.ok; ++list)
        for (int32_t i = 0, n = r.Count(kMinInstance); i < n && r.ok; ++i)
            if (!SkipInstance(r, ids)) return false;
    return r.ok;
}

// Whether the rooms' section from the buffer's position reads whole, with the current room among its rooms; the
// position is left where it was.
bool RoomsSectionReads(Buffer* buffer, int32_t currentRoom) {
    const int32_t start = buffer->position, wrapBase = buffer->wrapBase;
    SaveReader r(buffer);
    const int32_t n = r.Count(kMinSlot);
    SkipWords(r, 2);
    bool ok = r.ok && currentRoom >= 0 && currentRoom < n;
    std::unordered_set<int32_t> ids;
    bool currentPresent = false;
    for (int32_t i = 0; ok && i < n; ++i) {
        const bool present = r.Bool();
        ok = r.ok && (!present || SkipRoom(r, &ids));
        if (i == currentRoom) currentPresent = present;
    }
    buffer->position = start;
    buffer->wrapBase = wrapBase;
    return ok && currentPresent;
}

}  // namespace

bool Room_LoadState(CRoom* room, Buffer* buffer, bool isCurrent) {
    SaveReader r(buffer);
    const std::string caption = r.Str();
    const int32_t width = r.S32(), height = r.S32(), speed = r.S32();
    const bool persistent = r.Bool();
    const std::string code = r.Str();
    const bool enableViews = r.Bool();
    if (!r.ok) return false;
    MemoryManager::Free(room->caption);
    room->caption = OwnedText(caption);
    room->width = width;
    room->height = height;
    room->speed = speed;
    room->persistent = persistent;
    MemoryManager::Free(room->creationCodeText);
    room->creationCodeText = OwnedText(code);
    room->enableViews = enableViews;
    for (CView* v : room->views)
        if (!View_ReadFromBuffer(v, buffer)) return false;
    for (int32_t i = 0, n = r.Count(kMinLayer); i < n && r.ok; ++i)
        if (!Room_LoadLayersFromBuffer(room, buffer, isCurrent)) return false;
    for (int32_t i = 0, n = r.Count(kMinInstance); i < n && r.ok; ++i)
        if (!ReadInstance(room, buffer, isCurrent, false)) return false;
    for (int32_t i = 0, n = r.Count(kMinInstance); i < n && r.ok; ++i)
        if (!ReadInstance(room, buffer, isCurrent, true)) return false;
    return r.ok;
}

bool Rooms_Save(Buffer* buffer) {
    SaveWriter w(buffer);
    w.S32(static_cast<int32_t>(KeptRooms.count));
    w.S32(g_LastInstanceId);
    // Legacy tiles keep the ids of the game data and no run-time counter issues new ones.
    w.S32(0);
    for (uint64_t i = 0; i < KeptRooms.count && w.ok; ++i) {
        CRoom* room = KeptRooms.At(static_cast<int64_t>(i));
        // A room that its end is clearing has left its slot already, but is still the current room (a Clean Up
        // event saving the game): it is saved at its slot, with the instances it is carrying to the next room, so
        // that the save holds the room it names as current and the load makes the pending change from it.
        if (!room && static_cast<int64_t>(i) == g_CurrentRoomIndex) room = Room_Current();
        w.Bool(room != nullptr);
        if (room && w.ok) w.ok = Room_SaveState(room, buffer);
    }
    return w.ok;
}

bool Rooms_Load(Buffer* buffer, CRoom* running, int32_t currentRoom) {
    // A damaged section (cut short, a count beyond its bytes, an id met twice, the current room missing) fails the
    // load before the running rooms go: the game runs on in them, where it was left with no room to run.
    if (!RoomsSectionReads(buffer, currentRoom)) return false;
    if (running) {
        Room_RemoveInstances(running);
        Room_RemoveDeactivatedInstances(running);
    }
    for (int32_t i = 0; i < Object_Count(); ++i)
        if (CObject* o = Object_FindByIndex(i)) {
            ObjectList_Clear(&o->instances);
            ObjectList_Clear(&o->familyInstances);
        }
    // The table forgets its entries without deleting the instances: those of kept rooms still belong to their
    // rooms, which are released below.
    std::vector<int32_t> ids;
    g_InstanceIdTable.ForEach([&](int32_t id, CInstance*) { ids.push_back(id); });
    for (int32_t id : ids)
        while (g_InstanceIdTable.Remove(id)) {
        }

    SaveReader r(buffer);
    const int32_t n = r.Count(kMinSlot);
    const int32_t lastId = r.S32();
    r.S32();  // the last legacy tile id
    if (!r.ok) return false;
    g_LastInstanceId = lastId;
    // The rooms go with their views' camera ids cleared, so the cameras just loaded stay.
    for (uint64_t i = 0; i < KeptRooms.count; ++i)
        if (CRoom* room = KeptRooms.At(static_cast<int64_t>(i)))
            for (CView* v : room->views)
                if (v) v->cameraID = -1;
    for (uint64_t i = 0; i < KeptRooms.count; ++i) KeptRooms.ReleaseElement(i);
    RoomList_Resize(&KeptRooms, n);
    // The saved current room becomes current only now, with the room that ran before gone: a load that failed
    // earlier leaves that room running as it was.
    g_CurrentRoomIndex = currentRoom;
    std::unordered_set<int32_t> loaded;
    s_LoadedIds = &loaded;
    // However the load ends, instances made after it take ids above every loaded one, whatever the save's own
    // counter says.
    struct Forget {
        ~Forget() {
            for (int32_t id : *s_LoadedIds) g_LastInstanceId = std::max(g_LastInstanceId, id);
            s_LoadedIds = nullptr;
        }
    } forget;
    for (int32_t i = 0; i < n; ++i) {
        if (!r.Bool()) {
            if (!r.ok) return false;
            continue;
        }
        CRoom* room = Room_New();
        KeptRooms.items[i] = room;
        if (!Room_LoadState(room, buffer, i == g_CurrentRoomIndex)) return false;
    }
    // The saved current room must be among the saved rooms.
    CRoom* current = Room_Current();
    if (!current) return false;
    Room_SizeDisplayToViews();
    Room_RefreshViewCameras();
    for (CInstance* inst = current->activeInstances.head; inst; inst = inst->roomNext) {
        Room_UpdateInheritedCollisionFlag(inst);
        Compute_BoundingBox(inst, false);
        Collision_MarkEventCandidate(inst);
    }
    CollisionTrees_Rebuild(true);
    return true;
}

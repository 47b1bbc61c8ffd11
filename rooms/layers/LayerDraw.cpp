#include "rooms/layers/LayerDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "instances/CEvent.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/Event.h"
#include "instances/Object.h"
#include "instances/ObjectLists.h"
#include "rooms/CRoom.h"
#include "rooms/RoomDraw.h"
#include "rooms/RoomLifecycle.h"
#include "rooms/RoomParticles.h"
#include "rooms/cameras/CCamera.h"
#include "rooms/cameras/CameraRender.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerWalk.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/Script.h"
#include "script/ScriptObject.h"
#include "script/ScriptProxy.h"
#include "script/vm/VMCall.h"
#include "core/Matrix.h"
#include "core/WrappingInt.h"

LayerForcedDepth g_LayerForcedDepth;
CInstance* g_LayerDrawingInstance = nullptr;

namespace {

constexpr int32_t kEventPreDraw = 76;
constexpr int32_t kEventTypeDraw = EVENT_DRAW;
CInstance* g_LayerScriptInstance = nullptr;

// The device state the walk changes per layer, through the hooks.
void Flush() {
    if (g_RoomDrawHooks.flushBatch) g_RoomDrawHooks.flushBatch();
}
void SetDepth(float d) {
    if (g_RoomDrawHooks.setDrawDepth) g_RoomDrawHooks.setDrawDepth(d);
}

bool MeetsMask(const CLayer* layer, uint32_t typeMask) { return layer->visible && (layer->type & typeMask) != 0; }

// An instance that the walk draws: visible, alive, active, not pending destruction, not left to a sequence.
bool InstanceDrawable(const CInstance* inst, bool sequenceTest) {
    const uint32_t f = inst->instanceFlags;
    if (!(f & kInstanceFlag_Visible)) return false;
    if (f & (kInstanceFlag_Destroyed | kInstanceFlag_Deactivated | kInstanceFlag_DeferredDestroy)) return false;
    if (sequenceTest && (f & kInstanceFlag_OwnerMark2) && (f & kInstanceFlag_DrawnBySequence)) return false;
    return inst->object != nullptr;
}

// An element that draws nothing and sets no clip whatever the instance's flags are: an instance element without an
// instance, or whose instance has no object type, or no sprite and no Draw event.
bool DrawsNothing(const CLayerElement* e) {
    if (e->kind != kLayerElement_Instance || e->clipRect) return false;
    const CInstance* inst = static_cast<const CLayerInstanceElement*>(e)->instance;
    return !inst || !inst->object || (inst->sprite_index < 0 && !inst->object->HasEvent(kEventTypeDraw, 0));
}

bool QuietDrawHolds(const CLayer* layer) {
    const LayerQuietDraw& q = layer->quietDraw;
    return q.known && q.listVersion == layer->elements.version && q.drawInputs == g_InstanceDrawInputs;
}

bool SameClip(const float* a, const float* b) { return std::memcmp(a, b, 4 * sizeof(float)) == 0; }

// Sets the scissor from an element's clip rectangle, scaled into the viewport for UI layers.
void ApplyClip(const CLayer* layer, const float* clip) {
    float sx = 1, sy = 1, ox = 0, oy = 0;
    if (layer->type != kLayerType_Room && layer->type != kLayerType_UIGui) {
        CCamera* cam = Camera_GetActive();
        float vx, vy, vw, vh, angle, view[16], proj[16];
        int32_t port[4] = {0, 0, 0, 0};
        if (g_RoomDrawHooks.getViewport) g_RoomDrawHooks.getViewport(port);
        if (cam && Camera_GetView(cam, &vx, &vy, &vw, &vh, &angle, view, proj) && vw != 0 && vh != 0) {
            sx = float(port[2]) / vw;
            sy = float(port[3]) / vh;
        }
        CRoom* room = Room_Current();
        if (room && room->enableViews) {
            ox = float(port[0]);
            oy = float(port[1]);
        }
    }
    double x = double(clip[0]) * sx + ox, y = double(clip[1]) * sy + oy;
    double w = (double(clip[2]) - clip[0] + 1) * sx, h = (double(clip[3]) - clip[1] + 1) * sy;
    if (layer->type == kLayerType_UIGui && g_RoomDrawHooks.getViewMatrix) {
        // GUI units to window pixels: both corners through the view matrix, about the window's centre.
        Matrix m;
        g_RoomDrawHooks.getViewMatrix(&m);
        int32_t ww = 0, wh = 0;
        if (g_CameraRenderHooks.windowSize) g_CameraRenderHooks.windowSize(&ww, &wh);
        const double hw = double(ww / 2), hh = double(wh / 2);
        auto px = [&](double u, double v) { return u * m(0, 0) + v * m(1, 0) + m(3, 0) + hw; };
        auto py = [&](double u, double v) { return u * m(0, 1) + v * m(1, 1) + m(3, 1) + hh; };
        const double x1 = px(x + w, y + h), y1 = py(x + w, y + h);
        const double x0 = px(x, y), y0 = py(x, y);
        x = x0, y = y0, w = x1 - x0, h = y1 - y0;
    }
    auto whole = [](double v) { return int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)); };
    if (g_RoomDrawHooks.setScissor)
        g_RoomDrawHooks.setScissor(whole(x), whole(y), whole(x + w), whole(y + h));
}

void RestoreScissor(const int32_t saved[4]) {
    // The edges wrap as the rectangle's 32-bit fields do, so a span read back from them gives the same edges.
    if (g_RoomDrawHooks.setScissor)
        g_RoomDrawHooks.setScissor(saved[0], saved[1], Int32_WrapAdd(saved[0], saved[2]),
                                   Int32_WrapAdd(saved[1], saved[3]));
}

// A tile's box at its drawn position (either order for negative scales) meets the cull rectangle.
bool TileMeets(const LayerCullRect& rect, float x, float y, float w, float h) {
    const float l = std::min(x, x + w), r = std::max(x, x + w), t = std::min(y, y + h), b = std::max(y, y + h);
    return rect.x1 >= l && rect.y1 >= t && r >= rect.x0 && b >= rect.y0;
}

void DrawLegacyTiles(const LayerCullRect& rect, CLayer* layer, CLayerOldTilemapElement* e) {
    if (!g_RoomDrawHooks.drawLegacyTile) return;
    for (LegacyTileBlock* b = e->tileBlocks.head; b; b = b->next)
        for (uint32_t i = 0; i < b->used && i < 32; ++i) {
            const LegacyTile& t = b->tiles[i];
            if (t.visible && TileMeets(rect, t.x + layer->x, t.y + layer->y, float(t.width) * t.xscale,
                                       float(t.height) * t.yscale))
                g_RoomDrawHooks.drawLegacyTile(layer, &t);
        }
}

// Draws one element of the Draw event pass; false when the walk of this layer ends (a deactivated instance on a
// room layer: the deactivated instances' elements come last).
bool DrawElement(const LayerCullRect& rect, CLayer* layer, CLayerElement* e) {
    switch (e->kind) {
        case kLayerElement_Background:
            if (g_RoomDrawHooks.drawBackground) g_RoomDrawHooks.drawBackground(rect, layer, e);
            break;
        case kLayerElement_Instance: {
            CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
            if (!inst) break;
            if ((inst->instanceFlags & kInstanceFlag_Deactivated) && layer->type == kLayerType_Room) return false;
            if (InstanceDrawable(inst, true)) Layer_DrawInstance(inst);
            break;
        }
        case kLayerElement_OldTilemap: DrawLegacyTiles(rect, layer, static_cast<CLayerOldTilemapElement*>(e)); break;
        case kLayerElement_Sprite:
            if (g_RoomDrawHooks.drawSprite) g_RoomDrawHooks.drawSprite(rect, layer, e);
            break;
        case kLayerElement_Tilemap:
            if (g_RoomDrawHooks.drawTilemap) g_RoomDrawHooks.drawTilemap(rect, layer, e);
            break;
        case kLayerElement_ParticleSystem:
            if (g_RoomDrawHooks.drawParticleSystem)
                g_RoomDrawHooks.drawParticleSystem(static_cast<CLayerParticleSystemElement*>(e));
            break;
        case kLayerElement_Tile: {
            auto* t = static_cast<CLayerTileElement*>(e);
            if (g_RoomDrawHooks.drawTile && t->visible &&
                TileMeets(rect, t->x + layer->x, t->y + layer->y, float(t->width) * t->xscale,
                          float(t->height) * t->yscale))
                g_RoomDrawHooks.drawTile(layer, e);
            break;
        }
        case kLayerElement_Sequence:
            if (g_RoomDrawHooks.drawSequence) g_RoomDrawHooks.drawSequence(rect, layer, e);
            break;
        case kLayerElement_Text:
            if (g_RoomDrawHooks.drawText) g_RoomDrawHooks.drawText(e);
            break;
        default: break;
    }
    return true;
}

bool HasEffect(const CLayer* layer) { return layer->effectEnabled && RValue_GetKind(&layer->effect) != RVK_Undefined; }

// The effect a layer's pass began with. Its layer_end closes the pass even when a script run inside it clears or
// replaces the layer's effect or destroys the layer: a filter of one layer would otherwise leave its surface as
// the target of the rest of the frame's drawing.
struct EffectPass {
    RValue effect = RValue_Undefined();
    bool begun = false;
    EffectPass() = default;
    EffectPass(const EffectPass&) = delete;
    EffectPass& operator=(const EffectPass&) = delete;
    ~EffectPass() { RValue_Free(&effect); }
};

void EffectBegin(CLayer* layer, int32_t eventNumber, EffectPass* pass) {
    if (!HasEffect(layer)) return;
    RValue_Copy(&pass->effect, &layer->effect);
    pass->begun = true;
    Layer_CallEffectMethod(layer, &pass->effect, "layer_begin", eventNumber);
}
void EffectEnd(CLayer* layer, int32_t eventNumber, EffectPass* pass) {
    if (!pass->begun) return;
    pass->begun = false;
    Layer_CallEffectMethod(layer, &pass->effect, "layer_end", eventNumber);
    RValue_Free(&pass->effect);
    pass->effect = RValue_Undefined();
}

bool IsMethodStruct(const RValue& v) {
    return RValue_GetKind(&v) == RVK_Struct && v.obj && v.obj->objectKind == kObjectKind_Method;
}

bool HasScript(const RValue& v) {
    if (RValue_GetKind(&v) == RVK_Struct) return IsMethodStruct(v);
    return RValue_ToInt32(&v) >= 0;
}

bool Alive(const CInstance* inst) {
    return inst && !(inst->instanceFlags & (kInstanceFlag_Destroyed | kInstanceFlag_DeferredDestroy));
}

// The secondary draw events' walk; preDraw selects the Pre Draw variant.
bool DrawForEvent(const LayerCullRect&, int32_t eventNumber, uint32_t typeMask, bool preDraw, bool clear) {
    CRoom* room = Room_Current();
    if (!room) return false;
    bool cleared = false;
    auto performEvent = [&](CInstance* inst) {
        if (clear && !cleared) {
            if (g_RoomDrawHooks.clearTarget) g_RoomDrawHooks.clearTarget();
            cleared = true;
        }
        Event_Perform(inst, inst, kEventTypeDraw, eventNumber);
    };
    const bool scripts = preDraw || g_LayerScriptInstance != nullptr;
    if (!g_LayerScriptInstance) {
        // Only instances with a handler can draw anything: find them by their object types first.
        const int32_t n = (eventNumber >= 0 && eventNumber < kObjectListNumbers)
                              ? g_ObjectEventCounts[kEventTypeDraw][eventNumber]
                              : 0;
        if (n <= 0) return false;
        const ObjectEventList& list = g_ObjectEventLists[kEventTypeDraw][eventNumber];
        CInstance* single = nullptr;
        bool any = false;
        for (int32_t i = 0; i < n; ++i) {
            CObject* obj = Object_FindByIndex(int32_t(list.objects[i]));
            if (!obj || !obj->instances.head) continue;
            CInstance* first = obj->instances.head->instance;
            if (!Alive(first)) continue;
            any = true;
            if (n == 1 && obj->instances.head == obj->instances.tail) single = first;
        }
        if (!any) return false;
        if (single) {
            CLayer* layer = Room_FindLayer(room, single->layer);
            if (!layer || !(preDraw ? layer->visible : MeetsMask(layer, typeMask))) return false;
            LayerWalk walk(room);  // keeps the layer's record while the event runs, should it destroy the layer
            if (!preDraw) Layer_BeginView(layer);
            EffectPass pass;
            if (!layer->destroying) EffectBegin(layer, eventNumber, &pass);
            Layer_ApplyShader(layer->shader);
            if (preDraw && !layer->destroying) Layer_RunScript(layer->id, layer->beginScript, eventNumber);
            if (!layer->destroying && InstanceDrawable(single, false) &&
                single->object->HasEvent(kEventTypeDraw, eventNumber)) {
                if (!preDraw) SetDepth(Layer_DrawDepth(layer));
                performEvent(single);
            }
            if (preDraw && !layer->destroying) Layer_RunScript(layer->id, layer->endScript, eventNumber);
            Layer_ResetShader(layer->shader);
            EffectEnd(layer, eventNumber, &pass);
            if (!preDraw) Layer_EndView(layer);
            return cleared;
        }
    }
    LayerWalk walk(room);
    walk.TakeLayers();
    while (CLayer* layer = walk.NextLayer()) {
        if (!(preDraw ? layer->visible : MeetsMask(layer, typeMask))) continue;
        if (!preDraw) Layer_BeginView(layer);
        EffectPass pass;
        if (!layer->destroying) EffectBegin(layer, eventNumber, &pass);
        Layer_ApplyShader(layer->shader);
        if (scripts && !layer->destroying) Layer_RunScript(layer->id, layer->beginScript, eventNumber);
        if (!preDraw) SetDepth(Layer_DrawDepth(layer));
        walk.StartElements(layer->elements.head);
        while (CLayerElement* e = walk.NextElement()) {
            if (e->kind != kLayerElement_Instance) {
                if (layer->type == kLayerType_Room) break;
                continue;
            }
            CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
            if (!inst) continue;
            if ((inst->instanceFlags & kInstanceFlag_Deactivated) && layer->type == kLayerType_Room) break;
            if (InstanceDrawable(inst, false) && inst->object->HasEvent(kEventTypeDraw, eventNumber)) performEvent(inst);
        }
        if (scripts && !layer->destroying) Layer_RunScript(layer->id, layer->endScript, eventNumber);
        if (layer->shader != -1) Layer_ResetShader(layer->shader);
        EffectEnd(layer, eventNumber, &pass);
        if (!preDraw) Layer_EndView(layer);
    }
    return cleared;
}

void ReleaseResult(RValue* r) { RValue_Free(r); }

// Runs one of the camera's scripts; false when the script destroyed the camera.
bool RunCameraScript(CCamera* camera, const RValue* script) {
    const int32_t id = camera->id;
    Camera_RunScript(camera, script);
    return Camera_Remains(camera, id);
}

}  // namespace

void Layer_DrawInstance(CInstance* inst) {
    if (inst->object->HasEvent(kEventTypeDraw, 0)) {
        CInstance* outer = g_LayerDrawingInstance;
        g_LayerDrawingInstance = inst;
        Event_Perform(inst, inst, kEventTypeDraw, 0);
        g_LayerDrawingInstance = outer;
    } else if (g_RoomDrawHooks.drawInstanceSprite) {
        g_RoomDrawHooks.drawInstanceSprite(inst);
    }
}

float Layer_DrawDepth(const CLayer* layer) {
    if (g_LayerForcedDepth.forced) return std::clamp(g_LayerForcedDepth.depth, -16000.0f, 16000.0f);
    return std::clamp(float(layer->depth), -16000.0f, 16000.0f);
}

void Layer_DrawElements(const LayerCullRect& rect, uint32_t typeMask) {
    CRoom* room = Room_Current();
    if (!room) return;
    int32_t saved[4] = {0, 0, 0, 0};
    if (g_RoomDrawHooks.getScissor) g_RoomDrawHooks.getScissor(saved);
    LayerWalk walk(room);
    walk.TakeLayers();
    while (CLayer* layer = walk.NextLayer()) {
        if (!MeetsMask(layer, typeMask)) continue;
        // A script run by a hook or an element may destroy the layer: a layer that left the room runs none of its
        // own hooks after that, but its effect's pass, shader and view are still closed (its record stays until the
        // walk closes).
        SetDepth(Layer_DrawDepth(layer));
        Layer_BeginView(layer);
        EffectPass pass;
        if (!layer->destroying) EffectBegin(layer, 0, &pass);
        Layer_ApplyShader(layer->shader);
        if (!layer->destroying) Layer_RunScript(layer->id, layer->beginScript, 0);
        // The clip applied, copied: the element that set it may be destroyed while the walk goes on.
        float applied[4];
        bool clipped = false;
        // A layer of instances that draw nothing (no sprite, no Draw event) is walked once, then not again until
        // its elements or an instance's sprite or object type change.
        const bool skip = QuietDrawHolds(layer);
        const LayerQuietDraw seen = {true, layer->elements.version, g_InstanceDrawInputs};
        bool quiet = true;
        walk.StartElements(skip ? nullptr : layer->elements.head);
        CLayerElement* e;
        while ((e = walk.NextElement())) {
            quiet = quiet && DrawsNothing(e);
            if (e->clipRect) {
                if (!clipped || !SameClip(applied, e->clipRect)) {
                    Flush();
                    ApplyClip(layer, e->clipRect);
                    std::memcpy(applied, e->clipRect, sizeof applied);
                    clipped = true;
                }
            } else if (clipped) {
                Flush();
                RestoreScissor(saved);
                clipped = false;
            }
            if (!DrawElement(rect, layer, e)) break;
        }
        if (!skip && !layer->destroying) {
            // Past the end of a room layer's walk, the deactivated instances' elements count too.
            for (; quiet && e; e = e->next) quiet = DrawsNothing(e);
            if (quiet) layer->quietDraw = seen;
        }
        if (clipped) {
            Flush();
            RestoreScissor(saved);
        }
        if (!layer->destroying) Layer_RunScript(layer->id, layer->endScript, 0);
        if (layer->shader != -1) Layer_ResetShader(layer->shader);
        EffectEnd(layer, 0, &pass);
        Layer_EndView(layer);
    }
    Flush();
}

void Room_DrawLayersForEvent(const LayerCullRect& rect, int32_t eventNumber, uint32_t typeMask) {
    DrawForEvent(rect, eventNumber, typeMask, false, false);
}

bool Room_DrawPreDraw(const LayerCullRect& rect, bool clear) {
    return DrawForEvent(rect, kEventPreDraw, ~0u, true, clear);
}

void Layer_ApplyShader(int32_t shaderId) {
    if (shaderId != -1 && g_RoomDrawHooks.applyShader) g_RoomDrawHooks.applyShader(shaderId);
}

void Layer_ResetShader(int32_t shaderId) {
    if (shaderId != -1 && g_RoomDrawHooks.resetShader) g_RoomDrawHooks.resetShader(shaderId);
}

// The effect's method runs as part of the Draw event of that pass.
void Layer_CallEffectMethod(CLayer* layer, const RValue* effect, const char* methodName, int32_t eventNumber) {
    if (!g_RoomParticleHooks.fxLayerMethod) return;
    const int32_t savedType = g_EventType, savedNumber = g_EventNumber;
    g_EventType = kEventTypeDraw;
    g_EventNumber = eventNumber;
    g_RoomParticleHooks.fxLayerMethod(layer, effect, methodName);
    g_EventType = savedType;
    g_EventNumber = savedNumber;
}

void Layer_RunScript(int32_t layerId, const RValue& script, int32_t eventNumber) {
    const int32_t savedObject = g_EventObject, savedType = g_EventType, savedNumber = g_EventNumber;
    g_EventObject = layerId;
    g_EventType = kEventTypeDraw;
    g_EventNumber = eventNumber;
    RValue result = RValue_Undefined();
    if (RValue_GetKind(&script) != RVK_Struct) {
        int32_t index = RValue_ToInt32(&script);
        if (index != -1) {
            CInstance* self = LayerScriptInstance_Ensure();
            self->instanceFlags |= kInstanceFlag_OnLayer;
            self->layer = layerId;
            if (index < 100000) index += 100000;
            Script_Perform(index, self, self, 0, &result, nullptr);
            self->instanceFlags &= ~uint32_t(kInstanceFlag_OnLayer);
            self->layer = -1;
        }
    } else if (IsMethodStruct(script)) {
        // Methods run with the room's script instance (camera scripts run with it too), else the layer's.
        CInstance* self = g_RoomStartDummy ? g_RoomStartDummy : LayerScriptInstance_Ensure();
        RValue callable = script;
        Method_CallValue(self, self, &result, 0, &callable, nullptr);
    }
    ReleaseResult(&result);
    g_EventObject = savedObject;
    g_EventType = savedType;
    g_EventNumber = savedNumber;
}

void Layer_BeginView(CLayer* layer) {
    if (layer->type != kLayerType_UIViewport) return;
    if (g_RoomDrawHooks.getViewport) g_RoomDrawHooks.getViewport(layer->savedViewport);
    CCamera* cam = Camera_GetActive();
    float angle = 0, view[16], proj[16];
    // The camera's begin script runs around the layer as around the view; a script that destroys the camera
    // leaves the layer without one.
    if (cam && !RunCameraScript(cam, &cam->beginScript)) cam = nullptr;
    if (cam) {
        Camera_Apply(cam);
        Camera_GetView(cam, &layer->savedView[0], &layer->savedView[1], &layer->savedView[2], &layer->savedView[3],
                       &angle, view, proj);
    }
    CRoom* room = Room_Current();
    if (room && room->enableViews) {
        const int32_t* port = layer->savedViewport;
        const float w = cam ? layer->savedView[2] : float(port[2]), h = cam ? layer->savedView[3] : float(port[3]);
        Camera_Build2DView(0, 0, w, h, 0, cam);
    }
}

void Layer_EndView(CLayer* layer) {
    if (layer->type != kLayerType_UIViewport) return;
    CRoom* room = Room_Current();
    if (room && room->enableViews && g_RoomDrawHooks.setViewport)
        g_RoomDrawHooks.setViewport(layer->savedViewport[0], layer->savedViewport[1], layer->savedViewport[2],
                                    layer->savedViewport[3]);
    if (CCamera* cam = Camera_GetActive(); cam && RunCameraScript(cam, &cam->endScript))
        Camera_Build2DView(layer->savedView[0], layer->savedView[1], std::trunc(layer->savedView[2]),
                           std::trunc(layer->savedView[3]), 0, cam);
}

CInstance* LayerScriptInstance_Get() { return g_LayerScriptInstance; }

CInstance* LayerScriptInstance_Ensure() {
    if (!g_LayerScriptInstance) {
        g_LayerScriptInstance = new CInstance(0, 0, 0, g_InternalObjectIndex, false);
        GCRoots_Add(g_LayerScriptInstance);  // in no list: the root set keeps it until it is forgotten
    }
    return g_LayerScriptInstance;
}

void LayerScriptInstance_Forget() {
    if (g_LayerScriptInstance) GCRoots_Remove(g_LayerScriptInstance);
    g_LayerScriptInstance = nullptr;
}

bool Layer_CheckScriptValue(const RValue& value) {
    switch (RValue_GetKind(&value)) {
        case RVK_Number:
        case RVK_Int32:
        case RVK_Int64:
        case RVK_Bool: return true;
        case RVK_Ref: return RefHandle_Type(value.bits) == REF_Script;
        case RVK_Struct: return IsMethodStruct(value);
        default: return false;
    }
}

namespace {

// A root of the collector that marks what its layer's two scripts and effect hold.
class LayerScriptHolder : public ScriptProxy {
  public:
    explicit LayerScriptHolder(CLayer* l) : layer(l) { GCRoots_Add(this); }
    bool Mark(bool forced) override {
        if (!ScriptObject::Mark(forced)) return false;
        if (layer)
            for (RValue* v : {&layer->beginScript, &layer->endScript, &layer->effect}) GC_MarkGrayValue(v, false);
        return true;
    }
    CLayer* layer;
};

// Stores a value in one of the layer's three values, through the collector's write barrier of its holder.
void Store(CLayer* layer, RValue* field, const RValue& value) {
    if (RValue_GetKind(&value) == RVK_Struct && !layer->scriptHolder) layer->scriptHolder = new LayerScriptHolder(layer);
    GC_PushContainer(static_cast<ScriptObject*>(static_cast<LayerScriptHolder*>(layer->scriptHolder)));
    RValue_Assign(field, &value);
    GC_PopContainer();
}

void StoreScript(CLayer* layer, RValue* field, const RValue& value, const char* setter) {
    if (!Layer_CheckScriptValue(value)) {
        Error_Raise("%s :: invalid script reference", setter);
        if (!g_ErrorSuppress) return;
    }
    Store(layer, field, value);
    if (HasScript(layer->beginScript) || HasScript(layer->endScript)) LayerScriptInstance_Ensure();
}

}  // namespace

void Layer_SetBeginScript(CLayer* layer, const RValue& value) {
    StoreScript(layer, &layer->beginScript, value, "layer_script_begin");
}
void Layer_SetEndScript(CLayer* layer, const RValue& value) {
    StoreScript(layer, &layer->endScript, value, "layer_script_end");
}
void Layer_SetEffect(CLayer* layer, const RValue& value) { Store(layer, &layer->effect, value); }
void Layer_CopyScriptsAndEffect(CLayer* to, const CLayer* from) {
    Store(to, &to->beginScript, from->beginScript);
    Store(to, &to->endScript, from->endScript);
    Store(to, &to->effect, from->effect);
    if (HasScript(to->beginScript) || HasScript(to->endScript)) LayerScriptInstance_Ensure();
}
bool Layer_HasBeginScript(const CLayer* layer) { return HasScript(layer->beginScript); }
bool Layer_HasEndScript(const CLayer* layer) { return HasScript(layer->endScript); }

void LayerScriptHolder_Release(CLayer* layer) {
    auto* holder = static_cast<LayerScriptHolder*>(layer->scriptHolder);
    layer->scriptHolder = nullptr;
    if (!holder) return;
    holder->layer = nullptr;
    GCRoots_Remove(holder);
}

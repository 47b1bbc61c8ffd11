#pragma once
// The walks over the current room's layers that the room drawing calls per view and per draw event, the hooks
// around every layer (shader, effect methods, begin and end scripts, UI view space) and the layer script values.
#include <cstdint>

struct CLayer;
struct RValue;
class CInstance;

// The cull rectangle handed to the element drawers (right and bottom inclusive).
struct LayerCullRect {
    float x0, y0, x1, y1;
};

// The Draw event pass: every element of every visible layer whose type meets typeMask.
void Layer_DrawElements(const LayerCullRect& rect, uint32_t typeMask);
// One of the secondary draw events (Draw Begin, Draw End, Post Draw, the GUI events) for instance elements.
void Room_DrawLayersForEvent(const LayerCullRect& rect, int32_t eventNumber, uint32_t typeMask);
// The Pre Draw event; returns whether it cleared the target.
bool Room_DrawPreDraw(const LayerCullRect& rect, bool clear);

// The draw depth every layer is drawn at while forced (layer_force_draw_depth); clamped to -16000..16000.
struct LayerForcedDepth {
    bool forced = false;
    float depth = 0.0f;
};
extern LayerForcedDepth g_LayerForcedDepth;
// The draw depth of a layer: the forced depth, else its depth clamped to -16000..16000.
float Layer_DrawDepth(const CLayer* layer);

// The instance whose Draw event the Draw pass is running (none otherwise).
extern CInstance* g_LayerDrawingInstance;

// The hooks around a layer.
void Layer_ApplyShader(int32_t shaderId);
void Layer_ResetShader(int32_t shaderId);
void Layer_CallEffectMethod(CLayer* layer, const RValue* effect, const char* methodName, int32_t eventNumber);
void Layer_RunScript(int32_t layerId, const RValue& script, int32_t eventNumber);
// Draws an instance as the Draw pass does: its Draw event, or its sprite when its object has none.
void Layer_DrawInstance(CInstance* inst);
void Layer_BeginView(CLayer* layer);
void Layer_EndView(CLayer* layer);

// The hidden instance numbered layer scripts run with (none until a layer has a script); forgotten at room end.
CInstance* LayerScriptInstance_Get();
CInstance* LayerScriptInstance_Ensure();
void LayerScriptInstance_Forget();

// The layer script values: a refused script raises "%s :: invalid script reference" with the setter's name
// (stored anyway while errors are suppressed). Storing makes the layer script instance when a script is set.
bool Layer_CheckScriptValue(const RValue& value);
void Layer_SetBeginScript(CLayer* layer, const RValue& value);
void Layer_SetEndScript(CLayer* layer, const RValue& value);
void Layer_SetEffect(CLayer* layer, const RValue& value);
// The two scripts and the effect of one layer given to another as they stand, through the other's holder.
void Layer_CopyScriptsAndEffect(CLayer* to, const CLayer* from);
bool Layer_HasBeginScript(const CLayer* layer);
bool Layer_HasEndScript(const CLayer* layer);
// The collector object that keeps a layer's struct and method values alive (made when one is first stored);
// released with the layer's contents.
void LayerScriptHolder_Release(CLayer* layer);

struct CLayerTilemapElement;
// draw_tilemap: draws a tilemap with its top-left corner at (x, y) plus the element's and the layer's offsets (none
// without a layer) at the depth, through the element drawers.
void Room_DrawTilemapAt(const LayerCullRect& rect, CLayer* layer, CLayerTilemapElement* tilemap, float x, float y,
                        float depth);

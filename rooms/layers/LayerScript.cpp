/*
 * Keeps one hidden instance alive as a collector root for layer scripts, and guards the two script
 * values a layer holds. The setters check a value's kind before it reaches the layer, while the
 * queries judge what is stored, so an accepted value can still count as no script. Null layers are
 * ignored by the setters and answer false in the queries.
 */
#include "rooms/layers/LayerScript.h"

#include <cmath>

#include "instances/CInstance.h"
#include "instances/Object.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/RefHandle.h"
#include "script/ScriptObject.h"

CInstance* LayerScriptInstance = nullptr;

void LayerScriptInstance_Ensure() {
    if (LayerScriptInstance)
        return;
    LayerScriptInstance = new CInstance(0, 0, 0, g_InternalObjectIndex, false);
    // Nothing else reaches the hidden instance: it stays a root of the collector while the layers use it.
    GCRoots_Add(LayerScriptInstance);
}

void LayerScriptInstance_Forget() {
    if (!LayerScriptInstance)
        return;
    // The root is removed while the pointer still names the instance; a later Ensure then builds a
    // new one.
    GCRoots_Remove(LayerScriptInstance);
    LayerScriptInstance = nullptr;
}

namespace {

bool IsMethod(const RValue* v) {
    return RValue_GetKind(v) == RVK_Struct && v->obj && v->obj->objectKind == kObjectKind_Method;
}

// For numbers only the kind is checked, not the range: -1 passes, which lets a setter clear a
// script.
bool ValidScriptValue(const RValue* v) {
    switch (RValue_GetKind(v)) {
    case RVK_Number:
    case RVK_Int32:
    case RVK_Int64:
    case RVK_Bool:
        return true;
    case RVK_Ref:
        return RefHandle_Type(v->bits) == REF_Script;
    case RVK_Struct:
        return IsMethod(v);
    default:
        return false;
    }
}

bool HasScript(const RValue* v) {
    if (IsMethod(v))
        return true;
    switch (RValue_GetKind(v)) {
    case RVK_Number:
    case RVK_Bool:
        // The finite test keeps NaN and infinities from the integer cast, where they are
        // undefined. The cast truncates toward zero, so -0.5 counts as script 0 while -1 counts as
        // none.
        return std::isfinite(v->real) && int64_t(v->real) >= 0;
    case RVK_Int32:
        return v->i32 >= 0;
    case RVK_Int64:
        return v->i64 >= 0;
    case RVK_Ref:
        return RefHandle_Index(v->bits) >= 0;
    default:
        return false;
    }
}

void Store(RValue* slot, const RValue* value, const char* caller) {
    if (!ValidScriptValue(value)) {
        Error_Raise("%s :: invalid script reference", caller);
        return;
    }
    RValue_Assign(slot, value);
}

} // namespace

void Layer_SetBeginScript(CLayer* layer, const RValue* value, const char* caller) {
    if (layer)
        Store(&layer->beginScript, value, caller);
}
void Layer_SetEndScript(CLayer* layer, const RValue* value, const char* caller) {
    if (layer)
        Store(&layer->endScript, value, caller);
}
bool Layer_HasBeginScript(const CLayer* layer) {
    return layer && HasScript(&layer->beginScript);
}
bool Layer_HasEndScript(const CLayer* layer) {
    return layer && HasScript(&layer->endScript);
}

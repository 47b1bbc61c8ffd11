// The FX built-ins: making FX objects, reading and writing their parameters and single-layer switch, and
// attaching them to room layers.
#include "particles/FXFunctions.h"

#include <string>

#include "particles/EffectsManager.h"
#include "rooms/CRoom.h"
#include "rooms/builtins/LayerBuiltins.h"
#include "rooms/LayerUpdate.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerDraw.h"
#include "rooms/layers/LayerOperations.h"
#include "script/BuiltinAdd.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/ObjectModel.h"
#include "script/GC.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"

// Lets scripts make FX objects, read and write their parameters, and put them on room layers. Each
// handler stores its default result first, then checks the argument count and resolves the FX
// object or layer, so an early return hands back that default. Parameter values live as properties
// on the object's host, while the definition in info decides which names count as parameters. The
// layer functions change the layer's effect slot and keep the room's list of effect layers in step
// with it. FX_RegisterBuiltins binds the handlers to their script names.
#define BUILTIN(name) \
    static void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, CInstance*, \
                     [[maybe_unused]] int32_t argc, [[maybe_unused]] RValue* args)

namespace {

bool Count(int32_t argc, int32_t n, const char* name) {
    if (argc == n) return true;
    Error_Raise("%s() - wrong number of arguments", name);
    return false;
}

// Reads args[i] without looking at argc, so the count check has to come first. The message goes
// through "%s" so that a percent sign in it is not taken as a format.
FXStruct* FXArg(RValue* args, int32_t i, const char* message) {
    FXStruct* fx = FX_FromValue(&args[i]);
    if (!fx) Error_Raise("%s", message);
    return fx;
}

void SetStruct(RValue& result, ScriptObject* obj) {
    result = RValue_Undefined();
    RValue_SetObject(&result, obj);
}

// The result stays -1 when CreateFX returns null, so a script can test for an effect that nothing
// implements.
BUILTIN(F_FxCreate) {
    result = RValue_Real(-1);
    if (!Count(argc, 1, "fx_create")) return;
    if (FXStruct* fx = EffectsManager::CreateFX(Arg_GetString(args, 0))) SetStruct(result, fx);
}

BUILTIN(F_FxGetName) {
    result = RValue_Real(-1);
    if (!Count(argc, 1, "fx_get_name")) return;
    FXStruct* fx = FXArg(args, 0, "fx_get_name() - parameter should be an FX object");
    if (!fx) return;
    RValue_SetString(&result, fx->info ? fx->info->name.c_str() : "");
}

// An effect without parameters counts the same as a missing host or definition: the callers answer
// -1, not an empty array or struct.
bool HasParameters(const FXStruct* fx) { return fx->host && fx->info && !fx->info->params.empty(); }

BUILTIN(F_FxGetParameterNames) {
    result = RValue_Real(-1);
    if (!Count(argc, 1, "fx_get_parameter_names")) return;
    FXStruct* fx = FXArg(args, 0, "fx_get_parameter_names() - parameter should be an FX object");
    if (!fx || !HasParameters(fx)) return;
    ScriptArray* arr = ScriptArray_Create();
    RValue_SetArray(&result, arr);
    for (const EffectParamInfo& p : fx->info->params) {
        RValue name = RValue_Undefined();
        RValue_SetString(&name, p.name.c_str());
        Array_PushValue(arr, &name);
        RValue_Free(&name);
    }
}

BUILTIN(F_FxGetParameter) {
    result = RValue_Real(-1);
    if (!Count(argc, 2, "fx_get_parameter")) return;
    FXStruct* fx = FXArg(args, 0, "fx_get_parameter() - first parameter should be an FX object");
    if (!fx) return;
    // A null slot means the name is no parameter of the definition, and the result stays -1. That
    // differs from a known parameter without a value, which gives undefined.
    RValue* v = FXStruct_GetParameter(fx, Arg_GetString(args, 1));
    if (!v) return;
    // A parameter that holds no value yet reads as undefined, never as an unset value.
    if (RValue_IsUnset(v)) result = RValue_Undefined();
    else RValue_Copy(&result, v);
}

// toString of a parameter struct: its text form as a plain struct.
void M_ParametersToString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
    // A native method gets its struct through the self slot, so the pointer is turned back into a
    // script object here.
    auto* obj = reinterpret_cast<ScriptObject*>(self);
    result = RValue_Undefined();
    if (!obj) return;
    // The plain struct's text form (through the plain struct prototype's toString), without counting this call's
    // own struct as a cycle.
    ScriptObject* proto = obj->prototype;
    // The struct's own prototype holds this very function as toString. Converting with it still in
    // place would lead back here without end, so the plain struct prototype stands in until the
    // text is made.
    obj->prototype = Struct_GetPrototype();
    const bool visited = VisitedSet_Contains(obj);
    if (visited) VisitedSet_Remove(obj);
    RValue v = RValue_Undefined();
    RValue_SetObject(&v, obj);
    const std::string text = RValue_ToTextString(&v);
    // Puts the entry back only if it was there before, so an outer conversion that is still
    // running finds its set unchanged.
    if (visited) VisitedSet_Add(obj);
    obj->prototype = proto;
    RValue_SetString(&result, text.c_str());
}

// Builds a new struct on each call, so assigning one of its properties leaves the host as it is.
// Passing the struct to fx_set_parameters carries the change back.
BUILTIN(F_FxGetParameters) {
    result = RValue_Real(-1);
    if (!Count(argc, 1, "fx_get_parameters")) return;
    FXStruct* fx = FXArg(args, 0, "fx_get_parameters() - parameter should be an FX object");
    if (!fx || !HasParameters(fx)) return;
    RValue out = RValue_Undefined();
    ScriptObject* obj = Object_InitStruct(&out);
    obj->className = "EffectParameterObject";
    RValue protoValue = RValue_Undefined();
    ScriptObject* proto = Object_InitStruct(&protoValue);
    proto->className = "[[EffectParameterObject]]";
    // Ends the prototype chain here, so a lookup on the parameter struct finds its parameters and
    // toString but nothing of the plain struct prototype.
    proto->prototype = nullptr;
    RValue method = RValue_Undefined();
    RValue_NewMethod(&method);
    static_cast<ScriptMethod*>(method.obj)->nativeFunction = M_ParametersToString;
    GC_PushContainer(proto);
    proto->SetValue("toString", &method, 0);
    GC_PopContainer();
    obj->prototype = proto;
    // The prototype pointer is assigned directly and not through SetValue, so the collector has to
    // be told of the new reference by hand.
    GC_WriteBarrier(obj, proto);
    GC_PushContainer(obj);
    for (const EffectParamInfo& p : fx->info->params) {
        RValue* v = FXStruct_GetParameter(fx, p.name.c_str());
        const RValue none = RValue_Undefined();
        // A parameter without a value is still added, as undefined, so its name shows up when a
        // script lists the struct's members.
        if (v) obj->SetValue(p.name.c_str(), RValue_IsUnset(v) ? &none : v, 0);
    }
    GC_PopContainer();
    result = out;
}

BUILTIN(F_FxGetSingleLayer) {
    result = RValue_Real(0);
    if (!Count(argc, 1, "fx_get_single_layer")) return;
    FXStruct* fx = FXArg(args, 0, "fx_get_single_layer() - parameter should be an FX object");
    if (!fx || !fx->host) return;
    RValue* v = fx->host->FindProperty("bvAffectsSingleLayerOnly");
    if (v && !RValue_IsUnset(v) && RValue_ToBool(v)) result = RValue_Real(1);
}

// Returns -1 whether or not the value was stored. Three arguments store the value as passed; more
// are gathered into one array, so fx_set_parameter(fx, "g_c", 1, 0, 0) stores [1, 0, 0].
BUILTIN(F_FxSetParameter) {
    result = RValue_Real(-1);
    if (argc < 3) {
        Error_Raise("fx_set_parameter() - wrong number of arguments");
        return;
    }
    FXStruct* fx = FXArg(args, 0, "fx_set_parameter() - first parameter should be an FX object");
    if (!fx) return;
    const char* name = Arg_GetString(args, 1);
    if (argc == 3) {
        FXStruct_SetParameter(fx, name, &args[2]);
        return;
    }
    // Tests the name before building the array, so an unknown parameter costs no allocation.
    if (!fx->host || !fx->info || !FXStruct_GetParameter(fx, name)) return;
    RValue arr = RValue_Undefined();
    ScriptArray* a = ScriptArray_Create();
    RValue_SetArray(&arr, a);
    for (int32_t i = 2; i < argc; ++i) Array_PushValue(a, &args[i]);
    FXStruct_SetParameter(fx, name, &arr);
    RValue_Free(&arr);
}

// Works as a partial update: parameters that the struct lacks or holds unset keep their present
// value, and struct members that match no parameter are ignored.
BUILTIN(F_FxSetParameters) {
    result = RValue_Real(-1);
    if (!Count(argc, 2, "fx_set_parameters")) return;
    FXStruct* fx = FXArg(args, 0, "fx_set_parameters() - first parameter should be an FX object");
    if (!fx) return;
    if (RValue_GetKind(&args[1]) != RVK_Struct || !args[1].obj) {
        Error_Raise("fx_set_parameters() - second parameter should be a parameter struct");
        return;
    }
    if (!fx->info) return;
    ScriptObject* params = args[1].obj;
    for (const EffectParamInfo& p : fx->info->params) {
        RValue* v = p.hasName ? params->FindProperty(p.name.c_str()) : nullptr;
        if (v && !RValue_IsUnset(v)) FXStruct_SetParameter(fx, p.name.c_str(), v);
    }
}

BUILTIN(F_FxSetSingleLayer) {
    result = RValue_Real(-1);
    if (!Count(argc, 2, "fx_set_single_layer")) return;
    FXStruct* fx = FXArg(args, 0, "fx_set_single_layer() - first parameter should be an FX object");
    if (!fx || !fx->host) return;
    // FilterHost reads this property when a layer begins. A change made while a layer is being
    // drawn therefore counts from the next layer_begin.
    fx->host->SetInt("bvAffectsSingleLayerOnly", Arg_GetBool(args, 1) ? 1 : 0, 0);
}

CLayer* LayerArg(RValue* args, CRoom** room) {
    *room = Layer_GetTargetRoom();
    return *room ? Layer_FindByArgument(args, 0, *room) : nullptr;
}

BUILTIN(F_LayerSetFx) {
    result = RValue_Real(-1);
    if (!Count(argc, 2, "layer_set_fx")) return;
    if (!FXArg(args, 1, "layer_set_fx() - second parameter should be an FX object")) return;
    CRoom* room = nullptr;
    CLayer* layer = LayerArg(args, &room);
    if (!layer) return;
    Layer_SetEffect(layer, args[1]);
    // Step and room events reach hosts through this list, so a layer that has an effect but is not
    // listed would miss them.
    Room_AddEffectLayer(room, layer->id);
}

BUILTIN(F_LayerGetFx) {
    result = RValue_Real(-1);
    if (!Count(argc, 1, "layer_get_fx")) return;
    CRoom* room = nullptr;
    CLayer* layer = LayerArg(args, &room);
    if (layer && FX_FromValue(&layer->effect)) RValue_Copy(&result, &layer->effect);
}

BUILTIN(F_LayerClearFx) {
    result = RValue_Real(-1);
    if (!Count(argc, 1, "layer_clear_fx")) return;
    CRoom* room = nullptr;
    CLayer* layer = LayerArg(args, &room);
    if (!layer) return;
    Layer_SetEffect(layer, RValue_Undefined());
    // Removal by swapping changes the order of the remaining ids, so code that loops over the list
    // while calling hosts needs its own copy.
    RoomIdArray_RemoveSwap(&room->effectLayerIds, layer->id);
}

BUILTIN(F_LayerEnableFx) {
    result = RValue_Real(-1);
    if (!Count(argc, 2, "layer_enable_fx")) return;
    CRoom* room = nullptr;
    CLayer* layer = LayerArg(args, &room);
    if (layer) layer->effectEnabledRequested = Arg_GetBool(args, 1) ? 1 : 0;
}

BUILTIN(F_LayerFxIsEnabled) {
    // A layer that cannot be found reads as enabled, since only a found layer replaces this
    // default.
    result = RValue_Real(1);
    if (!Count(argc, 1, "layer_fx_is_enabled")) return;
    CRoom* room = nullptr;
    CLayer* layer = LayerArg(args, &room);
    if (layer) result = RValue_Real(layer->effectEnabledRequested ? 1 : 0);
}

}  // namespace

void FX_RegisterBuiltins() {
    Builtin_Add<F_FxCreate, 1>("fx_create");
    Builtin_Add<F_FxGetName, 1>("fx_get_name");
    Builtin_Add<F_FxGetParameterNames, 1>("fx_get_parameter_names");
    Builtin_Add<F_FxGetParameter, 2>("fx_get_parameter");
    Builtin_Add<F_FxGetParameters, 1>("fx_get_parameters");
    Builtin_Add<F_FxGetSingleLayer, 1>("fx_get_single_layer");
    // The count of -1 leaves the argument check to the handler, which takes three or more. The
    // other functions have a fixed count.
    Function_Add("fx_set_parameter", F_FxSetParameter, -1);
    Builtin_Add<F_FxSetParameters, 2>("fx_set_parameters");
    Builtin_Add<F_FxSetSingleLayer, 2>("fx_set_single_layer");
    Builtin_Add<F_LayerSetFx, 2>("layer_set_fx");
    Builtin_Add<F_LayerGetFx, 1>("layer_get_fx");
    Builtin_Add<F_LayerClearFx, 1>("layer_clear_fx");
    Builtin_Add<F_LayerEnableFx, 2>("layer_enable_fx");
    Builtin_Add<F_LayerFxIsEnabled, 1>("layer_fx_is_enabled");
}

// The general layer built-ins (looking up, creating and destroying layers, their instances, visibility,
// position, speeds, scripts and shader), the target room, the enumeration of layers and elements, element
// moves and the forced draw depth; the frame every layer built-in shares; and the registration of them all.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/Instance.h"
#include "rooms/CRoom.h"
#include "rooms/CameraFunctions.h"
#include "rooms/builtins/LayerBuiltins.h"
#include "rooms/builtins/LayerFrame.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"
#include "rooms/layers/LayerDraw.h"
#include "script/ArgMayRunScript.h"
#include "script/BuiltinAdd.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"

// The functions below test each hook before calling it. A null hook therefore drops just its own
// feature: no layout pass when a UI layer is shown, no UI layer position, undefined for the
// flexpanel node, or no tileset built-ins.
LayerBuiltinHooks g_LayerBuiltinHooks;

// The kind of the argument decides the search: a string is taken as a layer name, anything else as
// an id. The string "5" therefore looks for a layer named 5, not for the layer with id 5.
CLayer* Layer_FindByArgument(RValue* args, int32_t index, CRoom* room) {
    if (RValue_GetKind(&args[index]) == RVK_String)
        return Room_FindLayerByName(room, Arg_GetString(args, index));
    const int64_t ref = Arg_GetRef(args, index, REF_Layer, false);
    // A ref value packs a type beside its index, so the index has to be taken out first, while a
    // plain number is the id already. A ref made from layer id 5 and the number 5 both end up as
    // id 5.
    const int32_t id = RValue_GetKind(&args[index]) == RVK_Ref ? RefHandle_Index(uint64_t(ref)) : int32_t(ref);
    return Room_FindLayer(room, id);
}

// Reading a later argument may run script, and that script may destroy the layer found earlier.
// Callers pass the range of arguments they have read since, such as 1, 2 after reading argument 1,
// and must go on with the returned pointer, which is null when the layer has gone.
CLayer* Layer_FindAgain(CLayer* l, RValue* args, int32_t index, int32_t from, int32_t to, CRoom* room) {
    return Arg_MayRunScript(args, from, to) ? Layer_FindByArgument(args, index, room) : l;
}

// The same guard for an element. It searches by id, in whatever room is the target by then, and
// answers null when the element has gone or the id now belongs to another kind.
CLayerElement* LayerElement_FindAgain(CLayerElement* e, int32_t id, uint32_t kind, RValue* args, int32_t from,
                                      int32_t to) {
    return Arg_MayRunScript(args, from, to) ? LayerElement_FindById(id, Layer_GetTargetRoom(), kind) : e;
}

// Reads argument 0 as a plain number, so unlike a layer an element cannot be named by a string
// here.
CLayerElement* LayerElement_FindByArgument(RValue* args, CRoom* room, uint32_t kind) {
    return LayerElement_FindById(Arg_GetInt32(args, 0), room, kind);
}

// Answers an element just when its kind matches, so that the caller can cast the result to the
// type of that kind. A null room is accepted and gives null.
CLayerElement* LayerElement_FindById(int32_t id, CRoom* room, uint32_t kind) {
    if (!room)
        return nullptr;
    CLayerElement* e = Room_FindElement(room, id, nullptr);
    if (!e || e->kind != kind)
        return nullptr;
    // A background element without settings counts as not found, so a background returned from
    // here has settings that can be used without another test.
    if (kind == kLayerElement_Background && !static_cast<CLayerBackgroundElement*>(e)->settings)
        return nullptr;
    return e;
}

namespace {

// ---- general layer built-ins ----

void F_LayerGetId(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Set first so that each early return below already answers the "no layer" ref. The room is
    // tested before the argument count: without a room, a wrong count raises no error.
    result = Layer_Ref(REF_Layer, -1);
    CRoom* room = Layer_GetTargetRoom();
    if (!room)
        return;
    if (!LayerArgs_CountText(argc, 1, "layer_get_id() - takes a single argument"))
        return;
    // The argument is read as a name whatever its kind, so an id passed here is not looked up as
    // an id.
    if (CLayer* l = Room_FindLayerByName(room, Arg_GetString(args, 0)))
        result = Layer_Ref(REF_Layer, l->id);
}

// Answers an array even for a single match, and the array is never empty once the count is right.
// With layers at depths 100, 100 and 200, the middle one dynamic, asking for 100 gives one ref,
// and asking for 300 gives an array holding just the ref -1.
void F_LayerGetIdAtDepth(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (!LayerArgs_CountText(argc, 1, "layer_get_id_at_depth() - takes a single argument"))
        return;
    CRoom* room = Layer_GetTargetRoom();
    std::vector<RValue> refs;
    if (room) {
        // Read once before the walk, so that converting the argument cannot disturb the list while
        // it is being followed.
        const int32_t depth = Arg_GetInt32(args, 0);
        for (CLayer* l = room->layers.head; l; l = l->next)
            if (l->depth == depth && !l->dynamic)
                refs.push_back(Layer_Ref(REF_Layer, l->id));
    }
    if (refs.empty())
        refs.push_back(Layer_Ref(REF_Layer, -1));
    Layer_SetArray(result, refs.data(), int32_t(refs.size()));
}

void F_LayerGetDepth(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The failure value is also a depth that a layer can have, so the number alone does not tell
    // script whether the layer was found.
    result = RValue_Real(-1);
    CLayer* l = LayerArgs_Layer(argc, args, 1, "layer_get_depth",
                                "layer_get_depth() - layer not found in current room\n");
    if (!l)
        return;
    result = RValue_Real(l->depth);
}

void F_LayerCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = Layer_Ref(REF_Layer, -1);
    if (argc < 1) {
        Error_Raise("layer_create() - must have at least 1 argument");
        return;
    }
    // Both arguments are read before the layer exists, so nothing that reading them sets off can
    // touch a half-made layer.
    const int32_t depth = Arg_GetInt32(args, 0);
    const char* name = argc >= 2 ? Arg_GetString(args, 1) : nullptr;
    CLayer* l = Room_CreateLayer(Layer_GetTargetRoom(), depth, name, kLayerType_Room);
    if (!l) {
        Error_Raise("layer_create() - can't create layer");
        return;
    }
    // A layer made without a name gets one from its id in hexadecimal: id 26 becomes "_layer_1a".
    // The buffer fits the longest case exactly: 7 characters of prefix, 8 hexadecimal digits and
    // the closing null make 16.
    if (!name) {
        char text[16];
        snprintf(text, sizeof text, "%s_%x", "_layer", static_cast<unsigned>(l->id));
        // The text sits in a local buffer that ends with this block, so the layer needs its own
        // copy.
        l->name = Layer_CopyText(text);
    } else if (strstr(name, "gui_gui_layer")) {
        // The layer was created as a room layer, and its name can turn it into a UI layer. This
        // longer text has to be tested before "gui_layer", which it contains; in the other order a
        // "gui_gui_layer" name would end up as kLayerType_UIViewport.
        l->type = kLayerType_UIGui;
    } else if (strstr(name, "gui_layer")) {
        l->type = kLayerType_UIViewport;
    }
    result = Layer_Ref(REF_Layer, l->id);
}

void F_LayerDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Stays the result on success too, so script cannot read the outcome from it.
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 1, "layer_destroy"))
        return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* l = LayerArgs_Find(args, 0, room, "layer_destroy() - layer not found in current room\n");
    if (!l)
        return;
    Room_DestroyLayer(room, l->id);
}

void F_LayerDestroyInstances(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_CountText(argc, 1, "layer_destroy_instances() - takes one argument"))
        return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room)
        return;
    CLayer* l = LayerArgs_Find(args, 0, room, "layer_destroy_instances() - can't find specified layer\n");
    if (!l)
        return;
    // Every removal runs Destroy and Clean Up events, which may change the list: each round starts again from the
    // head, where every instance element before the next one has gone already.
    const int32_t layerId = l->id;
    CLayerElement* previous = nullptr;
    for (;;) {
        // The layer is looked up by id in each round because the events of the last removal may
        // have destroyed it, which would leave the old pointer dangling.
        l = Room_FindLayer(room, layerId);
        if (!l)
            return;
        CLayerElement* e = l->elements.head;
        // Elements of other kinds are stepped over and stay on the layer.
        while (e && e->kind != kLayerElement_Instance)
            e = e->next;
        // An element that the room's id map does not know cannot be removed: stop rather than try it again.
        if (!e || e == previous)
            return;
        // Kept for comparison alone and never followed, since the removal below may free the
        // element.
        previous = e;
        Room_RemoveElement(room, e->id, false, true);
    }
}

// The other room's element of the instance moves to the layer without an instance being looked for.
void AddInstanceElsewhere(CRoom* room, CLayer* layer, int32_t instanceId) {
    // Finds the element through the room's own map by instance id. A null result means the room
    // has no element for the instance yet, and the function goes straight on to making one.
    auto* old = IntHashMap_FindPtr<CLayerInstanceElement>(&room->instanceElementMap, uint32_t(instanceId));
    if (old && old->layer) {
        const int32_t oldLayerId = old->layer->id;
        CLayer* oldLayer = Room_FindLayer(room, oldLayerId);
        // The layer is confirmed through the room's list by id before its element list is changed,
        // rather than relying on the element's own pointer.
        if (oldLayer && old->layer == oldLayer) {
            // Both maps, the list and the last-found shortcut must let go of the element before it
            // is returned to the pool, or a later search could hand out a freed record.
            IntHashMap_Remove(&room->elementMap, uint32_t(old->id));
            IntHashMap_Remove(&room->instanceElementMap, uint32_t(instanceId));
            ElementList_Unlink(&oldLayer->elements, old);
            if (room->lastFoundElement == old)
                room->lastFoundElement = nullptr;
            LayerElementPool_FreeInstance(old);
            // A dynamic layer is removed once its last element has left. The target is spared
            // because the new element is about to be inserted there: moving an instance that is
            // alone on a dynamic layer back to that same layer would otherwise destroy the
            // destination.
            if (oldLayer->dynamic && oldLayer->elements.count == 0 && oldLayer != layer)
                Room_DestroyLayer(room, oldLayerId);
        } else {
            Layer_DebugLine("Layer system integrity compromised, instance %d not on layer %d\n", instanceId,
                            oldLayerId);
        }
    }
    // The instance gets a new element with a new id, so an element id that script kept from before
    // the move no longer finds it.
    CLayerInstanceElement* e = LayerElementPool_AllocInstance();
    e->instanceId = instanceId;
    e->id = NextElementId++;
    Layer_InsertElement(room, layer, e, false);
}

void F_LayerAddInstance(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 2, "layer_add_instance"))
        return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* l = LayerArgs_FindOrRaise(args, 0, room, "layer_add_instance() - could not find specified layer in current room");
    if (!l)
        return;
    const int32_t id = Arg_GetInt32(args, 1);
    // Reading the instance id may have run script, so the layer is confirmed again before the
    // pointer is used.
    if (!(l = Layer_FindAgain(l, args, 0, 1, 2, room))) {
        Error_Raise("layer_add_instance() - could not find specified layer in current room");
        return;
    }
    // Live instances are looked up just when the target is the current room. For another room the
    // id is taken as given, so an unknown id raises no error on that path.
    if (room != Room_Current()) {
        AddInstanceElsewhere(room, l, id);
        return;
    }
    CInstance* inst = Instance_FindById(id);
    if (!inst) {
        Error_Raise("layer_add_instance() - could not find specified instance");
        return;
    }
    // Taking the instance off a dynamic layer that holds nothing else would destroy the layer it is about to go
    // back onto: that layer is kept through the removal.
    Room_RemoveInstanceFromLayer(room, inst, l);
    Layer_AddInstance(room, l, inst, 0);
}

void F_LayerHasInstance(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Bool(false);
    CLayer* l = LayerArgs_Layer(argc, args, 2, "layer_has_instance",
                                "layer_has_instance() - could not find specified layer in current room\n");
    if (!l)
        return;
    const int32_t which = Arg_GetInt32(args, 1);
    if (!(l = Layer_FindAgain(l, args, 0, 1, 2, Layer_GetTargetRoom())))
        return;
    // One argument serves two questions, split by its size: from 100000 up it is an instance id,
    // below that an object index. So 100005 asks about that one instance, while 7 asks whether
    // some instance of object 7 is on the layer.
    if (which >= 100000) {
        CInstance* inst = Instance_FindById(which);
        if (!inst) {
            Layer_DebugLine("layer_has_instance() - could not find specified instance\n");
            return;
        }
        // The flag is needed as well as the id: a matching layer number does not count unless the
        // instance is marked as being on a layer.
        result = RValue_Bool((inst->instanceFlags & kInstanceFlag_OnLayer) && inst->layer == l->id);
        return;
    }
    // A negative number is neither an object nor an instance, so the answer stays false without a
    // debug line.
    if (which < 0)
        return;
    for (CLayerElement* e = l->elements.head; e; e = e->next) {
        if (e->kind != kLayerElement_Instance)
            continue;
        // An element can lack a live instance, for instance one made by AddInstanceElsewhere from
        // an id alone, and such elements are skipped.
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
        if (!inst || !inst->object)
            continue;
        // Children count as their ancestors. If object 12 has parent 7, an instance of 12 answers
        // true for both 12 and 7; the direct tests come before the search through further
        // ancestors.
        if (inst->object->index == which || inst->object->parentIndex == which || inst->object->IsDescendantOf(which)) {
            result = RValue_Bool(true);
            return;
        }
    }
}

void F_LayerSetVisible(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    CLayer* l = LayerArgs_Layer(argc, args, 2, "layer_set_visible",
                                "layer_set_visible() - could not find specified layer in current room\n");
    if (!l)
        return;
    const bool visible = Arg_GetBool(args, 1);
    l->visible = visible;
    // On a room layer the flag is all that changes. On the UI types the instances are switched on
    // or off as well, so hiding such a layer also deactivates what is on it.
    if (l->type == kLayerType_Room)
        return;
    // Layout runs when a layer is shown, not when it is hidden, and before its instances are
    // activated. The hook finds the layer by name, so a nameless layer is passed over.
    if (visible && g_LayerBuiltinHooks.uiLayerLayout && l->name)
        g_LayerBuiltinHooks.uiLayerLayout(l->name,
                                          l->type == kLayerType_UIGui ? kLayerType_UIGui : kLayerType_UIViewport);
    for (CLayerElement* e = l->elements.head; e; e = e->next) {
        if (e->kind != kLayerElement_Instance)
            continue;
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
        if (!inst)
            continue;
        if (visible)
            Instance_Activate(inst);
        else
            Instance_Deactivate(inst);
    }
}

void F_LayerGetVisible(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    CLayer* l = LayerArgs_Layer(argc, args, 1, "layer_get_visible",
                                "layer_get_visible() - could not find specified layer in current room\n");
    if (!l)
        return;
    result = RValue_Real(l->visible ? 1 : 0);
}

void F_LayerExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    // A missing layer is an ordinary answer here, so the search reports nothing and the result
    // simply stays 0.
    if (!LayerArgs_Count(argc, 1, "layer_exists"))
        return;
    if (Layer_FindByArgument(args, 0, Layer_GetTargetRoom()))
        result = RValue_Real(1);
}

// x or y of a layer: the layer's own on a room layer, the owning UI layer's offset on the other types.
float* PositionField(CLayer* l, bool y) {
    // Handing back the address lets the getter and the setter share one choice of where the
    // position is kept. The pointer is for use at once, since it points into the layer or its UI
    // data.
    if (l->type == kLayerType_Room)
        return y ? &l->y : &l->x;
    float *ox = nullptr, *oy = nullptr;
    // Null covers both a missing hook and a hook that knows no offset for the layer. The setter
    // then changes nothing and the getter keeps its 0.
    if (!g_LayerBuiltinHooks.uiLayerOffset || !g_LayerBuiltinHooks.uiLayerOffset(l, &ox, &oy))
        return nullptr;
    return y ? oy : ox;
}

// One body serves layer_x and layer_y, with Y picking the field and the name used in the count
// error. A layer that is not found is passed over without a message.
template <bool Y> void F_LayerSetPosition(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 2, Y ? "layer_y" : "layer_x"))
        return;
    CLayer* l = Layer_FindByArgument(args, 0, Layer_GetTargetRoom());
    if (!l)
        return;
    const float v = Arg_GetFloat(args, 1);
    // The renewed search must come before PositionField, so that the address written to belongs to
    // a layer that still exists.
    if (!(l = Layer_FindAgain(l, args, 0, 1, 2, Layer_GetTargetRoom())))
        return;
    if (float* field = PositionField(l, Y))
        *field = v;
}

template <bool Y> void F_LayerGetPosition(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (!LayerArgs_Count(argc, 1, Y ? "layer_get_y" : "layer_get_x"))
        return;
    CLayer* l = Layer_FindByArgument(args, 0, Layer_GetTargetRoom());
    if (!l)
        return;
    if (float* field = PositionField(l, Y))
        result = RValue_Real(*field);
}

template <bool V> void F_LayerSetSpeed(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 2, V ? "layer_vspeed" : "layer_hspeed"))
        return;
    CLayer* l = Layer_FindByArgument(args, 0, Layer_GetTargetRoom());
    if (!l)
        return;
    const float v = Arg_GetFloat(args, 1);
    // The conditional yields the field itself rather than its value, so the one assignment writes
    // either speed. A layer that went away while the argument was read leaves nothing to write.
    if ((l = Layer_FindAgain(l, args, 0, 1, 2, Layer_GetTargetRoom())))
        (V ? l->vspeed : l->hspeed) = v;
}

template <bool V> void F_LayerGetSpeed(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (!LayerArgs_Count(argc, 1, V ? "layer_get_vspeed" : "layer_get_hspeed"))
        return;
    if (CLayer* l = Layer_FindByArgument(args, 0, Layer_GetTargetRoom()))
        result = RValue_Real(V ? l->vspeed : l->hspeed);
}

void F_LayerGetFlexpanelNode(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (!LayerArgs_Count(argc, 1, "layer_get_flexpanel_node"))
        return;
    // The argument is a layer name alone; the general search by ref or id is not used. The result
    // is undefined, not a -1 ref, when the hook is absent or finds no root node.
    const char* name = Arg_GetString(args, 0);
    int32_t handle = -1;
    if (g_LayerBuiltinHooks.uiLayerRootNode && g_LayerBuiltinHooks.uiLayerRootNode(name, &handle))
        result = Layer_Ref(REF_Flexpanel, handle);
    else
        result = RValue_Undefined();
}

template <bool End> void F_LayerScript(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const char* name = End ? "layer_script_end" : "layer_script_begin";
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 2, name))
        return;
    CLayer* l = Layer_FindByArgument(args, 0, Layer_GetTargetRoom());
    if (!l)
        return;
    // The script argument goes to the setter as the whole value, without being converted to a
    // number first, so no second search for the layer is needed here.
    if (End)
        Layer_SetEndScript(l, args[1]);
    else
        Layer_SetBeginScript(l, args[1]);
}

void F_LayerShader(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    // No text is given for a missing layer, so this one returns without a debug line, unlike most
    // callers of LayerArgs_Layer.
    CLayer* l = LayerArgs_Layer(argc, args, 2, "layer_shader");
    if (!l)
        return;
    const int32_t shader = Arg_GetInt32(args, 1);
    if ((l = Layer_FindAgain(l, args, 0, 1, 2, Layer_GetTargetRoom())))
        l->shader = shader;
}

template <bool End> void F_LayerGetScript(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = Layer_Ref(REF_Script, -1);
    if (!LayerArgs_Count(argc, 1, End ? "layer_get_script_end" : "layer_get_script_begin"))
        return;
    CLayer* l = Layer_FindByArgument(args, 0, Layer_GetTargetRoom());
    if (!l)
        return;
    // Script gets back the stored value itself, in the form the layer holds it. The -1 ref set
    // above is the answer for a wrong count or a missing layer.
    RValue_Assign(&result, End ? &l->endScript : &l->beginScript);
}

void F_LayerGetShader(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = Layer_Ref(REF_Shader, -1);
    if (!LayerArgs_Count(argc, 1, "layer_get_shader"))
        return;
    if (CLayer* l = Layer_FindByArgument(args, 0, Layer_GetTargetRoom()))
        result = Layer_Ref(REF_Shader, l->shader);
}

// ---- target room, enumeration, element moves, forced depth ----

void F_LayerSetTargetRoom(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    // The number is stored without a test that such a room exists, and it stays in force for later
    // calls until it is set again or reset.
    LayerTargetRoom = Arg_GetInt32(args, 0);
}
void F_LayerGetTargetRoom(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(LayerTargetRoom);
}
void F_LayerResetTargetRoom(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    LayerTargetRoom = -1;
}

void F_LayerGetAll(RValue& result, CInstance*, CInstance*, int32_t argc, RValue*) {
    // -1 means a wrong count or no target room. A room without layers to list gives an empty array
    // instead, so the two cases can be told apart.
    result = RValue_Real(-1);
    if (!LayerArgs_CountText(argc, 0, "layer_get_all() - doesn't take any arguments"))
        return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room)
        return;
    std::vector<RValue> refs;
    // Dynamic layers are left out, as they are in layer_get_id_at_depth, so script does not
    // receive their ids from either listing.
    for (CLayer* l = room->layers.head; l; l = l->next)
        if (!l->dynamic)
            refs.push_back(Layer_Ref(REF_Layer, l->id));
    Layer_SetArray(result, refs.data(), int32_t(refs.size()));
}

void F_LayerGetAllElements(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_CountText(argc, 1, "layer_get_all_elements() - takes one argument"))
        return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room)
        return;
    CLayer* l = LayerArgs_Find(args, 0, room, "layer_get_all_elements() - can't find specified layer\n");
    if (!l)
        return;
    std::vector<RValue> ids;
    for (CLayerElement* e = l->elements.head; e; e = e->next) {
        if (e->kind == kLayerElement_Instance) {
            CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
            // Instances that are destroyed or waiting to be are left out though their elements are
            // still linked. An element with no instance at all is listed.
            if (inst && (inst->instanceFlags & (kInstanceFlag_Destroyed | kInstanceFlag_DeferredDestroy)))
                continue;
        } else if (e->kind == kLayerElement_Tilemap) {
            // Runs before the id is handed out, so the tilemap has been through this step by the
            // time script can use the id.
            Tilemap_EnsureCells(static_cast<CLayerTilemapElement*>(e));
        }
        ids.push_back(RValue_Real(e->id));
    }
    Layer_SetArray(result, ids.data(), int32_t(ids.size()));
}

void F_LayerGetName(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_CountText(argc, 1, "layer_get_name() - takes a layer name or ID"))
        return;
    CLayer* l = LayerArgs_Find(args, 0, Layer_GetTargetRoom(), "layer_get_name() - can't find specified layer\n");
    if (!l)
        return;
    // A found layer without a name gives an empty string, which keeps it apart from the number -1
    // of a failed search.
    RValue_SetString(&result, l->name ? l->name : "");
}

void F_LayerDepth(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_CountText(argc, 2, "layer_depth() - wrong number of parameters"))
        return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room)
        return;
    CLayer* l = LayerArgs_Find(args, 0, room, "layer_depth() - can't find specified layer\n");
    if (!l)
        return;
    const int32_t depth = Arg_GetInt32(args, 1);
    if (!(l = Layer_FindAgain(l, args, 0, 1, 2, room)))
        return;
    // Tested before the depths are compared, so a UI layer raises the error even when the
    // requested depth is the one it has.
    if (l->type != kLayerType_Room) {
        Error_Raise("Can't set depth on a UI layer");
        return;
    }
    // An unchanged depth ends here, which spares the layer the depth change and its instances the
    // queueing below.
    if (l->depth == depth)
        return;
    Layer_SetDepth(room, l, depth, false);
    // Each instance keeps a depth of its own, so it must follow the layer: moving a layer from 100
    // to 50 sets 50 on its instances and queues each for the depth change. Elements of other kinds
    // have no such copy updated here.
    for (CLayerElement* e = l->elements.head; e; e = e->next) {
        if (e->kind != kLayerElement_Instance)
            continue;
        if (CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance) {
            inst->depth = float(depth);
            Layer_QueueDepthChange(inst);
        }
    }
}

template <bool Type> void F_LayerGetElementInfo(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const char* name = Type ? "layer_get_element_type" : "layer_get_element_layer";
    result = RValue_Real(-1);
    if (!LayerArgs_CountText(argc, 1,
                             Type ? "layer_get_element_type() - takes a single parameter"
                                  : "layer_get_element_layer() - takes a single parameter"))
        return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) {
        Layer_DebugLine("%s() - room is invalid\n", name);
        return;
    }
    // The search accepts an element of any kind, unlike LayerElement_FindById, because the kind
    // may be the very thing being asked for.
    CLayerElement* e = Room_FindElement(room, Arg_GetInt32(args, 0), nullptr);
    if (!e) {
        Layer_DebugLine("%s() - can't find specified element\n", name);
        return;
    }
    if (Type) {
        result = RValue_Real(e->kind);
    } else if (!e->layer) {
        Layer_DebugLine("layer_get_element_layer() - element is not on a valid layer\n");
    } else {
        result = RValue_Real(e->layer->id);
    }
}

void F_LayerElementMove(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_CountText(argc, 2, "layer_element_move() - takes two parameters"))
        return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) {
        Layer_DebugLine("layer_element_move() - room is invalid\n");
        return;
    }
    CLayerElement* e = Room_FindElement(room, Arg_GetInt32(args, 0), nullptr);
    if (!e) {
        Layer_DebugLine("layer_element_move() - can't find specified element\n");
        return;
    }
    CLayer* target = LayerArgs_Find(args, 1, room, "layer_element_move() - can't find target layer\n");
    if (!target)
        return;
    // Moving an element to the layer it is already on changes nothing, so it also keeps its place
    // in the list.
    if (e->layer == target)
        return;
    // The element must leave its old list before it is inserted into the new one, as its links
    // serve one list at a time. The element itself is reused, so its id stays valid after the
    // move.
    if (e->layer)
        ElementList_Unlink(&e->layer->elements, e);
    CInstance* inst = e->kind == kLayerElement_Instance ? static_cast<CLayerInstanceElement*>(e)->instance : nullptr;
    if (inst) {
        // The instance holds its own record of the layer, which layer_has_instance reads, so it
        // has to change along with the element.
        inst->layer = target->id;
        inst->instanceFlags |= kInstanceFlag_OnLayer;
        // The two UI flags follow the target's type: a room layer clears both,
        // kLayerType_UIViewport sets just kInstanceFlag_OnUILayer, and kLayerType_UIGui sets both.
        // Clearing matters as much as setting, since the instance may come from a layer of another
        // type.
        if (target->type == kLayerType_Room)
            inst->instanceFlags &= ~uint32_t(kInstanceFlag_OnUILayer);
        else
            inst->instanceFlags |= kInstanceFlag_OnUILayer;
        if (target->type == kLayerType_UIGui)
            inst->instanceFlags |= kInstanceFlag_LayerMark;
        else
            inst->instanceFlags &= ~uint32_t(kInstanceFlag_LayerMark);
    }
    Layer_InsertElement(room, target, e, false);
    // Runs after the insertion, because the element can be reordered on the target only once it is
    // linked there.
    if (inst)
        Layer_ReorderInstanceElement(room, inst);
}

void F_LayerForceDrawDepth(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (!LayerArgs_CountText(argc, 2, "layer_force_draw_depth() - takes two parameters"))
        return;
    g_LayerForcedDepth.forced = Arg_GetBool(args, 0);
    // The depth is stored even when forcing is being switched off, and is held between -16000 and
    // 16000: a request for 20000 is kept as 16000.
    float depth = float(Arg_GetInt32(args, 1));
    g_LayerForcedDepth.depth = depth < -16000.0f ? -16000.0f : (depth > 16000.0f ? 16000.0f : depth);
}
void F_LayerIsDrawDepthForced(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(g_LayerForcedDepth.forced ? 1 : 0);
}
void F_LayerGetForcedDepth(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    // Answers the stored, limited depth whether or not forcing is on, so script has to ask
    // layer_is_draw_depth_forced to know if it applies.
    result = RValue_Real(g_LayerForcedDepth.depth);
}

void F_LayerGetType(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (CLayer* l = Layer_FindByArgument(args, 0, Layer_GetTargetRoom()))
        result = RValue_Real(l->type);
}

} // namespace

// The number beside each function agrees with the count its body tests for, apart from
// layer_create, which is listed with 2 but also accepts a call without a name. The template flag
// must match the script name: false stands for x, hspeed and begin, true for y, vspeed and end.
void LayerFunctions_RegisterGeneral() {
    Builtin_Add<F_LayerGetId, 1>("layer_get_id");
    Builtin_Add<F_LayerGetIdAtDepth, 1>("layer_get_id_at_depth");
    Builtin_Add<F_LayerGetDepth, 1>("layer_get_depth");
    Builtin_Add<F_LayerCreate, 2>("layer_create");
    Builtin_Add<F_LayerDestroy, 1>("layer_destroy");
    Builtin_Add<F_LayerDestroyInstances, 1>("layer_destroy_instances");
    Builtin_Add<F_LayerAddInstance, 2>("layer_add_instance");
    Builtin_Add<F_LayerHasInstance, 2>("layer_has_instance");
    Builtin_Add<F_LayerSetVisible, 2>("layer_set_visible");
    Builtin_Add<F_LayerGetVisible, 1>("layer_get_visible");
    Builtin_Add<F_LayerExists, 1>("layer_exists");
    Builtin_Add<F_LayerSetPosition<false>, 2>("layer_x");
    Builtin_Add<F_LayerSetPosition<true>, 2>("layer_y");
    Builtin_Add<F_LayerGetPosition<false>, 1>("layer_get_x");
    Builtin_Add<F_LayerGetPosition<true>, 1>("layer_get_y");
    Builtin_Add<F_LayerSetSpeed<false>, 2>("layer_hspeed");
    Builtin_Add<F_LayerSetSpeed<true>, 2>("layer_vspeed");
    Builtin_Add<F_LayerGetSpeed<false>, 1>("layer_get_hspeed");
    Builtin_Add<F_LayerGetSpeed<true>, 1>("layer_get_vspeed");
    Builtin_Add<F_LayerGetFlexpanelNode, 1>("layer_get_flexpanel_node");
    Builtin_Add<F_LayerScript<false>, 2>("layer_script_begin");
    Builtin_Add<F_LayerScript<true>, 2>("layer_script_end");
    Builtin_Add<F_LayerShader, 2>("layer_shader");
    Builtin_Add<F_LayerGetScript<false>, 1>("layer_get_script_begin");
    Builtin_Add<F_LayerGetScript<true>, 1>("layer_get_script_end");
    Builtin_Add<F_LayerGetShader, 1>("layer_get_shader");
}

void LayerFunctions_RegisterTargetAndEnumeration() {
    Builtin_Add<F_LayerSetTargetRoom, 1>("layer_set_target_room");
    Builtin_Add<F_LayerGetTargetRoom, 0>("layer_get_target_room");
    Builtin_Add<F_LayerResetTargetRoom, 0>("layer_reset_target_room");
    Builtin_Add<F_LayerGetAll, 0>("layer_get_all");
    Builtin_Add<F_LayerGetAllElements, 1>("layer_get_all_elements");
    Builtin_Add<F_LayerGetName, 1>("layer_get_name");
    Builtin_Add<F_LayerDepth, 2>("layer_depth");
    // The flag picks the question the shared body answers: false gives the element's layer, true
    // its kind.
    Builtin_Add<F_LayerGetElementInfo<false>, 1>("layer_get_element_layer");
    Builtin_Add<F_LayerGetElementInfo<true>, 1>("layer_get_element_type");
    Builtin_Add<F_LayerElementMove, 2>("layer_element_move");
    Builtin_Add<F_LayerForceDrawDepth, 2>("layer_force_draw_depth");
    Builtin_Add<F_LayerIsDrawDepthForced, 0>("layer_is_draw_depth_forced");
    Builtin_Add<F_LayerGetForcedDepth, 0>("layer_get_forced_depth");
    Builtin_Add<F_LayerGetType, 1>("layer_get_type");
}

// The layer, tilemap, tileset, tile, sequence and text built-ins in their fixed order.
void InitLayerFunctions() {
    LayerFunctions_RegisterGeneral();
    LayerFunctions_RegisterTargetAndEnumeration();
    LayerFunctions_RegisterBackgrounds();
    LayerFunctions_RegisterSprites();
    LayerFunctions_RegisterActivation();
    LayerFunctions_RegisterTilemapsFirst();
    // The tileset group belongs between the two halves of the tilemap group. Without the hook it
    // is left out and the registrations after it still run.
    if (g_LayerBuiltinHooks.registerTilesetBuiltins)
        g_LayerBuiltinHooks.registerTilesetBuiltins();
    LayerFunctions_RegisterTilemapsRest();
    LayerFunctions_RegisterTiles();
    LayerFunctions_RegisterSequences();
    LayerFunctions_RegisterTexts();
}

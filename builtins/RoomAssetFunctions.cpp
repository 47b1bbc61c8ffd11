// The room asset built-ins: existence, names, the room information struct, settings, views and their cameras,
// and new rooms, copies and instance records. They work on the room assets, not on the running room.
#include <cmath>
#include <iterator>
#include <vector>

#include "builtins/AssetArg.h"
#include "builtins/AssetBuiltins.h"
#include "builtins/MethodFunctions.h"
#include "core/MemoryManager.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "rooms/CRoom.h"
#include "rooms/RoomLifecycle.h"
#include "rooms/cameras/CCamera.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerRecords.h"
#include "script/CodeBlock.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/ScriptObject.h"
#include "script/TextParse.h"

namespace {

int32_t RoomCount() {
    return int32_t(RoomList.count);
}

// The room of argument i: the invalid-reference error outside the list, null silently for an empty slot.
CRoom* RoomArg(RValue* args, int32_t i, int32_t* id = nullptr) {
    // A negative index means the argument gave no usable room. It is still written to id, so a
    // caller must test the returned pointer before using the id.
    const int32_t index = AssetArg_Index(args, i, REF_Room, RoomCount(), Room_Exists, false);
    if (id)
        *id = index;
    return index < 0 ? nullptr : RoomList.At(index);
}

// Maps a view number to one of the room's eight slots. The argument is converted even when the
// room is null, so a script's arguments are read the same way in both cases. Null comes back for a
// null room, a number outside 0 to 7 or a slot without a view.
CView* ViewArg(CRoom* room, RValue* args, int32_t i) {
    const int32_t view = Arg_GetInt32(args, i);
    return room && view >= 0 && view < 8 ? room->views[view] : nullptr;
}

// An index of -1 is allowed and becomes 0xFFFFFFFF as the unsigned index; the failure results
// below are built this way.
RValue Ref(uint32_t type, int32_t index) {
    return RValue_Ref(RefHandle_Make(type, uint32_t(index)));
}

// ---- room_get_info ----

void Put(ScriptObject* s, const char* name, RValue v) {
    // Put takes over v: it is freed here once the member is set, so callers pass a fresh value and
    // must not free it themselves.
    s->SetValue(name, &v, kRValueFlagsDefault);
    RValue_Free(&v);
}

// A member holding a new array of n items that fill() writes, or the number 0 when n is 0.
template <typename Fill> void PutList(ScriptObject* s, const char* name, int32_t n, Fill fill) {
    if (n <= 0) {
        // Scripts see a number here and not an empty array, so they have to check the type before
        // taking a length.
        s->SetReal(name, 0);
        return;
    }
    RValue v = RValue_Undefined();
    ScriptArray* a = ScriptArray_CreateLength(n);
    RValue_SetArray(&v, a);
    {
        // fill() may create structs and arrays of its own, as the layer and effect lists do, so
        // the new array is made the current container for as long as items are written. The scope
        // ends before the finished array goes into the struct.
        GCContainerScope container(a->owner);
        for (int32_t i = 0; i < n; ++i)
            fill(i, &a->items[i]);
    }
    s->SetValue(name, &v, kRValueFlagsDefault);
    RValue_Free(&v);
}

// Code is reported as 100000 plus its index, so index 12 reads as 100012. A null block or a
// negative index gives -1.
int32_t CodeRef(const CodeBlock* code) {
    return code && code->codeIndex >= 0 ? 100000 + code->codeIndex : -1;
}
// The same numbering from a bare index. An instance record holds only a number, so it is also
// checked against the size of the code table.
int32_t CodeIndexRef(int32_t index) {
    return index >= 0 && index < g_CodeTableCount ? 100000 + index : -1;
}

// The function index of a callable value, -1 for anything else (a script index stored as a number too).
int32_t CallableIndex(const RValue& v) {
    // The order of the tests matters: the kind shows that obj is in use, and objectKind shows that
    // the cast to ScriptMethod below is valid.
    if (RValue_GetKind(&v) != RVK_Struct || !v.obj || v.obj->objectKind != kObjectKind_Method)
        return -1;
    return Method_GetFunctionIndex(static_cast<const ScriptMethod*>(v.obj));
}

void ViewInfo(const CView* v, RValue* out) {
    // An empty slot is reported with the values of a default view, so all eight structs in the
    // list have the same members. The shared default is const and only read.
    static const CView kEmpty;
    if (!v)
        v = &kEmpty;
    ScriptObject* s = Struct_NewPlain(out);
    s->SetBool("visible", v->visible != 0);
    s->SetReal("xview", v->xview);
    s->SetReal("yview", v->yview);
    s->SetReal("wview", v->wview);
    s->SetReal("hview", v->hview);
    s->SetReal("xport", v->xport);
    s->SetReal("yport", v->yport);
    s->SetReal("wport", v->wport);
    s->SetReal("hport", v->hport);
    s->SetReal("hborder", v->hborder);
    s->SetReal("vborder", v->vborder);
    s->SetReal("hspeed", v->hspeed);
    s->SetReal("vspeed", v->vspeed);
    // The followed object may be an object index or an instance id; values below 100000 count as
    // object indices. So 7 gives an object reference and 100007 an instance reference, while -1
    // gives an object reference with 0xFFFFFFFF in its low half.
    const uint64_t type = v->object < 100000 ? REF_Object : REF_Instance;
    // The cast to uint32_t keeps a negative value from spreading its sign into the upper half,
    // where the type sits.
    s->SetInt64("object", int64_t((type << 32) | uint32_t(v->object)));
    s->SetReal("cameraID", v->cameraID);
}

void InstanceInfo(const RoomInstanceRecord* r, RValue* out) {
    // The struct is made before the null test, so a missing record becomes an empty struct and the
    // other items keep their positions.
    ScriptObject* s = Struct_NewPlain(out);
    if (!r)
        return;
    s->SetReal("x", r->x);
    s->SetReal("y", r->y);
    // An object index that names no object type is reported as the text "<undefined>"; the rest of
    // the record is still filled in.
    const char* object = Object_Exists(r->objectIndex) ? Object_GetName(r->objectIndex) : nullptr;
    s->SetString("object_index", object ? object : "<undefined>");
    s->SetReal("creation_code", CodeIndexRef(r->creationCode));
    s->SetReal("pre_creation_code", CodeIndexRef(r->preCreationCode));
    s->SetReal("xscale", r->xscale);
    s->SetReal("yscale", r->yscale);
    s->SetReal("image_speed", r->imageSpeed);
    s->SetReal("image_index", r->imageIndex);
    s->SetReal("colour", double(r->colour));
    s->SetReal("angle", r->angle);
    Put(s, "id", Ref(REF_Instance, r->id));
}

// Builds the effect's struct completely, parameter list included, and only then hangs it on the
// layer as effectInfo. The local value is freed afterwards, as in Put.
void EffectInfo(const LayerEffectDesc* d, ScriptObject* layer) {
    RValue v;
    ScriptObject* s = Struct_NewPlain(&v);
    s->SetString("name", d->typeName ? d->typeName : "");
    s->SetBool("singleLayerOnly", d->affectsSingleLayer != 0);
    // The lists nest: each parameter is a struct with its own list of values. The inner lambda may
    // hold p by reference because PutList runs fill() before it returns and does not keep it.
    PutList(s, "effectParams", d->paramCount, [d](int32_t i, RValue* item) {
        const LayerEffectParam& p = d->params[i];
        ScriptObject* ps = Struct_NewPlain(item);
        ps->SetString("name", p.name ? p.name : "");
        PutList(ps, "values", p.valueCount, [&p](int32_t k, RValue* value) {
            // valueKind tells what the untyped values array holds: 1 floats, 2 32-bit integers, 3
            // bytes read as booleans, 4 text pointers. Casting to the wrong type would read at the
            // wrong stride. An unknown kind yields zeros, so the list still has valueCount items.
            switch (p.valueKind) {
            case 1:
                *value = RValue_Real(static_cast<const float*>(p.values)[k]);
                break;
            case 2:
                *value = RValue_Int32(static_cast<const int32_t*>(p.values)[k]);
                break;
            case 3:
                *value = RValue_Bool(static_cast<const uint8_t*>(p.values)[k] != 0);
                break;
            case 4: {
                const char* text = static_cast<char* const*>(p.values)[k];
                RValue_InitString(value, text ? text : "");
                break;
            }
            default:
                *value = RValue_Real(0);
                break;
            }
        });
    });
    layer->SetValue("effectInfo", &v, kRValueFlagsDefault);
    RValue_Free(&v);
}

void TilesOf(const CLayerTilemapElement* t, ScriptObject* s) {
    // Multiplied in 64 bits because the product can exceed 32: 65536 by 65536 would come out as 0.
    // Empty, oversized or missing cell data is reported as the number 0, as PutList does for an
    // empty list.
    const int64_t n = int64_t(t->width) * int64_t(t->height);
    if (n <= 0 || n > 0x3fffffff || !t->cells) {
        s->SetReal("tiles", 0);
        return;
    }
    // Cells that lie inside the loaded room data are packed and have to be expanded, with the end
    // of that data as the reading limit. Cells stored elsewhere are already one 32-bit value each
    // and are copied.
    std::vector<uint32_t> cells(size_t(n), 0);
    if (RoomData_Contains(t->cells))
        Tilemap_UnpackCells(reinterpret_cast<const uint8_t*>(t->cells), cells.data(), int32_t(n), RoomData_End());
    else
        std::copy(t->cells, t->cells + n, cells.begin());
    // Each cell widens to 64 bits unsigned, so one with its top bit set stays positive: 0x80000000
    // becomes 2147483648.
    PutList(s, "tiles", int32_t(n), [&cells](int32_t i, RValue* item) { *item = RValue_Int64(int64_t(cells[i])); });
}

// Writes the id and kind every element has, then the members of its own kind. The kind decides
// which derived class e is cast to, so a new case must pair the two correctly. An element without
// a name gets no name member, and an unlisted kind keeps just the common ones.
void ElementInfo(const CLayerElement* e, bool tiles, RValue* out) {
    ScriptObject* s = Struct_NewPlain(out);
    if (e->name)
        s->SetString("name", e->name);
    s->SetReal("id", e->id);
    s->SetReal("type", e->kind);
    switch (e->kind) {
    case kLayerElement_Background: {
        // A background without settings is described with default ones, so its struct has the same
        // members as any other.
        static const BackgroundSettings kDefault;
        const BackgroundSettings* b = static_cast<const CLayerBackgroundElement*>(e)->settings;
        if (!b)
            b = &kDefault;
        s->SetBool("visible", b->visible != 0);
        Put(s, "sprite_index", Ref(REF_Sprite, b->sprite));
        s->SetBool("htiled", b->htiled != 0);
        s->SetBool("vtiled", b->vtiled != 0);
        s->SetReal("xscale", b->xscale);
        s->SetReal("yscale", b->yscale);
        s->SetBool("stretch", b->stretch != 0);
        s->SetReal("blendColour", double(b->blend));
        s->SetReal("blendAlpha", b->alpha);
        s->SetReal("image_index", b->imageIndex);
        s->SetReal("image_speed", b->imageSpeed);
        s->SetReal("speed_type", b->speedType);
        break;
    }
    case kLayerElement_Instance:
        Put(s, "inst_id", Ref(REF_Instance, static_cast<const CLayerInstanceElement*>(e)->instanceId));
        break;
    case kLayerElement_Sprite: {
        auto* p = static_cast<const CLayerSpriteElement*>(e);
        Put(s, "sprite_index", Ref(REF_Sprite, p->sprite));
        s->SetReal("image_index", p->imageIndex);
        s->SetReal("image_speed", p->imageSpeed);
        s->SetReal("speed_type", p->speedType);
        s->SetReal("image_xscale", p->xscale);
        s->SetReal("image_yscale", p->yscale);
        s->SetReal("image_angle", p->angle);
        s->SetReal("image_blend", double(p->blend));
        s->SetReal("image_alpha", p->alpha);
        s->SetReal("x", p->x);
        s->SetReal("y", p->y);
        break;
    }
    case kLayerElement_Tilemap: {
        auto* t = static_cast<const CLayerTilemapElement*>(e);
        s->SetReal("x", t->x);
        s->SetReal("y", t->y);
        s->SetReal("width", t->width);
        s->SetReal("height", t->height);
        s->SetReal("data_mask", double(t->mask));
        Put(s, "tileset_index", Ref(REF_Tileset, t->tileset));
        // Without the tilemap switch the tiles member is left out altogether, which differs from
        // the 0 that TilesOf writes when there are no cells to list.
        if (tiles)
            TilesOf(t, s);
        break;
    }
    case kLayerElement_ParticleSystem: {
        auto* p = static_cast<const CLayerParticleSystemElement*>(e);
        s->SetReal("x", p->x);
        s->SetReal("y", p->y);
        Put(s, "ps", Ref(REF_ParticleSystemInstance, p->systemId));
        s->SetReal("xscale", p->xscale);
        s->SetReal("yscale", p->yscale);
        s->SetReal("angle", p->angle);
        s->SetReal("blend", double(p->blend));
        s->SetReal("alpha", p->alpha);
        break;
    }
    case kLayerElement_Tile: {
        auto* t = static_cast<const CLayerTileElement*>(e);
        s->SetBool("visible", t->visible != 0);
        Put(s, "sprite_index", Ref(REF_Sprite, t->sprite));
        s->SetReal("x", t->x);
        s->SetReal("y", t->y);
        s->SetReal("width", t->width);
        s->SetReal("height", t->height);
        s->SetReal("image_xscale", t->xscale);
        s->SetReal("image_yscale", t->yscale);
        s->SetReal("image_angle", t->angle);
        s->SetReal("image_blend", double(t->blend));
        s->SetReal("image_alpha", t->alpha);
        s->SetReal("xo", t->left);
        s->SetReal("yo", t->top);
        break;
    }
    case kLayerElement_Sequence: {
        auto* q = static_cast<const CLayerSequenceElement*>(e);
        Put(s, "seq_id", Ref(REF_Sequence, q->sequence));
        s->SetReal("image_speed", q->speedScale);
        s->SetReal("speedType", q->speedType);
        s->SetReal("image_xscale", q->xscale);
        s->SetReal("image_yscale", q->yscale);
        s->SetReal("image_angle", q->angle);
        s->SetReal("image_blend", double(q->blend));
        s->SetReal("image_alpha", q->alpha);
        // Truncated toward zero; a NaN or a value beyond any integer stays as it is.
        s->SetReal("x", std::trunc(double(q->x)));
        s->SetReal("y", std::trunc(double(q->y)));
        s->SetReal("head_position", std::trunc(double(q->headPosition)));
        break;
    }
    case kLayerElement_Text: {
        auto* t = static_cast<const CLayerTextElement*>(e);
        s->SetReal("x", t->x);
        s->SetReal("y", t->y);
        Put(s, "font_index", Ref(REF_Font, t->font));
        s->SetReal("xscale", t->xscale);
        s->SetReal("yscale", t->yscale);
        s->SetReal("angle", t->angle);
        s->SetReal("blend", double(t->blend));
        s->SetReal("alpha", t->alpha);
        s->SetReal("xorigin", t->xorigin);
        s->SetReal("yorigin", t->yorigin);
        s->SetString("text", t->text ? t->text : "");
        // Both alignments share one number, horizontal in the lowest byte and vertical in the
        // next: 0x0201 gives h_align 1 and v_align 2.
        s->SetReal("h_align", t->alignment & 0xFF);
        s->SetReal("v_align", (t->alignment >> 8) & 0xFF);
        s->SetReal("char_spacing", t->charSpacing);
        s->SetReal("line_spacing", t->lineSpacing);
        s->SetReal("frame_width", t->frameWidth);
        s->SetReal("frame_height", t->frameHeight);
        s->SetBool("wrap", t->wrap != 0);
        break;
    }
    default:
        break;
    }
}

void LayerInfo(const CLayer* l, bool elements, bool tiles, RValue* out) {
    ScriptObject* s = Struct_NewPlain(out);
    s->SetReal("id", l->id);
    s->SetString("name", l->name ? l->name : "");
    s->SetReal("depth", l->depth);
    s->SetReal("xoffset", l->x);
    s->SetReal("yoffset", l->y);
    s->SetReal("hspeed", l->hspeed);
    s->SetReal("vspeed", l->vspeed);
    s->SetBool("visible", l->visible != 0);
    // A script or effect slot that holds no method, a plain number included, reads as -1.
    s->SetReal("beginScript", CallableIndex(l->beginScript));
    s->SetReal("endScript", CallableIndex(l->endScript));
    s->SetReal("effect", CallableIndex(l->effect));
    s->SetBool("effectEnabled", l->effectEnabled != 0);
    s->SetBool("effectToBeEnabled", l->effectEnabledRequested != 0);
    Put(s, "shaderID", Ref(REF_Shader, l->shader));
    // A layer without an effect description has no effectInfo member, so scripts must check that
    // it exists.
    if (l->effectDesc)
        EffectInfo(l->effectDesc, s);
    // Leaving here means no elements member at all; a layer that was asked for its elements and
    // has none gets 0 instead.
    if (!elements)
        return;
    // The elements form a linked list, while PutList needs the count up front and access by
    // position, so the pointers are gathered first. They are borrowed, not owned.
    std::vector<const CLayerElement*> list;
    for (const CLayerElement* e = l->elements.head; e; e = e->next)
        list.push_back(e);
    PutList(s, "elements", int32_t(list.size()),
            [&](int32_t i, RValue* item) { ElementInfo(list[size_t(i)], tiles, item); });
}

// The cameras that copying a room asset made for its views lose their room-owned mark, so that the end of the
// current room does not destroy them and leave the asset's views without cameras.
void KeepViewCameras(CRoom* room) {
    if (!room)
        return;
    // Empty view slots, views with no camera (-1) and ids that no longer name a camera are passed
    // over.
    for (CView* v : room->views)
        if (v && v->cameraID != -1)
            if (CCamera* c = Camera_Find(v->cameraID))
                Camera_SetKeepWithRoom(c, true);
}

// Whether a view of a room other than `except`, asset or run-time, shows the camera.
bool CameraInOtherRoom(int32_t id, const CRoom* except) {
    // Both lists are searched because a room kept at run time may show the camera even when no
    // asset does. Empty slots are skipped.
    for (const RoomListArray* list : {&RoomList, &KeptRooms})
        for (uint64_t i = 0; i < list->count; ++i)
            if (const CRoom* room = list->At(int64_t(i)); room && room != except)
                for (const CView* v : room->views)
                    if (v && v->cameraID == id)
                        return true;
    return false;
}

// The camera of a view of a room asset about to be replaced that goes with the asset: one a room copy made for
// it (a camera the game made itself and put into the view is left alone), that no view of another room shows.
CCamera* OwnViewCamera(const CRoom* room, const CView* v) {
    if (!v || v->cameraID == -1)
        return nullptr;
    CCamera* c = Camera_Find(v->cameraID);
    return c && c->roomOwned && !CameraInOtherRoom(c->id, room) ? c : nullptr;
}

// An asset replaced by a copy: where both have a camera for a view, the copy's view takes over the old camera
// with the new settings, so that the id a game kept for the asset's view goes on naming that view's camera (a
// freed id would be handed to the next camera made). The cameras left over go with the old asset, so that
// assigning a room over and over does not pile up cameras.
void HandOverViewCameras(CRoom* from, CRoom* to) {
    if (!from)
        return;
    for (size_t k = 0; k < std::size(from->views); ++k) {
        CView* old = from->views[k];
        CCamera* c = OwnViewCamera(from, old);
        if (!c)
            continue;
        // With no new room, or no different camera in the matching view, nothing is handed over
        // and the old camera is left for the last loop.
        CView* v = to ? to->views[k] : nullptr;
        if (CCamera* made = v && v->cameraID != -1 ? Camera_Find(v->cameraID) : nullptr; made && made != c) {
            // Say the old view has camera 5 and the copy's view camera 9: 5 takes the settings of
            // 9, 9 is destroyed and the copy's view now names 5. The settings must be copied
            // before the destroy.
            Camera_CopySettings(c, made);
            Camera_SetKeepWithRoom(c, true);
            Camera_Destroy(made->id);
            v->cameraID = c->id;
            // Clearing the old view keeps the last loop from destroying the camera that was just
            // handed over.
            old->cameraID = -1;
        }
    }
    for (const CView* v : from->views)
        if (CCamera* c = OwnViewCamera(from, v))
            Camera_Destroy(c->id);
}

} // namespace

void F_RoomExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The answer is the number 1 or 0, not a boolean value.
    result = RValue_Real(Room_Exists(AssetArg_ExistsIndex(&args[0], REF_Room)) ? 1 : 0);
}

void F_RoomGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t id = AssetArg_Plain(args, 0, REF_Room);
    // An index that names no room is not looked up; the script gets the text "<undefined>".
    const char* name = Room_Exists(id) ? Room_GetName(id) : nullptr;
    RValue_SetString(&result, name ? name : "<undefined>");
}

void F_RoomGetInfo(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    CRoom* room = RoomArg(args, 0);
    if (!room)
        return;
    // Anything not switched off is included: room_get_info(r, false) leaves out the views only.
    // The loop stops at argument 5 so that it can't write past the array.
    bool flags[5] = {true, true, true, true, true}; // views, instances, layers, layer elements, tilemap data
    for (int32_t i = 1; i < argc && i <= 5; ++i)
        flags[i - 1] = Arg_GetBool(args, i);
    ScriptObject* s = Struct_NewPlain(&result);
    s->SetReal("width", room->width);
    s->SetReal("height", room->height);
    s->SetBool("persistent", room->persistent != 0);
    s->SetReal("creationCode", CodeRef(room->creationCode));
    s->SetBool("physicsWorld", room->physicsWorld != 0);
    s->SetReal("physicsGravityX", room->physicsGravityX);
    s->SetReal("physicsGravityY", room->physicsGravityY);
    s->SetReal("physicsPixToMeters", room->physicsPixToMeters);
    s->SetBool("enableViews", room->enableViews != 0);
    s->SetBool("clearViewportBackground", room->clearViewportBackground != 0);
    // Always eight items, since ViewInfo fills in for empty slots.
    if (flags[0])
        PutList(s, "views", 8, [room](int32_t i, RValue* item) { ViewInfo(room->views[i], item); });
    // The layer elements switch counts only when layers are on, and the tilemap data switch only
    // when elements are on too.
    if (flags[2]) {
        std::vector<const CLayer*> layers;
        for (const CLayer* l = room->layers.head; l; l = l->next)
            layers.push_back(l);
        PutList(s, "layers", int32_t(layers.size()),
                [&](int32_t i, RValue* item) { LayerInfo(layers[size_t(i)], flags[3], flags[4], item); });
    }
    if (flags[1]) {
        const RoomInstanceRecords* records = room->instanceRecords;
        // A room with no record list reports instances as 0.
        PutList(s, "instances", records ? records->count : 0,
                [records](int32_t i, RValue* item) { InstanceInfo(records->records[i], item); });
    }
}

void F_RoomSetWidth(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CRoom* room = RoomArg(args, 0);
    // The value is converted before the room is tested, so a bad room doesn't change which
    // arguments are read. The other setters here keep to this order. Only the asset's field
    // changes.
    const int32_t w = Arg_GetInt32(args, 1);
    if (room)
        room->width = w;
}

void F_RoomSetHeight(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CRoom* room = RoomArg(args, 0);
    const int32_t h = Arg_GetInt32(args, 1);
    if (room)
        room->height = h;
}

void F_RoomSetPersistent(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CRoom* room = RoomArg(args, 0);
    const bool on = Arg_GetBool(args, 1);
    if (room)
        room->persistent = on;
}

void F_RoomSetBackgroundColour(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    // No room is touched and no argument is read; the call just returns 0.
    result = RValue_Real(0);
}

void F_RoomSetViewEnabled(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CRoom* room = RoomArg(args, 0);
    const bool on = Arg_GetBool(args, 1);
    if (room)
        room->enableViews = on;
}

void F_RoomSetViewport(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CRoom* room = RoomArg(args, 0);
    CView* v = ViewArg(room, args, 1);
    const bool visible = Arg_GetBool(args, 2);
    const int32_t x = Arg_GetInt32(args, 3), y = Arg_GetInt32(args, 4);
    const int32_t w = Arg_GetInt32(args, 5), h = Arg_GetInt32(args, 6);
    // All seven arguments are read by now. A bad room or view leaves everything as it was.
    if (!v)
        return;
    v->visible = visible;
    v->xport = x;
    v->yport = y;
    v->wport = w;
    v->hport = h;
}

void F_RoomGetViewport(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    CRoom* room = RoomArg(args, 0);
    const CView* v = ViewArg(room, args, 1);
    // A bad room or view gives five zeros, so scripts always get an array of the same length. The
    // order is visible, x, y, width, height.
    double values[5] = {0, 0, 0, 0, 0};
    if (v) {
        values[0] = v->visible ? 1 : 0;
        values[1] = v->xport;
        values[2] = v->yport;
        values[3] = v->wport;
        values[4] = v->hport;
    }
    Array_CreateReals(&result, 5, values);
}

void F_RoomGetCamera(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    CRoom* room = RoomArg(args, 0);
    const CView* v = ViewArg(room, args, 1);
    // -1 stands both for a view that doesn't exist and for one without a camera.
    result = RValue_Real(v ? v->cameraID : -1);
}

void F_RoomSetCamera(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CRoom* room = RoomArg(args, 0);
    CView* v = ViewArg(room, args, 1);
    const int32_t camera = Arg_GetInt32(args, 2);
    // The id is stored as given, without looking the camera up. Code that uses it later has to
    // cope with an id that names none, as KeepViewCameras does.
    if (v)
        v->cameraID = camera;
}

void F_RoomAdd(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = Ref(REF_Room, Room_Add());
}

void F_RoomDuplicate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Set first, so that a bad source room leaves an invalid room reference as the result.
    result = Ref(REF_Room, -1);
    int32_t id = -1;
    if (!RoomArg(args, 0, &id))
        return;
    const int32_t copy = Room_Duplicate(id);
    // Done at once, before any room can end and take the copy's cameras with it.
    KeepViewCameras(RoomList.At(copy));
    result = Ref(REF_Room, copy);
}

void F_RoomAssign(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t to = -1;
    CRoom* destination = RoomArg(args, 0, &to);
    CRoom* source = RoomArg(args, 1);
    // Both arguments are resolved before this test, and nothing has been changed yet, so a failed
    // assign leaves the destination intact.
    if (!destination || !source) {
        Error_Raise("Error assigning a room.");
        return;
    }
    // The copy goes into a new room and not over the old one, since both arguments may name the
    // same room and the source must still be there to read.
    CRoom* room = Room_New();
    room->ownsRoomData = 1;
    // The copy takes the source's instance records but brings none of them to life: an asset is not running, and
    // instances made here would join their object types while another room runs, then come again, beside the ones
    // made from the records, when the destination is entered.
    Room_CopyFrom(room, source, false);
    KeepViewCameras(room);
    // Has to come before the release below, because it reads the old room's views to find their
    // cameras.
    HandOverViewCameras(destination, room);
    // The destination keeps its slot and its name.
    RoomList.ReleaseElement(uint64_t(to));
    RoomList.items[to] = room;
}

void F_RoomInstanceAdd(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The result is an invalid instance reference until a record has been added.
    result = Ref(REF_Instance, -1);
    CRoom* room = RoomArg(args, 0);
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    const int32_t object = Arg_GetInt32(args, 3);
    if (!room)
        return;
    const int32_t id = Room_InstanceAdd(room, x, y, object);
    // The record and the instance that may be created below share this id. The record is given the
    // position as passed, the live instance whole numbers: x 10.7 becomes 10 there.
    result = Ref(REF_Instance, id);
    // A record added to the running room's asset also comes to life there at once; an object index that
    // names no object type stays a record only, as room start skips it.
    if (g_CurrentRoomIndex >= 0 && room == RoomList.At(g_CurrentRoomIndex) && Object_FindByIndex(object))
        Instance_CreateWithId(object, static_cast<float>(Double_Trunc32(x)), static_cast<float>(Double_Trunc32(y)), id);
}

void F_RoomInstanceClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CRoom* room = RoomArg(args, 0);
    if (!room)
        return;
    // The list is freed only when the room owns it, either with all its data or by itself.
    // Otherwise the memory belongs to something else and is just let go.
    if (room->ownsRoomData || room->ownsRecordList)
        MemoryManager::Free(room->instanceRecords);
    // Cleared in both cases, so no pointer to freed memory stays behind and F_RoomGetInfo reports
    // instances as 0. Instances already running are not touched.
    room->instanceRecords = nullptr;
    room->ownsRecordList = 0;
}

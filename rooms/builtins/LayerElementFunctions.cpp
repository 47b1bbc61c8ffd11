// The background, sprite and tile element built-ins, the activation of a layer's instances and the instance
// behind an instance element.
#include <cmath>

#include "core/MemoryManager.h"
#include "instances/CInstance.h"
#include "rooms/CRoom.h"
#include "rooms/RoomHooks.h"
#include "rooms/builtins/LayerBuiltins.h"
#include "rooms/builtins/LayerFrame.h"
#include "rooms/layers/LayerBuild.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"
#include "script/ArgMayRunScript.h"
#include "script/BuiltinAdd.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/Script.h"
#include "script/ScriptArray.h"

namespace {

// The first element of the layer's list with that id decides: 1 when it is of the kind.
bool LayerHoldsElement(const CLayer* l, int32_t id, uint32_t kind) {
    // The id is matched before the kind, so an element that has the id but another kind ends the
    // walk with false and later elements are not looked at.
    for (const CLayerElement* e = l->elements.head; e; e = e->next)
        if (e->id == id)
            return e->kind == kind;
    return false;
}

// The first element of the layer's list with that name (without case) decides: its id when it is of the kind.
int32_t LayerElementIdByName(const CLayer* l, const char* name, uint32_t kind) {
    // Name and kind are checked in that order. If a sprite element named "sky" stands before a
    // background element named "Sky", a background search stops at the sprite and gives -1.
    // Elements without a name are passed over.
    for (const CLayerElement* e = l->elements.head; e; e = e->next)
        if (e->name && Layer_NameEquals(e->name, name))
            return e->kind == kind ? e->id : -1;
    return -1;
}

// Removes the element of that id whatever its kind, dropping its layer when dynamic and now empty.
void DestroyElement(RValue& result, int32_t argc, RValue* args, const char* name) {
    // The result is set once and stays -1 on every path, so a script can't tell from it whether an
    // element was removed.
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 1, name))
        return;
    // The id is read before the target room is fetched: reading a struct runs its valueOf, and a
    // room pointer taken earlier might no longer be the target afterwards.
    const int32_t id = Arg_GetInt32(args, 0);
    if (CRoom* room = Layer_GetTargetRoom())
        Room_RemoveElement(room, id, true, false);
}

// The layer l of argument 0 again once arguments from .. to - 1 are read (Layer_FindAgain).
CLayer* LayerAgain(CLayer* l, RValue* args, int32_t from, int32_t to) {
    // The target room is asked for here, after the arguments were read, so the search runs in the
    // room that is the target now and not in one the caller remembered.
    return Layer_FindAgain(l, args, 0, from, to, Layer_GetTargetRoom());
}

// LayerElement_FindAgain for an element of a kind's own record.
template <typename T> T* ElementAgain(T* e, int32_t id, uint32_t kind, RValue* args, int32_t from, int32_t to) {
    // The cast holds only when T is the record type that belongs to kind. The compiler doesn't
    // check the pair, so each caller must pass the two that match.
    return static_cast<T*>(LayerElement_FindAgain(e, id, kind, args, from, to));
}

// layer_*_exists: 1 when the layer argument 0 names holds element argument 1 as one of the kind.
void ElementExists(RValue& result, int32_t argc, RValue* args, uint32_t kind, const char* name) {
    // Set first so that a wrong argument count, an unknown layer and a layer lost while argument 1
    // was read all answer 0.
    result = RValue_Real(0);
    CLayer* l = LayerArgs_Layer(argc, args, 2, name);
    if (!l)
        return;
    const int32_t id = Arg_GetInt32(args, 1);
    // The assignment is intended: l is replaced by the layer as it stands after the read of
    // argument 1, and a null there keeps the answer at 0.
    if ((l = LayerAgain(l, args, 1, 2)))
        result = RValue_Real(LayerHoldsElement(l, id, kind) ? 1 : 0);
}

// Compares pointers only, so a null room is fine here. The create functions use it to tell whether
// the new element joins the room that is running or another target room.
bool TargetIsCurrent(CRoom* room) {
    return room == Room_Current();
}

// Makes the conversion of blend values to script numbers explicit. A double holds every 32-bit
// unsigned value exactly, so 0xffffffff comes out as 4294967295 and not as -1.
double Unsigned(uint32_t v) {
    return double(v);
}

// ---- backgrounds ----

BackgroundSettings* Background(RValue* args, int32_t* id = nullptr) {
    // The lookup asks for the background kind, which by its contract also needs settings, so the
    // cast is valid for whatever non-null element comes back.
    auto* e = static_cast<CLayerBackgroundElement*>(
        LayerElement_FindByArgument(args, Layer_GetTargetRoom(), kLayerElement_Background));
    // The id is written only when an element was found; otherwise the caller's variable keeps its
    // value. The setter needs the id to find the element again after argument 1 has been read.
    if (id && e)
        *id = e->id;
    return e ? e->settings : nullptr;
}

// Takes only a layer and looks in it for a background element that bears the layer's own name,
// without case. On a layer "Sky", a background element "sky" is found, while one named "Clouds"
// gives -1.
void F_BackgroundGetId(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    CLayer* l = LayerArgs_Layer(argc, args, 1, "layer_background_get_id");
    // The layer's name is the search key, so an unnamed layer has nothing to look for and the
    // answer stays -1.
    if (!l || !l->name)
        return;
    result = RValue_Real(LayerElementIdByName(l, l->name, kLayerElement_Background));
}

void F_BackgroundExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    ElementExists(result, argc, args, kLayerElement_Background, "layer_background_exists");
}

// Reads both arguments, then builds the element with its settings, and only then links it into the
// layer. The result is what Layer_AddElement returns, or -1 when an earlier step stops the call.
void F_BackgroundCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 2, "layer_background_create"))
        return;
    CRoom* room = Layer_GetTargetRoom();
    constexpr const char* kNoLayer = "layer_background_create() - could not find specified layer in current room";
    CLayer* l = LayerArgs_FindOrRaise(args, 0, room, kNoLayer);
    if (!l)
        return;
    const int32_t sprite = Arg_GetInt32(args, 1);
    // Reading the sprite may have run script that destroyed the layer, so the layer is looked up a
    // second time and a missing one stops the call. With plain arguments the first pointer is
    // still good and the second search is skipped.
    if (Arg_MayRunScript(args, 1, 2) && !(l = LayerArgs_FindOrRaise(args, 0, room, kNoLayer)))
        return;
    // Nothing is allocated until every argument is read and the layer is confirmed, so the early
    // returns above have no element or settings block to give back.
    CLayerBackgroundElement* e = LayerElementPool_AllocBackground();
    auto* s = static_cast<BackgroundSettings*>(
        MemoryManager::AllocChecked(sizeof(BackgroundSettings), __FILE__, __LINE__, true));
    s->visible = 1;
    s->foreground = 0;
    s->sprite = sprite;
    s->htiled = s->vtiled = s->stretch = 0;
    s->xscale = s->yscale = 1.0f;
    s->blend = 0xffffffff;
    s->alpha = 1.0f;
    s->imageIndex = 0.0f;
    s->imageSpeed = 1.0f;
    s->speedType = 0;
    // The settings are attached before the element enters the layer, because background lookups
    // treat an element without settings as not found.
    e->settings = s;
    result = RValue_Real(Layer_AddElement(room, l, e, TargetIsCurrent(room)));
}

void F_BackgroundDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    DestroyElement(result, argc, args, "layer_background_destroy");
}

// The order of these values is the order of the name table in F_BackgroundGet, which is indexed by
// the value. A new field needs its name at the same position there.
enum class BgField { Visible, HTiled, VTiled, Stretch, XScale, YScale, Blend, Alpha, Speed, Index, Sprite };

// Gives the name quoted in a setter's count error. F is fixed at compile time, so each instance of
// the template returns one constant string.
template <BgField F> const char* BgSetterName() {
    switch (F) {
    case BgField::Visible:
        return "layer_background_visible";
    case BgField::HTiled:
        return "layer_background_htiled";
    case BgField::VTiled:
        return "layer_background_vtiled";
    case BgField::Stretch:
        return "layer_background_stretch";
    case BgField::XScale:
        return "layer_background_xscale";
    case BgField::YScale:
        return "layer_background_yscale";
    case BgField::Blend:
        return "layer_background_blend";
    case BgField::Alpha:
        return "layer_background_alpha";
    case BgField::Speed:
        return "layer_background_speed";
    case BgField::Index:
        return "layer_background_index";
    case BgField::Sprite:
        return "layer_background_sprite";
    }
    // The switch covers every field, so this is reached only for a value outside the enum; it
    // gives the function a return on every path.
    return "";
}

// Asks the sprite system through its hook. The answer is 0 when the hook is not filled in or when
// it reports failure, in which case the record is not read.
int32_t SpriteFrameCount(int32_t sprite) {
    SpriteAnimation a;
    if (!g_RoomHooks.spriteAnimation || !g_RoomHooks.spriteAnimation(sprite, &a))
        return 0;
    return a.frameCount;
}

// The settings s of background element id again once argument 1 is read, as ElementAgain does for an element.
BackgroundSettings* ElementAgainSettings(BackgroundSettings* s, int32_t id, RValue* args) {
    // Without script in argument 1 nothing can have changed, so the pointer is returned as it is.
    // Otherwise s may point to freed memory and must not be touched: the search starts over from
    // the id.
    if (!Arg_MayRunScript(args, 1, 2))
        return s;
    auto* e = static_cast<CLayerBackgroundElement*>(
        LayerElement_FindById(id, Layer_GetTargetRoom(), kLayerElement_Background));
    return e ? e->settings : nullptr;
}

// One body serves every background setter; the field is a template argument, so each built-in is
// its own function. The result is -1 on success as well as on failure.
template <BgField F> void F_BackgroundSet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    // layer_background_change shares this function: the count error names the running entry.
    if (!LayerArgs_Count(argc, 2, F == BgField::Sprite ? Function_CurrentName() : BgSetterName<F>()))
        return;
    int32_t id = -1;
    BackgroundSettings* s = Background(args, &id);
    if (!s)
        return;
    // The numbers are read before the settings are written, and the element found again after them.
    constexpr bool kReal = F == BgField::XScale || F == BgField::YScale || F == BgField::Alpha ||
                           F == BgField::Speed || F == BgField::Index;
    // Argument 1 is converted here at most once, and only in the form the field needs, so a
    // struct's valueOf isn't run a second time by the other conversion.
    const float real = kReal ? Arg_GetFloat(args, 1) : 0;
    const uint32_t blend = F == BgField::Blend ? uint32_t(Arg_GetInt32(args, 1)) : 0;
    // Runs only for the fields whose value was read just above. The pointer in s is replaced or
    // confirmed before the first write, and a background that has gone ends the call without a
    // change.
    if ((kReal || F == BgField::Blend) && !(s = ElementAgainSettings(s, id, args)))
        return;
    switch (F) {
    case BgField::Visible:
        s->visible = Arg_GetBool(args, 1);
        break;
    case BgField::HTiled:
        s->htiled = Arg_GetBool(args, 1);
        break;
    case BgField::VTiled:
        s->vtiled = Arg_GetBool(args, 1);
        break;
    case BgField::Stretch:
        s->stretch = Arg_GetBool(args, 1);
        break;
    case BgField::XScale:
        s->xscale = real;
        break;
    case BgField::YScale:
        s->yscale = real;
        break;
    case BgField::Blend:
        s->blend = blend;
        break;
    case BgField::Alpha:
        s->alpha = real;
        break;
    case BgField::Speed:
        s->imageSpeed = real;
        break;
    case BgField::Index:
        // The frame is wrapped by the frame count of the sprite the background has at this moment:
        // with 4 frames, 5.5 is stored as 1.5. A script that changes both sprite and frame should
        // therefore set the sprite first, since a later sprite change doesn't wrap the index
        // again.
        s->imageIndex = Math_FModPositive(real, float(SpriteFrameCount(s->sprite)));
        break;
    case BgField::Sprite: {
        // Argument 1 may be a sprite reference or a plain number. For a reference the value
        // returned is a packed handle whose index has to be taken out; a plain number is the index
        // itself.
        const int64_t ref = Arg_GetRef(args, 1, REF_Sprite, false);
        s->sprite = RValue_GetKind(&args[1]) == RVK_Ref ? RefHandle_Index(uint64_t(ref)) : int32_t(ref);
        break;
    }
    }
}

// The result passes through up to three stages: -1 for a wrong argument count, then the field's
// fallback for a background that isn't found, then the value from the settings.
template <BgField F> void F_BackgroundGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    static const char* const names[] = {
        "layer_background_get_visible", "layer_background_get_htiled", "layer_background_get_vtiled",
        "layer_background_get_stretch", "layer_background_get_xscale", "layer_background_get_yscale",
        "layer_background_get_blend",   "layer_background_get_alpha",  "layer_background_get_speed",
        "layer_background_get_index",   "layer_background_get_sprite"};
    // The sprite getter answers with a sprite reference in all cases, so its "none" is a reference
    // with index -1 where the other fields use the number -1.
    result = F == BgField::Sprite ? Layer_Ref(REF_Sprite, -1) : RValue_Real(-1);
    if (!LayerArgs_Count(argc, 1, names[int(F)]))
        return;
    // These fallbacks are set before the lookup and remain when it finds nothing: 1 for visible
    // and the two scales, -1 for the frame index, the sprite reference made above, and 0 for the
    // rest.
    switch (F) {
    case BgField::Visible:
    case BgField::XScale:
    case BgField::YScale:
        result = RValue_Real(1);
        break;
    case BgField::Index:
        result = RValue_Real(-1);
        break;
    case BgField::Sprite:
        break;
    default:
        result = RValue_Real(0);
        break;
    }
    BackgroundSettings* s = Background(args);
    if (!s)
        return;
    switch (F) {
    case BgField::Visible:
        result = RValue_Real(s->visible ? 1 : 0);
        break;
    case BgField::HTiled:
        result = RValue_Real(s->htiled ? 1 : 0);
        break;
    case BgField::VTiled:
        result = RValue_Real(s->vtiled ? 1 : 0);
        break;
    case BgField::Stretch:
        result = RValue_Real(s->stretch ? 1 : 0);
        break;
    case BgField::XScale:
        result = RValue_Real(s->xscale);
        break;
    case BgField::YScale:
        result = RValue_Real(s->yscale);
        break;
    case BgField::Blend:
        // The stored colour goes through Unsigned so that values with the top bit set stay
        // positive in script.
        result = RValue_Real(Unsigned(s->blend));
        break;
    case BgField::Alpha:
        result = RValue_Real(s->alpha);
        break;
    case BgField::Speed:
        result = RValue_Real(s->imageSpeed);
        break;
    case BgField::Index:
        result = RValue_Real(s->imageIndex);
        break;
    case BgField::Sprite:
        result = Layer_Ref(REF_Sprite, s->sprite);
        break;
    }
}

// ---- sprites ----

CLayerSpriteElement* SpriteElement(RValue* args) {
    // Null when argument 0 names no sprite element of the target room; every caller has to check
    // for it.
    return static_cast<CLayerSpriteElement*>(
        LayerElement_FindByArgument(args, Layer_GetTargetRoom(), kLayerElement_Sprite));
}

// Unlike the background version, this one is given the element's name as argument 1. An unknown
// layer and an element of another kind both give -1.
void F_SpriteGetId(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    CLayer* l = LayerArgs_Layer(argc, args, 2, "layer_sprite_get_id");
    if (!l)
        return;
    const char* name = Arg_GetString(args, 1);
    // Reading the name may have run script, so the layer is confirmed before its list is walked.
    if ((l = LayerAgain(l, args, 1, 2)))
        result = RValue_Real(LayerElementIdByName(l, name, kLayerElement_Sprite));
}

void F_SpriteExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    ElementExists(result, argc, args, kLayerElement_Sprite, "layer_sprite_exists");
}

void F_SpriteCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 4, "layer_sprite_create"))
        return;
    CRoom* room = Layer_GetTargetRoom();
    constexpr const char* kNoLayer = "layer_sprite_create() - could not find specified layer in current room\n";
    CLayer* l = LayerArgs_FindOrRaise(args, 0, room, kNoLayer);
    if (!l)
        return;
    // The sprite, argument 3, is read before x and y. Where several arguments are structs, this is
    // the order in which their valueOf functions run.
    const int32_t sprite = Arg_GetInt32(args, 3);
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    // The range covers arguments 1 to 3, all read above. One second lookup after the last read is
    // enough, because no argument is read after it.
    if (Arg_MayRunScript(args, 1, 4) && !(l = LayerArgs_FindOrRaise(args, 0, room, kNoLayer)))
        return;
    CLayerSpriteElement* e = LayerElementPool_AllocSprite();
    e->sprite = sprite;
    e->x = x;
    e->y = y;
    result = RValue_Real(Layer_AddElement(room, l, e, TargetIsCurrent(room)));
}

void F_SpriteDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    DestroyElement(result, argc, args, "layer_sprite_destroy");
}

// Sets the frame of a sprite element and, where the sprite has a frame sequence, moves the
// playback head to match. The result is 0 whether or not an element was changed.
void F_SpriteIndex(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (!LayerArgs_Count(argc, 2, "layer_sprite_index"))
        return;
    CLayerSpriteElement* e = SpriteElement(args);
    if (!e)
        return;
    // The id is copied out while the element is certain to exist; after the next read e may
    // already be freed.
    const int32_t id = e->id;
    const float index = Arg_GetFloat(args, 1);
    if (!(e = ElementAgain(e, id, kLayerElement_Sprite, args, 1, 2)))
        return;
    int32_t frames = 0;
    LayerBuiltinHooks& h = g_LayerBuiltinHooks;
    // Both hooks and a frame count above zero are needed. The count is the divisor of the wrap
    // below, so the test must stay in front of it.
    if (h.spriteFrameSequence && h.spriteFrameKey && h.spriteFrameSequence(e->sprite, &frames) && frames > 0) {
        const float f = Math_FModPositive(index, float(frames));
        const int32_t k = int32_t(f);
        float key = 0, length = 0;
        if (h.spriteFrameKey(e->sprite, k, &key, &length)) {
            e->imageIndex = f;
            // The whole part of the wrapped index picks the keyframe and the fraction moves within
            // it. For 4 frames and index 5.5, f is 1.5 and k is 1; if that keyframe starts at 10
            // and lasts 4, the head goes to 10 + 0.5 * 4 = 12.
            e->headPosition = key + (f - float(k)) * length;
            return;
        }
    }
    // Reached when the sprite has no frame sequence or its keyframe can't be read. The index is
    // stored unwrapped and the head position stays where it was.
    e->imageIndex = index;
}

// The values index both name tables below, so the order of all three must agree. Index has to stay
// last because the setter table ends before it.
enum class SpField { Sprite, Speed, XScale, YScale, Angle, Blend, Alpha, X, Y, Index };
// Holds nine names, one fewer than the enum has values. F_SpriteSet must therefore not be
// instantiated for SpField::Index, which would read past the end.
const char* const kSpriteSetterNames[] = {"layer_sprite_change", "layer_sprite_speed", "layer_sprite_xscale",
                                          "layer_sprite_yscale", "layer_sprite_angle", "layer_sprite_blend",
                                          "layer_sprite_alpha",  "layer_sprite_x",     "layer_sprite_y"};
const char* const kSpriteGetterNames[] = {
    "layer_sprite_get_sprite", "layer_sprite_get_speed", "layer_sprite_get_xscale", "layer_sprite_get_yscale",
    "layer_sprite_get_angle",  "layer_sprite_get_blend", "layer_sprite_get_alpha",  "layer_sprite_get_x",
    "layer_sprite_get_y",      "layer_sprite_get_index"};

template <SpField F> void F_SpriteSet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 2, kSpriteSetterNames[int(F)]))
        return;
    CLayerSpriteElement* e = SpriteElement(args);
    if (!e)
        return;
    const int32_t id = e->id;
    // The number is read before the element is written, and the element found again after it.
    constexpr bool kWhole = F == SpField::Sprite || F == SpField::Blend;
    // Only one of the two conversions runs for a given field, so argument 1 is read exactly once;
    // the other variable is a constant 0 that no case of that field uses.
    const int32_t whole = kWhole ? Arg_GetInt32(args, 1) : 0;
    const float real = kWhole ? 0 : Arg_GetFloat(args, 1);
    // From here on nothing more is read from the arguments, so the pointer stays good for the
    // write below.
    if (!(e = ElementAgain(e, id, kLayerElement_Sprite, args, 1, 2)))
        return;
    switch (F) {
    case SpField::Sprite:
        e->sprite = whole;
        break;
    case SpField::Speed:
        e->imageSpeed = real;
        break;
    case SpField::XScale:
        e->xscale = real;
        break;
    case SpField::YScale:
        e->yscale = real;
        break;
    case SpField::Angle:
        e->angle = real;
        break;
    case SpField::Blend:
        e->blend = uint32_t(whole);
        break;
    case SpField::Alpha:
        e->alpha = real;
        break;
    case SpField::X:
        e->x = real;
        break;
    case SpField::Y:
        e->y = real;
        break;
    // The frame index isn't written here because setting it also has to move the playback head;
    // F_SpriteIndex does both.
    case SpField::Index:
        break;
    }
}

// Works like the background getter, with fallbacks by field for an element that isn't found. The
// sprite comes back as a plain number here, where the background getter returns a reference.
template <SpField F> void F_SpriteGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 1, kSpriteGetterNames[int(F)]))
        return;
    switch (F) {
    // Both fields keep the -1 set at the top as their answer for a missing element.
    case SpField::Sprite:
    case SpField::Index:
        break;
    case SpField::XScale:
    case SpField::YScale:
        result = RValue_Real(1);
        break;
    default:
        result = RValue_Real(0);
        break;
    }
    CLayerSpriteElement* e = SpriteElement(args);
    if (!e)
        return;
    switch (F) {
    case SpField::Sprite:
        result = RValue_Real(e->sprite);
        break;
    case SpField::Index:
        result = RValue_Real(e->imageIndex);
        break;
    case SpField::Speed:
        result = RValue_Real(e->imageSpeed);
        break;
    case SpField::XScale:
        result = RValue_Real(e->xscale);
        break;
    case SpField::YScale:
        result = RValue_Real(e->yscale);
        break;
    case SpField::Angle:
        result = RValue_Real(e->angle);
        break;
    case SpField::Blend:
        result = RValue_Real(Unsigned(e->blend));
        break;
    case SpField::Alpha:
        result = RValue_Real(e->alpha);
        break;
    case SpField::X:
        result = RValue_Real(e->x);
        break;
    case SpField::Y:
        result = RValue_Real(e->y);
        break;
    }
}

// ---- tiles ----

CLayerTileElement* TileElement(RValue* args) {
    // Null when argument 0 names no tile element of the target room. The kind is part of the
    // search, so the cast never sees another record type.
    return static_cast<CLayerTileElement*>(
        LayerElement_FindByArgument(args, Layer_GetTargetRoom(), kLayerElement_Tile));
}

// The count error of the tile setters and getters quotes the built-in's name.
bool TileCount(int32_t argc, int32_t n, const char* name) {
    // Returns false after raising the error, and the callers leave at once with the result they
    // set beforehand.
    if (argc == n)
        return true;
    Error_Raise("\"%s\"() - wrong number of arguments", name);
    return false;
}

// Has two forms. With one argument it searches the whole target room for the id; with two it
// searches only the layer named by argument 0.
void F_TileExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc != 1 && argc != 2) {
        result = RValue_Real(0);
        Error_Raise("layer_tile_exists() - takes one or two parameters");
        return;
    }
    result = RValue_Real(0);
    CRoom* room = Layer_GetTargetRoom();
    if (argc == 1) {
        const int32_t id = Arg_GetInt32(args, 0);
        // This form doesn't look at the kind: an element of any kind with that id answers 1. The
        // form with a layer also requires the element to be a tile.
        if (room && Room_FindElement(room, id, nullptr))
            result = RValue_Real(1);
        return;
    }
    CLayer* l = Layer_FindByArgument(args, 0, room);
    if (!l)
        return;
    const int32_t id = Arg_GetInt32(args, 1);
    // The layer is confirmed again after the id was read, then searched; if it has gone, the
    // answer stays 0.
    if ((l = LayerAgain(l, args, 1, 2)) && LayerHoldsElement(l, id, kLayerElement_Tile))
        result = RValue_Real(1);
}

// Does the steps of adding an element itself instead of calling Layer_AddElement: take an id,
// insert, and set up when the room is the current one. Scales, blend and alpha are not written
// here, so a new tile starts with what the pool gives it.
void F_TileCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_CountText(argc, 8, "layer_tile_create() - wrong number of arguments"))
        return;
    CRoom* room = Layer_GetTargetRoom();
    constexpr const char* kNoLayer = "layer_tile_create() - could not find specified layer in current room\n";
    CLayer* l = LayerArgs_Find(args, 0, room, kNoLayer);
    if (!l)
        return;
    const int32_t sprite = Arg_GetInt32(args, 3);
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    const int32_t left = Arg_GetInt32(args, 4), top = Arg_GetInt32(args, 5), width = Arg_GetInt32(args, 6),
                  height = Arg_GetInt32(args, 7);
    // The range covers arguments 1 to 7, everything read since the first lookup. The element is
    // allocated only afterwards, so a lost layer leaves nothing to free.
    if (Arg_MayRunScript(args, 1, 8) && !(l = LayerArgs_Find(args, 0, room, kNoLayer)))
        return;
    CLayerTileElement* e = LayerElementPool_AllocTile();
    e->sprite = sprite;
    e->x = x;
    e->y = y;
    e->left = left;
    e->top = top;
    e->width = width;
    e->height = height;
    e->visible = 1;
    // The element is already allocated but belongs to no list yet, so it must go back to the pool
    // here. No id has been used up at this point.
    if (!room) {
        LayerElementPool_Free(e);
        return;
    }
    // The id is given before the insertion, so the element can be found by it from the moment it
    // is in the layer.
    e->id = NextElementId++;
    Layer_InsertElement(room, l, e, false);
    // Only an element of the running room is set up now, and it has to be in the layer's list
    // first. For another target room it is just stored.
    if (TargetIsCurrent(room))
        Layer_InitElement(room, l, e);
    result = RValue_Real(e->id);
}

void F_TileDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_CountText(argc, 1, "layer_tile_destroy() - wrong number of arguments"))
        return;
    // As in DestroyElement, the argument is read before the room is fetched. This function has its
    // own body because its count error is a complete text and not built from a name.
    const int32_t id = Arg_GetInt32(args, 0);
    if (CRoom* room = Layer_GetTargetRoom())
        Room_RemoveElement(room, id, true, false);
}

// The values index the setter and getter tables below. Every field has both a setter and a getter,
// so the two tables have the same length and order.
enum class TlField { Sprite, XScale, YScale, Blend, Alpha, X, Y, Visible };
const char* const kTileSetterNames[] = {"layer_tile_change", "layer_tile_xscale", "layer_tile_yscale",
                                        "layer_tile_blend",  "layer_tile_alpha",  "layer_tile_x",
                                        "layer_tile_y",      "layer_tile_visible"};
const char* const kTileGetterNames[] = {"layer_tile_get_sprite", "layer_tile_get_xscale", "layer_tile_get_yscale",
                                        "layer_tile_get_blend",  "layer_tile_get_alpha",  "layer_tile_get_x",
                                        "layer_tile_get_y",      "layer_tile_get_visible"};

// Follows the same steps as F_SpriteSet: find the tile, keep its id, read the value once, find the
// tile again, write. The result is -1 in every case.
template <TlField F> void F_TileSet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!TileCount(argc, 2, kTileSetterNames[int(F)]))
        return;
    CLayerTileElement* e = TileElement(args);
    if (!e)
        return;
    const int32_t id = e->id;
    // The number is read before the element is written, and the element found again after it.
    constexpr bool kWhole = F == TlField::Sprite || F == TlField::Blend;
    const int32_t whole = kWhole ? Arg_GetInt32(args, 1) : 0;
    const float real = kWhole ? 0 : Arg_GetFloat(args, 1);
    if (!(e = ElementAgain(e, id, kLayerElement_Tile, args, 1, 2)))
        return;
    switch (F) {
    case TlField::Sprite:
        e->sprite = whole;
        break;
    case TlField::XScale:
        e->xscale = real;
        break;
    case TlField::YScale:
        e->yscale = real;
        break;
    case TlField::Blend:
        e->blend = uint32_t(whole);
        break;
    case TlField::Alpha:
        e->alpha = real;
        break;
    case TlField::X:
        e->x = real;
        break;
    case TlField::Y:
        e->y = real;
        break;
    case TlField::Visible:
        // The argument was read as a real number, so any value other than zero shows the tile: 0.3
        // gives 1, where a conversion to a whole number first would cut it to 0.
        e->visible = real == 0.0f ? 0 : 1;
        break;
    }
}

// A tile that isn't found gives -1 for every field, with no fallback by field as in the sprite and
// background getters. For x or y that can't be told apart from a real position of -1.
template <TlField F> void F_TileGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!TileCount(argc, 1, kTileGetterNames[int(F)]))
        return;
    CLayerTileElement* e = TileElement(args);
    if (!e)
        return;
    switch (F) {
    case TlField::Sprite:
        result = RValue_Real(e->sprite);
        break;
    case TlField::XScale:
        result = RValue_Real(e->xscale);
        break;
    case TlField::YScale:
        result = RValue_Real(e->yscale);
        break;
    case TlField::Blend:
        result = RValue_Real(Unsigned(e->blend));
        break;
    case TlField::Alpha:
        result = RValue_Real(e->alpha);
        break;
    case TlField::X:
        result = RValue_Real(e->x);
        break;
    case TlField::Y:
        result = RValue_Real(e->y);
        break;
    case TlField::Visible:
        result = RValue_Real(e->visible ? 1 : 0);
        break;
    }
}

// Replaces the tile's source rectangle. The four numbers are stored as given, without a check
// against the sprite's size.
void F_TileRegion(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_CountText(argc, 5, "layer_tile_region() - wrong number of arguments"))
        return;
    CLayerTileElement* e = TileElement(args);
    if (!e)
        return;
    const int32_t id = e->id;
    const int32_t left = Arg_GetInt32(args, 1), top = Arg_GetInt32(args, 2), width = Arg_GetInt32(args, 3),
                  height = Arg_GetInt32(args, 4);
    // All four numbers are read before this one check, so the rectangle is either replaced as a
    // whole or left untouched.
    if (!(e = ElementAgain(e, id, kLayerElement_Tile, args, 1, 5)))
        return;
    e->left = left;
    e->top = top;
    e->width = width;
    e->height = height;
}

// Gives a script array of left, top, width and height, in the argument order of layer_tile_region.
// Without a tile the result is the number -1 and not an array, so a script has to test it before
// indexing.
void F_TileGetRegion(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_CountText(argc, 1, "layer_tile_get_region() - wrong number of arguments"))
        return;
    CLayerTileElement* e = TileElement(args);
    if (!e)
        return;
    const double v[4] = {double(e->left), double(e->top), double(e->width), double(e->height)};
    Array_CreateReals(&result, 4, v);
}

// ---- activation ----

void F_InstanceActivateLayer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (!LayerArgs_CountText(argc, 1, "instance_activate_layer() - wrong number of arguments"))
        return;
    CLayer* l = Layer_FindByArgument(args, 0, Layer_GetTargetRoom());
    if (!l)
        return;
    // Walks from the last element to the first, the opposite way to F_InstanceDeactivateLayer.
    for (CLayerElement* e = l->elements.tail; e; e = e->prev) {
        if (e->kind != kLayerElement_Instance)
            continue;
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
        // An instance element may have no instance attached; it is passed over without ending the
        // walk.
        if (!inst)
            continue;
        // An instance that is already active ends the walk. With A deactivated, B active and C
        // deactivated in list order, C is activated, the walk stops at B and A is left as it was.
        if (!(inst->instanceFlags & kInstanceFlag_Deactivated))
            break;
        Instance_Activate(inst); // the collision mark, the flag and the list marks
        DeactivatedInstances::Insert(inst);
    }
}

void F_InstanceDeactivateLayer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (!LayerArgs_CountText(argc, 1, "instance_deactivate_layer() - wrong number of arguments"))
        return;
    CLayer* l = Layer_FindByArgument(args, 0, Layer_GetTargetRoom());
    if (!l)
        return;
    // Walks from the first element to the last. The next pointer is read after the calls in the
    // body, so they must leave the element in its layer's list.
    for (CLayerElement* e = l->elements.head; e; e = e->next) {
        if (e->kind != kLayerElement_Instance)
            continue;
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
        if (!inst)
            continue;
        // Mirrors the stop in F_InstanceActivateLayer: the first instance already deactivated ends
        // the walk, and instances after it keep their state.
        if (inst->instanceFlags & kInstanceFlag_Deactivated)
            break;
        Instance_Deactivate(inst);
        DeactivatedInstances::Insert(inst);
    }
}

void F_LayerInstanceGetInstance(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The answer is an instance reference even on failure, then with index -4, so a script gets
    // the same kind of value in both cases.
    result = Layer_Ref(REF_Instance, -4);
    if (!LayerArgs_CountText(argc, 1, "layer_instance_get_instance() - wrong number of arguments"))
        return;
    auto* e = static_cast<CLayerInstanceElement*>(
        LayerElement_FindByArgument(args, Layer_GetTargetRoom(), kLayerElement_Instance));
    if (e)
        result = Layer_Ref(REF_Instance, e->instanceId);
}

} // namespace

// The number beside each function equals the argument count its body checks, so the two have to be
// changed together.
void LayerFunctions_RegisterBackgrounds() {
    Builtin_Add<F_BackgroundGetId, 1>("layer_background_get_id");
    Builtin_Add<F_BackgroundExists, 2>("layer_background_exists");
    Builtin_Add<F_BackgroundCreate, 2>("layer_background_create");
    Builtin_Add<F_BackgroundDestroy, 1>("layer_background_destroy");
    Builtin_Add<F_BackgroundSet<BgField::Visible>, 2>("layer_background_visible");
    Builtin_Add<F_BackgroundSet<BgField::HTiled>, 2>("layer_background_htiled");
    Builtin_Add<F_BackgroundSet<BgField::VTiled>, 2>("layer_background_vtiled");
    Builtin_Add<F_BackgroundSet<BgField::XScale>, 2>("layer_background_xscale");
    Builtin_Add<F_BackgroundSet<BgField::YScale>, 2>("layer_background_yscale");
    Builtin_Add<F_BackgroundSet<BgField::Stretch>, 2>("layer_background_stretch");
    Builtin_Add<F_BackgroundSet<BgField::Blend>, 2>("layer_background_blend");
    Builtin_Add<F_BackgroundSet<BgField::Alpha>, 2>("layer_background_alpha");
    Builtin_Add<F_BackgroundSet<BgField::Index>, 2>("layer_background_index");
    Builtin_Add<F_BackgroundSet<BgField::Speed>, 2>("layer_background_speed");
    Builtin_Add<F_BackgroundSet<BgField::Sprite>, 2>("layer_background_sprite");
    // A second name for the sprite setter. Because both entries run the same function, its count
    // error asks for the name of the running built-in.
    Builtin_Add<F_BackgroundSet<BgField::Sprite>, 2>("layer_background_change");
    Builtin_Add<F_BackgroundGet<BgField::Visible>, 1>("layer_background_get_visible");
    Builtin_Add<F_BackgroundGet<BgField::Sprite>, 1>("layer_background_get_sprite");
    Builtin_Add<F_BackgroundGet<BgField::HTiled>, 1>("layer_background_get_htiled");
    Builtin_Add<F_BackgroundGet<BgField::VTiled>, 1>("layer_background_get_vtiled");
    Builtin_Add<F_BackgroundGet<BgField::XScale>, 1>("layer_background_get_xscale");
    Builtin_Add<F_BackgroundGet<BgField::YScale>, 1>("layer_background_get_yscale");
    Builtin_Add<F_BackgroundGet<BgField::Stretch>, 1>("layer_background_get_stretch");
    Builtin_Add<F_BackgroundGet<BgField::Blend>, 1>("layer_background_get_blend");
    Builtin_Add<F_BackgroundGet<BgField::Alpha>, 1>("layer_background_get_alpha");
    Builtin_Add<F_BackgroundGet<BgField::Index>, 1>("layer_background_get_index");
    Builtin_Add<F_BackgroundGet<BgField::Speed>, 1>("layer_background_get_speed");
}

void LayerFunctions_RegisterSprites() {
    Builtin_Add<F_SpriteGetId, 2>("layer_sprite_get_id");
    Builtin_Add<F_SpriteExists, 2>("layer_sprite_exists");
    Builtin_Add<F_SpriteCreate, 4>("layer_sprite_create");
    Builtin_Add<F_SpriteDestroy, 1>("layer_sprite_destroy");
    Builtin_Add<F_SpriteSet<SpField::Sprite>, 2>("layer_sprite_change");
    // The frame index has its own function here, while its getter below comes from the shared
    // template.
    Builtin_Add<F_SpriteIndex, 2>("layer_sprite_index");
    Builtin_Add<F_SpriteSet<SpField::Speed>, 2>("layer_sprite_speed");
    Builtin_Add<F_SpriteSet<SpField::XScale>, 2>("layer_sprite_xscale");
    Builtin_Add<F_SpriteSet<SpField::YScale>, 2>("layer_sprite_yscale");
    Builtin_Add<F_SpriteSet<SpField::Angle>, 2>("layer_sprite_angle");
    Builtin_Add<F_SpriteSet<SpField::Blend>, 2>("layer_sprite_blend");
    Builtin_Add<F_SpriteSet<SpField::Alpha>, 2>("layer_sprite_alpha");
    Builtin_Add<F_SpriteSet<SpField::X>, 2>("layer_sprite_x");
    Builtin_Add<F_SpriteSet<SpField::Y>, 2>("layer_sprite_y");
    Builtin_Add<F_SpriteGet<SpField::Sprite>, 1>("layer_sprite_get_sprite");
    Builtin_Add<F_SpriteGet<SpField::Index>, 1>("layer_sprite_get_index");
    Builtin_Add<F_SpriteGet<SpField::Speed>, 1>("layer_sprite_get_speed");
    Builtin_Add<F_SpriteGet<SpField::XScale>, 1>("layer_sprite_get_xscale");
    Builtin_Add<F_SpriteGet<SpField::YScale>, 1>("layer_sprite_get_yscale");
    Builtin_Add<F_SpriteGet<SpField::Angle>, 1>("layer_sprite_get_angle");
    Builtin_Add<F_SpriteGet<SpField::Blend>, 1>("layer_sprite_get_blend");
    Builtin_Add<F_SpriteGet<SpField::Alpha>, 1>("layer_sprite_get_alpha");
    Builtin_Add<F_SpriteGet<SpField::X>, 1>("layer_sprite_get_x");
    Builtin_Add<F_SpriteGet<SpField::Y>, 1>("layer_sprite_get_y");
}

// These two work on the instances of a layer and not on an element named by id, and they are
// registered as a group of their own.
void LayerFunctions_RegisterActivation() {
    Builtin_Add<F_InstanceActivateLayer, 1>("instance_activate_layer");
    Builtin_Add<F_InstanceDeactivateLayer, 1>("instance_deactivate_layer");
}

void LayerFunctions_RegisterTiles() {
    // Registered with 2, though the body also accepts a single argument and checks the count
    // itself.
    Builtin_Add<F_TileExists, 2>("layer_tile_exists");
    Builtin_Add<F_TileCreate, 8>("layer_tile_create");
    Builtin_Add<F_TileDestroy, 1>("layer_tile_destroy");
    Builtin_Add<F_TileSet<TlField::Sprite>, 2>("layer_tile_change");
    Builtin_Add<F_TileSet<TlField::XScale>, 2>("layer_tile_xscale");
    Builtin_Add<F_TileSet<TlField::YScale>, 2>("layer_tile_yscale");
    Builtin_Add<F_TileSet<TlField::Blend>, 2>("layer_tile_blend");
    Builtin_Add<F_TileSet<TlField::Alpha>, 2>("layer_tile_alpha");
    Builtin_Add<F_TileSet<TlField::X>, 2>("layer_tile_x");
    Builtin_Add<F_TileSet<TlField::Y>, 2>("layer_tile_y");
    Builtin_Add<F_TileRegion, 5>("layer_tile_region");
    Builtin_Add<F_TileSet<TlField::Visible>, 2>("layer_tile_visible");
    Builtin_Add<F_TileGet<TlField::Sprite>, 1>("layer_tile_get_sprite");
    Builtin_Add<F_TileGet<TlField::XScale>, 1>("layer_tile_get_xscale");
    Builtin_Add<F_TileGet<TlField::YScale>, 1>("layer_tile_get_yscale");
    Builtin_Add<F_TileGet<TlField::Blend>, 1>("layer_tile_get_blend");
    Builtin_Add<F_TileGet<TlField::Alpha>, 1>("layer_tile_get_alpha");
    Builtin_Add<F_TileGet<TlField::X>, 1>("layer_tile_get_x");
    Builtin_Add<F_TileGet<TlField::Y>, 1>("layer_tile_get_y");
    Builtin_Add<F_TileGetRegion, 1>("layer_tile_get_region");
    Builtin_Add<F_TileGet<TlField::Visible>, 1>("layer_tile_get_visible");
    // Concerns instance elements, not tiles, but is registered at the end of this group.
    Builtin_Add<F_LayerInstanceGetInstance, 1>("layer_instance_get_instance");
}

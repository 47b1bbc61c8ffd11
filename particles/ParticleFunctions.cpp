// The "Particle.." group: the part_type_*, part_system_*, part_particles_*, part_emitter_* and effect_* built-ins
// and particle_get_info / part_system_get_info.
#include "particles/ParticleFunctions.h"

#include <cmath>

#include "graphics/backend/StateManager.h"
#include "script/BuiltinAdd.h"
#include "core/ConsoleOutput.h"
#include "particles/CParticleSystem.h"
#include "particles/CParticleType.h"
#include "particles/ParticleAssets.h"
#include "particles/ParticleEffects.h"
#include "particles/ParticleInfo.h"
#include "rooms/CRoom.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"
#include "script/ArgMayRunScript.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "sprites/CSprite.h"
#include "sprites/SpriteTable.h"

// Turns script calls into reads and writes of the particle types, systems and emitters held in
// global tables. Handle arguments are resolved to an index, with -1 standing for a failed read,
// and the record is then looked up by that index to set its fields, or the index is handed on to
// the particle code. Built-ins that take numbers look the record up again after reading them,
// because reading can run script. The effect calls add their particles to two shared systems or to
// one kept by a layer. InitParticleFunctions ties script names to these bodies and must run before
// scripts can call them by name.
#define BUILTIN(name) \
    static void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int32_t argc, \
                     [[maybe_unused]] RValue* args)

namespace {

// The position is counted from 1, so callers pass their argument index plus one. The number
// printed as the maximum is the table's count, not its last usable index. Callers still need a
// path for the time after the error, which is why the readers below go on to return -1.
void RaiseInvalid(int32_t position, uint32_t code, int32_t index, int32_t count) {
    Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), position,
                RefType_GetName(code), index, count);
}

// Keeps the low 32 bits of what was read and takes them as signed, so a low half of 0xFFFFFFFF
// comes out as -1. It makes no check that the index names anything; ReadType, ReadSystem,
// ReadEmitter and ReadAsset add that.
int32_t ReadRef(RValue* args, int32_t i, uint32_t code) { return int32_t(uint32_t(uint64_t(Arg_GetRef(args, i, code)))); }

// The index an existence test reads: -1 for undefined, a struct or a handle of another type.
int32_t ExistsIndex(RValue* args, int32_t i, uint32_t code) {
    // The kind is looked at before any conversion, so that undefined and structs are answered with
    // -1 here and never reach Arg_GetInt32.
    const uint32_t kind = RValue_GetKind(&args[i]);
    if (kind == RVK_Undefined || kind == RVK_Struct) return -1;
    // A handle counts only under its own type: index 3 of an emitter handle gives -1 when a system
    // is asked for, even if system 3 is there.
    if (kind == RVK_Ref) return RefHandle_Type(args[i].bits) == code ? RefHandle_Index(args[i].bits) : -1;
    // Other kinds are converted to a number and taken as a bare index, so scripts that keep plain
    // numbers still get an answer.
    return Arg_GetInt32(args, i);
}

// Type, system and emitter arguments: the index, or -1 after the invalid-reference error. A built-in that reads
// numbers after one takes its record by the index once they are read: reading a struct runs its valueOf, which may
// destroy the type, system or emitter.
int32_t ReadType(RValue* args, int32_t i) {
    const int32_t t = ReadRef(args, i, REF_ParticleType);
    if (ParticleType_Exists(t)) return t;
    RaiseInvalid(i + 1, REF_ParticleType, t, g_ParticleTypes.count);
    return -1;
}
// The pointer holds only as long as the type does, so use this where no number is read afterwards.
// After a failed read -1 goes into the lookup, and callers test the result for null.
CParticleType* ArgType(RValue* args, int32_t i) { return ParticleType_Get(ReadType(args, i)); }

int32_t ReadSystem(RValue* args, int32_t i) {
    const int32_t s = ReadRef(args, i, REF_ParticleSystemInstance);
    if (ParticleSystem_Get(s)) return s;
    RaiseInvalid(i + 1, REF_ParticleSystemInstance, s, g_ParticleSystems.count);
    return -1;
}

// Emitter indices have meaning only inside their system, so the system has to be read first. The
// check accepts a slot that is not in use; InUseEmitter is the stricter test.
int32_t ReadEmitter(int32_t system, RValue* args, int32_t i) {
    const int32_t e = ReadRef(args, i, REF_ParticleEmitter);
    CParticleSystem* ps = ParticleSystem_Get(system);
    // With no system there is no emitter count to report, so -1 comes back without a message from
    // here.
    if (!ps) return -1;
    if (ParticleSystem_GetEmitter(ps, e)) return e;
    RaiseInvalid(i + 1, REF_ParticleEmitter, e, ps->emitterCount);
    return -1;
}

// An asset argument: the index, or -1 after "... requested %d" (no maximum in the text).
int32_t ReadAsset(RValue* args, int32_t i) {
    const int32_t a = ReadRef(args, i, REF_ParticleSystemResource);
    if (ParticleSystemAsset_Get(a)) return a;
    Error_Raise("%s argument %d invalid reference to (%s) - requested %d", Function_CurrentName(), i + 1,
                RefType_GetName(REF_ParticleSystemResource), a);
    return -1;
}

// An index of -1 is still wrapped as a handle of the given type, with 0xFFFFFFFF as its index.
// Scripts therefore get a typed handle from a failed creation, and ReadRef turns its index back
// into -1.
void ReturnHandle(RValue& result, uint32_t code, int32_t index) {
    result = RValue_Ref(RefHandle_Make(code, uint32_t(index)));
}

} // namespace

// A string is looked up as a layer name and other values as a layer ID, both in the room that
// layer calls currently target, which need not be the one being played. Returns null after raising
// the error, so callers must test it. It stands outside the unnamed namespace and can be linked
// from other code.
CLayer* Particle_GetLayerArgument(RValue* args, int32_t i) {
    CRoom* room = Layer_GetTargetRoom();
    if (RValue_GetKind(&args[i]) == RVK_String) {
        const char* name = Arg_GetString(args, i);
        CLayer* layer = Room_FindLayerByName(room, name);
        if (!layer)
            Error_Raise("%s invalid argument %d layer name (%s) does not exist", Function_CurrentName(), i + 1, name);
        return layer;
    }
    const int32_t id = ReadRef(args, i, REF_Layer);
    CLayer* layer = Room_FindLayer(room, id);
    if (!layer) Error_Raise("%s invalid argument %d layer ID (%d) does not exist", Function_CurrentName(), i + 1, id);
    return layer;
}

namespace {

// ---- particle types ----

BUILTIN(F_PartTypeCreate) {
    ReturnHandle(result, REF_ParticleType, ParticleType_Create());
}
BUILTIN(F_PartTypeDestroy) {
    ParticleType_Destroy(ReadType(args, 0));
}
BUILTIN(F_PartTypeExists) {
    // The answer is a real 1 or 0 here and in the system and emitter tests, while particle_exists
    // returns a bool.
    result = RValue_Real(ParticleType_Exists(ExistsIndex(args, 0, REF_ParticleType)) ? 1 : 0);
}
BUILTIN(F_PartTypeClear) {
    ParticleType_Clear(ReadType(args, 0));
}
BUILTIN(F_PartTypeShape) {
    const int32_t index = ReadType(args, 0);
    const int32_t shape = Arg_GetInt32(args, 1);
    CParticleType* t = ParticleType_Get(index);
    if (!t) return;
    t->shape = shape;
    // Choosing a shape drops the sprite set earlier. The reverse does not hold: part_type_sprite
    // leaves the shape field as it was.
    t->sprite = -1;
}
BUILTIN(F_PartTypeSprite) {
    const int32_t index = ReadType(args, 0);
    const int32_t sprite = ReadRef(args, 1, REF_Sprite);
    if (!Sprite_Exists(sprite)) RaiseInvalid(2, REF_Sprite, sprite, int32_t(g_SpriteTable.items.size()));
    // The three flags are read into locals before the type is fetched, so the fields are written
    // together with no argument read in between.
    const bool animate = Arg_GetBool(args, 2), stretch = Arg_GetBool(args, 3), random = Arg_GetBool(args, 4);
    CParticleType* t = ParticleType_Get(index);
    if (!t) return;
    t->sprite = sprite;
    t->animate = animate;
    t->stretch = stretch;
    t->random = random;
}
BUILTIN(F_PartTypeSubimage) {
    const int32_t index = ReadType(args, 0);
    const int32_t frame = Arg_GetInt32(args, 1);
    if (CParticleType* t = ParticleType_Get(index)) t->frame = frame;
}

// Reads four reals after the type: min, max, incr, wiggle.
struct Four {
    float min, max, incr, wiggle;
    // Into one property of a type (its size along an axis, its speed or its direction).
    void Store(float& toMin, float& toMax, float& toIncr, float& toWiggle) const {
        // The targets are references to fields of a live type, so the caller must have looked the
        // type up after ReadFour had finished.
        toMin = min;
        toMax = max;
        toIncr = incr;
        toWiggle = wiggle;
    }
};
Four ReadFour(RValue* args) {
    // Braces make C++ evaluate the four reads from left to right, so any script they run goes in
    // argument order. The indices are fixed at 1 to 4, which needs the type to be argument 0.
    return {Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4)};
}

BUILTIN(F_PartTypeSize) {
    const int32_t t = ReadType(args, 0);
    const Four f = ReadFour(args);
    // The index is passed on rather than a pointer, so nothing fetched before ReadFour is used
    // after it.
    ParticleType_SetSize(t, f.min, f.max, f.incr, f.wiggle);
}
BUILTIN(F_PartTypeSizeX) {
    const int32_t index = ReadType(args, 0);
    const Four f = ReadFour(args);
    // Only the horizontal size is written; the vertical fields keep their values until
    // part_type_size_y or part_type_size changes them.
    if (CParticleType* t = ParticleType_Get(index)) f.Store(t->size_xmin, t->size_xmax, t->size_xincr, t->size_xwiggle);
}
BUILTIN(F_PartTypeSizeY) {
    const int32_t index = ReadType(args, 0);
    const Four f = ReadFour(args);
    if (CParticleType* t = ParticleType_Get(index)) f.Store(t->size_ymin, t->size_ymax, t->size_yincr, t->size_ywiggle);
}
BUILTIN(F_PartTypeScale) {
    const int32_t index = ReadType(args, 0);
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    CParticleType* t = ParticleType_Get(index);
    if (!t) return;
    t->xscale = x;
    t->yscale = y;
}
BUILTIN(F_PartTypeOrientation) {
    const int32_t t = ReadType(args, 0);
    const Four f = ReadFour(args);
    // Comes after the four numbers because it is argument 5, the last of the six the built-in is
    // registered with.
    const bool relative = Arg_GetBool(args, 5);
    ParticleType_SetOrientation(t, f.min, f.max, f.incr, f.wiggle, relative);
}
BUILTIN(F_PartTypeBlend) {
    CParticleType* t = ArgType(args, 0);
    const bool additive = Arg_GetBool(args, 1);
    if (t) t->additive = additive;
}
BUILTIN(F_PartTypeLife) {
    const int32_t index = ReadType(args, 0);
    const int32_t min = Arg_GetInt32(args, 1), max = Arg_GetInt32(args, 2);
    CParticleType* t = ParticleType_Get(index);
    if (!t) return;
    t->life_min = min;
    t->life_max = max;
}
BUILTIN(F_PartTypeStep) {
    const int32_t index = ReadType(args, 0);
    // The type to spawn is stored as a bare index with no existence test here, so the stored value
    // can be -1 or name a type that is destroyed later. The same goes for part_type_death.
    const int32_t number = Arg_GetInt32(args, 1), type = ReadRef(args, 2, REF_ParticleType);
    CParticleType* t = ParticleType_Get(index);
    if (!t) return;
    t->step_number = number;
    t->step_type = type;
}
BUILTIN(F_PartTypeDeath) {
    const int32_t index = ReadType(args, 0);
    const int32_t number = Arg_GetInt32(args, 1), type = ReadRef(args, 2, REF_ParticleType);
    CParticleType* t = ParticleType_Get(index);
    if (!t) return;
    t->death_number = number;
    t->death_type = type;
}
BUILTIN(F_PartTypeSpeed) {
    const int32_t index = ReadType(args, 0);
    const Four f = ReadFour(args);
    if (CParticleType* t = ParticleType_Get(index)) f.Store(t->speed_min, t->speed_max, t->speed_incr, t->speed_wiggle);
}
BUILTIN(F_PartTypeDirection) {
    const int32_t index = ReadType(args, 0);
    const Four f = ReadFour(args);
    if (CParticleType* t = ParticleType_Get(index)) f.Store(t->dir_min, t->dir_max, t->dir_incr, t->dir_wiggle);
}
BUILTIN(F_PartTypeGravity) {
    const int32_t index = ReadType(args, 0);
    const float amount = Arg_GetFloat(args, 1), dir = Arg_GetFloat(args, 2);
    CParticleType* t = ParticleType_Get(index);
    if (!t) return;
    t->grav_amount = amount;
    t->grav_dir = dir;
}

// One body serves all the colour calls: Mode is the value stored in color_mode and Count is how
// many colours follow the type. Count must not exceed 6, the size of the local array, and the
// registration must give Count + 1 arguments.
template <int32_t Mode, int32_t Count> void F_PartTypeColour(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t index = ReadType(args, 0);
    uint32_t values[6];
    // Colours are gathered in a local array first, since reading one may run script that destroys
    // the type. With Count 3, arguments 1 to 3 go to values[0] to values[2].
    for (int32_t k = 0; k < Count; ++k) values[k] = uint32_t(Arg_GetInt32(args, 1 + k));
    CParticleType* t = ParticleType_Get(index);
    if (!t) return;
    t->color_mode = Mode;
    // Entries from Count up keep what an earlier call left there, so they mean nothing under the
    // new mode. After a six-value call, a one-colour call changes colour[0] alone.
    for (int32_t k = 0; k < Count; ++k) t->colour[k] = values[k];
}
BUILTIN(F_PartTypeAlpha1) {
    const int32_t index = ReadType(args, 0);
    const float a = Arg_GetFloat(args, 1);
    CParticleType* t = ParticleType_Get(index);
    if (!t) return;
    // Types hold three alpha values whichever call set them, so a single alpha is stored in all
    // three.
    t->alpha1 = t->alpha2 = t->alpha3 = a;
}
BUILTIN(F_PartTypeAlpha2) {
    const int32_t index = ReadType(args, 0);
    const float a1 = Arg_GetFloat(args, 1), a2 = Arg_GetFloat(args, 2);
    CParticleType* t = ParticleType_Get(index);
    if (!t) return;
    t->alpha1 = a1;
    // The middle value is the mean of the two ends, which keeps the fade a straight line: 1 and 0
    // are stored as 1, 0.5 and 0.
    t->alpha2 = (a1 + a2) * 0.5f;
    t->alpha3 = a2;
}
BUILTIN(F_PartTypeAlpha3) {
    const int32_t index = ReadType(args, 0);
    const float a1 = Arg_GetFloat(args, 1), a2 = Arg_GetFloat(args, 2), a3 = Arg_GetFloat(args, 3);
    CParticleType* t = ParticleType_Get(index);
    if (!t) return;
    t->alpha1 = a1;
    t->alpha2 = a2;
    t->alpha3 = a3;
}

// ---- systems ----

BUILTIN(F_ParticleExists) {
    // This asks about a particle system asset, not a running system; part_system_exists does the
    // latter.
    result = RValue_Bool(ParticleSystemAsset_Get(ExistsIndex(args, 0, REF_ParticleSystemResource)) != nullptr);
}
BUILTIN(F_PartSystemCreate) {
    // The argument is optional, so argc chooses between building from an asset and making an empty
    // system. Both ways make a persistent system.
    if (argc >= 1) {
        const int32_t asset = ReadAsset(args, 0);
        if (asset < 0) {
            Error_Raise("%s particle system resource %d does not exist", Function_CurrentName(),
                        ReadRef(args, 0, REF_ParticleSystemResource));
            ReturnHandle(result, REF_ParticleSystemInstance, -1);
            return;
        }
        // The -1 stands where part_system_create_layer passes a layer ID, so no layer is named
        // here.
        ReturnHandle(result, REF_ParticleSystemInstance, ParticleSystem_CreateFromAsset(asset, -1, true, nullptr));
        return;
    }
    // The element is what ties a system to a layer. It is taken from the pool before it is known
    // whether a layer can hold it, so a failed placement has to give it back.
    CLayerParticleSystemElement* e = LayerElementPool_AllocParticleSystem();
    if (Layer_AddElementAtDepth(0, e) == -1) {
        // No room yet (a global script): the system starts on no layer, and the next room start places it at
        // depth 0, as it does for every kept system.
        LayerElementPool_Free(e);
        // The element is back in the pool, and passing it on would tie the new system to memory
        // that the pool can hand out again.
        e = nullptr;
    }
    ReturnHandle(result, REF_ParticleSystemInstance, ParticleSystem_Create(-1, true, e));
}
BUILTIN(F_PartSystemCreateLayer) {
    // Set first so that each early return below leaves the script a handle with index -1.
    ReturnHandle(result, REF_ParticleSystemInstance, -1);
    if (argc < 1) return;
    CLayer* layer = Particle_GetLayerArgument(args, 0);
    // Without a second argument the system is not persistent, unlike one made by
    // part_system_create.
    const bool persistent = argc >= 2 ? Arg_GetBool(args, 1) : false;
    if (!layer) return;
    if (argc >= 3) {
        const int32_t asset = ReadAsset(args, 2);
        if (asset < 0) {
            Error_Raise("%s particle system resource %d does not exist", Function_CurrentName(),
                        ReadRef(args, 2, REF_ParticleSystemResource));
            return;
        }
        ReturnHandle(result, REF_ParticleSystemInstance,
                     ParticleSystem_CreateFromAsset(asset, layer->id, persistent, nullptr));
        return;
    }
    // The element comes from the layer that was found, so unlike part_system_create there is none
    // to place or free here. With no element the handle of -1 stands.
    CLayerParticleSystemElement* e = ParticleSystem_GetLayerElement(layer->id);
    if (!e) return;
    ReturnHandle(result, REF_ParticleSystemInstance, ParticleSystem_Create(layer->id, persistent, e));
}
BUILTIN(F_PartSystemDestroy) {
    // Uses ReadRef and not ReadSystem, so a handle whose system is already gone does not raise the
    // invalid-reference error from here.
    ParticleSystem_Destroy(ReadRef(args, 0, REF_ParticleSystemInstance));
}
BUILTIN(F_PartSystemExists) {
    result = RValue_Real(ParticleSystem_Get(ExistsIndex(args, 0, REF_ParticleSystemInstance)) ? 1 : 0);
}
BUILTIN(F_PartSystemClear) {
    ParticleSystem_Clear(ReadSystem(args, 0), true);
}
// The system always comes from argument 0. The pointer must not be kept across a read that can run
// script; built-ins that read numbers keep the index and look the system up afterwards.
CParticleSystem* ArgSystem(RValue* args) { return ParticleSystem_Get(ReadSystem(args, 0)); }
BUILTIN(F_PartSystemDrawOrder) {
    CParticleSystem* ps = ArgSystem(args);
    const bool v = Arg_GetBool(args, 1);
    if (ps) ps->oldtonew = v;
}
BUILTIN(F_PartSystemDepth) {
    const int32_t s = ReadSystem(args, 0);
    const float depth = Arg_GetFloat(args, 1);
    // Passed by index because the depth was read in between and the system may have gone by then.
    ParticleSystem_SetDepth(s, depth);
}
BUILTIN(F_PartSystemColour) {
    const int32_t system = ReadSystem(args, 0);
    const uint32_t colour = uint32_t(Arg_GetInt32(args, 1));
    const float alpha = Arg_GetFloat(args, 2);
    CParticleSystem* ps = ParticleSystem_Get(system);
    if (!ps) return;
    ps->colour = colour;
    ps->alpha = alpha;
}
BUILTIN(F_PartSystemPosition) {
    const int32_t system = ReadSystem(args, 0);
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    CParticleSystem* ps = ParticleSystem_Get(system);
    if (!ps) return;
    ps->x = x;
    ps->y = y;
}
BUILTIN(F_PartSystemAngle) {
    const int32_t system = ReadSystem(args, 0);
    const float a = Arg_GetFloat(args, 1);
    if (CParticleSystem* ps = ParticleSystem_Get(system)) ps->angle = a;
}
BUILTIN(F_PartSystemAutomaticUpdate) {
    CParticleSystem* ps = ArgSystem(args);
    const bool v = Arg_GetBool(args, 1);
    if (ps) ps->automaticUpdate = v;
}
BUILTIN(F_PartSystemAutomaticDraw) {
    CParticleSystem* ps = ArgSystem(args);
    const bool v = Arg_GetBool(args, 1);
    if (ps) ps->automaticDraw = v;
}
BUILTIN(F_PartSystemGlobalSpace) {
    CParticleSystem* ps = ArgSystem(args);
    const bool v = Arg_GetBool(args, 1);
    if (ps) ps->global_space = v;
}
BUILTIN(F_PartSystemUpdate) {
    ParticleSystem_Update(ReadSystem(args, 0));
}
BUILTIN(F_PartSystemDrawit) {
    const int32_t s = ReadSystem(args, 0);
    CParticleSystem* ps = ParticleSystem_Get(s);
    if (!ps) return;
    // The angle is kept in degrees and 0.017453292 is pi / 180, so 90 gives a cosine of about 0
    // and a sine of 1.
    const float a = ps->angle * 0.017453292f, c = std::cos(a), sn = std::sin(a);
    Matrix m;
    Matrix_Identity(&m);
    m(0, 0) = c;
    m(0, 1) = -sn;
    m(1, 0) = sn;
    m(1, 1) = c;
    // The last row moves the turn's centre to the system's position, so that point stays where it
    // is. With the system at (100, 50) and 90 degrees the row is (50, 150): (100, 50) maps to
    // itself and (110, 50) to (100, 40). At angle 0 the matrix is the identity, so the position
    // alone shifts nothing.
    m(3, 0) = -ps->x * c - ps->y * sn + ps->x;
    m(3, 1) = ps->x * sn - ps->y * c + ps->y;
    // A copy, not a reference, because the state's world matrix is replaced below and this one has
    // to be put back.
    const Matrix w = g_GRState.matrices[kMatrix_World];
    Matrix out;
    Matrix_Multiply(&out, &m, &w);
    // Also kept on the system, so its transform field matches the matrix used for this draw.
    ps->transform = out;
    GR_D3D_SetMatrix(kMatrix_World, &out);
    ParticleSystem_Draw(s, 0xFFFFFF, 1.0f);
    // Without this, whatever is drawn next would be turned along with the system.
    GR_D3D_SetMatrix(kMatrix_World, &w);
}
BUILTIN(F_PartSystemGetLayer) {
    result = RValue_Real(-1);
    CParticleSystem* ps = ArgSystem(args);
    if (!ps) return;
    CLayer* layer = nullptr;
    // The system stores its element's ID and no layer, so the layer is found by searching the
    // current room for that element. If the element is not in this room the answer stays -1.
    if (Room_FindElement(Room_Current(), ps->elementId, &layer) && layer) result = RValue_Real(layer->id);
}
BUILTIN(F_PartSystemLayer) {
    const int32_t s = ReadSystem(args, 0);
    CLayer* layer = Particle_GetLayerArgument(args, 1);
    // Both arguments are read before this test, so a bad system and a bad layer are each reported.
    if (s < 0 || !layer) return;
    ParticleSystem_SetLayer(s, layer->id);
}
BUILTIN(F_ParticleGetInfo) {
    // Only a handle typed as a system instance counts as live. A plain number goes in with live
    // false, even when a system with that index exists; part_system_get_info passes true for the
    // same number.
    const bool live = RValue_GetKind(&args[0]) == RVK_Ref && RefHandle_Type(args[0].bits) == REF_ParticleSystemInstance;
    ParticleSystem_BuildInfo(result, args, live);
}
BUILTIN(F_PartSystemGetInfo) {
    ParticleSystem_BuildInfo(result, args, true);
}

// ---- particles ----

BUILTIN(F_PartParticlesCreate) {
    const int32_t s = ReadSystem(args, 0);
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    const int32_t t = ReadType(args, 3);
    const int32_t number = Arg_GetInt32(args, 4);
    // Looked up only now, after the last argument: reading the numbers may have destroyed the
    // system or the type since their handles were checked.
    CParticleSystem* ps = ParticleSystem_Get(s);
    if (!ps) {
        // Goes to the debug console and does not raise an error. A handle that was bad from the
        // start has already raised one in ReadSystem.
        g_DebugConsole.Output("part_particles_create :: particle system does not exist!");
        return;
    }
    if (!ParticleType_Exists(t)) {
        g_DebugConsole.Output("part_particles_create :: particle type does not exist!");
        return;
    }
    // Particles belong to an emitter, so a call that names none borrows the first one that is in
    // use and enabled. With slot 0 null, slot 1 disabled and slot 2 enabled, the target is 2, and
    // the loop stops there.
    int32_t target = -1;
    for (int32_t i = 0; i < ps->emitterCount && target < 0; ++i)
        if (ps->emitters[i] && ps->emitters[i]->inUse && ps->emitters[i]->enabled) target = i;
    // When no emitter fits, one is added and stays in the system, where a later call can find it.
    // A negative index means that none could be added.
    if (target < 0) target = ParticleSystem_AddEmitter(s);
    if (target < 0) return;
    // The emitter array is read again through ps here, after the possible add, and not from a
    // pointer saved earlier.
    ParticleEmitter_AddParticles(ps, ps->emitters[target], x, y, t, number, false, 0);
}
BUILTIN(F_PartParticlesCreateColour) {
    const int32_t s = ReadSystem(args, 0);
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    const int32_t t = ReadType(args, 3);
    const uint32_t colour = uint32_t(Arg_GetInt32(args, 4));
    const int32_t number = Arg_GetInt32(args, 5);
    ParticleSystem_CreateParticles(s, x, y, t, colour, number);
}
BUILTIN(F_PartParticlesBurst) {
    const int32_t s = ReadSystem(args, 0);
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    const int32_t a = ReadAsset(args, 3);
    ParticleSystem_Burst(s, x, y, a);
}
BUILTIN(F_PartParticlesClear) {
    ParticleSystem_ClearParticles(ReadSystem(args, 0));
}
BUILTIN(F_PartParticlesCount) {
    result = RValue_Real(ParticleSystem_ParticleCount(ReadSystem(args, 0)));
}

// ---- emitters ----

BUILTIN(F_PartEmitterCreate) {
    const int32_t s = ReadSystem(args, 0);
    // After a bad system nothing is added and the script gets an emitter handle with index -1.
    ReturnHandle(result, REF_ParticleEmitter, s < 0 ? -1 : ParticleSystem_AddEmitter(s));
}
BUILTIN(F_PartEmitterDestroy) {
    // Both handles are read without an existence test, so destroying an emitter twice raises no
    // invalid-reference error from here.
    const int32_t s = ReadRef(args, 0, REF_ParticleSystemInstance);
    const int32_t e = ReadRef(args, 1, REF_ParticleEmitter);
    ParticleEmitter_Destroy(s, e);
}
BUILTIN(F_PartEmitterDestroyAll) {
    const int32_t s = ReadSystem(args, 0);
    CParticleSystem* ps = ParticleSystem_Get(s);
    if (!ps) return;
    // Goes from the last slot down, so the walk still reaches each lower slot if destroying one
    // shortens the count.
    for (int32_t i = ps->emitterCount - 1; i >= 0; --i) ParticleEmitter_Destroy(s, i);
}
BUILTIN(F_PartEmitterExists) {
    // Either argument may name nothing, in which case null or -1 is passed on and the answer is 0
    // with no error raised.
    CParticleSystem* ps = ParticleSystem_Get(ExistsIndex(args, 0, REF_ParticleSystemInstance));
    const CParticleEmitter* e = ParticleSystem_GetEmitter(ps, ExistsIndex(args, 1, REF_ParticleEmitter));
    // A slot can hold an emitter record that is not in use, so finding the record is not enough.
    result = RValue_Real(e && e->inUse ? 1 : 0);
}

// The emitter ei of system s when it is in use, else null.
CParticleEmitter* InUseEmitter(int32_t s, int32_t ei) {
    // Raises no error, which lets built-ins repeat the lookup after reading their numbers without
    // a second message.
    CParticleEmitter* e = ParticleSystem_GetEmitter(ParticleSystem_Get(s), ei);
    return e && e->inUse ? e : nullptr;
}

// The emitter of the first two arguments when it is in use, else null (errors raised for bad handles).
CParticleEmitter* InUseEmitter(RValue* args, int32_t* systemOut = nullptr, int32_t* emitterOut = nullptr) {
    const int32_t s = ReadSystem(args, 0);
    // The emitter is not looked at once the system has failed, so one bad system gives one error
    // and not two.
    const int32_t ei = s < 0 ? -1 : ReadEmitter(s, args, 1);
    // Both outputs are written even when null is returned, so callers may use their uninitialised
    // locals after the call.
    if (systemOut) *systemOut = s;
    if (emitterOut) *emitterOut = ei;
    return InUseEmitter(s, ei);
}

BUILTIN(F_PartEmitterClear) {
    int32_t s, e;
    if (InUseEmitter(args, &s, &e)) ParticleEmitter_Reset(s, e);
}
BUILTIN(F_PartEmitterEnable) {
    CParticleEmitter* e = InUseEmitter(args);
    const bool on = Arg_GetBool(args, 2);
    if (e) e->enabled = on;
}
BUILTIN(F_PartEmitterRelative) {
    CParticleEmitter* e = InUseEmitter(args);
    const bool on = Arg_GetBool(args, 2);
    if (e) e->relative = on;
}
BUILTIN(F_PartEmitterRegion) {
    int32_t system, emitter;
    // Called for its checks and the two indices; the pointer is dropped on purpose, as the numbers
    // read next may run script that destroys the emitter.
    InUseEmitter(args, &system, &emitter);
    const float xmin = Arg_GetFloat(args, 2), xmax = Arg_GetFloat(args, 3), ymin = Arg_GetFloat(args, 4),
                ymax = Arg_GetFloat(args, 5);
    const int32_t shape = Arg_GetInt32(args, 6), distribution = Arg_GetInt32(args, 7);
    // The lookup that counts. If the emitter went away while the numbers were read, nothing is
    // written.
    CParticleEmitter* e = InUseEmitter(system, emitter);
    if (!e) return;
    e->xmin = xmin;
    e->xmax = xmax;
    e->ymin = ymin;
    e->ymax = ymax;
    e->shape = shape;
    e->distribution = distribution;
}
BUILTIN(F_PartEmitterBurst) {
    int32_t s, ei;
    // As in part_emitter_region, only the checks and indices are wanted here.
    InUseEmitter(args, &s, &ei);
    const int32_t t = ReadType(args, 2);
    // Read as a real, cut to a whole number and turned back into the float the emitter call takes,
    // so 2.7 becomes 2.
    const float number = float(Particle_TruncToInt32(Arg_GetFloat(args, 3)));
    if (t < 0) return;
    ParticleEmitter_Emit(s, ei, t, number);
}
BUILTIN(F_PartEmitterStream) {
    const int32_t s = ReadSystem(args, 0);
    // ReadEmitter needs a valid system, so it is skipped after a failed one. An emitter that
    // exists but is not in use passes this check.
    const int32_t ei = s < 0 ? -1 : ReadEmitter(s, args, 1);
    const int32_t t = ReadType(args, 2);
    const float number = float(Particle_TruncToInt32(Arg_GetFloat(args, 3)));
    if (t < 0) return;
    ParticleEmitter_Stream(s, ei, t, number);
}

// Reads argument 4, which is the unit in both built-ins that call this; the error text counts it
// as 5.
bool ReadUnit(RValue* args, int32_t* unit) {
    *unit = Arg_GetInt32(args, 4);
    // The unsigned cast lets one comparison catch both sides: 0 and 1 pass, 2 fails, and -1
    // becomes 4294967295 and fails too.
    if (uint32_t(*unit) > 1u) {
        Error_Raise("%s invalid argument %d expecting a time source unit", Function_CurrentName(), 5);
        return false;
    }
    return true;
}
BUILTIN(F_PartEmitterDelay) {
    int32_t system, emitter;
    InUseEmitter(args, &system, &emitter);
    const float min = Arg_GetFloat(args, 2), max = Arg_GetFloat(args, 3);
    int32_t unit;
    ReadUnit(args, &unit);
    CParticleEmitter* e = InUseEmitter(system, emitter);
    if (!e) return;
    e->delay_min = min;
    e->delay_max = max;
    e->delay_unit = unit;
    // Called after the fields are stored, so the reset works on the new range and unit and not on
    // the old ones. part_emitter_interval keeps the same order.
    ParticleEmitter_ResetDelay(e);
}
BUILTIN(F_PartEmitterInterval) {
    int32_t system, emitter;
    InUseEmitter(args, &system, &emitter);
    const float min = Arg_GetFloat(args, 2), max = Arg_GetFloat(args, 3);
    int32_t unit;
    ReadUnit(args, &unit);
    CParticleEmitter* e = InUseEmitter(system, emitter);
    if (!e) return;
    e->interval_min = min;
    e->interval_max = max;
    e->interval_unit = unit;
    ParticleEmitter_ResetInterval(e);
}

// ---- effects ----

struct EffectArgs {
    int32_t kind;
    float x, y;
    int32_t size;
    uint32_t colour;
};
EffectArgs ReadEffect(RValue* args, int32_t first) {
    // The five values must follow one another from first, which is 0 for the shared systems and 1
    // when a layer or depth comes before them. Braces keep the reads in argument order.
    return {Arg_GetInt32(args, first), Arg_GetFloat(args, first + 1), Arg_GetFloat(args, first + 2),
            Arg_GetInt32(args, first + 3), uint32_t(Arg_GetInt32(args, first + 4))};
}
BUILTIN(F_EffectCreateBelow) {
    const EffectArgs a = ReadEffect(args, 0);
    // Tested after the arguments are read, since they may run script that destroys the shared
    // system. The index is -1 then as well as before first use, so it is made again on demand.
    if (Effect_SystemBelow() == -1) Effect_SetupPresets();
    // Asked for again because the setup above may just have changed the index.
    Effect_Create(Effect_SystemBelow(), a.kind, a.x, a.y, a.size, a.colour);
}
BUILTIN(F_EffectCreateAbove) {
    const EffectArgs a = ReadEffect(args, 0);
    if (Effect_SystemAbove() == -1) Effect_SetupPresets();
    Effect_Create(Effect_SystemAbove(), a.kind, a.x, a.y, a.size, a.colour);
}
void EffectOnLayer(CLayer* layer, const EffectArgs& a) {
    // Each layer remembers one system for its effects. The serial is checked with the index,
    // because an index can come to name a different system after the first one is destroyed.
    if (!ParticleSystem_GetSame(layer->effectParticleSystem, layer->effectParticleSystemSerial)) {
        CLayerParticleSystemElement* e = ParticleSystem_GetLayerElement(layer->id);
        // Made not persistent, unlike the systems from part_system_create. If the layer gives no
        // element, -1 is stored.
        layer->effectParticleSystem = e ? ParticleSystem_Create(layer->id, false, e) : -1;
        const CParticleSystem* ps = ParticleSystem_Get(layer->effectParticleSystem);
        // Must be taken from the system just made; a stale serial would fail the test above and
        // make a new system for the next effect too. 0 stands for no system.
        layer->effectParticleSystemSerial = ps ? ps->serial : 0;
    }
    Effect_Create(layer->effectParticleSystem, a.kind, a.x, a.y, a.size, a.colour);
}
BUILTIN(F_EffectCreateLayer) {
    CLayer* layer = Particle_GetLayerArgument(args, 0);
    const EffectArgs a = ReadEffect(args, 1);
    // A struct's valueOf may have destroyed the layer.
    if (layer && Arg_MayRunScript(args, 1, 6)) layer = Particle_GetLayerArgument(args, 0);
    if (!layer) {
        Error_Raise("Specified layer does not exist");
        return;
    }
    EffectOnLayer(layer, a);
}
BUILTIN(F_EffectCreateDepth) {
    // Depth and effect values are read before the room is fetched, so no argument is read while
    // the layer list is being walked.
    const int32_t depth = Arg_GetInt32(args, 0);
    const EffectArgs a = ReadEffect(args, 1);
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = nullptr;
    if (room) {
        for (CLayer* l = room->layers.head; l; l = l->next) {
            // Relies on the list being in order of rising depth. With layers at -100, 0 and 50, a
            // search for 10 stops at 50 and a new layer is made.
            if (l->depth > depth) break;
            // Only dynamic layers are shared. Another kind of layer at the same depth is passed
            // over, and the search goes on to the next one.
            if (l->depth == depth && l->dynamic) {
                layer = l;
                break;
            }
        }
    }
    // Without a room there is nothing to hold a new layer.
    if (!layer && room) layer = Room_CreateDynamicLayer(room, depth);
    // With no room the call ends quietly, where effect_create_layer raises an error for a missing
    // layer.
    if (layer) EffectOnLayer(layer, a);
}
BUILTIN(F_EffectClear) {
    // Empties the two shared systems without destroying them. Effects put on layers by
    // effect_create_layer and effect_create_depth live in other systems and are left alone.
    ParticleSystem_ClearParticles(Effect_SystemBelow());
    ParticleSystem_ClearParticles(Effect_SystemAbove());
}

} // namespace

// The number beside each function is its argument count and must cover the highest index its body
// reads. For part_type_orientation that is the type, four numbers and a flag, so 6.
void InitParticleFunctions() {
    Builtin_Add<F_PartTypeCreate, 0>("part_type_create");
    Builtin_Add<F_PartTypeDestroy, 1>("part_type_destroy");
    Builtin_Add<F_PartTypeExists, 1>("part_type_exists");
    Builtin_Add<F_PartTypeClear, 1>("part_type_clear");
    Builtin_Add<F_PartTypeShape, 2>("part_type_shape");
    Builtin_Add<F_PartTypeSprite, 5>("part_type_sprite");
    Builtin_Add<F_PartTypeSubimage, 2>("part_type_subimage");
    Builtin_Add<F_PartTypeSize, 5>("part_type_size");
    Builtin_Add<F_PartTypeSizeX, 5>("part_type_size_x");
    Builtin_Add<F_PartTypeSizeY, 5>("part_type_size_y");
    Builtin_Add<F_PartTypeScale, 3>("part_type_scale");
    Builtin_Add<F_PartTypeLife, 3>("part_type_life");
    Builtin_Add<F_PartTypeStep, 3>("part_type_step");
    Builtin_Add<F_PartTypeDeath, 3>("part_type_death");
    Builtin_Add<F_PartTypeSpeed, 5>("part_type_speed");
    Builtin_Add<F_PartTypeDirection, 5>("part_type_direction");
    Builtin_Add<F_PartTypeOrientation, 6>("part_type_orientation");
    Builtin_Add<F_PartTypeGravity, 3>("part_type_gravity");
    // The count is the template's number of colours plus one for the type: 2 gives 3 here, and 6
    // gives 7 below.
    Builtin_Add<F_PartTypeColour<kParticleColour_Mix, 2>, 3>("part_type_color_mix");
    Builtin_Add<F_PartTypeColour<kParticleColour_RGB, 6>, 7>("part_type_color_rgb");
    Builtin_Add<F_PartTypeColour<kParticleColour_HSV, 6>, 7>("part_type_color_hsv");
    Builtin_Add<F_PartTypeColour<kParticleColour_One, 1>, 2>("part_type_color1");
    Builtin_Add<F_PartTypeColour<kParticleColour_Two, 2>, 3>("part_type_color2");
    Builtin_Add<F_PartTypeColour<kParticleColour_Three, 3>, 4>("part_type_color3");
    // The British spellings use the same template arguments as the American ones above, so a
    // change to one set has to be made in the other.
    Builtin_Add<F_PartTypeColour<kParticleColour_Mix, 2>, 3>("part_type_colour_mix");
    Builtin_Add<F_PartTypeColour<kParticleColour_RGB, 6>, 7>("part_type_colour_rgb");
    Builtin_Add<F_PartTypeColour<kParticleColour_HSV, 6>, 7>("part_type_colour_hsv");
    Builtin_Add<F_PartTypeColour<kParticleColour_One, 1>, 2>("part_type_colour1");
    Builtin_Add<F_PartTypeColour<kParticleColour_Two, 2>, 3>("part_type_colour2");
    Builtin_Add<F_PartTypeColour<kParticleColour_Three, 3>, 4>("part_type_colour3");
    Builtin_Add<F_PartTypeAlpha1, 2>("part_type_alpha1");
    Builtin_Add<F_PartTypeAlpha2, 3>("part_type_alpha2");
    Builtin_Add<F_PartTypeAlpha3, 4>("part_type_alpha3");
    Builtin_Add<F_PartTypeBlend, 2>("part_type_blend");
    Builtin_Add<F_ParticleGetInfo, 1>("particle_get_info");
    Builtin_Add<F_ParticleExists, 1>("particle_exists");
    // Added with -1 in place of a count, as is part_system_create_layer, because both take
    // optional arguments and look at argc themselves.
    Function_Add("part_system_create", F_PartSystemCreate, -1);
    Builtin_Add<F_PartSystemDestroy, 1>("part_system_destroy");
    Builtin_Add<F_PartSystemExists, 1>("part_system_exists");
    Builtin_Add<F_PartSystemClear, 1>("part_system_clear");
    Builtin_Add<F_PartSystemDrawOrder, 2>("part_system_draw_order");
    Builtin_Add<F_PartSystemDepth, 2>("part_system_depth");
    Builtin_Add<F_PartSystemColour, 3>("part_system_color");
    Builtin_Add<F_PartSystemColour, 3>("part_system_colour");
    Builtin_Add<F_PartSystemPosition, 3>("part_system_position");
    Builtin_Add<F_PartSystemAngle, 2>("part_system_angle");
    Builtin_Add<F_PartSystemAutomaticUpdate, 2>("part_system_automatic_update");
    Builtin_Add<F_PartSystemAutomaticDraw, 2>("part_system_automatic_draw");
    Builtin_Add<F_PartSystemUpdate, 1>("part_system_update");
    Builtin_Add<F_PartSystemDrawit, 1>("part_system_drawit");
    Function_Add("part_system_create_layer", F_PartSystemCreateLayer, -1);
    Builtin_Add<F_PartSystemGetLayer, 1>("part_system_get_layer");
    Builtin_Add<F_PartSystemLayer, 2>("part_system_layer");
    Builtin_Add<F_PartSystemGlobalSpace, 2>("part_system_global_space");
    Builtin_Add<F_PartSystemGetInfo, 1>("part_system_get_info");
    Builtin_Add<F_PartParticlesCreate, 5>("part_particles_create");
    Builtin_Add<F_PartParticlesCreateColour, 6>("part_particles_create_color");
    Builtin_Add<F_PartParticlesCreateColour, 6>("part_particles_create_colour");
    Builtin_Add<F_PartParticlesBurst, 4>("part_particles_burst");
    Builtin_Add<F_PartParticlesClear, 1>("part_particles_clear");
    Builtin_Add<F_PartParticlesCount, 1>("part_particles_count");
    Builtin_Add<F_PartEmitterCreate, 1>("part_emitter_create");
    Builtin_Add<F_PartEmitterDestroy, 2>("part_emitter_destroy");
    Builtin_Add<F_PartEmitterDestroyAll, 1>("part_emitter_destroy_all");
    Builtin_Add<F_PartEmitterEnable, 3>("part_emitter_enable");
    Builtin_Add<F_PartEmitterExists, 2>("part_emitter_exists");
    Builtin_Add<F_PartEmitterClear, 2>("part_emitter_clear");
    Builtin_Add<F_PartEmitterRegion, 8>("part_emitter_region");
    Builtin_Add<F_PartEmitterBurst, 4>("part_emitter_burst");
    Builtin_Add<F_PartEmitterStream, 4>("part_emitter_stream");
    Builtin_Add<F_PartEmitterDelay, 5>("part_emitter_delay");
    Builtin_Add<F_PartEmitterInterval, 5>("part_emitter_interval");
    Builtin_Add<F_PartEmitterRelative, 3>("part_emitter_relative");
    Builtin_Add<F_EffectCreateBelow, 5>("effect_create_below");
    Builtin_Add<F_EffectCreateAbove, 5>("effect_create_above");
    // The layer or depth comes before the five effect values, so these two take 6 arguments where
    // the shared-system calls take 5.
    Builtin_Add<F_EffectCreateLayer, 6>("effect_create_layer");
    Builtin_Add<F_EffectCreateDepth, 6>("effect_create_depth");
    Builtin_Add<F_EffectClear, 0>("effect_clear");
}

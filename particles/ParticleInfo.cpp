/*
 * Copies a particle system into a struct that scripts can read. The entry point first resolves its
 * argument to a live system or an asset, then writes the system's own fields from that source.
 * Emitters from either source go into one list of pointers, so the code that builds the array is
 * shared. Each listed emitter gets a struct, with its particle type's struct nested inside.
 */
#include "particles/ParticleInfo.h"

#include <vector>

#include "particles/CParticleSystem.h"
#include "particles/CParticleType.h"
#include "particles/ParticleAssets.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"

namespace {

// Reads t without a null check, so the caller must look the type up first. The index is passed
// separately because it is needed for the reference in "ind".
void TypeStruct(ScriptObject* s, int32_t index, const CParticleType* t) {
    s->SetRef("ind", RefHandle_Make(REF_ParticleType, uint32_t(index)));
    s->SetRef("sprite", RefHandle_Make(REF_Sprite, uint32_t(t->sprite)));
    s->SetReal("frame", t->frame);
    s->SetBool("animate", t->animate);
    s->SetBool("stretch", t->stretch);
    s->SetBool("random", t->random);
    s->SetReal("shape", t->shape);
    const struct {
        const char* key;
        float value;
    } floats[] = {{"size_xmin", t->size_xmin},   {"size_xmax", t->size_xmax},       {"size_ymin", t->size_ymin},
                  {"size_ymax", t->size_ymax},   {"size_xincr", t->size_xincr},     {"size_yincr", t->size_yincr},
                  {"size_xwiggle", t->size_xwiggle}, {"size_ywiggle", t->size_ywiggle}, {"xscale", t->xscale},
                  {"yscale", t->yscale}};
    for (const auto& f : floats) s->SetReal(f.key, f.value);
    // The lives stay out of the float tables: a whole number above 2^24, such as 16777217, would
    // become 16777216 there.
    s->SetReal("life_min", t->life_min);
    s->SetReal("life_max", t->life_max);
    s->SetReal("death_type", t->death_type);
    s->SetReal("death_number", t->death_number);
    s->SetReal("step_type", t->step_type);
    s->SetReal("step_number", t->step_number);
    const struct {
        const char* key;
        float value;
    } motion[] = {{"speed_min", t->speed_min},   {"speed_max", t->speed_max}, {"speed_incr", t->speed_incr},
                  {"speed_wiggle", t->speed_wiggle}, {"dir_min", t->dir_min},     {"dir_max", t->dir_max},
                  {"dir_incr", t->dir_incr},     {"dir_wiggle", t->dir_wiggle}, {"grav_amount", t->grav_amount},
                  {"grav_dir", t->grav_dir},     {"ang_min", t->ang_min},     {"ang_max", t->ang_max},
                  {"ang_incr", t->ang_incr},     {"ang_wiggle", t->ang_wiggle}};
    for (const auto& f : motion) s->SetReal(f.key, f.value);
    s->SetBool("ang_relative", t->ang_relative);
    // The first three colour slots are copied as stored, whatever the colour mode. In the RGB
    // mode, for instance, slots 0 and 1 are the bounds of red and slot 2 is the lower bound of
    // green.
    s->SetReal("color1", t->colour[0]);
    s->SetReal("color2", t->colour[1]);
    s->SetReal("color3", t->colour[2]);
    s->SetReal("alpha1", t->alpha1);
    s->SetReal("alpha2", t->alpha2);
    s->SetReal("alpha3", t->alpha3);
    s->SetBool("additive", t->additive);
}

void EmitterStruct(ScriptObject* s, int32_t position, const CParticleEmitter* e) {
    s->SetRef("ind", RefHandle_Make(REF_ParticleEmitter, uint32_t(position)));
    // A null name is swapped for a literal, so SetString gets a valid pointer either way.
    s->SetString("name", e->name ? e->name : "");
    s->SetReal("mode", e->mode);
    s->SetReal("number", e->number);
    s->SetBool("relative", e->relative);
    s->SetReal("delay_min", e->delay_min);
    s->SetReal("delay_max", e->delay_max);
    s->SetReal("delay_unit", e->delay_unit);
    s->SetReal("interval_min", e->interval_min);
    s->SetReal("interval_max", e->interval_max);
    s->SetReal("interval_unit", e->interval_unit);
    s->SetReal("xmin", e->xmin);
    s->SetReal("xmax", e->xmax);
    s->SetReal("ymin", e->ymin);
    s->SetReal("ymax", e->ymax);
    s->SetReal("distribution", e->distribution);
    s->SetReal("shape", e->shape);
    s->SetBool("enabled", e->enabled);
    // An emitter whose type slot names no type gets no "parttype".
    if (const CParticleType* t = ParticleType_Get(e->particleType)) {
        RValue holder;
        ScriptObject* ts = Struct_NewPlain(&holder);
        TypeStruct(ts, e->particleType, t);
        s->SetObject("parttype", ts, kRValueFlagsDefault);
    }
}

} // namespace

void ParticleSystem_BuildInfo(RValue& result, RValue* args, bool live) {
    // Past the checks below exactly one of these is non-null, ps when live and asset otherwise.
    // The later branches on live dereference them relying on that.
    const CParticleSystem* ps = nullptr;
    const ParticleSystemAsset* asset = nullptr;
    const int32_t index =
        int32_t(uint32_t(uint64_t(Arg_GetRef(args, 0, live ? REF_ParticleSystemInstance : REF_ParticleSystemResource))));
    if (live) {
        ps = ParticleSystem_Get(index);
        if (!ps) {
            // Raised before the struct exists, so result has not been touched. The message counts
            // arguments from 1, which makes args[0] argument 1.
            Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), 1,
                        RefType_GetName(REF_ParticleSystemInstance), index, g_ParticleSystems.count);
            return;
        }
    } else {
        asset = ParticleSystemAsset_Get(index);
        if (!asset) {
            Error_Raise("%s argument %d invalid reference to (%s) - requested %d", Function_CurrentName(), 1,
                        RefType_GetName(REF_ParticleSystemResource), index);
            return;
        }
    }
    RValue holder;
    ScriptObject* s = Struct_NewPlain(&holder);
    // The struct is handed to result while still empty; the fields set later through s land in
    // that same object.
    result = holder;
    std::vector<const CParticleEmitter*> emitters;
    if (live) {
        // A live system's name is read from the asset it refers to, and that lookup may find
        // nothing.
        const ParticleSystemAsset* from = ParticleSystemAsset_Get(ps->assetIndex);
        s->SetString("name", from && from->name ? from->name : "");
        s->SetReal("xorigin", ps->x);
        s->SetReal("yorigin", ps->y);
        s->SetBool("oldtonew", ps->oldtonew);
        s->SetBool("global_space", ps->global_space);
        // Slots are listed in ascending order and null ones are skipped. The inUse and enabled
        // flags do not filter here.
        for (int32_t i = 0; i < ps->emitterCount; ++i)
            if (ps->emitters[i]) emitters.push_back(ps->emitters[i]);
    } else {
        s->SetString("name", asset->name ? asset->name : "");
        s->SetReal("xorigin", asset->xorigin);
        s->SetReal("yorigin", asset->yorigin);
        // Only a draw order of 0 counts as old to new; other values give false.
        s->SetBool("oldtonew", asset->drawOrder == 0);
        s->SetBool("global_space", asset->global_space);
        // Assets are walked from the last emitter to the first, unlike live systems: of three
        // valid emitters, number 2 becomes element 0. Entries that resolve to no emitter are
        // dropped.
        for (int32_t k = asset->emitterCount - 1; k >= 0; --k)
            if (const CParticleEmitter* e = ParticleEmitterAsset_Get(asset->emitters[k])) emitters.push_back(e);
    }
    // With no emitters the field is the number 0, not an empty array, so readers must check before
    // indexing it.
    if (emitters.empty()) {
        s->SetReal("emitters", 0);
        return;
    }
    RValue array = RValue_Undefined();
    for (size_t k = 0; k < emitters.size(); ++k) {
        RValue item;
        ScriptObject* es = Struct_NewPlain(&item);
        // The position counts listed emitters, so a skipped one leaves no gap in the array: live
        // slots 0 and 2 around a null slot become elements 0 and 1.
        EmitterStruct(es, int32_t(k), emitters[k]);
        RValue_SetIndexed(&array, &item, nullptr, int32_t(k));
    }
    s->SetValue("emitters", &array, kRValueFlagsDefault);
    // The local hold on the array is released only after the struct has been given it.
    RValue_Free(&array);
}

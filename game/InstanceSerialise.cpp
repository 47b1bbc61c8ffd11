/*
 * Writes an instance into a binary buffer and reads it back as a run of values in a fixed order.
 * Position alone tells the reader which field a value belongs to, so both functions must handle
 * the same values in the same order and types; they share the member tables for the longer groups.
 * Small helpers move one value each and report success, and both directions stop at the first
 * failure. Two parts depend on the instance: the path-and-timeline group, led by a present mark,
 * and the variables, led by their count.
 */
#include "game/InstanceSerialise.h"

#include "core/PropertyMap.h"
#include "game/RValueBuffer.h"
#include "game/SaveStream.h"
#include "instances/CInstance.h"
#include "physics/InstanceGeometry.h"
#include "io/Buffer.h"
#include "script/GC.h"
#include "script/RValue.h"

namespace {

// The writer lives for one value only; the position carries on in the buffer, so a new writer
// continues where the last one stopped.
bool PutS32(Buffer* b, int32_t v) {
    SaveWriter w(b);
    w.S32(v);
    return w.ok;
}
bool PutU32(Buffer* b, uint32_t v) {
    SaveWriter w(b);
    w.U32(v);
    return w.ok;
}
bool PutF32(Buffer* b, float v) {
    SaveWriter w(b);
    w.F32(v);
    return w.ok;
}

// Each read stores its field only when it succeeded, so the fields before a failure stay as read.
template <typename T, typename Read>
bool GetField(Buffer* b, T* out, Read read) {
    SaveReader r(b);
    const T v = read(r);
    if (!r.ok) return false;
    *out = v;
    return true;
}
bool GetS32(Buffer* b, int32_t* out) { return GetField(b, out, [](SaveReader& r) { return r.S32(); }); }
bool GetU32(Buffer* b, uint32_t* out) { return GetField(b, out, [](SaveReader& r) { return r.U32(); }); }
bool GetF32(Buffer* b, float* out) { return GetField(b, out, [](SaveReader& r) { return r.F32(); }); }
// Stored as a whole number: 1 and above read as true, 0 and negative values as false. A failed
// read leaves the output untouched.
bool GetBool(Buffer* b, bool* out) {
    int32_t v;
    if (!GetS32(b, &v)) return false;
    *out = v >= 1;
    return true;
}

void SetFlag(CInstance* inst, uint32_t flag, bool on) {
    if (on)
        inst->instanceFlags |= flag;
    else
        inst->instanceFlags &= ~flag;
}

// The motion values of the record in their order.
float CInstance::*const kMotion[] = {&CInstance::x,         &CInstance::y,         &CInstance::xstart,
                                     &CInstance::ystart,    &CInstance::xprevious, &CInstance::yprevious,
                                     &CInstance::direction, &CInstance::speed,     &CInstance::friction,
                                     &CInstance::gravity_direction, &CInstance::gravity, &CInstance::hspeed,
                                     &CInstance::vspeed};
// These tables drive both the write and the read, so adding, removing or swapping an entry changes
// the record's layout, and records saved before would load into the wrong fields.
float CInstance::*const kImage[] = {&CInstance::image_speed, &CInstance::image_xscale, &CInstance::image_yscale,
                                    &CInstance::image_angle, &CInstance::image_alpha};
// The order is left, right, top, bottom, not left, top, right, bottom.
float CInstance::*const kBox[] = {&CInstance::bboxLeft, &CInstance::bboxRight, &CInstance::bboxTop,
                                  &CInstance::bboxBottom};

}  // namespace

bool Instance_Serialise(CInstance* inst, Buffer* b) {
    if (inst->instanceFlags & kInstanceFlag_BBoxDirty) Compute_BoundingBox(inst, true);
    // Once ok is false, && skips every later write, so nothing is added after the first failure,
    // though the values before it stay in the buffer.
    bool ok = PutS32(b, inst->id) && PutU32(b, inst->instanceFlags) && PutS32(b, inst->object_index) &&
              PutS32(b, inst->sprite_index) && PutF32(b, inst->image_index);
    for (float CInstance::*f : kImage) ok = ok && PutF32(b, inst->*f);
    ok = ok && PutU32(b, inst->image_blend) && PutS32(b, inst->mask_index) && PutF32(b, inst->depth);
    for (float CInstance::*f : kMotion) ok = ok && PutF32(b, inst->*f);
    for (float CInstance::*f : kBox) ok = ok && PutF32(b, inst->*f);
    // Both bits are also in the flags word written above. The reader applies these two values
    // later, so they decide the final state.
    ok = ok && PutS32(b, (inst->instanceFlags & kInstanceFlag_Persistent) ? 1 : 0) &&
         PutS32(b, (inst->instanceFlags & kInstanceFlag_Visible) ? 1 : 0);
    for (int32_t i = 0; i < 12; ++i) ok = ok && PutS32(b, inst->alarm[i]);
    const PathTimelineRecord* r = inst->pathRecord;
    // 1 announces that thirteen path and timeline values follow; 0 means the layer comes next.
    ok = ok && PutS32(b, r ? 1 : 0);
    if (r)
        ok = ok && PutS32(b, r->pathIndex) && PutF32(b, r->pathPosition) && PutF32(b, r->pathPositionPrevious) &&
             PutF32(b, r->pathSpeed) && PutF32(b, r->pathScale) && PutF32(b, r->pathOrientation) &&
             PutS32(b, r->pathEndAction) && PutF32(b, r->pathOriginX) && PutF32(b, r->pathOriginY) &&
             PutS32(b, r->timelineIndex) && PutF32(b, r->timelinePositionPrevious) &&
             PutF32(b, r->timelinePosition) && PutF32(b, r->timelineSpeed);
    ok = ok && PutS32(b, inst->layer);
    const PropertyMap* map = inst->properties;
    // The reader loops this many times, so each map entry has to produce one id and one value.
    ok = ok && PutS32(b, map ? map->count : 0);
    if (ok && map) {
        // Map slot order; an id covered by the object's fixed slots writes that slot.
        map->ForEach([&](const PropertyMap::Entry& e) {
            // Returning here ends only this entry's visit, so after a failure the remaining
            // entries are passed over without writing.
            if (!ok) return;
            // With slotCount 8, for example, id 3 writes slots[3] while id 20 writes the value
            // held in the map.
            const RValue* value = (inst->slots && e.key < inst->slotCount) ? &inst->slots[e.key] : e.value;
            ok = PutS32(b, static_cast<int32_t>(e.key)) && RValue_WriteToBuffer(value, b);
        });
    }
    return ok;
}

bool Instance_Deserialise(CInstance* inst, Buffer* b, bool join) {
    int32_t id, objectIndex;
    uint32_t flags;
    // Held in locals until all three are read, so a record cut short here leaves the instance
    // unchanged.
    if (!GetS32(b, &id) || !GetU32(b, &flags) || !GetS32(b, &objectIndex)) return false;
    inst->id = id;
    // Every flag comes from the record except being on a layer, which stays as it is.
    const uint32_t stored = (flags & ~kInstanceFlag_OnLayer) | (inst->instanceFlags & kInstanceFlag_OnLayer);
    // Stored before the binding too, so that Instance_SetObjectIndex already runs with the
    // record's flags.
    inst->instanceFlags = stored;
    Instance_SetObjectIndex(inst, objectIndex, join);
    // Binding to the object type applies its defaults to the flags; the record's flags win.
    inst->instanceFlags = stored;
    inst->lastImageNumber = -1.0f;
    Instance_DrawInputsChanged();
    if (!GetS32(b, &inst->sprite_index) || !GetF32(b, &inst->image_index)) return false;
    for (float CInstance::*f : kImage)
        if (!GetF32(b, &(inst->*f))) return false;
    if (!GetU32(b, &inst->image_blend) || !GetS32(b, &inst->mask_index) || !GetF32(b, &inst->depth)) return false;
    for (float CInstance::*f : kMotion)
        if (!GetF32(b, &(inst->*f))) return false;
    // Called once the whole motion group is in, so it sees no mix of old and new values.
    Instance_MotionChanged();
    for (float CInstance::*f : kBox)
        if (!GetF32(b, &(inst->*f))) return false;
    bool persistent, visible, present;
    if (!GetBool(b, &persistent) || !GetBool(b, &visible)) return false;
    SetFlag(inst, kInstanceFlag_Persistent, persistent);
    SetFlag(inst, kInstanceFlag_Visible, visible);
    int32_t alarms[12];
    // Read into a local array first: the twelve alarms are replaced together or, on a short
    // record, not at all.
    for (int32_t& a : alarms)
        if (!GetS32(b, &a)) return false;
    for (int32_t i = 0; i < 12; ++i) inst->alarm[i] = alarms[i];
    if (!GetBool(b, &present)) return false;
    if (present) {
        int32_t pathIndex, endAction, timelineIndex;
        float pos, prev, speed, scale, orient, ox, oy, tprev, tpos, tspeed;
        // All thirteen values are read before the first setter runs, so a failure inside the group
        // leaves the path and timeline state alone. Note the order: the path's position comes
        // before its previous one, the timeline's after it.
        if (!GetS32(b, &pathIndex) || !GetF32(b, &pos) || !GetF32(b, &prev) || !GetF32(b, &speed) ||
            !GetF32(b, &scale) || !GetF32(b, &orient) || !GetS32(b, &endAction) || !GetF32(b, &ox) ||
            !GetF32(b, &oy) || !GetS32(b, &timelineIndex) || !GetF32(b, &tprev) || !GetF32(b, &tpos) ||
            !GetF32(b, &tspeed))
            return false;
        Instance_SetPathIndex(inst, pathIndex);
        Instance_SetPathPosition(inst, pos);
        Instance_SetPathPositionPrevious(inst, prev);
        Instance_SetPathSpeed(inst, speed);
        Instance_SetPathScale(inst, scale);
        Instance_SetPathOrientation(inst, orient);
        Instance_SetPathEndAction(inst, endAction);
        Instance_SetPathOriginX(inst, ox);
        Instance_SetPathOriginY(inst, oy);
        Instance_SetTimelineIndex(inst, timelineIndex);
        Instance_SetTimelinePositionPrevious(inst, tprev);
        Instance_SetTimelinePosition(inst, tpos);
        Instance_SetTimelineSpeed(inst, tspeed);
    }
    int32_t count;
    // A negative count marks a malformed record; zero is valid and ends it.
    if (!GetS32(b, &inst->layer) || !GetS32(b, &count) || count < 0) return false;
    // Arrays made by the reads are stored in the instance: its write barrier keeps them alive.
    GCContainerScope container(inst);
    for (int32_t i = 0; i < count; ++i) {
        int32_t varId;
        if (!GetS32(b, &varId) || varId < 0) return false;
        RValue* slot = inst->SlotForId(varId);
        // An id without a slot fails the whole read: its value would stay unread in the buffer and
        // be taken for the next id.
        if (!slot || !RValue_ReadFromBuffer(slot, b)) return false;
    }
    return true;
}

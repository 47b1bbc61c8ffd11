// The report of how two saved states differ, on the debug console.
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "core/ConsoleOutput.h"
#include "instances/Object.h"
#include "io/Buffer.h"
#include "multiplayer/RollbackGameState.h"
#include "script/Error.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/Variable.h"
#include "sequences/AnimCurve.h"

namespace {

// The arrays and objects already compared, by identity, over both states: a container reached a second time on
// both sides is not compared again, and one reached again on one side only shows that the graphs differ.
struct DiffContext {
    // Bare addresses without ownership. They identify containers only while both record lists are
    // alive, which is why Rollback_DiffStates releases the records after the whole comparison.
    std::unordered_set<const void*> compared;
};

// The identity of what a value holds (an array by its collector owner, as the state numbers it), null for a value
// that holds no array or object.
const void* Identity(const RValue* v) {
    switch (RValue_GetKind(v)) {
        // An array without an owner is identified by its own address, and a null array has no
        // identity.
        case RVK_Array: return v->arr ? (v->arr->owner ? static_cast<const void*>(v->arr->owner) : v->arr) : nullptr;
        case RVK_Struct: return v->obj;
        default: return nullptr;
    }
}

ConsoleOutput& Out() { return g_DebugConsole; }

// Every level of the comparison holds the path that led to it, so paths are cut short at this length ("..." at the
// end): values nested thousands deep would otherwise take memory in the square of their depth.
constexpr size_t kMaxPathLength = 1024;

// A 1020-character path extended by ".counter" would have 1028 characters; it is cut to 1021 and
// gets "...", which makes exactly 1024. From then on the first test returns it unchanged, so the
// dots are added once.
std::string Extend(const std::string& path, const std::string& part) {
    if (path.size() >= kMaxPathLength) return path;
    std::string longer = path + part;
    if (longer.size() >= kMaxPathLength) {
        longer.resize(kMaxPathLength - 3);
        longer += "...";
    }
    return longer;
}

// Declared ahead because the comparison is recursive: DiffValues calls DiffArrays and DiffObjects,
// which come back to it for elements and, through DiffVariables, for properties.
void DiffValues(DiffContext* c, int32_t pos, const char* name, const std::string& path, const RValue* a,
                const RValue* b);

// Pairs the used entries of both maps by their order in the table, not by looking up keys, so one
// missing variable shifts the pairs after it. With ids 5, 7, 9 against 5, 9, the values of 5 are
// compared, then 7 against 9 is reported as differing ids, and the last 9 as a difference in the
// number of elements.
void DiffVariables(DiffContext* c, int32_t pos, const char* name, const std::string& prefix, PropertyMap* a,
                   PropertyMap* b) {
    // Returns the slot of the next used entry and moves i past it; -1 means the end, and also a
    // null map or one without a table.
    auto next = [](PropertyMap* m, int32_t& i) -> int32_t {
        if (!m || !m->entries) return -1;
        for (; i < m->capacity; ++i)
            if (m->IsUsed(i)) return i++;
        return -1;
    };
    int32_t ia = 0, ib = 0;
    bool paired = false;
    for (;;) {
        const int32_t sa = next(a, ia);
        if (sa < 0) {
            // The first map has run out. Entries left over in the second are reported only if at
            // least one pair was met, so an empty first map ends the walk without a line.
            int32_t probe = ib;
            if (paired && next(b, probe) >= 0)
                Out().Output("Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n", pos,
                             0u, 1u);
            return;
        }
        const int32_t sb = next(b, ib);
        if (sb < 0) {
            Out().Output("Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n", pos, 1u,
                         0u);
            return;
        }
        paired = true;
        const int32_t idA = static_cast<int32_t>(a->entries[sa].key), idB = static_cast<int32_t>(b->entries[sb].key);
        const char* varName = Variable_GetName(idA);
        // The name comes from the first map's id; an id without a name adds just the dot.
        const std::string p = Extend(prefix, std::string(".") + (varName ? varName : ""));
        // Values under different ids belong to different variables, so the ids are reported and
        // the values are not compared.
        if (idA != idB)
            Out().Output("Instance %d (%s) diff in variable ids %s: %d %d\n", pos, name, p.c_str(), idA, idB);
        else
            DiffValues(c, pos, name, p, a->entries[sa].value, b->entries[sb].value);
    }
}

void DiffArrays(DiffContext* c, int32_t pos, const char* name, const std::string& path, const RValue* a,
                const RValue* b) {
    // DiffValues chooses this function by the first value's kind alone, so the second may be
    // something else. It then counts as a missing array, as a null array pointer does.
    ScriptArray* x = RValue_GetKind(a) == RVK_Array ? a->arr : nullptr;
    ScriptArray* y = RValue_GetKind(b) == RVK_Array ? b->arr : nullptr;
    if (!x && !y) return;
    if (!x || !y) {
        Out().Output("Instance %d (%s) diff in %s arrays: %d %d\n", pos, name, path.c_str(), x ? 1 : 0, y ? 1 : 0);
        return;
    }
    // Arrays of unequal length are reported by length only; their elements are not visited.
    if (x->length != y->length) {
        Out().Output("Instance %d (%s) diff in %s array lengths: %d %d\n", pos, name, path.c_str(), x->length, y->length);
        return;
    }
    // Each index is added to the path, giving for example "varMap.list[2]".
    for (int32_t i = 0; i < x->length; ++i)
        DiffValues(c, pos, name, Extend(path, "[" + std::to_string(i) + "]"), &x->items[i], &y->items[i]);
}

// Curves, channels and points: the fields each "%d %d" (names as strings, point values "%f %f"), then the parts
// when the counts agree.
void DiffCurvePoints(int32_t pos, const char* name, const std::string& path, const CurvePoint* x,
                     const CurvePoint* y) {
    const float a[6] = {x->posx, x->value, x->inX, x->inY, x->outX, x->outY};
    const float b[6] = {y->posx, y->value, y->inX, y->inY, y->outX, y->outY};
    // An exact comparison: the smallest change in a float is reported, and a NaN differs even from
    // a NaN. The six fields share one path, so a line shows the values but not which field they
    // came from.
    for (int i = 0; i < 6; ++i)
        if (a[i] != b[i]) Out().Output("Instance %d (%s) diff in %s: %f %f\n", pos, name, path.c_str(), a[i], b[i]);
}
void DiffText(int32_t pos, const char* name, const std::string& path, const char* x, const char* y) {
    // A null text and an empty one count as equal, and neither reaches strcmp or the %s format as
    // null.
    if (std::strcmp(x ? x : "", y ? y : "") != 0)
        Out().Output("Instance %d (%s) diff in %s: %s %s\n", pos, name, path.c_str(), x ? x : "", y ? y : "");
}
void DiffNumber(int32_t pos, const char* name, const std::string& path, int32_t x, int32_t y) {
    if (x != y) Out().Output("Instance %d (%s) diff in %s: %d %d\n", pos, name, path.c_str(), x, y);
}
void DiffCurveChannels(int32_t pos, const char* name, const std::string& path, const AnimationCurveChannel* x,
                       const AnimationCurveChannel* y) {
    DiffText(pos, name, path, x->name, y->name);
    DiffNumber(pos, name, path, x->type, y->type);
    DiffNumber(pos, name, path, x->iterations, y->iterations);
    const int32_t nx = static_cast<int32_t>(x->points.size()), ny = static_cast<int32_t>(y->points.size());
    DiffNumber(pos, name, path, nx, ny);
    if (nx != ny) return;
    // A pair with a null point on either side is passed over without a line.
    for (int32_t i = 0; i < nx; ++i)
        if (x->points[size_t(i)] && y->points[size_t(i)])
            DiffCurvePoints(pos, name, Extend(path, ".points[" + std::to_string(i) + "]"), x->points[size_t(i)],
                            y->points[size_t(i)]);
}
void DiffCurves(int32_t pos, const char* name, const std::string& path, const AnimationCurve* x,
                const AnimationCurve* y) {
    DiffText(pos, name, path, x->name, y->name);
    const int32_t nx = static_cast<int32_t>(x->channels.size()), ny = static_cast<int32_t>(y->channels.size());
    DiffNumber(pos, name, path, nx, ny);
    // Compared before the return for unequal counts, so a difference here is reported either way.
    DiffNumber(pos, name, path, x->createdInIDE, y->createdInIDE);
    if (nx != ny) return;
    for (int32_t i = 0; i < nx; ++i)
        if (x->channels[size_t(i)] && y->channels[size_t(i)])
            DiffCurveChannels(pos, name, Extend(path, ".channels[" + std::to_string(i) + "]"), x->channels[size_t(i)],
                              y->channels[size_t(i)]);
}

// Compares the part that belongs to the object's kind first, then the property maps. Instances are
// the exception and end at their id.
void DiffObjects(DiffContext* c, int32_t pos, const char* name, const std::string& path, const RValue* a,
                 const RValue* b) {
    ScriptObject* x = RValue_GetKind(a) == RVK_Struct ? a->obj : nullptr;
    ScriptObject* y = RValue_GetKind(b) == RVK_Struct ? b->obj : nullptr;
    if (!x && !y) return;
    if (!x || !y) {
        Out().Output("Instance %d (%s) diff in %s ojbs: %d %d\n", pos, name, path.c_str(), x ? 1 : 0, y ? 1 : 0);
        return;
    }
    // The casts below treat both objects as the type named by the first one's kind, so the kinds
    // must agree before going on.
    if (x->objectKind != y->objectKind) {
        Out().Output("Instance %d (%s) diff in %s kind: %u %u\n", pos, name, path.c_str(), x->objectKind, y->objectKind);
        return;
    }
    // An instance met as a value is compared by id and its variables are not followed. Those of
    // the saved instances are compared through their own records in DiffRecords.
    if (x->objectKind == kObjectKind_Instance) {
        const int32_t ix = static_cast<CInstance*>(x)->id, iy = static_cast<CInstance*>(y)->id;
        if (ix != iy) Out().Output("Instance %d (%s) diff in %s: %d %d\n", pos, name, path.c_str(), ix, iy);
        return;
    }
    if (x->objectKind == kObjectKind_Method) {
        // Turns a bound instance into a reference that holds its id in the low 32 bits. The upper
        // half is the same constant on both sides, so only the ids can make the two differ, and
        // the instance itself is not entered among the compared objects.
        auto self = [](ScriptObject* m) {
            const RValue& s = static_cast<ScriptMethod*>(m)->boundSelf;
            if (RValue_IsUnset(&s)) return RValue_Undefined();
            if (RValue_GetKind(&s) == RVK_Struct && s.obj && s.obj->objectKind == kObjectKind_Instance)
                return RValue_Ref((uint64_t(0x4000001) << 32) | uint32_t(static_cast<CInstance*>(s.obj)->id));
            return s;
        };
        RValue sx = self(x), sy = self(y);
        // The path is passed on unextended, so a difference in the bound self is reported under
        // the path of the method itself.
        DiffValues(c, pos, name, path, &sx, &sy);
    } else if (x->objectKind == kObjectKind_AnimationCurve) {
        DiffCurves(pos, name, path, static_cast<AnimationCurve*>(x), static_cast<AnimationCurve*>(y));
    } else if (x->objectKind == kObjectKind_AnimationCurveChannel) {
        DiffCurveChannels(pos, name, path, static_cast<AnimationCurveChannel*>(x),
                          static_cast<AnimationCurveChannel*>(y));
    } else if (x->objectKind == kObjectKind_CurvePoint) {
        DiffCurvePoints(pos, name, path, static_cast<CurvePoint*>(x), static_cast<CurvePoint*>(y));
    }
    // Plain structs come straight here, methods and curve objects after their own fields. Two
    // missing maps are equal; a map on one side only is reported and ends the comparison.
    PropertyMap* mx = x->properties;
    PropertyMap* my = y->properties;
    if (!mx && !my) return;
    if (!mx || !my) {
        Out().Output("Instance %d (%s) diff in %s obj varmaps: 0x%x 0x%x\n", pos, name, path.c_str(), mx ? 1u : 0u,
                     my ? 1u : 0u);
        return;
    }
    // Each nested struct adds ".varMap" to the path, so a field hp in a struct stats reads
    // "varMap.stats.varMap.hp".
    DiffVariables(c, pos, name, Extend(path, ".varMap"), mx, my);
}

// Reports a difference in kind but does not stop there: the comparison goes on by the kind of the
// first value.
void DiffValues(DiffContext* c, int32_t pos, const char* name, const std::string& path, const RValue* a,
                const RValue* b) {
    if (a->kind != b->kind)
        Out().Output("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", pos, name, path.c_str(),
                     static_cast<int32_t>(a->kind), static_cast<int32_t>(b->kind));
    // Both are looked up before either is marked: the two sides may hold the same live instance.
    const void* ia = Identity(a);
    const void* ib = Identity(b);
    const bool seenA = ia && c->compared.count(ia);
    const bool seenB = ib && c->compared.count(ib);
    if (ia) c->compared.insert(ia);
    if (ib) c->compared.insert(ib);
    // Catches a difference in sharing that equal contents would hide. If two variables hold one
    // array in the first state but two equal arrays in the second, the second variable finds seenA
    // true and seenB false and is reported here.
    if (seenA != seenB) {
        Out().Output("Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: %u\n", pos,
                     name, seenA ? 1u : 0u, seenB ? 1u : 0u);
        return;
    }
    // Both flags are equal at this point. Stopping at a container already met on both sides is
    // also what ends the recursion for a struct that contains itself.
    if (seenA) return;
    const char* p = path.c_str();
    switch (RValue_GetKind(a)) {
        case RVK_Number: {
            // Numbers are compared as floats, so differences beyond float precision give no line:
            // 16777217 and 16777216 both become 16777216.
            const float x = static_cast<float>(a->real), y = static_cast<float>(b->real);
            if (x != y) Out().Output("Instance %d (%s) diff in %s: %f %f\n", pos, name, p, x, y);
            return;
        }
        case RVK_String: {
            const char* x = RValue_GetKind(a) == RVK_String ? Value_GetStringOrEmpty(a) : "";
            // A second value that isn't a string is compared as an empty one.
            const char* y = RValue_GetKind(b) == RVK_String ? Value_GetStringOrEmpty(b) : "";
            if (std::strcmp(x, y) != 0) Out().Output("Instance %d (%s) diff in %s: %s %s\n", pos, name, p, x, y);
            return;
        }
        case RVK_Array: DiffArrays(c, pos, name, path, a, b); return;
        case RVK_Ptr:
        case RVK_Int64:
        case RVK_Ref:
            // All 64 bits are compared, but the output goes through unsigned long. Where that type
            // has 32 bits, as on Windows, two values that differ only in the upper half print
            // alike.
            if (a->bits != b->bits)
                Out().Output("Instance %d (%s) diff in %s: %lu %lu\n", pos, name, p, static_cast<unsigned long>(a->bits),
                             static_cast<unsigned long>(b->bits));
            return;
        // These kinds carry nothing to compare; the kind check at the top has already said all
        // there is.
        case RVK_Undefined:
        case RVK_Null: return;
        case RVK_Struct: DiffObjects(c, pos, name, path, a, b); return;
        case RVK_Int32:
            if (a->i32 != b->i32) Out().Output("Instance %d (%s) diff in %s: %d %d\n", pos, name, p, a->i32, b->i32);
            return;
        case RVK_Bool: {
            // Booleans are kept in the real field and compared as whole numbers, so 0.5 and 0
            // count as equal.
            const int32_t x = static_cast<int32_t>(a->real), y = static_cast<int32_t>(b->real);
            if (x != y) Out().Output("Instance %d (%s) diff in %s: %d %d\n", pos, name, p, x, y);
            return;
        }
        default: Error_Raise("Type unknown\n"); return;
    }
}

// Compares two records at the same position in their lists. The number printed as the instance is
// that position, not the instance id, and the object name is taken from the first record.
void DiffRecords(DiffContext* c, int32_t i, const RollbackInstanceRecord& a, const RollbackInstanceRecord& b) {
    const char* on = Object_Exists(a.objectIndex) ? Object_GetName(a.objectIndex) : "<undefined>";
    // The name goes to a %s format in each line below, so a null one is replaced by empty text.
    if (!on) on = "";
    // One helper for each field type, because the printf-style arguments must match %u, %d or %f;
    // passing a float to the integer helper would convert it and lose its fraction.
    auto u = [&](const char* label, uint32_t x, uint32_t y) {
        if (x != y) Out().Output("Instance %d (%s) diff in %s: %u %u\n", i, on, label, x, y);
    };
    auto d = [&](const char* label, int32_t x, int32_t y) {
        if (x != y) Out().Output("Instance %d (%s) diff in %s: %d %d\n", i, on, label, x, y);
    };
    auto f = [&](const char* label, float x, float y) {
        if (x != y) Out().Output("Instance %d (%s) diff in %s: %f %f\n", i, on, label, x, y);
    };
    u("m_Instflags", a.flags, b.flags);
    d("i_objectindex", a.objectIndex, b.objectIndex);
    d("i_spriteindex", a.spriteIndex, b.spriteIndex);
    f("i_sequencePos", a.sequencePos, b.sequencePos);
    f("i_lastSequencePos", a.lastSequencePos, b.lastSequencePos);
    f("i_sequenceDir", a.sequenceDir, b.sequenceDir);
    f("i_imageindex", a.imageIndex, b.imageIndex);
    f("i_imagespeed", a.imageSpeed, b.imageSpeed);
    f("i_imagescalex", a.imageScaleX, b.imageScaleX);
    f("i_imagescaley", a.imageScaleY, b.imageScaleY);
    f("i_imageangle", a.imageAngle, b.imageAngle);
    f("i_imagealpha", a.imageAlpha, b.imageAlpha);
    u("i_imageblend", a.imageBlend, b.imageBlend);
    d("i_maskindex", a.maskIndex, b.maskIndex);
    f("i_depth", a.depth, b.depth);
    f("i_x", a.x, b.x);
    f("i_y", a.y, b.y);
    f("i_xstart", a.xstart, b.xstart);
    f("i_ystart", a.ystart, b.ystart);
    f("i_xprevious", a.xprevious, b.xprevious);
    f("i_yprevious", a.yprevious, b.yprevious);
    f("i_direction", a.direction, b.direction);
    f("i_speed", a.speed, b.speed);
    f("i_friction", a.friction, b.friction);
    f("i_gravitydir", a.gravityDirection, b.gravityDirection);
    f("i_gravity", a.gravity, b.gravity);
    f("i_hspeed", a.hspeed, b.hspeed);
    f("i_vspeed", a.vspeed, b.vspeed);
    f("i_bbox.left", a.bboxLeft, b.bboxLeft);
    f("i_bbox.right", a.bboxRight, b.bboxRight);
    f("i_bbox.top", a.bboxTop, b.bboxTop);
    f("i_bbox.bottom", a.bboxBottom, b.bboxBottom);
    // This bit is also part of the flags compared at the top, so a change in persistence gives two
    // lines.
    d("persistent", (a.flags & kInstanceFlag_Persistent) ? 1 : 0, (b.flags & kInstanceFlag_Persistent) ? 1 : 0);
    // The twelve alarms share one label, so a line shows the two values but not which alarm they
    // belong to.
    for (int32_t k = 0; k < 12; ++k) d("timer[]", a.alarm[k], b.alarm[k]);
    // The path and timeline fields are compared only when both records have them; if just one
    // does, a single line says so.
    if (a.hasPath != b.hasPath) {
        Out().Output("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", i, a.hasPath ? 1 : 0,
                     b.hasPath ? 1 : 0);
    } else if (a.hasPath) {
        const PathTimelineRecord &p = a.path, &q = b.path;
        d("pPath->i_pathindex", p.pathIndex, q.pathIndex);
        f("pPath->i_pathposition", p.pathPosition, q.pathPosition);
        f("pPath->i_pathpositionprevious", p.pathPositionPrevious, q.pathPositionPrevious);
        f("pPath->i_pathspeed", p.pathSpeed, q.pathSpeed);
        f("pPath->i_pathscale", p.pathScale, q.pathScale);
        f("pPath->i_pathorientation", p.pathOrientation, q.pathOrientation);
        d("pPath->i_pathend", p.pathEndAction, q.pathEndAction);
        f("pPath->i_pathxstart", p.pathOriginX, q.pathOriginX);
        f("pPath->i_pathystart", p.pathOriginY, q.pathOriginY);
        d("pPath->i_timelineindex", p.timelineIndex, q.timelineIndex);
        f("pPath->i_timelineprevposition", p.timelinePositionPrevious, q.timelinePositionPrevious);
        f("pPath->i_timelineposition", p.timelinePosition, q.timelinePosition);
        f("pPath->i_timelinespeed", p.timelineSpeed, q.timelineSpeed);
    }
    d("m_nMouseOver", a.mouseOver, b.mouseOver);
    f("i_lastImageNumber", a.lastImageNumber, b.lastImageNumber);
    // A record without a variables object is treated like one whose object has no property map.
    PropertyMap* ma = a.variables ? a.variables->properties : nullptr;
    PropertyMap* mb = b.variables ? b.variables->properties : nullptr;
    if (!ma && !mb) return;
    if (!ma || !mb) {
        Out().Output("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n", i, ma ? 1u : 0u,
                     mb ? 1u : 0u);
        return;
    }
    // "varMap" is the root of the paths, so a variable hp of the instance itself is reported as
    // "varMap.hp".
    DiffVariables(c, i, on, "varMap", ma, mb);
}

}  // namespace

// Compares the raw bytes first, then the frame numbers and lengths, and last the decoded
// instances. A difference found early doesn't end the report; the later parts are still compared.
void Rollback_DiffStates(const uint8_t* first, int32_t firstLength, const uint8_t* second, int32_t secondLength) {
    Out().Output("============= Diff =============\n");
    const int32_t shorter = std::min(firstLength, secondLength);
    // Ends at the first differing byte. If the shorter state matches the start of the longer, it
    // ends at the shorter length: 100 equal bytes against 120 print 100, and identical states
    // print their full length.
    int32_t at = 0;
    while (at < shorter && first[at] == second[at]) ++at;
    Out().Output("Diff at byte position %d\n", at);
    // Wrap takes a non-const pointer, hence the cast, and a negative length is treated as an empty
    // buffer.
    auto wrap = [](const uint8_t* bytes, int32_t length) {
        return GeneralBuffer::Wrap(const_cast<uint8_t*>(bytes), std::max(length, 0), kBufferType_Fixed, 1, false);
    };
    std::unique_ptr<GeneralBuffer> holdA(wrap(first, firstLength)), holdB(wrap(second, secondLength));
    GeneralBuffer* ba = holdA.get();
    GeneralBuffer* bb = holdB.get();
    RValue fa = RValue_Real(0), fb = RValue_Real(0), ra = RValue_Real(0), rb = RValue_Real(0);
    // The order of reads follows the layout of a state: a 64-bit frame number, a 32-bit value,
    // then the instances. The 32-bit value isn't compared, but it has to be read so that the
    // buffer stands at the instances.
    ba->Read(kBufferData_U64, &fa);
    ba->Read(kBufferData_S32, &ra);
    bb->Read(kBufferData_U64, &fb);
    bb->Read(kBufferData_S32, &rb);
    // Anything but an Int64 from the read counts as frame 0.
    const uint64_t frameA = RValue_GetKind(&fa) == RVK_Int64 ? static_cast<uint64_t>(fa.i64) : 0;
    const uint64_t frameB = RValue_GetKind(&fb) == RVK_Int64 ? static_cast<uint64_t>(fb.i64) : 0;
    if (frameA != frameB)
        Out().Output("Diff in current frame: base: %llu rollback: %llu\n", static_cast<unsigned long long>(frameA),
                     static_cast<unsigned long long>(frameB));
    if (firstLength != secondLength) Out().Output("Diff in state len: base: %d rollback: %d\n", firstLength, secondLength);
    std::vector<RollbackInstanceRecord> a, b;
    // A list that can't be read gets a line but doesn't stop the report; the comparison below
    // works with the records as the call left them.
    if (!Rollback_ReadInstancesDetached(ba, &a)) Out().Output("Couldn't deserialize orig instances\n");
    if (!Rollback_ReadInstancesDetached(bb, &b)) Out().Output("Couldn't deserialize rollback instances\n");
    // Records are paired by position, so with unequal counts only the counts are reported and no
    // instance is compared.
    if (a.size() != b.size()) {
        Out().Output("Diff in number of instances: %d != %d\n", static_cast<int32_t>(a.size()), static_cast<int32_t>(b.size()));
    } else {
        // One context serves all the records, so an array or struct shared between two instances
        // is recognised when the second one reaches it.
        DiffContext c;
        for (size_t i = 0; i < a.size(); ++i) DiffRecords(&c, static_cast<int32_t>(i), a[i], b[i]);
    }
    // Must come after the comparison, which reads the records' variables and remembers containers
    // by address. Both lists are released whether or not their counts agreed.
    Rollback_ReleaseRecords(&a);
    Rollback_ReleaseRecords(&b);
    Out().Output("=========== End Diff ===========\n");
}

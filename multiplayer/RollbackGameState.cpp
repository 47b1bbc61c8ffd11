/*
 * Turns the current room's managed instances into one flat byte state and puts such a state back
 * into the live room. The writer walks instances, variables and nested values, numbering arrays
 * and objects so that shared or cyclic ones are written once. The reader mirrors it field by field
 * and rebuilds them from a context that carries a failure flag, the numbered objects and the
 * references to settle later. A restore first destroys instances the state does not know, then
 * reads records into kept or new ones. Single values and detached records go through the same
 * value code, and a separate check warns of references that a state cannot hold.
 */
#include "multiplayer/RollbackGameState.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "builtins/InstanceBuiltins.h"
#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "instances/CInstance.h"
#include "instances/InstanceIterator.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "instances/RollbackFlags.h"
#include "io/Buffer.h"
#include "multiplayer/RollbackFrame.h"
#include "physics/InstanceGeometry.h"
#include "rooms/CRoom.h"
#include "rooms/RoomInstances.h"
#include "rooms/layers/LayerOperations.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/ObjectModel.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/ScriptObject.h"
#include "script/Variable.h"
#include "sequences/AnimCurve.h"
#include "builtins/MethodFunctions.h"

// The frame that a restore goes back to. Rollback_RestoreInstances compares it with the frame at
// which an instance's destroy was deferred, to tell an instance already dying at that frame from
// one that must go now.
int64_t g_RollbackRestoreFrame = 0;

namespace {

// An instance with either of these flags is left out of a saved state, even when it is managed.
constexpr uint32_t kSkipFlags = kInstanceFlag_Destroyed | kInstanceFlag_DeferredDestroy;

// ---- typed writes ----
// A state is written into a growing buffer of alignment 1, so a typed write is its little-endian bytes at the
// position: they are placed directly, the block grown (doubling) as the buffer's own write grows it.
void Put(Buffer* b, const void* bytes, int32_t n) {
    // A write that cannot be placed is dropped whole and the position stays where it was.
    if (b->position < 0) return;
    if (b->size - b->position < n) {
        // The size is 64-bit so that doubling cannot overflow before the limit is tested. With
        // size 128, position 120 and 16 bytes to write, 8 bytes are free, so the size becomes 256,
        // which leaves 136.
        int64_t size = b->size > 0 ? b->size : 128;
        while (size - b->position < n) size *= 2;
        if (size > INT32_MAX) return;
        b->Resize(static_cast<int32_t>(size));
        if (b->size - b->position < n) return;
    }
    std::memcpy(b->data + b->position, bytes, static_cast<size_t>(n));
    b->position += n;
    // usedSize only grows: writing at an earlier position does not shorten what the buffer counts
    // as used.
    if (b->position > b->usedSize) b->usedSize = b->position;
}
template <typename T> void PutT(Buffer* b, T v) { Put(b, &v, sizeof(T)); }
void WU8(Buffer* b, uint32_t v) { PutT<uint8_t>(b, static_cast<uint8_t>(v)); }
void WS16(Buffer* b, int32_t v) { PutT<int16_t>(b, static_cast<int16_t>(v)); }
void WU32(Buffer* b, uint32_t v) { PutT<uint32_t>(b, v); }
void WS32(Buffer* b, int32_t v) { PutT<int32_t>(b, v); }
void WF32(Buffer* b, float v) { PutT<float>(b, v); }
void WF64(Buffer* b, double v) { PutT<double>(b, v); }
void WU64(Buffer* b, uint64_t v) { PutT<uint64_t>(b, v); }
// The text and its NUL; a missing text is the one-character text 0x04, as the buffer's string write has it.
void WStr(Buffer* b, const char* text) {
    if (!text) text = "\x04";
    Put(b, text, static_cast<int32_t>(std::strlen(text)) + 1);
}

// ---- typed reads: a read past the end marks the context failed and gives 0 ----
// The state buffers have alignment 1, so a typed read is the little-endian bytes at the position; they are taken
// from the block directly, the position advanced as the buffer's own read does.
struct In {
    // The flag belongs to the reader context, not to this object. Nested reads each build their
    // own In over the same buffer, and a failure in one is seen by them all.
    Buffer* b;
    bool* failed;
    In(Buffer* buffer, bool* failedFlag) : b(buffer), failed(failedFlag) {}

    template <typename T> T Get() {
        T v{};
        // The flag is sticky: after the first failure each read gives zero and leaves the position
        // alone. Callers can therefore read a run of fields and test the flag once at the end.
        if (*failed || b->position < 0 || b->size - b->position < static_cast<int32_t>(sizeof(T))) {
            *failed = true;
            return v;
        }
        std::memcpy(&v, b->data + b->position, sizeof(T));
        b->position += static_cast<int32_t>(sizeof(T));
        return v;
    }
    uint32_t U8() { return Get<uint8_t>(); }
    int32_t S16() { return Get<int16_t>(); }
    uint32_t U32() { return Get<uint32_t>(); }
    int32_t S32() { return Get<int32_t>(); }
    float F32() { return Get<float>(); }
    double F64() { return Get<double>(); }
    uint64_t U64() { return Get<uint64_t>(); }
    // The text up to its NUL (empty when there is none before the end).
    std::string Str() {
        if (*failed || b->position < 0 || b->position >= b->size) {
            *failed = true;
            return std::string();
        }
        const char* at = reinterpret_cast<const char*>(b->data + b->position);
        const void* nul = std::memchr(at, 0, static_cast<size_t>(b->size - b->position));
        if (!nul) {
            *failed = true;
            return std::string();
        }
        const size_t n = static_cast<size_t>(static_cast<const char*>(nul) - at);
        // The NUL is consumed along with the text, so "ab" moves the position by 3.
        b->position += static_cast<int32_t>(n + 1);
        return std::string(at, n);
    }
    // Bytes left after the position.
    int32_t Left() const { return b->position < b->size ? b->size - b->position : 0; }
};

// ---- property maps ----
template <typename F> void EachSet(PropertyMap* map, F f) {
    if (!map || !map->entries) return;
    // The walk goes over the slots of the table, so the order is that of the slots. Callers that
    // need a fixed order must sort, as SerializeVariables does.
    for (int32_t i = 0; i < map->capacity; ++i) {
        if (!map->IsUsed(i)) continue;
        RValue* v = map->entries[i].value;
        if (v && !RValue_IsUnset(v)) f(static_cast<int32_t>(map->entries[i].key), v);
    }
}

// One more value being written or read inside another, for as long as it lives.
struct NestingLevel {
    int32_t& depth;
    // The caller's counter is raised on entry and lowered on each way out of the scope, early
    // returns included, so sibling values do not add to each other's depth.
    explicit NestingLevel(int32_t& d) : depth(++d) {}
    ~NestingLevel() { --depth; }
};

// The current room's instances: the all-instances iteration, then the deactivated ones, which are part of the
// managed state too (a state without them loses them to the restore of a frame in which they were active again).
template <typename F> void EachRoomInstance(F f) {
    // Callers here gather instances into their own lists and act on them afterwards. Destroying or
    // deactivating from inside f could change the lists being walked.
    InstanceIterator it;
    InstanceIterator_Init(&it, -3, nullptr, nullptr, false);
    for (ScriptObject* o; (o = InstanceIterator_Current(&it)) != nullptr; InstanceIterator_Advance(&it))
        if (o->objectKind == kObjectKind_Instance) f(static_cast<CInstance*>(o));
    if (CRoom* room = Room_Current())
        for (CInstance* inst = room->deactivatedInstances.head; inst; inst = inst->roomNext) f(inst);
}

// ---- writer ----
bool WriteObjectRef(Rollback_WriterContext* c, Buffer* b, ScriptObject* root, const void* object) {
    // Writes the marker byte: 2 for the root, 1 and a number for an object already written, 0 and
    // a fresh number for a new one. True means the reference is complete; on false the caller must
    // write the content next.
    if (root && object == root) {
        WU8(b, 2);
        return true;
    }
    auto found = c->numbers.find(object);
    if (found != c->numbers.end()) {
        WU8(b, 1);
        WS32(b, static_cast<int32_t>(found->second));
        return true;
    }
    // The number is registered before the content is written. A struct that holds itself thus
    // gives 0 and its number on the outside and 1 with the same number inside, and the recursion
    // ends.
    const uint32_t n = c->nextNumber++;
    c->numbers.emplace(object, n);
    WU8(b, 0);
    WS32(b, static_cast<int32_t>(n));
    return false;
}

// Writes each set variable as its name followed by its value. Names are used because the reader
// looks up or adds the id by name. Sorting by id keeps the bytes independent of the slot order of
// the map.
bool SerializeVariables(Rollback_WriterContext* c, Buffer* b, ScriptObject* root, PropertyMap* map, int32_t* count) {
    std::vector<std::pair<int32_t, RValue*>> entries;
    EachSet(map, [&](int32_t id, RValue* v) { entries.push_back({id, v}); });
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b2) { return static_cast<uint32_t>(a.first) < static_cast<uint32_t>(b2.first); });
    bool ok = true;
    for (auto& [id, v] : entries) {
        const char* name = Variable_GetName(id);
        WStr(b, name ? name : "");
        // A value that fails does not stop the loop, so the number of entries written still agrees
        // with the count.
        if (!Rollback_SerializeValue(c, b, root, v)) ok = false;
    }
    *count = static_cast<int32_t>(entries.size());
    return ok;
}

// s32 count patched after the entries.
bool WriteVariablesBlock(Rollback_WriterContext* c, Buffer* b, ScriptObject* root, PropertyMap* map) {
    // The place of the count is kept as an offset and not as a pointer, because writing the
    // entries can resize the buffer and move its data.
    const int32_t at = b->position;
    WS32(b, 0);
    int32_t count = 0;
    bool ok = true;
    if (map) ok = SerializeVariables(c, b, root, map, &count);
    if (at >= 0 && at + 4 <= b->size) std::memcpy(b->data + at, &count, 4);
    return ok;
}

// Curve content: a curve holds its channels' content and a channel its points', with no markers or variables. An
// empty entry of a list is written as an empty channel or a point of zeros, keeping the count true.
void WriteCurvePoint(Buffer* b, const CurvePoint* p) {
    if (!p) {
        for (int i = 0; i < 6; ++i) WF32(b, 0.0f);
        return;
    }
    for (float f : {p->posx, p->value, p->inX, p->inY, p->outX, p->outY}) WF32(b, f);
}
void WriteCurveChannel(Buffer* b, const AnimationCurveChannel* ch) {
    // A null channel still takes its name and three words, 13 bytes with the empty name, which is
    // the smallest size ReadCurve counts on.
    WStr(b, ch ? ch->name : "");
    WS32(b, ch ? ch->type : 0);
    WS32(b, ch ? ch->iterations : 0);
    WS32(b, ch ? static_cast<int32_t>(ch->points.size()) : 0);
    if (ch)
        for (const CurvePoint* p : ch->points) WriteCurvePoint(b, p);
}
void WriteCurve(Buffer* b, const AnimationCurve* curve) {
    WStr(b, curve->name);
    WS32(b, static_cast<int32_t>(curve->channels.size()));
    WS32(b, curve->createdInIDE);
    for (const AnimationCurveChannel* ch : curve->channels) WriteCurveChannel(b, ch);
}

// Writes a struct value after its kind word: a null word, the object kind, then either an
// instance's id or a reference marker with content and variables. ReadObject consumes exactly this
// sequence, so a change here needs the same change there.
bool SerializeObject(Rollback_WriterContext* c, Buffer* b, ScriptObject* root, const RValue* value) {
    ScriptObject* o = value->obj;
    if (!o) {
        // 1 stands for a null object and nothing follows it; 0 says that an object does.
        WS32(b, 1);
        return true;
    }
    WS32(b, 0);
    WS32(b, static_cast<int32_t>(o->objectKind));
    if (o->objectKind == kObjectKind_Instance) {
        CInstance* inst = static_cast<CInstance*>(o);
        // An instance is only named here; its fields are not written. The instance whose record is
        // being written is named -1, which the reader resolves to its root without a lookup. The
        // object index after it serves the error message when the instance cannot be found.
        WS32(b, o == root ? -1 : inst->id);
        WS32(b, inst->object_index);
        return true;
    }
    if (WriteObjectRef(c, b, root, o)) return true;
    bool ok = true;
    if (o->objectKind == kObjectKind_Method) {
        ScriptMethod* m = static_cast<ScriptMethod*>(o);
        // The reader needs the function index before it can make the method, so function, bound
        // flag and self come first and the variables last, as for other objects.
        WS32(b, Method_GetFunctionIndex(m));
        const bool bound = !RValue_IsUnset(&m->boundSelf);
        WS32(b, bound ? 1 : 0);
        if (bound) ok = Rollback_SerializeValue(c, b, root, &m->boundSelf);
    } else if (o->objectKind == kObjectKind_AnimationCurve) {
        WriteCurve(b, static_cast<const AnimationCurve*>(o));
    } else if (o->objectKind == kObjectKind_AnimationCurveChannel) {
        WriteCurveChannel(b, static_cast<const AnimationCurveChannel*>(o));
    } else if (o->objectKind == kObjectKind_CurvePoint) {
        WriteCurvePoint(b, static_cast<const CurvePoint*>(o));
    }
    // The variables stand on the left of && on purpose: they must be written even when the content
    // before them failed, or the reader would look for a count that is not there.
    return WriteVariablesBlock(c, b, root, o->properties) && ok;
}

}  // namespace

// Writes the kind word and then the payload of that kind, calling itself for array elements and
// for what objects hold. The context is shared through the whole walk, so one array held by two
// instances is written once per state.
bool Rollback_SerializeValue(Rollback_WriterContext* c, Buffer* b, ScriptObject* root, const RValue* v) {
    // A state holds no deeper nesting than it is read with.
    NestingLevel level(c->depth);
    if (c->depth > kRollbackMaxNesting) {
        Error_Raise("Can't serialize a value nested more than %d deep.", kRollbackMaxNesting);
        // Undefined has no payload, so this single word is a complete value and whatever follows
        // in the buffer stays readable.
        WU32(b, RVK_Undefined);
        return true;
    }
    // The whole kind word is written, bits outside the kind mask included, while the switch goes
    // by the masked kind. The reader masks it again for its own switch.
    WU32(b, v->kind);
    switch (RValue_GetKind(v)) {
        case RVK_Number:
        case RVK_Bool: WF64(b, v->real); return true;
        case RVK_String: WStr(b, v->str ? Value_GetStringOrEmpty(v) : nullptr); return true;
        case RVK_Array: {
            // Marker 3 with length 0 stands for a null array, which reads back as a new empty
            // array. It carries no number, so nothing can refer back to it.
            if (!v->arr) {
                WU8(b, 3);
                WS32(b, 0);
                return true;
            }
            // Two values may reach the same array through its owner, so the owner serves as the
            // identity when there is one. Rollback_CheckInstanceReferences uses the same key.
            const void* identity = v->arr->owner ? static_cast<const void*>(v->arr->owner) : v->arr;
            if (WriteObjectRef(c, b, root, identity)) return true;
            const int32_t n = v->arr->length;
            WS32(b, n);
            bool ok = true;
            for (int32_t i = 0; i < n; ++i)
                if (!Rollback_SerializeValue(c, b, root, &v->arr->items[i])) ok = false;
            return ok;
        }
        case RVK_Ptr:
        case RVK_Int64: WU64(b, v->bits); return true;
        case RVK_Undefined:
        case RVK_Null: return true;
        case RVK_Struct: return SerializeObject(c, b, root, v);
        case RVK_Int32: WS32(b, v->i32); return true;
        case RVK_Ref: {
            const int32_t id = static_cast<int32_t>(v->bits & 0xFFFFFFFFu);
            // Without positions the value is written on its own, and the id goes out as it is.
            // Within a state the id is replaced by the instance's place in the saved list: with
            // ids 100005 and 100009 saved, a reference to 100009 is written as 1.
            if (c->positions.empty()) {
                WS32(b, id);
                return true;
            }
            auto found = c->positions.find(id);
            if (found == c->positions.end()) {
                // Rewrite the kind word: an instance that is not saved reads back as undefined.
                const uint32_t five = RVK_Undefined;
                if (b->position >= 4) std::memcpy(b->data + b->position - 4, &five, 4);
                return true;
            }
            WS32(b, found->second);
            return true;
        }
        default:
            Error_Raise("Can't serialize RValue with kind=%d (%s).", static_cast<int32_t>(v->kind), RValue_KindName(v));
            return true;
    }
}

// Gives the instances that belong in a state, active ones before deactivated ones. This order
// fixes the order of the records, of the ids block and of the positions that references are
// written as.
std::vector<CInstance*> Rollback_SelectInstances() {
    std::vector<CInstance*> list;
    EachRoomInstance([&](CInstance* inst) {
        if ((inst->instanceFlags & kInstanceFlag_Managed) && !(inst->instanceFlags & kSkipFlags)) list.push_back(inst);
    });
    return list;
}

// Writes one instance as fixed fields, an optional path block and its variables. ReadRecordFields
// reads the same fields in the same order and no field carries a tag, so adding, removing or
// moving one must be done in both.
bool Rollback_SerializeInstance(Rollback_WriterContext* c, Buffer* b, CInstance* inst) {
    // The four box edges are part of the record, so a stale box is computed before anything is
    // written.
    if (inst->instanceFlags & kInstanceFlag_BBoxDirty) Compute_BoundingBox(inst, true);
    // The bits that say which trees and lists hold the instance are not its state.
    WU32(b, inst->instanceFlags &
                ~(kInstanceFlag_InCollisionTree | kInstanceFlag_OnLayer | kInstanceFlag_InDeactivatedList));
    WS32(b, inst->object_index);
    WS32(b, inst->sprite_index);
    for (float f : {inst->sequenceHeadPosition, inst->sequenceHeadPositionPrevious, inst->sequenceHeadDirection,
                    inst->image_index, inst->image_speed, inst->image_xscale, inst->image_yscale, inst->image_angle,
                    inst->image_alpha})
        WF32(b, f);
    WU32(b, inst->image_blend);
    WS32(b, inst->mask_index);
    for (float f : {inst->depth, inst->x, inst->y, inst->xstart, inst->ystart, inst->xprevious, inst->yprevious,
                    inst->direction, inst->speed, inst->friction, inst->gravity_direction, inst->gravity, inst->hspeed,
                    inst->vspeed, inst->bboxLeft, inst->bboxRight, inst->bboxTop, inst->bboxBottom})
        WF32(b, f);
    // Persistence is written again as a word of its own, although its bit is also in the flags; on
    // a restore this word has the last say.
    WS32(b, (inst->instanceFlags & kInstanceFlag_Persistent) ? 1 : 0);
    for (int32_t a : inst->alarm) WS32(b, a);
    const PathTimelineRecord* p = inst->pathRecord;
    // This word tells the reader whether the path and timeline fields follow. Without a record
    // they take no space at all.
    WS32(b, p ? 1 : 0);
    if (p) {
        WS32(b, p->pathIndex);
        for (float f : {p->pathPosition, p->pathPositionPrevious, p->pathSpeed, p->pathScale, p->pathOrientation})
            WF32(b, f);
        WS32(b, p->pathEndAction);
        WF32(b, p->pathOriginX);
        WF32(b, p->pathOriginY);
        WS32(b, p->timelineIndex);
        for (float f : {p->timelinePositionPrevious, p->timelinePosition, p->timelineSpeed}) WF32(b, f);
    }
    // Without the hook a 0 is still written, which keeps the record's layout the same.
    WS16(b, g_RollbackFrameHooks.mouseState ? static_cast<int16_t>(g_RollbackFrameHooks.mouseState(inst)) : 0);
    WF32(b, inst->lastImageNumber);
    // The instance is passed as the root, so a variable holding the instance itself is written as
    // -1 and not by its id.
    WriteVariablesBlock(c, b, inst, inst->properties);
    return true;
}

// Writes the count and the records into b and gives back a separate block of ids in the same
// order. The block is handed over before the first record is written, so the caller has it to
// release even when the result is false.
bool Rollback_SaveInstances(Buffer* b, uint8_t** ids, int32_t* idsLength, int32_t* count) {
    std::vector<CInstance*> list = Rollback_SelectInstances();
    const int32_t n = static_cast<int32_t>(list.size());
    // A 32-bit count followed by one 32-bit id for each instance: three instances take 4 + 12 = 16
    // bytes, and none take 4.
    const int32_t length = 4 + 4 * n;
    uint8_t* block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(length), __FILE__, __LINE__, true));
    const uint32_t un = static_cast<uint32_t>(n);
    std::memcpy(block, &un, 4);
    Rollback_WriterContext c;
    // The positions of all instances must be known before the first record is written, because an
    // early instance may refer to one that comes later in the list.
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t id = static_cast<uint32_t>(list[static_cast<size_t>(i)]->id);
        std::memcpy(block + 4 + 4 * i, &id, 4);
        c.positions.emplace(list[static_cast<size_t>(i)]->id, i);
    }
    *ids = block;
    *idsLength = length;
    if (count) *count = n;
    WS32(b, n);
    for (CInstance* inst : list)
        if (!Rollback_SerializeInstance(&c, b, inst)) return false;
    return true;
}

// Writes a single value outside any state. The context has no positions, so instance references
// keep their ids, and with no root no object is written as one. Rollback_ReadStandalone reads the
// result.
std::vector<uint8_t> Rollback_SerializeStandalone(const RValue* value) {
    GeneralBuffer b(128, kBufferType_Grow, 1);
    Rollback_WriterContext c;
    Rollback_SerializeValue(&c, &b, nullptr, value);
    return std::vector<uint8_t>(b.data, b.data + b.position);
}

// ---- reader ----

Rollback_ReaderContext::~Rollback_ReaderContext() {
    // Each numbered array is held by the context as well as by its first user, so a later back
    // reference still finds it. These extra holds end here.
    for (auto& [n, entry] : objects) RValue_Free(&entry.array);
}

namespace {

// Forms the upper 32 bits of each instance reference the reader builds; the writer stores only the
// lower 32.
constexpr uint32_t kInstanceRefType = 0x4000001;
// Longest array or variable list a state may give: no more entries than bytes left.
bool CountFits(In& in, int32_t count) { return count >= 0 && count <= in.Left(); }

// Makes an empty object of a kind found in the state, or null for a kind it does not know. Methods
// are made in ReadObjectRef, since they need their function first.
ScriptObject* CreateObject(uint32_t kind) {
    if (kind == kObjectKind_Struct) {
        RValue v = RValue_Undefined();
        ScriptObject* o = Object_InitStruct(&v);
        RValue_Free(&v);
        return o;
    }
    // Each restore makes its curves anew: held only by what holds them, they go with the values they replace.
    if (kind == kObjectKind_AnimationCurve) return AnimCurve_CreateHeld();
    if (kind == kObjectKind_AnimationCurveChannel) return new AnimationCurveChannel;
    if (kind == kObjectKind_CurvePoint) return new CurvePoint;
    Error_Raise("No idea how to create OBJECT_KIND=%d.", static_cast<int32_t>(kind));
    return nullptr;
}

// Declared ahead because objects hold variables and variables hold objects, so the two readers
// call each other.
bool ReadVariables(Rollback_ReaderContext* c, In& in, ScriptObject* root, ScriptObject* object);

// Curve content into new objects. A channel or point that fails releases what was made for its curve or channel
// (the collector takes the objects left unreferenced) and the read fails.
bool ReadCurvePoint(In& in, CurvePoint* p) {
    for (float* f : {&p->posx, &p->value, &p->inX, &p->inY, &p->outX, &p->outY}) *f = in.F32();
    return !*in.failed;
}
char* CopyName(const std::string& name) { return MemoryManager::StrDup(name.c_str()); }
// Reads count parts (each at least minSize bytes) into new objects of the owner's list, each under a barrier; a
// count the bytes left cannot hold, or a part that fails, empties the list and fails the read.
template <typename Part, typename Owner, typename ReadPart>
bool ReadParts(In& in, Owner* owner, std::vector<Part*>* list, int32_t count, int32_t minSize, ReadPart read) {
    // The division avoids the overflow that count * minSize could have. With 50 bytes left and 24
    // for a point, at most two points are accepted.
    if (*in.failed || count < 0 || count > in.Left() / minSize) {
        *in.failed = true;
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        auto* part = new Part;
        // The part joins the list and gets its barrier before its content is read, so its owner
        // already refers to it while the nested reads make more objects.
        list->push_back(part);
        GC_WriteBarrier(owner, part);
        if (!read(in, part)) {
            list->clear();
            return false;
        }
    }
    return true;
}
bool ReadCurveChannel(In& in, AnimationCurveChannel* ch) {
    const std::string name = in.Str();
    MemoryManager::Free(ch->name);
    ch->name = CopyName(name);
    ch->type = in.S32();
    ch->iterations = in.S32();
    const int32_t count = in.S32();
    // A point is six floats.
    if (!ReadParts(in, ch, &ch->points, count, 24, ReadCurvePoint)) return false;
    // The samples are not among the bytes of a channel, so any that are there are dropped and the
    // channel is marked changed once its new points are in place.
    ch->samples.clear();
    ch->MarkChanged();
    return true;
}
bool ReadCurve(In& in, AnimationCurve* curve) {
    const std::string name = in.Str();
    MemoryManager::Free(curve->name);
    curve->name = CopyName(name);
    const int32_t count = in.S32();
    curve->createdInIDE = in.S32() > 0 ? 1 : 0;
    // A channel is at least an empty name and three words.
    if (!ReadParts(in, curve, &curve->channels, count, 13, ReadCurveChannel)) return false;
    curve->MarkChanged();
    return true;
}
bool ReadObjectContent(In& in, ScriptObject* o, uint32_t kind) {
    // With no object there is no known content to read; the caller goes on with the variables. A
    // struct has only variables, and a method's own content was already read with its marker.
    if (!o) return true;
    if (kind == kObjectKind_AnimationCurve) return ReadCurve(in, static_cast<AnimationCurve*>(o));
    if (kind == kObjectKind_AnimationCurveChannel) return ReadCurveChannel(in, static_cast<AnimationCurveChannel*>(o));
    if (kind == kObjectKind_CurvePoint) return ReadCurvePoint(in, static_cast<CurvePoint*>(o));
    return true;
}

// Sets a value where the context's target names.
void StoreAtTarget(const Rollback_ReaderContext::Target& t, const RValue* value) {
    // A target names either an array slot or a variable of an object, with the other half left
    // null or -1. The array's length is tested at the time of storing, not when the target was
    // noted.
    if (t.array) {
        if (t.index >= 0 && t.index < t.array->length) RValue_Assign(&t.array->items[t.index], value);
    } else if (t.object && t.variable >= 0) {
        t.object->SetValueById(t.variable, value);
    }
}

// The marker: true when it settled the object (back reference, root, error); false when a new object was made.
bool ReadObjectRef(Rollback_ReaderContext* c, In& in, ScriptObject* root, ScriptObject* container, ScriptObject** out,
                   uint32_t expectedKind, RValue* arrayOut) {
    const uint32_t marker = in.U8();
    // True on a failure too: it tells the caller that no content is to be read, and the caller
    // then looks at the flag.
    if (c->failed) return true;
    switch (marker) {
        case 0: {
            const int32_t number = in.S32();
            // The entry is made under its number before any content is read, so that nested values
            // can refer back to that number.
            Rollback_ReaderContext::Numbered& entry = c->objects[number];
            if (expectedKind == kObjectKind_ArrayOwner && arrayOut) {
                // The array is held twice, by the entry and by the value being read. The elements
                // are filled in afterwards by Rollback_ReadValue through the same array.
                RValue_SetArray(&entry.array, ScriptArray_Create());
                RValue_Assign(arrayOut, &entry.array);
            } else if (expectedKind == kObjectKind_Method) {
                const int32_t function = in.S32();
                int32_t methodId = -1;
                RValue result = RValue_Undefined();
                // The method is made by calling the built-in found under its name, with the
                // container as self for the moment; the saved self replaces it below. If the name
                // is not found, result stays undefined and no method is made.
                if (Function_Find("method", &methodId) && methodId >= 0 && methodId < BuiltinFunctionCount) {
                    // A value read on its own has no container; a struct of the moment stands in for it, since
                    // method() without a self gives its shared unbound method, whose self the read then sets.
                    RValue standIn = RValue_Undefined();
                    ScriptObject* self = container ? container : Object_InitStruct(&standIn);
                    RValue args[2];
                    args[0] = RValue_Undefined();
                    args[0].obj = self;
                    args[0].kind = RVK_Struct;
                    args[0].flags = 0;
                    args[1] = RValue_Real(function);
                    Function_Call(BuiltinFunctionTable[methodId].function, BuiltinFunctionTable[methodId].argCount,
                                  result, nullptr, nullptr, 2, args);
                    RValue_Free(&standIn);
                }
                ScriptObject* m = RValue_GetKind(&result) == RVK_Struct ? result.obj : nullptr;
                if (m && container) GC_WriteBarrier(container, m);
                // Read whether or not a method was made, because the word is in the bytes either
                // way.
                const int32_t hasSelf = in.S32();
                if (m && m->objectKind == kObjectKind_Method) {
                    ScriptMethod* method = static_cast<ScriptMethod*>(m);
                    if (hasSelf == 1) {
                        RValue self = RValue_Undefined();
                        Rollback_ReadValue(c, in.b, root, m, &self);
                        RValue_Assign(&method->boundSelf, &self);
                        RValue_Free(&self);
                    } else {
                        // The method was made with a self only to get one of its own, so a method
                        // saved without a self has that binding taken off again.
                        RValue_Free(&method->boundSelf);
                        method->boundSelf = RValue_Unset();
                    }
                } else if (hasSelf == 1) {
                    RValue skip = RValue_Undefined();
                    // No method is there to take the self, but its bytes must still be consumed,
                    // or the variables block would be read from the wrong place.
                    Rollback_ReadValue(c, in.b, root, nullptr, &skip);
                    RValue_Free(&skip);
                }
                entry.object = m;
                *out = m;
                RValue_Free(&result);
            } else {
                // An unknown kind leaves null in the entry, and later references to this number
                // then give null as well.
                entry.object = CreateObject(expectedKind);
                if (entry.object && container) GC_WriteBarrier(container, entry.object);
                *out = entry.object;
            }
            return false;
        }
        case 1: {
            const int32_t number = in.S32();
            auto found = c->objects.find(number);
            // A number is always given out before it is referred to, so one that is not in the map
            // means that the bytes do not come from the writer in this order.
            if (found == c->objects.end()) {
                Error_Raise("RefID %d has no object (malformed input?).", number);
                c->failed = true;
                return true;
            }
            if (expectedKind == kObjectKind_ArrayOwner && arrayOut) RValue_Assign(arrayOut, &found->second.array);
            else *out = found->second.object;
            return true;
        }
        case 2: *out = root; return true;
        case 3:
            if (expectedKind == kObjectKind_ArrayOwner && arrayOut) RValue_SetArray(arrayOut, ScriptArray_Create());
            else *out = CreateObject(expectedKind);
            return false;
        default:
            Error_Raise("Invalid ReferenceKind %d (malformed input?).", static_cast<int32_t>(marker));
            c->failed = true;
            return true;
    }
}

// Reads what SerializeObject wrote. The object is left null for a null reference and for an
// instance that cannot be found yet; the latter is noted as pending.
bool ReadObject(Rollback_ReaderContext* c, In& in, ScriptObject* root, ScriptObject* container, ScriptObject** out) {
    *out = nullptr;
    // A failed read gives 0 and passes this test like a real object would; the flag is checked
    // after the kind has been read.
    if (in.S32()) return !c->failed;
    const uint32_t kind = static_cast<uint32_t>(in.S32());
    if (c->failed) return false;
    if (kind == kObjectKind_Instance) {
        const int32_t id = in.S32();
        const int32_t objectIndex = in.S32();
        if (id == -1) {
            *out = root;
        } else if (CInstance* inst = Instance_FindById(id)) {
            *out = inst;
        } else {
            // The instance may be one that this restore has still to make. The place being filled
            // is noted with the id, and Rollback_RestoreInstances stores the instance there after
            // all records are read.
            c->pending.push_back({c->target, id, objectIndex});
        }
        return !c->failed;
    }
    ScriptObject* made = nullptr;
    if (ReadObjectRef(c, in, root, container, &made, kind, nullptr)) {
        *out = made;
        return !c->failed;
    }
    *out = made;
    if (!ReadObjectContent(in, made, kind)) {
        c->failed = true;
        return false;
    }
    // A struct of an unknown kind: its variables are read and dropped.
    ScriptObject* sink = made;
    RValue dropped = RValue_Undefined();
    // The unknown object's variables are read into a throwaway struct, so the position ends after
    // them and the next value starts where it should.
    if (!sink) sink = Object_InitStruct(&dropped);
    const bool ok = ReadVariables(c, in, root, sink);
    RValue_Free(&dropped);
    return ok;
}

bool ReadVariables(Rollback_ReaderContext* c, In& in, ScriptObject* root, ScriptObject* object) {
    const int32_t count = in.S32();
    if (c->failed || !CountFits(in, count)) {
        c->failed = true;
        return false;
    }
    // Nested arrays and objects overwrite the target while they are read. It is put back at the
    // end so that the value around this block has its own target again.
    const Rollback_ReaderContext::Target saved = c->target;
    bool ok = true;
    for (int32_t i = 0; i < count && ok; ++i) {
        std::string name = in.Str();
        if (c->failed) {
            ok = false;
            break;
        }
        const int32_t id = Variable_FindOrAddName(name.c_str());
        // The target is set before the value is read, since the read may have to note this
        // variable as the place of a pending instance.
        c->target = {object, id, nullptr, -1};
        RValue value = RValue_Undefined();
        ok = Rollback_ReadValue(c, in.b, root, object, &value);
        if (id >= 0) object->SetValueById(id, &value);
        RValue_Free(&value);
    }
    c->target = saved;
    return ok && !c->failed;
}

}  // namespace

// Reads one value as Rollback_SerializeValue wrote it. out must already be a valid value, since it
// is cleared first. False means that the bytes could not be followed, and the context is then
// marked failed.
bool Rollback_ReadValue(Rollback_ReaderContext* c, Buffer* b, ScriptObject* root, ScriptObject* container,
                        RValue* out) {
    In in{b, &c->failed};
    RValue_Clear(out);
    // Each value inside another is read by a call inside this one: bytes that nest deeper than a state is written
    // would run the stack out.
    NestingLevel level(c->depth);
    if (c->depth > kRollbackMaxNesting) {
        if (!c->failed)
            Error_Raise("Rollback state nests values more than %d deep (malformed input?).", kRollbackMaxNesting);
        c->failed = true;
        return false;
    }
    const uint32_t kindWord = in.U32();
    if (c->failed) return false;
    // The kind is chosen by the masked word, but the whole word is stored, so the other bits that
    // were saved come back with it.
    switch (kindWord & kRValueKindMask) {
        case RVK_Number:
        case RVK_Bool:
            out->real = in.F64();
            out->kind = kindWord;
            return !c->failed;
        case RVK_String: {
            std::string s = in.Str();
            RValue_SetString(out, s.c_str());
            return !c->failed;
        }
        case RVK_Array: {
            ScriptObject* unused = nullptr;
            // True means that out already refers to an earlier array, or that the marker failed;
            // in both cases no length and no elements follow.
            if (ReadObjectRef(c, in, root, container, &unused, kObjectKind_ArrayOwner, out)) return !c->failed;
            const int32_t length = in.S32();
            if (c->failed || !CountFits(in, length) || RValue_GetKind(out) != RVK_Array || !out->arr) {
                c->failed = true;
                return false;
            }
            ScriptArray* arr = out->arr;
            // The array grows with the elements read rather than by the length the bytes claim: every array of a
            // nesting could claim all the bytes left.
            const Rollback_ReaderContext::Target saved = c->target;
            bool ok = true;
            for (int32_t i = 0; i < length && ok; ++i) {
                // The slot is noted by array and index and may not exist yet. The array is grown
                // right after the element is read, so the slot is there by the time pending
                // instances are stored.
                c->target = {nullptr, -1, arr, i};
                RValue element = RValue_Undefined();
                ok = Rollback_ReadValue(c, b, root, arr->owner, &element);
                // The array only grows here. For a length of 3 it goes to 1, 2 and then 3, each
                // time after an element has been read.
                if (arr->length < i + 1) ScriptArray_Resize(arr, i + 1);
                if (i < arr->length) RValue_Assign(&arr->items[i], &element);
                RValue_Free(&element);
            }
            c->target = saved;
            return ok;
        }
        case RVK_Ptr:
        case RVK_Int64:
            out->bits = in.U64();
            out->kind = kindWord;
            return !c->failed;
        case RVK_Undefined:
        case RVK_Null: out->kind = kindWord; return true;
        case RVK_Struct: {
            ScriptObject* o = nullptr;
            const bool ok = ReadObject(c, in, root, container, &o);
            // With no object, as for a null reference or a pending instance, out stays as it was
            // cleared.
            if (o) RValue_SetObject(out, o);
            return ok;
        }
        case RVK_Int32:
            // All 64 bits are zeroed first because the 32-bit value fills only part of them.
            out->bits = 0;
            out->i32 = in.S32();
            out->kind = kindWord;
            return !c->failed;
        case RVK_Ref: {
            int32_t id = in.S32();
            if (c->failed) return false;
            // With an id list the stored number is a position: with ids 100005 and 100009, a 1
            // becomes 100009. Without one, as for a value read on its own, the number is the id
            // itself.
            if (!c->ids.empty()) {
                const int32_t count = static_cast<int32_t>(c->ids.size());
                if (id < 0 || id >= count)
                    Error_Raise("Instance mapping is enabled but we tried to deserialise an out of range index. %d is not "
                                "in [0, %d].",
                                id, count);
                else
                    id = c->ids[static_cast<size_t>(id)];
            }
            *out = RValue_Ref((static_cast<uint64_t>(kInstanceRefType) << 32) | static_cast<uint32_t>(id));
            return true;
        }
        default:
            Error_Raise("Invalid RValue in deserialisation.");
            c->failed = true;
            return false;
    }
}

namespace {

// Reads the fixed part of a record into plain fields and touches no instance, so that
// Rollback_RestoreInstances and Rollback_ReadInstancesDetached can share it. The order must match
// Rollback_SerializeInstance exactly.
bool ReadRecordFields(In& in, RollbackInstanceRecord* r) {
    r->flags = in.U32();
    r->objectIndex = in.S32();
    r->spriteIndex = in.S32();
    for (float* f : {&r->sequencePos, &r->lastSequencePos, &r->sequenceDir, &r->imageIndex, &r->imageSpeed,
                     &r->imageScaleX, &r->imageScaleY, &r->imageAngle, &r->imageAlpha})
        *f = in.F32();
    r->imageBlend = in.U32();
    r->maskIndex = in.S32();
    for (float* f : {&r->depth, &r->x, &r->y, &r->xstart, &r->ystart, &r->xprevious, &r->yprevious, &r->direction,
                     &r->speed, &r->friction, &r->gravityDirection, &r->gravity, &r->hspeed, &r->vspeed, &r->bboxLeft,
                     &r->bboxRight, &r->bboxTop, &r->bboxBottom})
        *f = in.F32();
    r->persistent = in.S32();
    for (int32_t& a : r->alarm) a = in.S32();
    r->hasPath = in.S32() == 1;
    if (r->hasPath) {
        PathTimelineRecord& p = r->path;
        p.pathIndex = in.S32();
        for (float* f : {&p.pathPosition, &p.pathPositionPrevious, &p.pathSpeed, &p.pathScale, &p.pathOrientation})
            *f = in.F32();
        p.pathEndAction = in.S32();
        p.pathOriginX = in.F32();
        p.pathOriginY = in.F32();
        p.timelineIndex = in.S32();
        for (float* f : {&p.timelinePositionPrevious, &p.timelinePosition, &p.timelineSpeed}) *f = in.F32();
    }
    r->mouseOver = static_cast<int16_t>(in.S16());
    r->lastImageNumber = in.F32();
    // One test is enough for the whole run of reads, since a failure anywhere keeps the flag set.
    return !*in.failed;
}

// Reads one record into a live instance.
bool ReadInstance(Rollback_ReaderContext* c, Buffer* b, CInstance* inst, bool isNew) {
    In in{b, &c->failed};
    RollbackInstanceRecord r;
    // The instance is changed only after the fixed part has been read completely; a record cut
    // short within it leaves the instance as it was.
    if (!ReadRecordFields(in, &r)) return false;
    // A destroy deferred since the saved frame is undone with the flags: it no longer waits to be finished.
    if ((inst->instanceFlags & ~r.flags) & kInstanceFlag_DeferredDestroy) --g_RollbackDeferredDestroyCount;
    // What holds the instance (its layer, the lists of active and deactivated instances) stays as it is live; a
    // saved activation that differs from the live one is made the way a script makes it.
    constexpr uint32_t kLive = kInstanceFlag_OnLayer | kInstanceFlag_Deactivated | kInstanceFlag_InDeactivatedList;
    // Taken before the flags are overwritten, so that the two activation states can be compared
    // afterwards.
    const bool wasDeactivated = inst->instanceFlags & kInstanceFlag_Deactivated;
    const bool deactivated = r.flags & kInstanceFlag_Deactivated;
    // Bits in kLive keep their live value and the rest come from the record. If the record says
    // deactivated and the instance is active, the bit stays off here and the call below makes the
    // change.
    inst->instanceFlags = (r.flags & ~kLive) | (inst->instanceFlags & kLive);
    // A new instance is active in the room's lists until its deactivation is applied.
    if (isNew && Object_Exists(r.objectIndex)) Instance_SetObjectIndex(inst, r.objectIndex, true);
    if (deactivated && !wasDeactivated) Instance_Deactivate(inst);
    else if (!deactivated && wasDeactivated) Instance_Activate(inst);
    // Holds -1 while the other fields are set; the saved number is put in near the end, after the
    // setters have run.
    inst->lastImageNumber = -1;
    inst->sprite_index = r.spriteIndex;
    Instance_DrawInputsChanged();
    inst->sequenceHeadPosition = r.sequencePos;
    inst->sequenceHeadPositionPrevious = r.lastSequencePos;
    inst->sequenceHeadDirection = r.sequenceDir;
    inst->image_index = r.imageIndex;
    inst->image_speed = r.imageSpeed;
    inst->image_xscale = r.imageScaleX;
    inst->image_yscale = r.imageScaleY;
    inst->image_angle = r.imageAngle;
    inst->image_alpha = r.imageAlpha;
    inst->image_blend = r.imageBlend;
    inst->mask_index = r.maskIndex;
    inst->depth = r.depth;
    inst->x = r.x;
    inst->y = r.y;
    inst->xstart = r.xstart;
    inst->ystart = r.ystart;
    inst->xprevious = r.xprevious;
    inst->yprevious = r.yprevious;
    inst->direction = r.direction;
    inst->speed = r.speed;
    inst->friction = r.friction;
    inst->gravity_direction = r.gravityDirection;
    inst->gravity = r.gravity;
    inst->hspeed = r.hspeed;
    inst->vspeed = r.vspeed;
    // Position and motion are written straight into the fields, so the change is reported once,
    // after the last of them.
    Instance_MotionChanged();
    // The box is taken from the record and not computed again; the writer brought it up to date
    // before saving it.
    inst->bboxLeft = r.bboxLeft;
    inst->bboxRight = r.bboxRight;
    inst->bboxTop = r.bboxTop;
    inst->bboxBottom = r.bboxBottom;
    // The separate word overrides the persistent bit that came with the flags.
    if (r.persistent) inst->instanceFlags |= kInstanceFlag_Persistent;
    else inst->instanceFlags &= ~kInstanceFlag_Persistent;
    std::copy(std::begin(r.alarm), std::end(r.alarm), inst->alarm);
    if (r.hasPath) {
        const PathTimelineRecord& p = r.path;
        // The path and timeline values go through setters, since an instance can be without a path
        // record, as the writer's null test shows.
        Instance_SetPathIndex(inst, p.pathIndex);
        Instance_SetPathPosition(inst, p.pathPosition);
        Instance_SetPathPositionPrevious(inst, p.pathPositionPrevious);
        Instance_SetPathSpeed(inst, p.pathSpeed);
        Instance_SetPathScale(inst, p.pathScale);
        Instance_SetPathOrientation(inst, p.pathOrientation);
        Instance_SetPathEndAction(inst, p.pathEndAction);
        Instance_SetPathOriginX(inst, p.pathOriginX);
        Instance_SetPathOriginY(inst, p.pathOriginY);
        Instance_SetTimelineIndex(inst, p.timelineIndex);
        Instance_SetTimelinePositionPrevious(inst, p.timelinePositionPrevious);
        Instance_SetTimelinePosition(inst, p.timelinePosition);
        Instance_SetTimelineSpeed(inst, p.timelineSpeed);
    }
    if (g_RollbackFrameHooks.setMouseState)
        g_RollbackFrameHooks.setMouseState(inst, static_cast<uint16_t>(r.mouseOver));
    inst->lastImageNumber = r.lastImageNumber;
    ReadVariables(c, in, inst, inst);
    return true;
}

}  // namespace

// Makes the room's managed instances match a saved state. It sorts the live ones into kept and
// doomed, destroys the doomed, reads the records, applies changed activations and last fills in
// the pending instance references. The order matters: each step relies on the one before it.
bool Rollback_RestoreInstances(Buffer* b, const uint8_t* ids, int32_t idsLength) {
    std::vector<int32_t> idList;
    if (ids && idsLength >= 4) {
        uint32_t n;
        std::memcpy(&n, ids, 4);
        const uint32_t fits = static_cast<uint32_t>((idsLength - 4) / 4);
        // The count in the block is cut to what the block can hold. A block of 16 bytes has room
        // for (16 - 4) / 4 = 3 ids, so a count of 10 becomes 3.
        n = std::min(n, fits);
        for (uint32_t i = 0; i < n; ++i) {
            int32_t id;
            std::memcpy(&id, ids + 4 + 4 * i, 4);
            idList.push_back(id);
        }
    }
    const std::unordered_set<int32_t> idSet(idList.begin(), idList.end());
    std::unordered_map<int32_t, CInstance*> kept;
    std::vector<CInstance*> doomed;
    EachRoomInstance([&](CInstance* inst) {
        if (!(inst->instanceFlags & kInstanceFlag_Managed)) return;
        if (idSet.count(inst->id)) kept[inst->id] = inst;
        else if (!((inst->instanceFlags & kInstanceFlag_DeferredDestroy) &&
                   inst->deferredDestroyFrame <= g_RollbackRestoreFrame))
            doomed.push_back(inst);
    });
    // Destroying waits until the walk over the room is done, because it can change the lists being
    // walked.
    for (CInstance* inst : doomed) {
        // One whose destroy was deferred goes now, and no longer waits to be finished.
        if (inst->instanceFlags & kInstanceFlag_DeferredDestroy) {
            inst->instanceFlags &= ~kInstanceFlag_DeferredDestroy;
            --g_RollbackDeferredDestroyCount;
        }
        if (!(inst->instanceFlags & kInstanceFlag_Destroyed)) Instance_DestroyWithRules(inst, inst, -1, false, true);
    }

    Rollback_ReaderContext c;
    // Lets references stored as positions be turned back into instance ids while the records are
    // read.
    c.ids = idList;
    In in{b, &c.failed};
    const int32_t n = in.S32();
    if (c.failed) return true;
    // Without ids no live instance can be matched to a record, so each record gets a new instance.
    if (!ids) {
        if (!CountFits(in, n)) return true;
        for (int32_t i = 0; i < n && !c.failed; ++i) {
            CInstance* inst = Room_CreateInstanceForRollback(0, 0);
            ReadInstance(&c, b, inst, true);
        }
    } else {
        // The records carry no id of their own: the first id belongs to the first record, and so
        // on. Each id must therefore consume exactly one record, in the order in which
        // Rollback_SaveInstances wrote both.
        for (int32_t id : idList) {
            if (c.failed) break;
            auto found = kept.find(id);
            if (found != kept.end()) {
                CInstance* inst = found->second;
                if (!ReadInstance(&c, b, inst, false)) return false;
                CRoom* room = Room_Current();
                if (inst->layer != -1 && room) {
                    if (CLayer* layer = Room_FindLayer(room, inst->layer)) {
                        if (!(inst->instanceFlags & kInstanceFlag_OnLayer)) {
                            // The number is cleared before the add, so that the instance is handed
                            // over as one that is on no layer.
                            inst->layer = -1;
                            Layer_AddInstance(room, layer, inst, 0);
                        }
                    }
                }
            } else {
                CInstance* inst = Room_CreateInstanceForRollback(0, 0);
                ReadInstance(&c, b, inst, true);
            }
        }
    }
    // Activations that the restore changed take effect now, as they had when the state was saved: the frame run
    // next steps the instances that were active then.
    if (DeactivatedInstances::Size() != 0) {
        Room_ApplyActivation();
        DeactivatedInstances::Clear();
    }
    // Done last because a reference may point to an instance whose record came later. If the first
    // record refers to the instance of the third, only now can the lookup find it.
    for (const Rollback_ReaderContext::Pending& p : c.pending) {
        CInstance* inst = Instance_FindById(p.id);
        if (inst) {
            RValue v = RValue_Undefined();
            RValue_SetObject(&v, inst);
            StoreAtTarget(p.target, &v);
            RValue_Free(&v);
        } else {
            Error_Raise("Couldn't find instance %d of object %d (%s) referenced in rollback data.", p.id, p.objectIndex,
                        Object_Exists(p.objectIndex) ? Object_GetName(p.objectIndex) : "<undefined>");
        }
    }
    return true;
}

// Reads a state into plain records and leaves the room's instances alone. The caller must pass the
// records to Rollback_ReleaseRecords, also after a false result, since records read before the
// failure remain in the list.
bool Rollback_ReadInstancesDetached(Buffer* b, std::vector<RollbackInstanceRecord>* out) {
    Rollback_ReaderContext c;
    In in{b, &c.failed};
    const int32_t n = in.S32();
    if (c.failed || !CountFits(in, n)) return false;
    for (int32_t i = 0; i < n && !c.failed; ++i) {
        RollbackInstanceRecord r;
        if (!ReadRecordFields(in, &r)) break;
        RValue holder = RValue_Undefined();
        r.variables = Object_InitStruct(&holder);
        // The record keeps a bare pointer that the collector does not see, so the struct is made a
        // root before its holder is freed.
        GCRoots_Add(r.variables);
        ReadVariables(&c, in, nullptr, r.variables);
        RValue_Free(&holder);
        // The record is added even when its variables failed to read, so that the release finds
        // its root.
        out->push_back(r);
    }
    return !c.failed;
}

// Reads back a value written by Rollback_SerializeStandalone. No bytes or a length of zero or less
// leaves out cleared.
void Rollback_ReadStandalone(const uint8_t* bytes, int32_t length, RValue* out) {
    RValue_Clear(out);
    if (!bytes || length <= 0) return;
    std::unique_ptr<GeneralBuffer> b(GeneralBuffer::Wrap(const_cast<uint8_t*>(bytes), length, kBufferType_Fixed, 1, false));
    Rollback_ReaderContext c;
    Rollback_ReadValue(&c, b.get(), nullptr, nullptr, out);
}

// ---- the reference check ----

void Rollback_CheckInstanceReferences(Rollback_CheckContext* c, CInstance* root, int32_t variable, const RValue* v) {
    // The check goes no deeper than a state holds (the state's writer reports a value nested deeper): a chain of
    // values nested far deeper would run the stack out.
    NestingLevel level(c->depth);
    // Depth is counted as in the writer, one level for each value inside another, so the two stop
    // at the same limit.
    if (c->depth > kRollbackMaxNesting) return;
    switch (RValue_GetKind(v)) {
        case RVK_Array: {
            if (!v->arr) return;
            const void* key = v->arr->owner ? static_cast<const void*>(v->arr->owner) : v->arr;
            if (c->visited.count(key)) return;
            // Marked before the elements are visited, so an array that contains itself ends here
            // on the second visit. The marks last as long as the context, so an array shared by
            // several variables is checked once, under the first of them.
            c->visited[key] = true;
            // Elements have no name of their own, so a warning about one names the variable that
            // holds the array.
            for (int32_t i = 0; i < v->arr->length; ++i) Rollback_CheckInstanceReferences(c, root, variable, &v->arr->items[i]);
            return;
        }
        case RVK_Struct: {
            ScriptObject* o = v->obj;
            // Other instances are not entered: a state writes only their id at this place, and
            // nothing that they hold.
            if (!o || o->objectKind == kObjectKind_Instance || c->visited.count(o)) return;
            c->visited[o] = true;
            // From here on a warning names the struct's own variable, not the one that holds the
            // struct.
            EachSet(o->properties, [&](int32_t id, RValue* e) { Rollback_CheckInstanceReferences(c, root, id, e); });
            return;
        }
        case RVK_Ref: {
            const int32_t id = static_cast<int32_t>(v->bits & 0xFFFFFFFFu);
            // The managed ids come from Rollback_SelectInstances, the same choice a save makes, so
            // the references warned about are those a state of this moment would write as
            // undefined.
            if (!c->managed.count(id)) {
                const char* name = Variable_GetName(variable);
                g_DebugConsole.Output(
                    "Warning! Object referenced in variable '%s' does not exist in the current room. Likely caused by "
                    "creating the object in a different room. This reference will be replaced with 'undefined' in "
                    "Rollback state.\n",
                    name ? name : "");
            }
            return;
        }
        default: return;
    }
}

// Warns about references held by persistent instances to anything outside the set that a state
// would save. One context serves all of them, so a value shared between instances is looked at
// once.
void Rollback_CheckRoomReferences() {
    Rollback_CheckContext c;
    std::vector<CInstance*> list = Rollback_SelectInstances();
    // All ids are entered before the first check, since an instance may refer to one that comes
    // later in the list.
    for (CInstance* inst : list) c.managed[inst->id] = true;
    for (CInstance* inst : list) {
        if (!(inst->instanceFlags & kInstanceFlag_Persistent) || !inst->properties) continue;
        EachSet(inst->properties, [&](int32_t id, RValue* v) { Rollback_CheckInstanceReferences(&c, inst, id, v); });
    }
}

// The counterpart of Rollback_ReadInstancesDetached: it takes away the root of each variables
// struct and empties the list. The structs must not be used afterwards unless something else holds
// them.
void Rollback_ReleaseRecords(std::vector<RollbackInstanceRecord>* records) {
    for (RollbackInstanceRecord& r : *records)
        if (r.variables) GCRoots_Remove(r.variables);
    records->clear();
}

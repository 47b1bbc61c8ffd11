#include "sequences/Sequence.h"

#include <cstring>

#include "instances/CInstance.h"
#include "instances/Instance.h"
#include "rooms/CRoom.h"
#include "rooms/builtins/LayerBuiltins.h"
#include "core/MemoryManager.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/ObjectModelServices.h"
#include "script/ScriptMethod.h"
#include "script/Variable.h"
#include "script/GC.h"
#include "script/RefHandle.h"
#include "sequences/SequencePlayer.h"
#include "sequences/SequenceMedia.h"

void Sequence_ResolveLinks();
void Sequence_ForgetTrackIds();

SequenceHooks g_SequenceHooks;

namespace {

// An unbound method of a function index, made by the method built-in, into the object's property of that name;
// nothing when the built-in makes none (a struct holding no object, as for an extension function, is stored and
// later runs nothing).
void BindMethod(ScriptObject* holder, const char* name, int32_t function) {
    int32_t id = -1;
    if (!Function_Find("method", &id) || id < 0 || id >= BuiltinFunctionCount) return;
    RValue args[2] = {RValue_Undefined(), RValue_Real(function)};
    RValue result = RValue_Real(-1);
    Function_Call(BuiltinFunctionTable[id].function, BuiltinFunctionTable[id].argCount, result, nullptr, nullptr, 2,
                  args);
    if (RValue_GetKind(&result) == RVK_Struct) holder->SetValue(name, &result, 0);
    RValue_Free(&result);
}

// Calls the method that the object's own property of that name holds, unbound, with the sequence instance as self
// and other; an unknown name, a missing property or a value that is no method does nothing.
void CallOwn(ScriptObject* holder, const char* name, SequenceInstance* si) {
    const int32_t id = Variable_FindId(name);
    const RValue* fn = id >= 0 ? holder->FindOwnById(id) : nullptr;
    if (!fn || RValue_GetKind(fn) != RVK_Struct || !fn->obj || fn->obj->objectKind != kObjectKind_Method) return;
    auto* method = static_cast<ScriptMethod*>(fn->obj);
    RValue_Free(&method->boundSelf);
    method->boundSelf = RValue_Real(0);
    RValue result = RValue_Undefined();
    ScriptFunction_Call(si, si, &result, method, 0, nullptr);
    RValue_Free(&result);
}

void RunKind(SequenceInstance* si, int32_t kind) {
    Sequence* s = si ? Sequence_Get(si->state.sequence) : nullptr;
    if (s && kind >= 0 && kind < kSequenceEventCount) CallOwn(s, kSequenceEventNames[kind], si);
}

}  // namespace

bool Sequence_Prepare() {
    // Links are resolved while the tracks are read and, for those that named a later track, here; the id table is
    // not needed past this point.
    Sequence_ResolveLinks();
    Sequence_ForgetTrackIds();
    for (Sequence* s : g_Sequences.slots) {
        if (!s) continue;
        for (const auto& [kind, function] : s->eventFunctions)
            if (kind >= 0 && kind < kSequenceEventCount) BindMethod(s, kSequenceEventNames[kind], function);
        for (SeqKeyframe* k : s->moments.keys) {
            SeqKeyframeData* d = k->FirstChannel();
            if (!d || !d->pendingName) continue;
            int32_t index = -1;
            if (Function_Find(d->pendingName, &index)) BindMethod(d, "event", index);
            MemoryManager::Free(d->pendingName);
            d->pendingName = nullptr;
        }
    }
    return true;
}

void SequenceInstance_CallMoment(SeqKeyframe* k, SequenceInstance* si) {
    if (SeqKeyframeData* d = k ? k->FirstChannel() : nullptr) CallOwn(d, "event", si);
}

void SequenceInstance_RunKind(SequenceInstance* si, int32_t kind) { RunKind(si, kind); }

bool Sequence_Exists(int32_t index) { return Sequence_Get(index) != nullptr; }

int32_t SequenceInstance_Create(int32_t sequence, float headPosition, float speedScale) {
    auto* si = new SequenceInstance;
    size_t i = 0;
    while (i < g_SequenceInstances.size() && g_SequenceInstances[i]) ++i;
    if (i == g_SequenceInstances.size()) g_SequenceInstances.push_back(nullptr);
    g_SequenceInstances[i] = si;
    si->slot = int32_t(i);
    GCRoots_Add(si);
    si->state.sequence = sequence;
    si->state.headPosition = si->state.previousHeadPosition = headPosition;
    if (Sequence* s = Sequence_Get(sequence)) {
        GC_WriteBarrier(si, s);
        si->state.speedScale = speedScale;
    }
    return si->slot;
}

bool Sequence_FromArg(RValue* args, int32_t i, int32_t* sequence) {
    RValue* v = &args[i];
    switch (RValue_GetKind(v)) {
        case RVK_Struct:
            if (v->obj && v->obj->objectKind == kObjectKind_Sequence) {
                Sequence* s = static_cast<Sequence*>(v->obj);
                if (Sequence_Get(s->index) != s) return false;
                *sequence = s->index;
                return true;
            }
            return false;
        case RVK_String: {
            const char* name = Arg_GetString(args, i);
            for (Sequence* s : g_Sequences.slots)
                if (s && s->name && name && std::strcmp(s->name, name) == 0) {
                    *sequence = s->index;
                    return true;
                }
            return false;
        }
        default: {
            // A "sequence" handle or a number: another kind raises the accessor's type error, an index outside the
            // table the invalid-reference error; an empty slot names none.
            const int32_t index = int32_t(Arg_GetRef(args, i, REF_Sequence));
            const int32_t count = int32_t(g_Sequences.slots.size());
            if (index < 0 || index >= count) {
                Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d",
                            Function_CurrentName(), 1, RefType_GetName(REF_Sequence), index, count);
                return false;
            }
            *sequence = index;
            return Sequence_Get(index) != nullptr;
        }
    }
}

bool Sequence_GetLength(int32_t sequence, float* length) {
    Sequence* s = Sequence_Get(sequence);
    if (!s) return false;
    *length = s->length;
    return true;
}

bool Sequence_GetValue(int32_t sequence, RValue* out) {
    Sequence* s = Sequence_Get(sequence);
    if (!s) return false;
    RValue_SetObject(out, s);
    return true;
}

SequenceInstanceState* SequenceInstance_GetState(int32_t index) {
    SequenceInstance* si = SequenceInstance_Get(index);
    return si ? &si->state : nullptr;
}

void SequenceInstance_RunEvent(int32_t index, int32_t eventType) {
    SequenceInstance* si = SequenceInstance_Get(index);
    if (!si) return;
    const int32_t kind = eventType == 0 ? 0 : eventType == 1 ? 1 : eventType == 3 ? 3 : eventType == 12 ? 2 : -1;
    RunKind(si, kind);
}

void SequenceInstance_PauseAudio(int32_t index) {
    SequenceInstance* si = SequenceInstance_Get(index);
    if (!si) return;
    SequenceInstance_PauseTrackSounds(si);
    // Driven instances are let go while paused; the next evaluation drives them again.
    for (SeqInstanceTrackState& is : si->instances)
        if (CInstance* inst = Instance_FindById(is.instanceId)) {
            inst->instanceFlags &= ~uint32_t(kInstanceFlag_InSequence);
            inst->sequenceInstance = nullptr;
        }
}

void SequenceInstance_ResumeAudio(int32_t index) {
    if (SequenceInstance* si = SequenceInstance_Get(index)) SequenceInstance_ResumeTrackSounds(si);
}

void SequenceInstance_Release(int32_t index) {
    SequenceInstance* si = SequenceInstance_Get(index);
    if (!si) return;
    // While the game data is being reset nothing runs: the instances go with everything else.
    if (g_GameRunning) {
        RunKind(si, 2);
        SequenceInstance_DestroyTrackInstances(si);
        SequenceInstance_StopAudio(si);
        SequenceInstance_DestroyParticleSystems(si);
    }
    // The collector reclaims the instance once nothing reaches it.
    g_SequenceInstances[size_t(index)] = nullptr;
    si->slot = -1;
    GCRoots_Remove(si);
}

void SequenceInstance_GetValue(int32_t index, RValue* out) {
    if (SequenceInstance* si = SequenceInstance_Get(index)) RValue_SetObject(out, si);
}

void Sequence_FreeAll() {
    SequenceInstance_FreeAll();
    Sequence_ForgetTrackIds();
    for (Sequence*& s : g_Sequences.slots)
        if (s) {
            GCRoots_Remove(s);
            s->index = -1;
            s = nullptr;
        }
    g_Sequences.slots.clear();
    g_Sequences.live = 0;
    AnimCurve_FreeAll();
}

// The script, timeline and object-type built-ins: scripts by id (existence, names, calls with arguments from the
// call or from an array), timelines (creation, deletion, moments) and object-type properties and ancestry.
#include <cstdio>
#include <cstring>
#include <vector>

#include "builtins/AssetArg.h"
#include "builtins/AssetBuiltins.h"
#include "builtins/MethodFunctions.h"
#include "core/MemoryManager.h"
#include "instances/CObject.h"
#include "instances/CTimeLine.h"
#include "instances/Object.h"
#include "script/ArgMayRunScript.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/Script.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/vm/VMCall.h"

namespace {

// ---- scripts ----

bool IsMethod(const RValue* v) {
    // A struct value can hold a null object, so that is tested before the kind is read.
    return RValue_GetKind(v) == RVK_Struct && v->obj && v->obj->objectKind == kObjectKind_Method;
}

// The function id of a call's first argument: a method's function, else a script handle.
int32_t FunctionId(RValue* args) {
    // The id is a built-in's index or the script base plus a script's index. A method that calls
    // nothing known gives -1, which CallFunction reports as a non-existing script.
    if (IsMethod(&args[0]))
        return Method_GetFunctionIndex(static_cast<const ScriptMethod*>(args[0].obj));
    return int32_t(Arg_GetRef(args, 0, REF_Script));
}

// Lets the called function be a constructor for the length of the call.
class ConstructorAllowance {
  public:
    // The depth is put back by the destructor, so an outer call gets its own value again however
    // this one returns.
    ConstructorAllowance() : saved_(g_VMNewDepth) { g_VMNewDepth = 1; }
    ~ConstructorAllowance() { g_VMNewDepth = saved_; }
    // A copy would restore the saved depth a second time, at the wrong moment.
    ConstructorAllowance(const ConstructorAllowance&) = delete;
    ConstructorAllowance& operator=(const ConstructorAllowance&) = delete;

  private:
    int32_t saved_;
};

// Copies of argument values, released on every way out (a script consumes the values it is given).
class ArgumentCopies {
  public:
    // A count of 0 or less makes no copies and leaves from unread, so from may then be null. Each
    // slot is made undefined first, so that RValue_Assign starts from a known value.
    ArgumentCopies(const RValue* from, int32_t count) : values_(size_t(count > 0 ? count : 0)) {
        for (size_t i = 0; i < values_.size(); ++i) {
            values_[i] = RValue_Undefined();
            RValue_Assign(&values_[i], &from[i]);
        }
    }
    ~ArgumentCopies() {
        for (RValue& v : values_)
            RValue_Free(&v);
    }
    // Two holders of the same values would release them twice.
    ArgumentCopies(const ArgumentCopies&) = delete;
    ArgumentCopies& operator=(const ArgumentCopies&) = delete;
    // Gives null rather than a pointer into an empty vector when there are no arguments.
    RValue* Data() { return values_.empty() ? nullptr : values_.data(); }
    int32_t Count() const { return int32_t(values_.size()); }

  private:
    std::vector<RValue> values_;
};

// Calls function id with the values: a built-in directly, a script through the script call.
void CallFunction(RValue& result, CInstance* self, CInstance* other, int32_t id, const RValue* values, int32_t count,
                  bool builtinIsCurrent) {
    // Small ids are built-ins. One between the last built-in and the script base fails this test
    // and then gives a negative index below, which raises the error.
    if (id >= 0 && id < kFunctionIdScriptBase && id < BuiltinFunctionCount) {
        ArgumentCopies copies(values, count);
        // CurrentBuiltin is changed only when the caller asks: script_execute does,
        // script_execute_ext does not. It is restored in both cases, because the built-in may
        // itself lead to other calls.
        BuiltinFunctionEntry* saved = CurrentBuiltin;
        if (builtinIsCurrent)
            CurrentBuiltin = &BuiltinFunctionTable[id];
        // Declared after the copies, so it is destroyed before them: CurrentBuiltin is back in
        // place by the time the argument values are released.
        struct Restore {
            BuiltinFunctionEntry* saved;
            ~Restore() { CurrentBuiltin = saved; }
        } restore{saved};
        Function_Call(BuiltinFunctionTable[id].function, BuiltinFunctionTable[id].argCount, result, self, other,
                      copies.Count(), copies.Data());
        return;
    }
    // Two ranges of ids lead to the same table: 100003 and 200003 both give index 3.
    // Script_Perform below gets the id in the first form, whichever came in.
    const int64_t index = id < 200000 ? int64_t(id) - kFunctionIdScriptBase : int64_t(id) - 200000;
    if (index < 0 || index >= Script_Count() || !g_Scripts || !g_Scripts[index]) {
        Error_Raise("Trying to execute non-existing script.");
        return;
    }
    ArgumentCopies copies(values, count);
    // The script writes its answer to a local value, so result keeps its old content until the
    // call is over. Release frees the local on every way out.
    RValue value = RValue_Undefined();
    struct Release {
        RValue* v;
        ~Release() { RValue_Free(v); }
    } release{&value};
    Script_Perform(int32_t(kFunctionIdScriptBase + index), self, other, copies.Count(), &value, copies.Data());
    // The old result is released, then the answer is moved over by a plain copy of the value.
    RValue_Free(&result);
    result = value;
    // result owns the answer now; without this, Release would free it under the caller.
    value = RValue_Undefined();
}

// ---- timelines ----

bool TimelineInUse(int32_t i) {
    return TimeLine_Find(i) != nullptr;
}

// id receives the index even when no timeline is returned, so a caller must test the pointer
// before it uses the index.
CTimeLine* TimelineArg(RValue* args, int32_t i, int32_t* id = nullptr) {
    const int32_t index = AssetArg_Index(args, i, REF_Timeline, int32_t(g_TimeLines.count), TimelineInUse, false);
    if (id)
        *id = index;
    return index < 0 ? nullptr : TimeLine_Find(index);
}

// The timeline t of index id again once arguments from .. to - 1 are read: reading a struct runs its valueOf, which
// may delete the timeline, and a deletion moves the later timelines down an index. t when nothing read could run
// script; null when the index no longer names t. serial is t's, taken before the read: a timeline made in its
// place may have t's index and memory block too.
CTimeLine* TimelineAgain(CTimeLine* t, uint64_t serial, int32_t id, RValue* args, int32_t from, int32_t to) {
    if (!t || !Arg_MayRunScript(args, from, to))
        return t;
    CTimeLine* now = TimeLine_Find(id);
    return now && now->serial == serial ? now : nullptr;
}

// Relies on the times being in ascending order, which F_TimelineMomentAddScript keeps. For times
// 10, 20, 30, step 15 gives 1 and step 31 gives -1.
int32_t FirstMomentAtOrAfter(const CTimeLine* t, int32_t step) {
    for (int32_t i = 0; i < t->MomentCount(); ++i)
        if (t->MomentTime(i) >= step)
            return i;
    return -1;
}

// ---- objects ----

CObject* ObjectArg(RValue* args, int32_t i) {
    // No in-use test is handed over, so an index in range without an object shows up as null from
    // Object_FindByIndex.
    const int32_t index = AssetArg_Index(args, i, REF_Object, Object_Count(), nullptr, false);
    return index < 0 ? nullptr : Object_FindByIndex(index);
}

// An index of -1 is kept as the unsigned value 0xFFFFFFFF; the getters below use it for "no such
// asset".
RValue Ref(uint32_t type, int32_t index) {
    return RValue_Ref(RefHandle_Make(type, uint32_t(index)));
}

// The fallback is stored first and simply stands when the argument names no object, so get never
// sees null.
template <typename Get> void ObjectQuery(RValue& result, RValue* args, RValue bad, Get get) {
    result = bad;
    if (CObject* o = ObjectArg(args, 0))
        result = get(o);
}

// The bool is read even when there is no object. Switching off clears just the given bit and
// leaves the object type's other flags as they are.
void SetObjectFlag(RValue* args, uint32_t flag) {
    CObject* o = ObjectArg(args, 0);
    const bool on = Arg_GetBool(args, 1);
    if (!o)
        return;
    o->flags = on ? (o->flags | flag) : (o->flags & ~flag);
}

} // namespace

// Takes the id with or without the script base: 3 and 100003 both ask about script 3. A small
// number is thus treated as a script index here, not as a built-in.
void F_ScriptExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = AssetArg_ExistsIndex(&args[0], REF_Script);
    if (id >= kFunctionIdScriptBase)
        id -= kFunctionIdScriptBase;
    result = RValue_Real(id >= 0 && id < Script_Count() && g_Scripts && g_Scripts[id] ? 1 : 0);
}

void F_ScriptGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (IsMethod(&args[0])) {
        const int32_t id = Method_GetFunctionIndex(static_cast<const ScriptMethod*>(args[0].obj));
        // A method that calls a built-in, or nothing known, leaves result as it was; only scripts
        // are named on this path.
        if (id >= kFunctionIdScriptBase)
            RValue_SetString(&result, Script_GetName(id));
        return;
    }
    const int32_t id = int32_t(Arg_GetRef(args, 0, REF_Script));
    // Unlike the method path, a plain id can name a built-in too. "<undefined>" stands for a
    // negative id, "<unknown>" for one between the last built-in and the script base.
    if (id < 0)
        RValue_SetString(&result, "<undefined>");
    else if (id >= kFunctionIdScriptBase)
        RValue_SetString(&result, Script_GetName(id));
    else if (id < BuiltinFunctionCount)
        RValue_SetString(&result, BuiltinFunctionTable[id].name);
    else
        RValue_SetString(&result, "<unknown>");
}

void F_ScriptExecute(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    if (argc < 1) {
        Error_Raise("Trying to execute non-existing script.");
        return;
    }
    const int32_t id = FunctionId(args);
    ConstructorAllowance allowance;
    // The first argument is the function itself, so the values passed on start one later.
    CallFunction(result, self, other, id, args + 1, argc - 1, true);
}

void F_ScriptExecuteExt(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    if (argc < 1) {
        Error_Raise("Trying to execute non-existing script.");
        return;
    }
    // With the function alone given, these defaults make a call without arguments.
    const RValue* values = nullptr;
    int32_t count = 0;
    if (argc >= 2) {
        const bool isArray = RValue_GetKind(&args[1]) == RVK_Array && args[1].arr;
        const int32_t length = isArray && args[1].arr->items ? args[1].arr->length : 0;
        values = isArray ? args[1].arr->items : nullptr;
        // values points into the caller's array; CallFunction copies the elements before anything
        // is called.
        count = length;
        if (argc >= 3) {
            const int32_t offset = Arg_GetInt32(args, 2);
            // An offset equal to the length is allowed and passes nothing. A negative one is an
            // error here, whereas method_call counts it from the end.
            if (offset < 0 || offset > length) {
                Error_Raise("array base offset %d is out of range 0..%d", offset, length);
                return;
            }
            if (values)
                values += offset;
            count = length - offset;
        }
        if (argc >= 4) {
            // The wanted count can only shorten the rest: with length 5 and offset 2, three are
            // left, so 10 gives 3, 2 gives 2, and -1 ends up as 0.
            const int32_t wanted = Arg_GetInt32(args, 3);
            count = wanted < count ? wanted : count;
        }
        if (count < 0)
            count = 0;
        // Tested last, so a second argument that is no array reports an offset other than 0 first,
        // as out of range of length 0.
        if (!isArray) {
            Error_Raise("script_execute_ext : argument 2 is not an array");
            return;
        }
    }
    ConstructorAllowance allowance;
    const int32_t id = FunctionId(args);
    CallFunction(result, self, other, id, values, count, false);
}

void F_TimelineExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // What counts is that a timeline is found under the index, not that the index lies within the
    // table.
    result = RValue_Real(TimelineInUse(AssetArg_ExistsIndex(&args[0], REF_Timeline)) ? 1 : 0);
}

void F_TimelineGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* name = TimeLine_GetName(AssetArg_Plain(args, 0, REF_Timeline));
    RValue_SetString(&result, name ? name : "<undefined>");
}

void F_TimelineAdd(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    // The name list and the timeline list are separate but share the index, so both must get an
    // entry at id.
    const int32_t id = TimeLine_NewIndex();
    char name[64];
    // For id 7 the name is "__newtimeline7"; the buffer has ample room for the longest 32-bit
    // number.
    std::snprintf(name, sizeof name, "__newtimeline%d", id);
    if (g_TimeLineNames.count > id) {
        // A slot that a deletion emptied.
        TimeLine_FreeName(&g_TimeLineNames, id);
        g_TimeLineNames.items[id] = MemoryManager::StrDup(name);
    } else {
        // Lengthens a list that is too short, so that the insertion lands exactly at id: with 4
        // names and id 6, it grows to 6 and the new name becomes the seventh.
        if (g_TimeLineNames.count < id)
            g_TimeLineNames.SetLength(id);
        g_TimeLineNames.InsertAt(id, MemoryManager::StrDup(name));
    }
    if (g_TimeLines.count <= uint64_t(id))
        g_TimeLines.SetLength(uint64_t(id) + 1);
    g_TimeLines.items[id] = new CTimeLine();
    result = Ref(REF_Timeline, id);
}

void F_TimelineDelete(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    int32_t id = -1;
    if (!TimelineArg(args, 0, &id)) {
        Error_Raise("Trying to delete non-existing timeline.");
        return;
    }
    // The timeline is released first, while its slot still holds it. The later ones then move
    // down, so deleting 2 out of 0 to 4 turns 3 into 2 and 4 into 3, and an index a script kept
    // for them names another timeline.
    g_TimeLines.ReleaseElement(uint64_t(id));
    for (uint64_t i = uint64_t(id); i + 1 < g_TimeLines.count; ++i)
        g_TimeLines.items[i] = g_TimeLines.items[i + 1];
    // The last pointer was copied one slot down; left here as well, it would give one timeline two
    // owners. The count itself does not shrink.
    g_TimeLines.items[g_TimeLines.count - 1] = nullptr;
    // The names move the same way to stay matched with the timelines. The list may be shorter than
    // id, hence the test before its last slot is emptied.
    TimeLine_FreeName(&g_TimeLineNames, id);
    for (int32_t i = id; i + 1 < g_TimeLineNames.count; ++i)
        g_TimeLineNames.items[i] = g_TimeLineNames.items[i + 1];
    if (g_TimeLineNames.count > id)
        g_TimeLineNames.items[g_TimeLineNames.count - 1] = nullptr;
    result = RValue_Real(1);
}

void F_TimelineMomentClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    CTimeLine* t = TimelineArg(args, 0, &id);
    const uint64_t serial = t ? t->serial : 0;
    const int32_t step = Arg_GetInt32(args, 1);
    if (!(t = TimelineAgain(t, serial, id, args, 1, 2)))
        return;
    // The search returns the first moment at or after the step, so the time must be compared
    // again: only an exact match is removed.
    const int32_t at = FirstMomentAtOrAfter(t, step);
    if (at < 0 || t->MomentTime(at) != step)
        return;
    t->actions.ReleaseElement(uint64_t(at));
    for (uint64_t i = uint64_t(at); i + 1 < t->actions.count; ++i)
        t->actions.items[i] = t->actions.items[i + 1];
    // This entry has already been moved one slot down, so it is emptied before the array is
    // shortened.
    t->actions.items[t->actions.count - 1] = nullptr;
    t->actions.SetLength(t->actions.count - 1);
    // times[i] belongs to actions[i], so the same position is closed up here. With 4 times and at
    // = 1, the 2 entries behind it move.
    std::memmove(t->times.items + at, t->times.items + at + 1, size_t(t->times.count - at - 1) * sizeof(uint32_t));
    t->times.SetLength(t->times.count - 1);
}

void F_TimelineClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CTimeLine* t = TimelineArg(args, 0))
        t->Clear();
}

void F_TimelineMomentAddScript(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    CTimeLine* t = TimelineArg(args, 0, &id);
    const uint64_t serial = t ? t->serial : 0;
    const int32_t step = Arg_GetInt32(args, 1);
    const int32_t script = IsMethod(&args[2]) ? Method_GetFunctionIndex(static_cast<const ScriptMethod*>(args[2].obj))
                                              : Arg_GetInt32(args, 2);
    if (!(t = TimelineAgain(t, serial, id, args, 1, 3)))
        return;
    // Finds the place after the last earlier moment: for times 10 and 30, step 20 gives position
    // 1. A step that already has a moment is left as it is.
    int32_t position = 0;
    for (int32_t i = 0; i < t->MomentCount(); ++i) {
        if (t->MomentTime(i) == step)
            return;
        if (t->MomentTime(i) < step)
            position = i + 1;
    }
    // The time goes in first; if that fails, the actions are still untouched and the two lists
    // stay equally long.
    if (!CTimeLine::InsertMomentTime(&t->times, position, step))
        return;
    const uint64_t n = t->actions.count;
    t->actions.SetLength(n + 1);
    // Runs from the end downwards, so that no entry is overwritten before it has been moved.
    for (uint64_t i = n; i > uint64_t(position); --i)
        t->actions.items[i] = t->actions.items[i - 1];
    // The script's number is stored doubled plus one, so 100003 becomes 200007 and the word is
    // odd.
    t->actions.Set(uint64_t(position), uint64_t(int64_t(script) * 2 + 1));
}

void F_TimelineSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // -1 means no such timeline, which keeps it apart from the 0 of an empty one.
    result = RValue_Real(-1);
    if (CTimeLine* t = TimelineArg(args, 0))
        result = RValue_Real(t->MomentCount());
}

void F_TimelineMaxMoment(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (CTimeLine* t = TimelineArg(args, 0))
        result = RValue_Real(t->MomentCount() > 0 ? t->MomentTime(t->MomentCount() - 1) : 0);
}

void F_ObjectExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Bool(Object_FindByIndex(AssetArg_ExistsIndex(&args[0], REF_Object)) != nullptr);
}

void F_ObjectGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* name = Object_GetName(AssetArg_Plain(args, 0, REF_Object));
    RValue_SetString(&result, name ? name : "<undefined>");
}

void F_ObjectGetSprite(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    ObjectQuery(result, args, Ref(REF_Sprite, -1), [](CObject* o) { return Ref(REF_Sprite, o->spriteIndex); });
}
void F_ObjectGetSolid(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    ObjectQuery(result, args, RValue_Real(0),
                [](CObject* o) { return RValue_Real((o->flags & kObjectFlag_Solid) ? 1 : 0); });
}
void F_ObjectGetVisible(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    ObjectQuery(result, args, RValue_Real(0),
                [](CObject* o) { return RValue_Real((o->flags & kObjectFlag_Visible) ? 1 : 0); });
}
void F_ObjectGetPersistent(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    ObjectQuery(result, args, RValue_Real(0),
                [](CObject* o) { return RValue_Real((o->flags & kObjectFlag_Persistent) ? 1 : 0); });
}
void F_ObjectGetMask(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    ObjectQuery(result, args, Ref(REF_Sprite, -1), [](CObject* o) { return Ref(REF_Sprite, o->maskIndex); });
}
void F_ObjectGetParent(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    ObjectQuery(result, args, Ref(REF_Object, -1), [](CObject* o) { return Ref(REF_Object, o->parentIndex); });
}
// Physics use is a field of its own, not a bit in the flags like solid, visible and persistent.
void F_ObjectGetPhysics(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    ObjectQuery(result, args, RValue_Real(0), [](CObject* o) { return RValue_Real(o->usesPhysics ? 1 : 0); });
}

void F_ObjectIsAncestor(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    CObject* o = ObjectArg(args, 0);
    const int32_t ancestor = AssetArg_Index(args, 1, REF_Object, Object_Count(), nullptr, false);
    if (!o || ancestor < 0)
        return;
    // The walk starts at the parent, so an object is not its own ancestor. If 5 has parent 3 and 3
    // has parent 1, asking whether 1 is an ancestor of 5 visits 3, then 1, and answers 1.
    int32_t current = o->parentIndex;
    // A parent chain is at most one link per object type; a longer walk is a loop in the chain.
    for (int32_t steps = 0; current != ancestor; ++steps) {
        CObject* p = Object_FindByIndex(current);
        // A parent index that names no object is the top of the chain, and the 0 set above stands.
        if (!p || steps > Object_Count())
            return;
        current = p->parentIndex;
    }
    result = RValue_Real(1);
}

// Changes the object type alone; no instance is touched here.
void F_ObjectSetSprite(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CObject* o = ObjectArg(args, 0);
    const int32_t sprite = Arg_GetInt32(args, 1);
    if (o)
        o->spriteIndex = sprite;
}
void F_ObjectSetSolid(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    SetObjectFlag(args, kObjectFlag_Solid);
}
void F_ObjectSetVisible(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    SetObjectFlag(args, kObjectFlag_Visible);
}
void F_ObjectSetPersistent(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    SetObjectFlag(args, kObjectFlag_Persistent);
}
void F_ObjectSetMask(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CObject* o = ObjectArg(args, 0);
    const int32_t mask = Arg_GetInt32(args, 1);
    if (o)
        o->maskIndex = mask;
}

// Moving values between the value stack and variables of every scope; set; dup.
#include <cstring>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "datafile/GameData.h"
#include "script/CodeBlock.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/Script.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/TextParse.h"
#include "script/vm/VMCall.h"
#include "script/vm/VMHandlers.h"
#include "script/vm/VMVariables.h"
#include "script/Variable.h"
#include "script/VariableAccess.h"

namespace {

// ---- The variable layer, as the handlers use it ----

inline ScriptObject* Obj(CInstance* i) { return reinterpret_cast<ScriptObject*>(i); }

// A ptr or struct payload that names a live object of the collector's table, else null.
ScriptObject* LiveObject(const RValue* v)
{
    // A struct payload is returned without a lookup. A ptr payload is matched by address against
    // the collector's table first, and GC_IsLive is asked only about an address found there, so a
    // pointer that names no table entry gives null without being followed.
    ScriptObject* o = v->obj;
    if (!o) return nullptr;
    if ((v->kind & kRValueKindMask) == RVK_Struct) return o;
    // The search is linear in the number of live entries and runs only for the ptr kind; both the
    // count and the capacity bound it.
    for (int32_t i = 0; i < g_GCObjectCount && i < g_GCObjectCapacity; i++)
        if (g_GCObjects[i] == o) return GC_IsLive(o) ? o : nullptr;
    return nullptr;
}

const char* VarName(int32_t id) { return Variable_GetName(id); }

// Reads variable id of an object (instance or struct) with an index.
bool GetOnObject(ScriptObject* o, int32_t id, int32_t index, RValue* result, bool write)
{
    // Callers pass a frame's self, other or static object straight in, so a null object has to
    // come out as a failed read here. The write flag fills both of the last parameters of the
    // variable layer.
    if (!o) return false;
    return Variable_GetValue(o, id, index, result, write, write);
}

bool SetOnObject(ScriptObject* o, int32_t id, int32_t index, RValue* value)
{
    if (!o) return false;
    return Variable_SetValue(o, id, index, value);
}

// Locals slot of an id (nothing created), or null.
inline RValue* LocalSlot(VMFrame* f, int32_t id) { return VM_LocalSlot(f, id, false); }

} // namespace

// Looks a local up in the Locals object and records the slot in the frame's eight-entry cache. The
// return value is null when there is no Locals object, the id is negative, or the variable does
// not exist and create is false.
RValue* VM_LocalSlotSlow(VMFrame* f, int32_t id, bool create)
{
    ScriptObject* locals = f->locals;
    // No Locals object, or no variable named (popv's id -1, which is also the mark of an empty cache entry).
    if (!locals || id < 0) return nullptr;
    // The cached pointers belong to one Locals object. When the frame has another, the entries
    // must go before the new owner is noted, or a hit would return a slot of the old object.
    if (f->cachedLocals != locals) {
        VMFrame_FlushLocals(f);
        f->cachedLocals = locals;
    }
    // Only a found slot is cached. A miss leaves the entry as it was, so a later creation of the
    // same variable cannot be hidden by a remembered null.
    RValue* slot = create ? locals->SlotForId(id) : locals->FindOwnById(id);
    if (slot) {
        // The low three bits of the id choose the entry, so ids 3 and 11 both use entry 3 and
        // replace each other. The full id is stored beside the slot to tell them apart.
        uint32_t k = (uint32_t)id & 7;
        f->localIds[k] = id;
        f->localSlots[k] = slot;
    }
    return slot;
}

// Finds or makes the object that holds the static variables of the running code. It is created on
// first use and kept on the code block, so later calls return the same object; a frame without
// code gives null, which the object accessors turn into a failed access.
ScriptObject* VM_StaticObject(VMFrame* f)
{
    CodeBlock* code = VMFrame_Code(f);
    if (!code) return nullptr;
    if (!code->functionObject) {
        // The script's static struct may exist already (static_get asked for it before its code first ran).
        ScriptRecord* rec = Script_FindByCodeIndex((uint32_t)code->codeIndex);
        // An object already held by the script record is taken over instead of making a second
        // one. Code block and record then point to the same object, so both routes see the same
        // statics.
        ScriptObject* fo = rec && rec->functionObject ? rec->functionObject : Method_Create();
        fo->className = code->name;
        code->functionObject = fo;
        if (rec) rec->functionObject = fo;
    }
    return code->functionObject;
}

namespace {

// Splits the builtin table: ids below this value are read from an instance, ids from it on are not
// tied to one. The argument scope also counts its ids from here.
int32_t FirstGlobalBuiltin() { return g_BuiltinInstanceVariableCount; }

// Carries the reason for a failed read up to PushVariable, which words its error by it. It is set
// only where a lookup found no instance.
struct ReadState {
    bool noInstance = false;
};


// Builds the scope part of an error text. Self and other are wrapped in a temporary struct value
// because the name lookup takes a value; the temporary only borrows the object and is not
// released.
std::string ScopeDisplayName(VMFrame* f, int32_t scope)
{
    RValue v;
    v.flags = 0;
    switch (scope) {
    case SCOPE_SELF: case SCOPE_OTHER: {
        ScriptObject* o = Obj(scope == SCOPE_SELF ? f->self : f->other);
        if (!o) return "<unknown_object>";
        v.obj = o;
        v.kind = RVK_Struct;
        return Variable_GetCallableName(&v);
    }
    case SCOPE_GLOBAL: return "global";
    case SCOPE_LOCAL: case SCOPE_LOCALSELF: return "local";
    case SCOPE_BUILTIN: return "builtin";
    case SCOPE_ARGUMENT: case SCOPE_ARGSCOPE: return "argument";
    case SCOPE_STATIC: return "static";
    // A scope without a name is shown as its number, so an instance scope of 100005 appears as
    // "100005".
    default: return std::to_string(scope);
    }
}

// Reads an argument slot with an index (argument number k of the running code).
bool ReadArgument(int32_t k, int32_t index, RValue* result, ScriptObject* self)
{
    // An argument that was not passed is a successful read of undefined, not a failure. With two
    // arguments, k = 2 gives undefined and k = 1 goes on to the indexing below.
    if (k < 0 || k >= VM_ArgCount() || !VM_Args()) {
        *result = RValue_Undefined();
        return true;
    }
    return ScriptArray_Index(result, &VM_Args()[k], self, index, false, false);
}

// Instance flags that keep an instance from being read through an instance id or a value naming it:
// destroyed, waiting for its destruction.
constexpr uint32_t kReadExcludedFlags = 0x100001;

// Converts a number-like value to the first instance it names (an instance id, an object index, -3 all ...);
// null (and noInstance) when none.
ScriptObject* InstanceOf(VMFrame* f, const RValue* v, ReadState* st)
{
    // Self and other are handed on because some numbers are resolved relative to the running code.
    // The value may be a string or another kind too, as it is converted to an integer first.
    int32_t n = RValue_ToInt32(v);
    CInstance* inst = Variable_FirstInstanceOf(n, f->self, f->other, kReadExcludedFlags);
    if (!inst) st->noInstance = true;
    return Obj(inst);
}

} // namespace

// Tells ReadScope whether the last Variable_GetByScope call failed for want of an instance. It is
// valid only straight after that call, which resets it on entry.
int32_t g_VMReadNoInstance = 0;

// Reads by scope number alone, without a frame. A scope of zero or more goes to the object or
// instance lookup, SCOPE_ALL to the first instance of the room, and any other negative scope fails
// without being marked as a missing instance.
bool Variable_GetByScope(int32_t scope, int32_t id, int32_t index, RValue* result, bool arrayWrite, bool flag)
{
    (void)flag;
    g_VMReadNoInstance = 0;
    if (scope >= 0) {
        bool ok = Variable_GetOnObjectInstance(scope, id, index, result, arrayWrite, arrayWrite);
        // g_InstanceNotFound is looked at only after a failure, so a successful read leaves the
        // no-instance mark at 0.
        if (!ok && g_InstanceNotFound) g_VMReadNoInstance = 1;
        return ok;
    }
    if (scope == SCOPE_ALL) {
        CInstance* inst = Variable_FirstInstanceOfRoom();
        if (!inst) {
            g_VMReadNoInstance = 1;
            return false;
        }
        return Variable_GetValue(reinterpret_cast<ScriptObject*>(inst), id, index, result, arrayWrite, arrayWrite);
    }
    return false;
}

namespace {

// Reads through a scope into result. ok=false: the read failed.
bool ReadScope(VMFrame* f, int32_t scope, int32_t id, int32_t index, bool write, RValue* result, ReadState* st)
{
    // Three outcomes matter to the caller: true with a value in result, true with result still
    // unset (the variable was never assigned), and false (the read failed). PushVariable gives
    // each of the last two its own error text.
    switch (scope) {
    case SCOPE_SELF: return GetOnObject(Obj(f->self), id, index, result, write);
    case SCOPE_OTHER: return GetOnObject(Obj(f->other), id, index, result, write);
    case SCOPE_NOONE: st->noInstance = true; return false;
    case SCOPE_GLOBAL: return Variable_Global_Get(id, index, result, write, write);
    case SCOPE_BUILTIN: {
        // Ids between the first global builtin and the limit are served by the getter table, and
        // fail when they lie past its count or have no getter. Other ids in this scope are read as
        // variables of self.
        if (id >= FirstGlobalBuiltin() && id < kBuiltinVariableIdLimit) {
            if (id >= g_BuiltinVariableCount || !g_BuiltinVariables[id].getter) return false;
            return g_BuiltinVariables[id].getter(f->self, index, result);
        }
        return GetOnObject(Obj(f->self), id, index, result, write);
    }
    case SCOPE_LOCAL: {
        if (!VMFrame_HasLocals(f)) return false;
        // An array write needs a slot to work on, so the slot is created in that case; a plain
        // read creates nothing.
        RValue* slot = VM_LocalSlot(f, id, write);
        // Never assigned (no slot, or an unset one of the Locals object's slot array or of the held slots): the
        // result stays unset.
        if (!slot || (!write && RValue_IsUnset(slot) && (!f->locals || f->locals->FixedSlot(id) == slot))) return true;
        // The collector's current self is the Locals object while the slot is indexed, since the
        // slot belongs to it. The caller's self is put back afterwards.
        ScriptObject* savedSelf = g_GCCurrentSelf;
        g_GCCurrentSelf = f->locals;
        bool ok = ScriptArray_Index(result, slot, Obj(f->self), index, write, write);
        g_GCCurrentSelf = savedSelf;
        return ok;
    }
    case SCOPE_LOCALSELF: {
        // The locals are tried first and self second. An unset local, or one that cannot be
        // indexed as asked, does not end the search; whatever the failed attempt left in result is
        // freed and reset so that the read from self starts from an unset value.
        if (id >= kVariableIdBase && VMFrame_HasLocals(f)) {
            RValue* slot = LocalSlot(f, id);
            if (slot && !RValue_IsUnset(slot)) {
                if (ScriptArray_Index(result, slot, Obj(f->self), index, write, write)) return true;
                RValue_Free(result);
                *result = RValue_Unset();
            }
        }
        return GetOnObject(Obj(f->self), id, index, result, write);
    }
    case SCOPE_ARGSCOPE: {
        // The id packs two numbers: the low byte is the argument number, the next byte how many
        // calls outward to look. Id 0x0102 is argument 2 at depth 1, and depth 0 is the running
        // code itself.
        int32_t k = id & 0xff, depth = (id >> 8) & 0xff;
        if (depth == 0) return ReadArgument(k, index, result, Obj(f->self));
        if (RValue* slot = VM_EnclosingArgument(f, k, depth))
            return ScriptArray_Index(result, slot, Obj(f->self), index, false, false);
        VM_Error(f, "Unable to find any instance for argument scope '%d / %d'", k, depth);
        return false;
    }
    // Success with result left unset makes PushVariable report the variable as not set.
    case SCOPE_UNSET: return true;
    case SCOPE_ARGUMENT: {
        // Id base + 1 is the whole argument array and base + 2 is argument 0. With a base of 50,
        // id 51 with index 3 reads argument 3, while id 55 with index 1 reads element 1 of
        // argument 3.
        int32_t base = FirstGlobalBuiltin();
        if (id == base + 1) {
            // "argument[i]": the index is the argument number.
            return ReadArgument(index, kArrayNoIndex, result, Obj(f->self));
        }
        return ReadArgument(id - base - 2, index, result, Obj(f->self));
    }
    case SCOPE_STATIC: return GetOnObject(VM_StaticObject(f), id, index, result, write);
    default: {
        // Scopes from 100000 up name a single instance; DecodeRef makes them by adding 100000 to a
        // number from the stack. Instances with an excluded flag are not found here and count as
        // missing.
        if (scope >= 100000) {
            CInstance* inst = Variable_FirstInstanceOf(scope, f->self, f->other, kReadExcludedFlags);
            if (!inst) {
                st->noInstance = true;
                return false;
            }
            return GetOnObject(Obj(inst), id, index, result, write);
        }
        bool ok = Variable_GetByScope(scope, id, index, result, write, false);
        if (g_VMReadNoInstance) st->noInstance = true;
        return ok;
    }
    }
}

// The read of scope -9: the target value itself (kept at the target's slot).
bool ReadStackTop(VMFrame* f, RValue* target, int32_t id, int32_t index, bool write, RValue* result,
                  ReadState* st, bool* unresolved)
{
    // Reads a variable of whatever the target names. Setting unresolved means the target cannot
    // name an object at all, which PushVariable answers with the cannot-be-resolved error; a plain
    // false means a missing instance or a failed variable read.
    switch (target->kind & kRValueKindMask) {
    case RVK_Struct: case RVK_Ptr: {
        ScriptObject* o = LiveObject(target);
        if (!o) {
            *unresolved = true;
            return false;
        }
        return GetOnObject(o, id, index, result, write);
    }
    case RVK_Number: case RVK_Int32: case RVK_Int64: case RVK_Bool: case RVK_String: case RVK_Ref: {
        ScriptObject* o = InstanceOf(f, target, st);
        if (!o) {
            VM_Error(f, "Unable to find instance for object index %d", RValue_ToInt32(target));
            return false;
        }
        return GetOnObject(o, id, index, result, write);
    }
    case RVK_Undefined: case RVK_Unset:
        *unresolved = true;
        return false;
    default: {
        ScriptObject* o = InstanceOf(f, target, st);
        if (!o) {
            VM_Error(f, "Unable to get object for index %d\n", RValue_ToInt32(target));
            return false;
        }
        return GetOnObject(o, id, index, result, write);
    }
    }
}

// Raises the error for a target that names no object. An unset target becomes a script reference
// error and any other kind a general error. The text is cut to the buffer's size, and the callers'
// scopes -9 and -10 show up in it as numbers.
void CannotResolve(VMFrame* f, const RValue* target, int32_t scope, int32_t id, int32_t index, bool square,
                   const char* key)
{
    (void)scope;
    char text[512];
    std::string who = ScopeDisplayName(f, scope);
    if (square)
        snprintf(text, sizeof text, "Variable %s[%s](%d, %d) cannot be resolved.", who.c_str(), key, id, index);
    else
        snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", who.c_str(), VarName(id), id, index);
    if (RValue_IsUnset(target))
        Error_ThrowReferenceError(text);
    else
        Error_Raise("%s", text);
}

// The read of scope -10: container (top) and key (below it); the result takes the key's slot.
bool ReadArrayStyle(VMFrame* f, RValue* container, RValue* key, RValue* result, ReadState* st)
{
    // Reads container[key] by the container's kind: arrays by integer index, objects and instances
    // by the key's text as a variable name. Neither operand is released here; PushVariable does
    // that once the result has been taken.
    switch (container->kind & kRValueKindMask) {
    case RVK_Array: {
        int32_t k = RValue_ToInt32(key);
        ScriptArray* a = container->arr;
        // A key that converts to the no-index value asks for the array itself, not for an element.
        if (k == kArrayNoIndex) {
            RValue_Copy(result, container);
            return true;
        }
        // An array with a stamp of zero has no owner yet, so the first indexed access through this
        // path assigns it to the current owner.
        if (a && a->ownerStamp == 0) a->ownerStamp = ArrayOwner_Current;
        return ScriptArray_Index(result, container, Obj(f->self), k, false, false);
    }
    case RVK_Struct: case RVK_Ptr: {
        ScriptObject* o = LiveObject(container);
        if (!o) break;
        // An object of class "Array" that keeps a real array in slot 1 is indexed like that array,
        // which spares the conversion of the key to a name.
        if (o->className && !strcmp(o->className, "Array") && o->slots && o->slotCount > 1 &&
            (o->slots[1].kind & kRValueKindMask) == RVK_Array) {
            return ScriptArray_Index(result, &o->slots[1], Obj(f->self), RValue_ToInt32(key), false, false);
        }
        // Element stores of arguments and array objects, accessors and the prototype chain.
        std::string name = RValue_ToTextString(key);
        return Variable_GetByName(o, name.c_str(), result);
    }
    case RVK_Number: case RVK_String: case RVK_Int32: case RVK_Int64: case RVK_Bool: case RVK_Ref: {
        ScriptObject* o = InstanceOf(f, container, st);
        if (!o) {
            VM_Error(f, "Unable to get object for index %d\n", RValue_ToInt32(container));
            return false;
        }
        std::string name = RValue_ToTextString(key);
        // The name is only looked up, not registered. A name no variable has used gives a negative
        // id and so a failed read.
        int32_t id = Variable_FindId(name.c_str());
        return id >= 0 && GetOnObject(o, id, kArrayNoIndex, result, false);
    }
    default: break;
    }
    return false;
}

// Takes the array index and the scope of a variable reference from the stack. A push with both the
// no-index and the array-write bits still takes an index.
inline uint8_t* DecodeRef(uint32_t word, uint32_t ref, uint8_t* sp, int32_t* index, int32_t* scope)
{
    *index = kArrayNoIndex;
    // The index lies above the scope, so it must be taken first, and each is a 4-byte integer. A
    // reference with neither bit set moves sp by 8, one with both bits by 0 unless the array-write
    // rule applies. PushVariable and DoPop both rely on this to find the operands below.
    bool isPush = VMWord_Opcode(word) == OP_PUSH || VMWord_Opcode(word) == OP_PUSHV;
    if (!(ref & VARREF_NO_INDEX) || (isPush && (ref & VARREF_ARRAYWRITE))) {
        *index = VM_Read<int32_t>(sp);
        sp += 4;
    }
    if (ref & VARREF_SCOPE_IN_WORD) {
        *scope = VMWord_Imm(word);
    } else {
        *scope = VM_Read<int32_t>(sp);
        sp += 4;
        // Number 5 becomes scope 100005, which keeps instance numbers apart from object indexes in
        // the same integer.
        if (ref & VARREF_INSTANCE) *scope += 100000;
        // The scopes that take their target from the stack come only in the instruction word: the stack's
        // layout was checked for those (a value taken from the stack names no such target and is not found).
        if (*scope == SCOPE_STACKTOP || *scope == SCOPE_ARRAYSTYLE) *scope = -11;
    }
    return sp;
}

} // namespace

// ---- push ----

namespace {

// Decodes the reference, reads through one of three forms and leaves one 16-byte value on the
// stack. Scope -9 reuses the target's slot, scope -10 consumes the container and reuses the key's
// slot, and the remaining scopes push a new slot.
uint8_t* PushVariable(uint32_t word, uint8_t* sp, uint32_t ref, VMFrame* f)
{
    int32_t id = (int32_t)(ref & VARREF_ID_MASK);
    // The pushv form has no variable in its operand; the id -1 matches no local and no named
    // field.
    if (VMWord_Opcode(word) == OP_PUSHV) id = -1;
    bool write = (ref & VARREF_ARRAYWRITE) != 0;
    int32_t index, scope;
    sp = DecodeRef(word, ref, sp, &index, &scope);
    RValue* result;
    RValue tmp = RValue_Unset();
    ReadState st;
    bool ok;
    bool unresolved = false;
    // The array layer reports a bad index through this shared flag. It is cleared first so that
    // the error chosen at the end belongs to this read.
    ScriptArray_IndexError.flag = false;
    if (scope == SCOPE_STACKTOP) {
        RValue* target = VM_Slot(sp);
        // A plain field of a plain struct is copied over the target without the variable layer.
        if (index == kArrayNoIndex && !write) {
            // Strings may take the short way too, because RValue_Copy gives the stack its own hold
            // on the text.
            RValue* field = VM_ReadableField(VM_PlainStruct(target), id);
            if (field && (VM_FieldPlain(field->kind) || field->kind == RVK_String)) {
                RValue copy;
                // The field lives inside the struct that the target holds, and freeing the target
                // may free that struct. The copy therefore has to exist before the target is
                // released.
                RValue_Copy(&copy, field);
                RValue_Free(target);
                *target = copy;
                return sp;
            }
        }
        ok = ReadStackTop(f, target, id, index, write, &tmp, &st, &unresolved);
        if (unresolved) {
            // The old value is set aside and the slot made undefined before the error is raised,
            // so the stack holds a valid value at that point. CannotResolve still needs the old
            // value, as its kind selects the error.
            RValue saved = *target;
            *target = RValue_Undefined();
            if (!g_VMBadRefsIgnore) CannotResolve(f, &saved, scope, id, index, false, nullptr);
            RValue_Free(&saved);
            return sp;
        }
        // The read went into tmp because its source may be kept alive only by the target. Once the
        // target is released, its slot takes the result and sp stays where it was.
        RValue_Free(target);
        result = target;
        *result = tmp;
    } else if (scope == SCOPE_ARRAYSTYLE) {
        RValue* container = VM_Slot(sp);
        RValue* key = VM_Slot(sp + 16);
        uint32_t ck = container->kind & kRValueKindMask;
        // Nothing can be read from an undefined or unset container. The key is turned to text
        // before it is freed, its slot becomes the undefined result, and the container's slot is
        // dropped without a release since these two kinds hold nothing.
        if (ck == RVK_Undefined || ck == RVK_Unset) {
            bool isUnset = ck == RVK_Unset;
            std::string k = RValue_IsUnset(key) ? std::string() : RValue_ToTextString(key);
            RValue_Free(key);
            *key = RValue_Undefined();
            if (!g_VMBadRefsIgnore) {
                RValue c = isUnset ? RValue_Unset() : RValue_Undefined();
                CannotResolve(f, &c, scope, id, index, false, k.c_str());
            }
            return sp + 16;
        }
        // As for scope -9, the result is finished in tmp before the container and key are
        // released. Two slots go in and one comes out, hence the 16-byte step.
        ok = ReadArrayStyle(f, container, key, &tmp, &st);
        RValue_Free(container);
        RValue_Free(key);
        result = key;
        *result = tmp;
        sp += 16;
    } else {
        // The result is written to the value stack, which no object contains, so a null container
        // is current for the collector while it is copied. Each push must be matched by the pop
        // below.
        GC_PushContainer(nullptr);
        sp -= 16;
        // The new slot starts as unset so that a read which succeeds without writing anything can
        // be recognised below as a variable that was never assigned.
        result = VM_Slot(sp);
        *result = RValue_Unset();
        ok = ReadScope(f, scope, id, index, write, result, &st);
        GC_PopContainer();
    }
    // Unset must not stay on the stack, so it is replaced by undefined before the error is
    // reported.
    if (ok && RValue_IsUnset(result)) {
        std::string who = ScopeDisplayName(f, scope);
        *result = RValue_Undefined();
        VM_Error(f, "Variable %s.%s(%d, %d) not set before reading it.", who.c_str(), VarName(id), id, index);
    } else if (!ok) {
        if (RValue_IsUnset(result)) *result = RValue_Undefined();
        // The most specific reason wins: a refused array index, then a missing instance, then the
        // general text.
        if (ScriptArray_IndexError.flag) {
            VM_Error(f, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                     ScriptArray_IndexError.index, ScriptArray_IndexError.length, scope, VarName(id), id, index);
        } else if (st.noInstance) {
            VM_Error(f, "Unable to find any instance for object index '%d' name '%s'", scope,
                     Variable_ObjectNameOrNull(scope));
        } else {
            // Self is named by its object index (-1 for a struct or no self).
            int32_t shown = scope;
            if (scope == SCOPE_SELF) {
                ScriptObject* self = Obj(f->self);
                const bool instance = self && self->objectKind == kObjectKind_Instance;
                shown = instance && g_VariableInstanceHooks.objectIndexOf
                            ? g_VariableInstanceHooks.objectIndexOf(f->self)
                            : SCOPE_SELF;
            }
            VM_Error(f, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", shown, VarName(id), id, index);
        }
    }
    return sp;
}

} // namespace

// Pushes in the width of the instruction's type: numbers, bools and strings go on raw in 4 or 8
// bytes, and only the variable type pushes a full 16-byte value. Later instructions must name the
// same type to take the right number of bytes.
VM_HANDLER(DoPush)
{
    switch (VMWord_Type1(word)) {
    case VT_DOUBLE: case VT_INT64:
        sp -= 8;
        memcpy(sp, operand, 8);
        return sp;
    case VT_FLOAT: case VT_INT32: case VT_BOOL:
        sp -= 4;
        memcpy(sp, operand, 4);
        return sp;
    case VT_STRING: {
        uint32_t index = VM_Read<uint32_t>(operand), length = 0;
        // An index outside the table still pushes an empty string after the error, so the stack
        // keeps the 8-byte layout that the following instructions expect.
        const char* text = GameData_String(index, &length);
        if (!text) {
            VM_Error(frame, "String index %u is outside the string table", index);
            sp -= 8;
            VM_Write<ScriptString*>(sp, ScriptString_Create("", 0));
            return sp;
        }
        sp -= 8;
        VM_Write<ScriptString*>(sp, ScriptString_Create(text, length));
        return sp;
    }
    case VT_DBGSTRING: {
        // The debugger's code strings exist only while it evaluates a watch; an index outside them pushes null.
        uint32_t index = VM_Read<uint32_t>(operand);
        sp -= 8;
        const char* text = index < g_VMEvalStringCount ? g_VMEvalStrings[index] : nullptr;
        VM_Write<ScriptString*>(sp, text ? ScriptString_Create(text, uint32_t(std::strlen(text))) : nullptr);
        return sp;
    }
    // The value travels in the instruction word itself, so the operand is not read.
    case VT_EMPTY:
        sp -= 4;
        VM_Write<int32_t>(sp, VMWord_Imm(word));
        return sp;
    case VT_VAR: {
        // The pushv form carries no reference operand. These bits stand in for one, saying that
        // there is no index on the stack and that the scope is in the word.
        uint32_t ref = VMWord_Opcode(word) == OP_PUSHV ? (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD)
                                                       : VM_Read<uint32_t>(operand);
        return PushVariable(word, sp, ref, frame);
    }
    default: return sp;
    }
}

VM_HANDLER(DoPushLocal)
{
    (void)word;
    // Only the id part of the reference counts here; the scope is fixed and no index is taken. An
    // array local is therefore pushed whole.
    int32_t id = (int32_t)(VM_Read<uint32_t>(operand) & VARREF_ID_MASK);
    RValue* slot = LocalSlot(frame, id);
    sp -= 16;
    RValue* out = VM_Slot(sp);
    if (!slot || RValue_IsUnset(slot)) {
        *out = RValue_Undefined();
        VM_Error(frame, "local variable %s(%d) not set before reading it.", VarName(id), id);
        return sp;
    }
    RValue_Copy(out, slot);
    return sp;
}

VM_HANDLER(DoPushGlobal)
{
    (void)word;
    int32_t id = (int32_t)(VM_Read<uint32_t>(operand) & VARREF_ID_MASK);
    // The lookup must not create the variable, or reading an unknown global would bring it into
    // being. A missing global object is treated like a missing variable.
    RValue* slot = g_GlobalObject ? Variable_GlobalSlot(id, false) : nullptr;
    sp -= 16;
    RValue* out = VM_Slot(sp);
    if (!slot || RValue_IsUnset(slot)) {
        *out = RValue_Undefined();
        VM_Error(frame, "global variable name '%s' index (%d) not set before reading it.", VarName(id), id);
        return sp;
    }
    RValue_Copy(out, slot);
    return sp;
}

VM_HANDLER(DoPushBuiltin)
{
    (void)word;
    int32_t id = (int32_t)(VM_Read<uint32_t>(operand) & VARREF_ID_MASK);
    sp -= 16;
    RValue* out = VM_Slot(sp);
    *out = RValue_Real(0);
    // The slot already holds a real 0, which is what remains if the id is out of range, the
    // variable has no getter or there is no self to read from.
    if (id >= g_BuiltinVariableCount) {
        VM_Error(frame, "DoPushBuiltin :: variable index is out of range %d max is %d", id, g_BuiltinVariableCount);
        return sp;
    }
    const BuiltinVariable& v = g_BuiltinVariables[id];
    if (!v.getter) return sp;
    if (id < FirstGlobalBuiltin()) {
        // An instance variable is read from the frame's self.
        if (!frame->self) {
            VM_Error(frame, "DoPushBuiltin :: instance variable %s read without an instance", v.name ? v.name : "");
            return sp;
        }
        v.getter(frame->self, kArrayNoIndex, out);
        return sp;
    }
    // Builtins past the instance part belong to no instance, so their getter is called with null.
    v.getter(nullptr, kArrayNoIndex, out);
    return sp;
}

// ---- pop ----

namespace {

// Stores value through a scope; false when the store failed.
bool WriteScope(VMFrame* f, int32_t scope, int32_t id, int32_t index, RValue* value)
{
    // The counterpart of ReadScope. Scopes that report their own error return true, which keeps
    // DoPop from adding the general failure message; false leaves the wording to PopFailed.
    switch (scope) {
    case SCOPE_SELF: return SetOnObject(Obj(f->self), id, index, value);
    case SCOPE_OTHER: return SetOnObject(Obj(f->other), id, index, value);
    case SCOPE_ALL: case SCOPE_NOONE: case -11: case -12: case SCOPE_UNSET:
        VM_Error(f, "Pop :: Execution Error - Variable references invalid object (%d).%s", scope, VarName(id));
        return true;
    case SCOPE_GLOBAL: return Variable_Global_SetIndexed(id, index, value);
    case SCOPE_BUILTIN: {
        if (id >= FirstGlobalBuiltin() && id < kBuiltinVariableIdLimit) {
            if (id >= g_BuiltinVariableCount) return false;
            const BuiltinVariable& v = g_BuiltinVariables[id];
            // A builtin needs both the settable mark and a setter. Without them the store raises
            // an error naming the variable.
            if (!v.settable || !v.setter) {
                Error_Raise("unable to set built in variable %s\n", v.name ? v.name : "");
                return false;
            }
            return v.setter(f->self, index, value);
        }
        return SetOnObject(Obj(f->self), id, index, value);
    }
    case SCOPE_LOCAL: {
        if (!VMFrame_HasLocals(f)) return false;
        // Creating the slot on demand is what makes the first assignment to a local define it.
        RValue* slot = VM_LocalSlot(f, id, true);
        if (!slot) return false;
        // The Locals object is the collector's current container until the end of this block,
        // because it owns the slot being stored to.
        GCContainerScope c(f->locals);
        RValue_SetIndexed(slot, value, f->locals, index);
        return true;
    }
    // Reads in this scope try the locals first, but a store goes to self alone.
    case SCOPE_LOCALSELF: return SetOnObject(Obj(f->self), id, index, value);
    case SCOPE_ARGSCOPE: {
        int32_t k = id & 0xff, depth = (id >> 8) & 0xff;
        // Both numbers come from masked bytes and cannot be negative, so only the upper bound
        // needs a test. Depth 0 is the running code's own argument list.
        RValue* slot = depth == 0 ? (k < VM_ArgCount() && VM_Args() ? &VM_Args()[k] : nullptr)
                                  : VM_EnclosingArgument(f, k, depth);
        if (!slot) {
            VM_Error(f, "Unable to find any instance for argument scope '%d / %d'", k, depth);
            return true;
        }
        RValue_Assign(slot, value);
        return true;
    }
    case SCOPE_ARGUMENT: {
        int32_t base = FirstGlobalBuiltin();
        // For the argument array the index is the argument number and no element index is left
        // over. With a base of 50, id 51 with index 2 replaces argument 2, while id 54 with index
        // 1 stores into element 1 of argument 2.
        int32_t k = id == base + 1 ? index : id - base - 2;
        int32_t i = id == base + 1 ? kArrayNoIndex : index;
        // A store past the passed arguments fails, unlike a read there, which gives undefined.
        if (k < 0 || k >= VM_ArgCount() || !VM_Args()) return false;
        RValue_SetIndexed(&VM_Args()[k], value, Obj(f->self), i);
        return true;
    }
    case SCOPE_STATIC: return SetOnObject(VM_StaticObject(f), id, index, value);
    default:
        // A scope of zero or more can name an object, and the store then goes through the routine
        // for all its instances, where a read takes one.
        if (scope >= 0) return Variable_SetOnObjectInstances(scope, id, index, value);
        return false;
    }
}

// Chooses the message for a failed store: a refused index first, then the pending reason left by
// the variable layer, else a guess at a read-only variable. The pending error is dropped
// afterwards so that it cannot be blamed on a later store.
void PopFailed(VMFrame* f, int32_t scope, int32_t id, int32_t index)
{
    if (ScriptArray_IndexError.flag)
        VM_Error(f, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                 ScriptArray_IndexError.index, ScriptArray_IndexError.length, scope, VarName(id), id, index);
    else if (const char* why = Variable_PendingError())
        VM_Error(f, "Pop :: Execution Error - Variable set failed %s. %s", VarName(id), std::string(why).c_str());
    else
        VM_Error(f, "Pop :: Execution Error - Variable set failed %s - read only variable?", VarName(id));
    Variable_ClearPendingError();
}

// The swap form of pop (type 1 = 15): the top item moves d bytes up, the items above it move down.
uint8_t* PopSwap(uint32_t word, uint8_t* sp, VMFrame* f)
{
    // Type 2 gives the size of the moved item, the low byte of the word the distance in 4-byte
    // units, and the next byte the final change of sp in the same units. With type 2 = 5, a low
    // byte of 4 and a next byte of 0, the top 16-byte value trades places with the one below it
    // and sp stays.
    uint32_t t2 = VMWord_Type2(word);
    uint32_t size = (t2 == 0 || t2 == 3 || t2 == 6) ? 8 : (t2 == 1 || t2 == 2 || t2 == 4) ? 4 : t2 == 5 ? 16 : 0;
    int32_t d = (int8_t)(word & 0xff) * 4;
    int32_t move = (int8_t)((word >> 8) & 0xff) * 4;
    // The item's new place must end at or before the call record, where the frame's stack stops.
    // An unknown type has size 0 and is refused as well.
    if (!size || d < 0 || (uint64_t)d + size > (uint64_t)((uint8_t*)f->callRecord - sp)) {
        VM_Error(f, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    uint8_t saved[16];
    // The item is saved first because the move overwrites it. The ranges of that move may overlap,
    // which is why it is a memmove; no reference count changes, as values only change places.
    memcpy(saved, sp, size);
    memmove(sp, sp + size, (size_t)d);
    memcpy(sp + d, saved, size);
    return sp + move;
}

// Delete form (type 2 = 8).
uint8_t* PopDelete(VMFrame* f, uint8_t* sp, int32_t scope, int32_t id)
{
    // Locals and arguments are not removed. The pushed bool is true only for a local that exists
    // and holds undefined.
    if (scope == SCOPE_LOCAL || scope == SCOPE_ARGSCOPE) {
        bool r = false;
        if (scope == SCOPE_LOCAL && VMFrame_HasLocals(f)) {
            RValue* slot = LocalSlot(f, id);
            r = slot && (slot->kind & kRValueKindMask) == RVK_Undefined;
        }
        sp -= 16;
        *VM_Slot(sp) = RValue_Bool(r);
        return sp;
    }
    if (scope == SCOPE_STACKTOP || scope == SCOPE_ARRAYSTYLE) {
        RValue* target = VM_Slot(sp);
        if (RValue_IsUnset(target)) {
            Error_ThrowReferenceError("Cannot find variable to delete");
            return sp + (scope == SCOPE_ARRAYSTYLE ? 16 : 0);
        }
        // Two slots are consumed and one is left: the key's slot takes the bool result. Only a
        // struct can lose a member here; any other container gives false.
        if (scope == SCOPE_ARRAYSTYLE) {
            RValue* key = VM_Slot(sp + 16);
            bool r = false;
            ScriptObject* o = (target->kind & kRValueKindMask) == RVK_Struct ? target->obj : nullptr;
            if (o) {
                // The name must be taken from the key before the key is freed below.
                std::string name = RValue_ToTextString(key);
                r = Variable_DeleteByName(o, name.c_str(), false);
            }
            RValue_Free(target);
            RValue_Free(key);
            *key = RValue_Bool(r);
            return sp + 16;
        }
    }
    return sp;
}

} // namespace

// Stores the popped value through a reference. The operands are located first, then the store is
// made by scope, then target, key and value are released and a failure is reported. The returned
// pointer lies past all the operands.
VM_HANDLER(DoPop)
{
    uint32_t t1 = VMWord_Type1(word), t2 = VMWord_Type2(word);
    if (t1 == VT_EMPTY) return PopSwap(word, sp, frame);
    if (t1 != VT_INT32 && t1 != VT_VAR) {
        VM_Error(frame, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    uint32_t ref = VMWord_Opcode(word) == OP_POPV ? (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD) : VM_Read<uint32_t>(operand);
    int32_t id = VMWord_Opcode(word) == OP_POPV ? -1 : (int32_t)(ref & VARREF_ID_MASK);
    RValue value = RValue_Undefined();
    RValue* inPlace = nullptr;  // the value's slot on the stack, when it is a full value
    bool hasValue = true;

    // Reads the value at p in the width given by type 2 and returns the address after it. Small
    // types are built in the local value, while a full 16-byte value is used where it lies on the
    // stack.
    auto takeValue = [&](uint8_t* p) -> uint8_t* {
        switch (t2) {
        case VT_DOUBLE: value = RValue_Real(VM_Read<double>(p)); return p + 8;
        case VT_FLOAT: value = RValue_Real(VM_Read<float>(p)); return p + 4;
        case VT_INT32: value = RValue_Real(VM_Read<int32_t>(p)); return p + 4;
        case VT_INT64:
            // With type 1 int32 a 64-bit integer is stored as a real number; with a variable
            // reference it keeps its integer kind.
            value = t1 == VT_INT32 ? RValue_Real((double)VM_Read<int64_t>(p)) : RValue_Int64(VM_Read<int64_t>(p));
            return p + 8;
        case VT_BOOL: value = RValue_Bool(VM_Read<int32_t>(p) != 0); return p + 4;
        case VT_VAR: inPlace = VM_Slot(p); return p + 16;
        case VT_STRING:
            // The raw string pointer is moved into the value without taking another reference. The
            // stack's reference thus passes to value and is given up by the RValue_Clear at the
            // end.
            value.str = VM_Read<ScriptString*>(p);
            value.flags = 0;
            value.kind = RVK_String;
            return p + 8;
        case VT_DELETE: case VT_NOVALUE:
            if (t1 == VT_VAR) {
                hasValue = false;
                return p;
            }
            [[fallthrough]];
        default:
            VM_Error(frame, "Pop :: Execution Engine");
            hasValue = false;
            return p;
        }
    };

    int32_t index, scope;
    uint8_t* p = sp;
    // Type 1 decides the stack order. For int32 the value is on top and the index and scope lie
    // below it; for a variable reference the index and scope are on top, then the target and key,
    // and the value is deepest. Reading them in another order would take bytes of one operand for
    // another.
    if (t1 == VT_INT32) {
        p = takeValue(p);
        p = DecodeRef(word, ref, p, &index, &scope);
    } else {
        p = DecodeRef(word, ref, p, &index, &scope);
        if (t2 == VT_DELETE) return PopDelete(frame, p, scope, id);
    }
    RValue* target = nullptr;
    RValue* key = nullptr;
    if (scope == SCOPE_STACKTOP) {
        target = VM_Slot(p);
        p += 16;
    } else if (scope == SCOPE_ARRAYSTYLE) {
        target = VM_Slot(p);
        key = VM_Slot(p + 16);
        p += 32;
    }
    if (t1 == VT_VAR) p = takeValue(p);
    if ((uint8_t*)p > (uint8_t*)frame->callRecord) return p;  // the loop reports the underflow
    // Without a value there is nothing to store, and the operands passed so far are dropped.
    if (!hasValue) return p;
    RValue* v = inPlace ? inPlace : &value;
    if (ref & VARREF_ARRAYWRITE) v->flags &= ~2u;

    // PopFailed words its message from these two shared states, so anything left by an earlier
    // access has to be cleared before the store.
    ScriptArray_IndexError.flag = false;
    Variable_ClearPendingError();
    bool ok = true;
    if (scope == SCOPE_STACKTOP) {
        uint32_t k = target->kind & kRValueKindMask;
        // The short way needs a plain field access, a plain value and a field that may be written
        // directly. If one of these is missing, field is null and the general store below runs.
        RValue* field = index == kArrayNoIndex && VM_FieldPlain(v->kind) ? VM_WritableField(VM_PlainStruct(target), id)
                                                                       : nullptr;
        if (field) {
            // A plain value over a plain field of a plain struct: the store the variable layer would make.
            VM_StoreField(field, v);
            // The struct is released only after the field has been written, since the target may
            // be what keeps it alive.
            RValue_Clear(target);
            RValue_Clear(v);
            return p;
        }
        if (k == RVK_Struct || k == RVK_Ptr) {
            ScriptObject* o = LiveObject(target);
            if (o)
                ok = SetOnObject(o, id, index, v);
            else if (!g_VMBadRefsIgnore)
                CannotResolve(frame, target, scope, id, index, false, nullptr);
        } else if (k == RVK_Number || k == RVK_Int32 || k == RVK_Int64 || k == RVK_Bool || k == RVK_Ref ||
                   k == RVK_String) {
            // A number-like target is treated as an object or instance number and may reach
            // several instances.
            ok = Variable_SetOnObjectInstances(RValue_ToInt32(target), id, index, v);
        } else if (!g_VMBadRefsIgnore) {
            CannotResolve(frame, target, scope, id, index, false, nullptr);
        }
        RValue_Clear(target);
    } else if (scope == SCOPE_ARRAYSTYLE) {
        uint32_t k = target->kind & kRValueKindMask;
        if (k == RVK_Array) {
            RValue_SetIndexed(target, v, Obj(frame->self), RValue_ToInt32(key));
        } else if (k == RVK_Struct && target->obj) {
            // An unset value or an array cannot serve as a member name, so the store is refused
            // with an error before a conversion is tried. The operands are still released below.
            if ((key->kind & kRValueKindMask) == RVK_Unset || (key->kind & kRValueKindMask) == RVK_Array) {
                VM_Error(frame, "could not convert array-style access key to a string");
            } else {
                std::string name = RValue_ToTextString(key);
                ok = Variable_SetByName(target->obj, name.c_str(), v);
            }
        } else if (!g_VMBadRefsIgnore) {
            std::string k2 = RValue_IsUnset(key) ? std::string() : RValue_ToTextString(key);
            CannotResolve(frame, target, scope, id, index, true, k2.c_str());
        }
        RValue_Clear(target);
        RValue_Clear(key);
    } else {
        ok = WriteScope(frame, scope, id, index, v);
    }
    // The value is released on every path that gets here, whether the store worked or not.
    RValue_Clear(v);
    // A store whose index the array layer refused (negative, or past the largest length) reports as a failed
    // store does; the array is left as it was.
    if (!ok || ScriptArray_IndexError.flag) PopFailed(frame, scope, id, index);
    return p;
}

namespace {

// pop.v.v local.X in every form (an index, the scope on the stack, any value and slot).
[[gnu::noinline]] VM_HANDLER(PopLocalGeneral)
{
    // Here sp still points at the index if there is one, then at the scope if it is on the stack,
    // and only then at the value. DoPopLocal hands over an unchanged sp for this reason.
    uint32_t ref = VM_Read<uint32_t>(operand);
    int32_t id = (int32_t)(ref & VARREF_ID_MASK);
    int32_t index = kArrayNoIndex;
    if (!(ref & VARREF_NO_INDEX)) {
        index = VM_Read<int32_t>(sp);
        sp += 4;
    }
    // The scope is known to be local, so a scope on the stack is only stepped over.
    if (!(ref & VARREF_SCOPE_IN_WORD)) sp += 4;
    RValue* v = VM_Slot(sp);
    RValue* slot = VMFrame_HasLocals(frame) ? VM_LocalSlot(frame, id, true) : nullptr;
    if (slot) {
        // Plain values into a plain slot need no barrier and no indexing.
        constexpr uint32_t kPlain = (1u << RVK_Number) | (1u << RVK_Int32) | (1u << RVK_Int64) | (1u << RVK_Bool) |
                                    (1u << RVK_Undefined);
        // The target may also be unset: a local not yet assigned in this call.
        if (index == kArrayNoIndex && v->kind < 32 && ((kPlain >> v->kind) & 1) &&
            (slot->kind == RVK_Unset || (slot->kind < 32 && ((kPlain >> slot->kind) & 1)))) {
            *slot = *v;
            return sp + 16;
        }
        ScriptArray_IndexError.flag = false;
        // The Locals object is the container of the slot, so it is current for the collector while
        // the value is stored.
        GC_PushContainer(frame->locals);
        RValue_SetIndexed(slot, v, frame->locals, index);
        GC_PopContainer();
    }
    (void)word;
    RValue_Clear(v);
    if (ScriptArray_IndexError.flag) PopFailed(frame, SCOPE_LOCAL, id, index);
    return sp + 16;
}

} // namespace

VM_HANDLER(DoPopLocal)
{
    // A plain value into a plain (or unset) slot of a named local, the scope in the word: a slot copy.
    uint32_t ref = VM_Read<uint32_t>(operand);
    // One bit for each kind that holds no reference, so its 16 bytes can be copied as they are.
    // The tests for a kind below 32 keep the shift within the mask's width.
    constexpr uint32_t kPlain = (1u << RVK_Number) | (1u << RVK_Int32) | (1u << RVK_Int64) | (1u << RVK_Bool) |
                                (1u << RVK_Undefined);
    const RValue* v = VM_Slot(sp);
    // Both bits must be set: with an index or a scope on the stack, sp would not point at the
    // value that v is taken to be.
    if ((ref & (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD)) == (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD) &&
        v->kind < 32 && ((kPlain >> v->kind) & 1) && VMFrame_HasLocals(frame)) [[likely]] {
        RValue* slot = VM_LocalSlot(frame, (int32_t)(ref & VARREF_ID_MASK), true);
        if (slot && (slot->kind == RVK_Unset || (slot->kind < 32 && ((kPlain >> slot->kind) & 1)))) [[likely]] {
            *slot = *v;
            return sp + 16;
        }
    }
    // Nothing has been popped yet, so the general form can start again from the same sp.
    return PopLocalGeneral(word, sp, operand, frame);
}

// ---- dup ----

VM_HANDLER(DoDup)
{
    (void)operand;
    uint32_t t1 = VMWord_Type1(word);
    if (VMWord_Type2(word) != 0 || t1 > 6) return sp;
    uint32_t imm = word & 0xffff;
    uint32_t avail = (uint32_t)((uint8_t*)frame->callRecord - sp);
    // In swap mode the low 11 bits count the items of the top group and the next 4 bits those of
    // the group below. The immediate 0x8801 gives 1 and 1 and exchanges the two top items; 0x9001
    // gives 1 and 2 and moves the top item below the next two.
    if (imm & 0x8000) {
        if (t1 != VT_INT32 && t1 != VT_VAR) {
            VM_Error(frame, "Argument type %d currently unhandled by DoDup swap mode", t1);
            return sp;
        }
        uint32_t size = t1 == VT_INT32 ? 4 : 16;
        uint32_t top = (imm & 0x7ff) * size, next = ((imm >> 11) & 0xf) * size;
        if (top + next > avail) {
            VM_Error(frame, "DoDup :: stack holds fewer items than the swap moves");
            return sp;
        }
        // Rotating puts the lower group on top and keeps the order inside each group. Values only
        // move, so no references are taken or released.
        std::rotate(sp, sp + top, sp + top + next);
        return sp;
    }
    // The stored count is one less than the number of items: 0 duplicates the top item, 1 the top
    // two.
    uint32_t n = (imm & 0x7fff) + 1;
    uint32_t size = g_VMSlotSize[t1];
    uint64_t bytes = (uint64_t)n * size;
    if (bytes > avail) {
        VM_Error(frame, "DoDup :: stack holds fewer items than it duplicates");
        return sp;
    }
    // The returned pointer must be used from here on, and the destination is worked out from it
    // only after room has been made.
    sp = VM_EnsureStack(sp, frame, bytes);
    uint8_t* dst = sp - bytes;
    // The raw copy is enough for numbers. For full values and strings it would leave two slots
    // sharing one reference, so the loops below replace each copied slot with a copy of its own.
    memcpy(dst, sp, bytes);
    if (t1 == VT_VAR) {
        for (uint32_t i = 0; i < n; i++) RValue_Copy(VM_Slot(dst + 16 * i), VM_Slot(sp + 16 * i));
    } else if (t1 == VT_STRING) {
        for (uint32_t i = 0; i < n; i++) {
            ScriptString* s = VM_Read<ScriptString*>(sp + 8 * i);
            // A negative length means the length is not stored, and the text is measured instead.
            // A null string stays null in the copy.
            uint32_t n = !s || !s->text ? 0 : s->length >= 0 ? (uint32_t)s->length : (uint32_t)strlen(s->text);
            ScriptString* c = s ? ScriptString_Create(s->text, n) : nullptr;
            VM_Write<ScriptString*>(dst + 8 * i, c);
        }
    }
    return dst;
}

// ---- set ----

namespace {

// The class of an operand decides how a pair is compared. C_D, C_I and C_L are numeric and can be
// mixed; C_BAD marks a value that could not be read.
enum C { C_D, C_I, C_L, C_S, C_REF, C_ARRAY, C_UNDEF, C_BAD };

// One operand of a comparison. The class t says which field is valid: d for C_D, l for C_I and
// C_L, s for C_S, and bits for C_REF and C_ARRAY.
struct Cmp {
    C t;
    double d;
    int64_t l;
    ScriptString* s;
    uint64_t bits;
    bool owned;     // a raw string slot: its reference is released after the comparison
    RValue* value;  // a 16-byte operand: released after the comparison
};

// Fills c from the stack and returns the operand's size in bytes, which DoSet uses to find the
// next operand. The position only serves the error text: 1 is the top of the stack, 2 the one
// below.
uint32_t ReadCmp(VMFrame* f, int pos, uint32_t type, const uint8_t* p, Cmp* c)
{
    c->s = nullptr;
    c->owned = false;
    c->value = nullptr;
    switch (type) {
    case VT_DOUBLE: c->t = C_D; c->d = VM_Read<double>(p); return 8;
    case VT_FLOAT: c->t = C_D; c->d = VM_Read<float>(p); return 4;
    case VT_INT32: c->t = C_I; c->l = VM_Read<int32_t>(p); return 4;
    case VT_BOOL: c->t = C_I; c->l = VM_Read<int32_t>(p); return 4;
    case VT_INT64: c->t = C_L; c->l = VM_Read<int64_t>(p); return 8;
    // A raw string slot carries its own reference, so it is marked for release; a string inside a
    // 16-byte value is released with that value instead.
    case VT_STRING: c->t = C_S; c->s = VM_Read<ScriptString*>(p); c->owned = true; return 8;
    case VT_VAR: {
        RValue* v = const_cast<RValue*>(reinterpret_cast<const RValue*>(p));
        c->value = v;
        switch (v->kind) {
        case RVK_Number: case RVK_Bool: c->t = C_D; c->d = v->real; break;
        case RVK_String: c->t = C_S; c->s = v->str; break;
        case RVK_Array: c->t = C_ARRAY; c->bits = v->bits; break;
        case RVK_Ptr: case RVK_Struct: c->t = C_REF; c->bits = v->bits; break;
        case RVK_Undefined: c->t = C_UNDEF; break;
        case RVK_Int32: c->t = C_I; c->l = v->i32; break;
        // Only the low 32 bits of a reference are compared, as a signed integer, so a reference
        // equals the plain number it names.
        case RVK_Ref: c->t = C_I; c->l = (int32_t)(uint32_t)v->bits; break;
        case RVK_Int64: c->t = C_L; c->l = v->i64; break;
        default:
            c->t = C_BAD;
            VM_Error(f, "DoSet :%d: Malformed variable", pos);
            break;
        }
        return 16;
    }
    default: c->t = C_BAD; return 0;
    }
}

inline bool CompareNumber(uint32_t kind, double d) { return VM_CompareDifference(kind, d); }

bool NumericPair(VMFrame* f, uint32_t kind, const Cmp& L, const Cmp& R)
{
    double d;
    if (L.t != C_D && R.t != C_D) {
        // Two integers are subtracted as integers before the result becomes a double. Large
        // neighbours such as 2^53 and 2^53 + 1 thus differ by exactly 1, where converting each
        // first would make them equal. The unsigned subtraction keeps the arithmetic defined.
        d = (double)(int64_t)((uint64_t)L.l - (uint64_t)R.l);
    } else {
        // As soon as one side is a double, the other is converted to double as well.
        double a = L.t == C_D ? L.d : (double)L.l, b = R.t == C_D ? R.d : (double)R.l;
        return VM_CompareNumbers(kind, a, b);
    }
    (void)f;
    return CompareNumber(kind, d);
}

} // namespace

bool VM_CompareStrings(uint32_t kind, ScriptString* a, ScriptString* b)
{
    const char* x = ScriptString_Text(a);
    const char* y = ScriptString_Text(b);
    if (kind == CMP_EQ || kind == CMP_NE) {
        // The same text pointer is equal at once; otherwise the lengths must match before the
        // bytes are compared.
        bool eq = x == y || (strlen(x) == strlen(y) && memcmp(x, y, strlen(x)) == 0);
        return kind == CMP_EQ ? eq : !eq;
    }
    int c = strcmp(x, y);  // unsigned byte order
    switch (kind) {
    case CMP_LT: return c < 0;
    case CMP_LE: return c <= 0;
    case CMP_GE: return c >= 0;
    case CMP_GT: return c > 0;
    default: return false;
    }
}

namespace {

// A string against a number: the string is read as the partner's kind of number.
bool StringNumberPair(VMFrame* f, uint32_t kind, const Cmp& L, const Cmp& R)
{
    bool stringLeft = L.t == C_S;
    const Cmp& s = stringLeft ? L : R;
    const Cmp& n = stringLeft ? R : L;
    const char* text = ScriptString_Text(s.s);
    // Text that is no number is an error only for an ordering. Equality has an answer without a
    // conversion.
    bool ordering = kind != CMP_EQ && kind != CMP_NE;
    Cmp conv = s;
    bool ok;
    // Against an int64 the text is parsed as an integer, which keeps all 64 bits; against any
    // other number it is parsed as a double.
    if (n.t == C_L) {
        int64_t v = 0;
        ok = Text_ParseInt64(text, &v);
        if (!ok && ordering) Error_Raise("unable to convert string \"%s\" to int64", text);
        conv.t = C_L;
        conv.l = v;
    } else {
        double v = 0;
        ok = Text_ParseNumber(text, &v);
        if (!ok && ordering) Error_Raise("unable to convert string \"%s\" to float", text);
        conv.t = C_D;
        conv.d = v;
    }
    // Text that is no number differs from every number, so "abc" != 5 is true and "abc" == 5 is
    // false.
    if (!ok) return kind == CMP_NE;
    // The operands must keep their sides, because an ordering is not symmetric: "5" < 7 compares 5
    // with 7, and 7 < "5" compares 7 with 5.
    return stringLeft ? NumericPair(f, kind, conv, n) : NumericPair(f, kind, n, conv);
}

} // namespace

// The comparison of set over two read operands.
static bool CompareOperands(VMFrame* frame, uint32_t kind, const Cmp& L, const Cmp& R)
{
    // The order of the tests matters. Arrays under an ordering are refused first, malformed
    // operands then compare as false whatever the operator, and only after that are pairs matched
    // by class.
    auto numeric = [](C t) { return t == C_D || t == C_I || t == C_L; };
    if ((L.t == C_ARRAY || R.t == C_ARRAY) && kind != CMP_EQ && kind != CMP_NE) {
        VM_Error(frame, "illegal array use");
        return false;
    }
    if (L.t == C_BAD || R.t == C_BAD) return false;
    if (numeric(L.t) && numeric(R.t)) return NumericPair(frame, kind, L, R);
    if ((L.t == C_REF || L.t == C_ARRAY) && (R.t == C_REF || R.t == C_ARRAY)) {
        // Objects and arrays are equal only when they are the same one; their contents are not
        // compared, and an ordering between them is false.
        bool eq = L.bits == R.bits;
        return kind == CMP_EQ ? eq : kind == CMP_NE ? !eq : false;
    }
    if (L.t == C_S && R.t == C_S) return VM_CompareStrings(kind, L.s, R.s);
    if ((L.t == C_S && numeric(R.t)) || (R.t == C_S && numeric(L.t))) return StringNumberPair(frame, kind, L, R);
    // Two undefined values compare as a difference of 0, that is, like two equal numbers.
    if (L.t == C_UNDEF && R.t == C_UNDEF) return CompareNumber(kind, 0);
    // The remaining pairs have nothing in common to compare, so only "not equal" holds: undefined
    // != 5 is true, while undefined == 5 and undefined < 5 are false.
    return kind == CMP_NE;
}

VM_HANDLER(DoSet)
{
    (void)operand;
    uint32_t kind = (word >> 8) & 15;
    Cmp R, L;
    // The right operand was pushed last and lies on top, so it is read first and its size leads to
    // the left one.
    uint32_t rs = ReadCmp(frame, 1, VMWord_Type1(word), sp, &R);
    uint32_t ls = ReadCmp(frame, 2, VMWord_Type2(word), sp + rs, &L);
    // The 4-byte result takes the highest bytes of the space both operands used. For two 16-byte
    // values it is written at sp + 28, and the stack shrinks by 28.
    uint8_t* out = sp + rs + ls - 4;
    auto release = [&] {
        if (L.owned && L.s) ScriptString_Release(L.s);
        if (R.owned && R.s) ScriptString_Release(R.s);
        // Only well-formed kinds hold something to release.
        if (L.value && L.value->kind <= RVK_Ref) RValue_Free(L.value);
        if (R.value && R.value->kind <= RVK_Ref) RValue_Free(R.value);
    };
    // The operands are released however the comparison ends, and before the result overwrites their slots.
    bool result;
    // A failed conversion of a string may raise an error out of the comparison. The operands are
    // released before it travels on, as no one else would release them.
    try {
        result = CompareOperands(frame, kind, L, R);
    } catch (...) {
        release();
        throw;
    }
    release();
    VM_Write<int32_t>(out, result ? 1 : 0);
    return out;
}

// ---- Specialised forms ----

namespace {

// set with two number variables, or a number variable and an int32 or double constant.
template <uint32_t T1> VM_HANDLER(FastSetV)
{
    // The left operand lies below the right one, whose size depends on the type of the instance of
    // this template.
    const RValue* l = VM_Slot(sp + g_VMSlotSize[T1]);
    double b;
    bool fast = l->kind == RVK_Number;
    if constexpr (T1 == VT_VAR) {
        const RValue* r = VM_Slot(sp);
        fast = fast && r->kind == RVK_Number;
        // This reads the payload even when r is not a number; the result is then unused, because
        // fast is false.
        b = r->real;
    } else if constexpr (T1 == VT_INT32) {
        b = VM_Read<int32_t>(sp);
    } else {
        b = VM_Read<double>(sp);
    }
    // Nothing has been changed up to here, so the general comparison can take over with the same
    // stack.
    if (!fast) return DoSet(word, sp, operand, frame);
    // The result goes to the same place as in DoSet; for an int32 constant that is sp + 16.
    // Numbers hold no references, so nothing needs releasing.
    uint8_t* out = sp + g_VMSlotSize[T1] + 16 - 4;
    VM_Write<int32_t>(out, VM_CompareNumbers((word >> 8) & 15, l->real, b) ? 1 : 0);
    return out;
}

// pop.v.<d|f|i|b> local.X: a raw number or bool into a local slot that holds a plain value (or nothing yet),
// what the generic store makes of it; anything else goes the generic way.
template <uint32_t T2> VM_HANDLER(PopLocalTyped)
{
    // Takes the value straight from sp, which holds only for a reference without an index and with
    // its scope in the word. VM_SpecialisedVariable makes sure of that when it selects the
    // handler.
    RValue* slot = VM_LocalSlot(frame, (int32_t)(VM_Read<uint32_t>(operand) & VARREF_ID_MASK), true);
    if (slot && (VM_FieldPlain(slot->kind) || slot->kind == RVK_Unset)) {
        if constexpr (T2 == VT_DOUBLE) *slot = RValue_Real(VM_Read<double>(sp));
        else if constexpr (T2 == VT_FLOAT) *slot = RValue_Real(VM_Read<float>(sp));
        else if constexpr (T2 == VT_INT32) *slot = RValue_Real(VM_Read<int32_t>(sp));
        else *slot = RValue_Bool(VM_Read<int32_t>(sp) != 0);
        return sp + g_VMSlotSize[T2];
    }
    return DoPop(word, sp, operand, frame);
}

// push.v local.A[] (index from the stack): a plain element of a local array in range is copied over the index.
VM_HANDLER(PushLocalElement)
{
    RValue* slot = VM_LocalSlot(frame, (int32_t)(VM_Read<uint32_t>(operand) & VARREF_ID_MASK), false);
    int32_t index = VM_Read<int32_t>(sp);
    // Every index outside the array is left to DoPush, which gives the usual error.
    if (slot && slot->kind == RVK_Array && slot->arr && index >= 0 && index < slot->arr->length) {
        ScriptArray* a = slot->arr;
        RValue* e = &a->items[index];
        if (VM_FieldPlain(e->kind)) {
            // What the generic read does to the array it indexes.
            if (a->ownerStamp == 0) a->ownerStamp = ArrayOwner_Current;
            // The 4-byte index is dropped and a 16-byte value pushed, so sp moves by 12 and the
            // element covers the index.
            sp -= 12;
            memcpy(sp, e, 16);
            return sp;
        }
    }
    return DoPush(word, sp, operand, frame);
}

} // namespace

// push.v self.F / pop.v.v self.F: a plain field of a plain struct that runs as self, as for stacktop.F.
VM_HANDLER(VM_PushSelfField)
{
    int32_t id = (int32_t)(VM_Read<uint32_t>(operand) & VARREF_ID_MASK);
    // Falls back to DoPush when self is not a plain struct or has no such readable field, and for
    // field kinds other than plain values and strings.
    RValue* field = VM_ReadableField(VM_PlainStructObject(VM_SelfObject(frame)), id);
    if (field && (VM_FieldPlain(field->kind) || field->kind == RVK_String)) {
        sp -= 16;
        RValue_Copy(VM_Slot(sp), field);
        return sp;
    }
    return DoPush(word, sp, operand, frame);
}

namespace {

VM_HANDLER(PopSelfField)
{
    RValue* v = VM_Slot(sp);
    int32_t id = (int32_t)(VM_Read<uint32_t>(operand) & VARREF_ID_MASK);
    // Only plain values take the short way, since they bring no reference to count. Others go
    // through DoPop with the stack untouched.
    RValue* field = VM_FieldPlain(v->kind) ? VM_WritableField(VM_PlainStructObject(VM_SelfObject(frame)), id) : nullptr;
    if (field) {
        VM_StoreField(field, v);
        return sp + 16;
    }
    return DoPop(word, sp, operand, frame);
}

} // namespace

VM_HANDLER(DoPushLocalVar)
{
    RValue* slot = VM_LocalSlot(frame, (int32_t)(VM_Read<uint32_t>(operand) & VARREF_ID_MASK), false);
    // This covers the slots that can simply be copied, with structs handled next. What is left,
    // such as a missing local, goes to DoPush, which also reports errors.
    if (slot && VM_LocalReadCopies(slot)) {
        sp -= 16;
        RValue_Copy(VM_Slot(sp), slot);
        return sp;
    }
    if (slot && VM_LocalReadStruct(slot)) {
        // The generic read's copy, inside the null container it pushes.
        sp -= 16;
        GC_PushContainer(nullptr);
        RValue_Copy(VM_Slot(sp), slot);
        GC_PopContainer();
        return sp;
    }
    return DoPush(word, sp, operand, frame);
}

// Picks a faster handler for an instruction whose form is known from its word and operand; null
// means that the general handler stays in use. The handlers returned do not test the reference
// bits again, so the conditions here are their preconditions.
VMHandler VM_SpecialisedVariable(uint32_t word, const uint8_t* operand)
{
    uint32_t op = VMWord_Opcode(word), t1 = VMWord_Type1(word), t2 = VMWord_Type2(word);
    if ((op == OP_PUSH && t1 == VT_VAR && t2 == 0) || (op == OP_POP && t1 == VT_VAR)) {
        // Variable accesses by scope, type and array form; the scope in the word, no instance number.
        uint32_t ref = VM_Read<uint32_t>(operand);
        int32_t id = (int32_t)(ref & VARREF_ID_MASK), scope = VMWord_Imm(word);
        // Of these three bits exactly the scope-in-word bit must be set. An instance number, an
        // array write or a scope on the stack needs the general decoding.
        if ((ref & (VARREF_SCOPE_IN_WORD | VARREF_INSTANCE | VARREF_ARRAYWRITE)) != VARREF_SCOPE_IN_WORD)
            return nullptr;
        bool noIndex = (ref & VARREF_NO_INDEX) != 0;
        if (op == OP_PUSH) {
            if (scope == SCOPE_LOCAL) return noIndex ? DoPushLocalVar : PushLocalElement;
            // Ids below the base are left to DoPush, because the short way looks only at the
            // struct's own fields.
            if (scope == SCOPE_SELF && noIndex && id >= kVariableIdBase) return VM_PushSelfField;
            return nullptr;
        }
        if (!noIndex) return nullptr;
        if (scope == SCOPE_LOCAL) {
            switch (t2) {
            case VT_DOUBLE: return PopLocalTyped<VT_DOUBLE>;
            case VT_FLOAT: return PopLocalTyped<VT_FLOAT>;
            case VT_INT32: return PopLocalTyped<VT_INT32>;
            case VT_BOOL: return PopLocalTyped<VT_BOOL>;
            // Strings, 64-bit integers and full values are not covered by the typed forms and keep
            // the general handler.
            default: return nullptr;
            }
        }
        if (scope == SCOPE_SELF && t2 == VT_VAR && id >= kVariableIdBase) return PopSelfField;
        return nullptr;
    }
    // Type 2 describes the left operand, which must be a full value for FastSetV; type 1 selects
    // the template for the right one.
    if (VMWord_Opcode(word) == OP_SET && VMWord_Type2(word) == VT_VAR) {
        switch (VMWord_Type1(word)) {
        case VT_VAR: return FastSetV<VT_VAR>;
        case VT_INT32: return FastSetV<VT_INT32>;
        case VT_DOUBLE: return FastSetV<VT_DOUBLE>;
        default: return nullptr;
        }
    }
    return nullptr;
}

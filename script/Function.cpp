/*
 * Holds the table of built-in functions, resolves function names to ids, calls built-ins with
 * their missing arguments filled in, and reads script arguments as C++ values. The argument
 * readers switch on the value's kind; the numeric ones send structs and number-like strings
 * through ConvertToNumber and then read the result as they would a plain number. A value that does
 * not fit raises an error carrying the name of CurrentBuiltin. Error_Raise can return, when errors
 * are shown or suppressed, so a reader also gives a fallback value after raising. A built-in's id
 * is its position in the table, so the order of registration matters.
 */
#include "script/Function.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/NumberFormat.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/Script.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/TempString.h"
#include "script/TextParse.h"
#include "script/vm/VMCall.h"
#include "script/ScriptHost.h"

BuiltinFunctionEntry* BuiltinFunctionTable = nullptr;
int32_t BuiltinFunctionCount = 0;
int32_t g_StartupBuiltinCount = 0;
int32_t BuiltinFunctionCapacity = 0;
BuiltinFunctionEntry* CurrentBuiltin = nullptr;

// Stores the name pointer without copying it, so the text must live as long as the table. Equal
// names are not rejected; Function_Find returns the first one added.
void Function_Add(const char* name, BuiltinFunction* function, int32_t argCount) {
    if (BuiltinFunctionCount >= BuiltinFunctionCapacity) {
        // Pointer and capacity are replaced only after the allocation succeeded, so a failed
        // growth leaves both as they were and drops just the new entry. Growth may move the table,
        // which ends the validity of pointers into it.
        int32_t capacity = BuiltinFunctionCapacity + kFunctionTableGrowth;
        void* grown = BuiltinFunctionTable
                          ? MemoryManager::Realloc(BuiltinFunctionTable, sizeof(BuiltinFunctionEntry) * capacity)
                          : MemoryManager::AllocChecked(sizeof(BuiltinFunctionEntry) * capacity, __FILE__,
                                                        __LINE__, true);
        if (!grown) return;  // the memory manager has reported the failure
        BuiltinFunctionTable = (BuiltinFunctionEntry*)grown;
        BuiltinFunctionCapacity = capacity;
    }
    BuiltinFunctionTable[BuiltinFunctionCount++] = {name, function, argCount};
}

// Lets a built-in read all its declared slots even when the script passed fewer. With declared 3
// and one argument it sees that argument and two undefined values, while argc still says 1. When
// enough arguments are given, the caller's array is passed straight through.
void Function_CallPadded(BuiltinFunction* function, int32_t declared, RValue& result, CInstance* self,
                         CInstance* other, int32_t argc, RValue* args) {
    if (declared <= argc) {
        function(result, self, other, argc, args);
        return;
    }
    if (argc < 0) argc = 0;  // a count below zero gives nothing
    // Bit copies of the given values, then undefined; the copy goes back over the given slots and the padding is
    // released however the call ends (a throw too), since the caller releases its slots after it.
    constexpr int32_t kInlineSlots = 16;
    // Up to 16 declared arguments fit on the stack; only a larger count makes the vector allocate.
    RValue inlineSlots[kInlineSlots];
    std::vector<RValue> heapSlots;
    RValue* padded = inlineSlots;
    if (declared > kInlineSlots) {
        heapSlots.resize((size_t)declared);
        padded = heapSlots.data();
    }
    if (argc > 0) memcpy(padded, args, sizeof(RValue) * (size_t)argc);
    for (int32_t i = argc; i < declared; i++) padded[i] = RValue_Undefined();
    // Declared after both slot arrays, so it is destroyed before them and its destructor still
    // finds the slots alive.
    struct Restore {
        RValue* padded;
        RValue* args;
        int32_t argc, declared;
        ~Restore() {
            // The built-in may have replaced a value in its slots. Copying the bits back makes the
            // caller release what is there now, not the bits it passed in.
            if (argc > 0) memcpy(args, padded, sizeof(RValue) * (size_t)argc);
            for (int32_t i = argc; i < declared; i++) RValue_Free(&padded[i]);
        }
    } restore{padded, args, argc, declared};
    function(result, self, other, argc, padded);
}

// Searches scripts first, then extension functions, then built-ins, so a script hides a built-in
// of the same name. The id tells the group by its base: script 3 gives kFunctionIdScriptBase + 3,
// whereas a built-in's id is its bare table index. When nothing matches, the id stays -1.
bool Function_Find(const char* name, int32_t* id) {
    *id = -1;
    if (!name || !*name) return false;
    int32_t script = Script_Find(name);
    if (script >= 0) {
        *id = kFunctionIdScriptBase + script;
        return true;
    }
    int32_t extension;
    if (g_ScriptHost.extensionFind && g_ScriptHost.extensionFind(name, &extension)) {
        *id = kFunctionIdExtensionBase + extension;
        return true;
    }
    // A linear, case-sensitive search; entries without a name are skipped.
    for (int32_t i = 0; i < BuiltinFunctionCount; ++i) {
        if (BuiltinFunctionTable[i].name && strcmp(BuiltinFunctionTable[i].name, name) == 0) {
            *id = i;
            return true;
        }
    }
    return false;
}

// Zeroing count and capacity along with the pointer lets a later Function_Add start a new table.
// The names are not freed, since the table only borrows them.
void Function_Shutdown() {
    MemoryManager::Free(BuiltinFunctionTable);
    BuiltinFunctionTable = nullptr;
    BuiltinFunctionCount = 0;
    BuiltinFunctionCapacity = 0;
    g_StartupBuiltinCount = 0;
    CurrentBuiltin = nullptr;
}

const char* Function_CurrentName() {
    return (CurrentBuiltin && CurrentBuiltin->name) ? CurrentBuiltin->name : "Unknown Function";
}

namespace {

// Takes a zero-based index and prints it one-based: index 0 reads "argument 1".
void RaiseType(const RValue* v, int32_t index, const char* expecting) {
    Error_Raise("%s argument %d incorrect type (%s) expecting a %s", Function_CurrentName(), index + 1,
                RValue_KindName(v), expecting);
}

// Looks at the first character only: "12abc" passes, while "-5", " 5" and ".5" do not. A null
// string counts as empty and fails.
bool DigitLeadingString(const RValue* v) {
    const char* text = (v->str && v->str->text) ? v->str->text : "";
    return text[0] >= '0' && text[0] <= '9';
}

// The script number conversion of a string or struct argument, as a one-value argument array.
RValue ConvertToNumber(const RValue* v, bool keep64) {
    RValue n = RValue_Real(0);
    JS_ToNumber(&n, const_cast<RValue*>(v), keep64);
    return n;
}

}  // namespace

// The test depends on the kind. A number must exceed 0.5, so 0.5 and -1 are false; integers and
// refs must be above 0; a bool needs only to be nonzero; pointers and structs need to be non-null.
// Strings and arrays are not converted but raise the type error.
bool Arg_GetBool(RValue* args, int32_t index) {
    const RValue* v = &args[index];
    switch (RValue_GetKind(v)) {
        case RVK_Number:
            return v->real > 0.5;
        case RVK_Bool:
            return v->real != 0.0;
        case RVK_Ptr:
        case RVK_Struct:
            return v->ptr != nullptr;
        case RVK_Int32:
        case RVK_Ref:
            return v->i32 > 0;
        case RVK_Int64:
            return v->i64 > 0;
        case RVK_Undefined:
            return false;
        default:
            RaiseType(v, index, "Boolean (ZQGB)");
            return false;
    }
}

int32_t Arg_GetInt32(RValue* args, int32_t index) {
    RValue* v = &args[index];
    switch (RValue_GetKind(v)) {
        case RVK_Number:
        case RVK_Bool:
            // Goes through 64 bits and keeps the low 32, so a large value wraps instead of
            // saturating: 4294967298.0 gives 2.
            return (int32_t)(uint32_t)(uint64_t)Double_Trunc64(v->real);
        case RVK_Int32:
        case RVK_Int64:
        case RVK_Ref:
            // An Int64 is read through its 32-bit member, so the upper half is lost.
            return v->i32;
        case RVK_String:
            if (!DigitLeadingString(v)) break;
            [[fallthrough]];
        case RVK_Struct: {
            RValue n = ConvertToNumber(v, false);
            // The converted value runs through the same switch as a one-element array, so
            // "3000000000" wraps just as the number 3000000000.0 does.
            return Arg_GetInt32(&n, 0);
        }
        default:
            break;
    }
    RaiseType(v, index, "Number (ZQGI32)");
    return 0;
}

uint32_t Arg_GetUInt32(RValue* args, int32_t index) {
    RValue* v = &args[index];
    switch (RValue_GetKind(v)) {
        case RVK_Number:
        case RVK_Bool:
            // Negative values are truncated as signed 32-bit, so -1.0 gives 4294967295. The others
            // go through 64 bits, because a value such as 3000000000.0 does not fit an int32_t.
            if (v->real < 0) return (uint32_t)Double_Trunc32(v->real);
            return (uint32_t)(uint64_t)Double_Trunc64(v->real);
        case RVK_Int32:
        case RVK_Int64:
        case RVK_Ref:
            return (uint32_t)v->i32;
        case RVK_String:
            if (!DigitLeadingString(v)) break;
            [[fallthrough]];
        case RVK_Struct: {
            RValue n = ConvertToNumber(v, false);
            return Arg_GetUInt32(&n, 0);
        }
        default:
            break;
    }
    RaiseType(v, index, "Number (ZQGU32)");
    return 0;
}

int64_t Arg_GetInt64(RValue* args, int32_t index) {
    RValue* v = &args[index];
    switch (RValue_GetKind(v)) {
        case RVK_Number:
        case RVK_Bool:
            return Double_Trunc64(v->real);
        case RVK_Int32:
        case RVK_Ref:
            return (int64_t)v->i32;
        case RVK_Int64:
            return v->i64;
        case RVK_String:
            if (!DigitLeadingString(v)) break;
            [[fallthrough]];
        case RVK_Struct: {
            // Among the readers here, this one alone asks to keep 64-bit integers: as a double,
            // 9007199254740993 would turn into 9007199254740992.
            RValue n = ConvertToNumber(v, true);
            return Arg_GetInt64(&n, 0);
        }
        default:
            break;
    }
    RaiseType(v, index, "Number");
    return 0;
}

double Arg_GetReal(RValue* args, int32_t index) {
    RValue* v = &args[index];
    switch (RValue_GetKind(v)) {
        case RVK_Number:
        case RVK_Bool:
            return v->real;
        case RVK_Int32:
        case RVK_Ref:
            return (double)v->i32;
        case RVK_Int64:
            // Above 2^53 a double cannot hold every integer, so the lowest digits of a large Int64
            // may change.
            return (double)v->i64;
        case RVK_String:
            if (!DigitLeadingString(v)) break;
            [[fallthrough]];
        case RVK_Struct: {
            RValue n = ConvertToNumber(v, false);
            return Arg_GetReal(&n, 0);
        }
        default:
            break;
    }
    RaiseType(v, index, "Number (ZQGR)");
    return 0.0;
}

float Arg_GetFloat(RValue* args, int32_t index) {
    RValue* v = &args[index];
    switch (RValue_GetKind(v)) {
        case RVK_Number:
        case RVK_Bool:
            return (float)v->real;
        case RVK_Int32:
        case RVK_Ref:
            return (float)v->i32;
        case RVK_Int64:
            return (float)v->i64;
        case RVK_String: {
            const char* text = (v->str && v->str->text) ? v->str->text : "";
            // Unlike the other numeric readers, this one also takes a minus sign followed by a
            // digit: "-5" is converted, "-.5" raises. Reading text[1] is fine, as a string that
            // starts with '-' has at least its NUL there.
            bool negative = text[0] == '-' && text[1] >= '0' && text[1] <= '9';
            if (!DigitLeadingString(v) && !negative) break;
            RValue n = ConvertToNumber(v, false);
            return Arg_GetFloat(&n, 0);
        }
        case RVK_Struct: {
            RValue n = ConvertToNumber(v, false);
            return Arg_GetFloat(&n, 0);
        }
        default:
            break;
    }
    RaiseType(v, index, "Number (ZQGF)");
    return 0.0f;
}

// Accepts the pointer kind alone; a number is not taken as an address, not even 0.
void* Arg_GetPtr(RValue* args, int32_t index) {
    RValue* v = &args[index];
    if (RValue_GetKind(v) == RVK_Ptr) return v->ptr;
    RaiseType(v, index, "Pointer");
    return nullptr;
}

// Stricter than Arg_GetInt64: bools, strings and structs are refused, and the fallback is -1
// instead of 0.
int64_t Arg_GetPtrOrNumber(RValue* args, int32_t index) {
    RValue* v = &args[index];
    switch (RValue_GetKind(v)) {
        case RVK_Number:
            return Double_Trunc64(v->real);
        case RVK_Ptr:
        case RVK_Int64:
            return v->i64;
        case RVK_Int32:
        case RVK_Ref:
            return (int64_t)v->i32;
        default:
            RaiseType(v, index, "Number or Pointer");
            return -1;
    }
}

// Returns the argument's own array without taking a reference, so it is valid only while the
// argument holds it. Immutable arrays are refused just for writing.
ScriptArray* Arg_GetArray(RValue* args, int32_t index, bool forWriting) {
    RValue* v = &args[index];
    if (RValue_GetKind(v) != RVK_Array) {
        Error_Raise("%s :: argument %d is not an array", Function_CurrentName(), index);
        return nullptr;
    }
    if (forWriting && v->arr && (v->arr->flags & kArrayFlag_Immutable)) {
        Error_Raise("%s :: argument %d cannot be an immutable array", Function_CurrentName(), index);
        return nullptr;
    }
    return v->arr;
}

ScriptObject* Arg_GetStruct(RValue* args, int32_t index) {
    RValue* v = &args[index];
    // A struct value with a null object falls through to the type error, so a non-null result is a
    // real object that is not an instance.
    if (RValue_GetKind(v) == RVK_Struct && v->obj) {
        if (v->obj->objectKind != kObjectKind_Instance) return v->obj;
        Error_Raise("%s argument %d cannot be an instance", Function_CurrentName(), index + 1);
        return nullptr;
    }
    Error_Raise("%s argument %d incorrect type (%s) needs to be a struct", Function_CurrentName(), index + 1,
                RValue_KindName(v));
    return nullptr;
}

// The result has two forms: a ref of the expected type comes back as the whole 64-bit handle, type
// included, while a plain number comes back as a bare index. A ref of another type, undefined and
// structs give -1, with an error unless quiet is set.
int64_t Arg_GetRef(RValue* args, int32_t index, uint32_t expectedType, bool quiet) {
    RValue* v = &args[index];
    const char* wrong = nullptr;
    switch (RValue_GetKind(v)) {
        case RVK_Ref:
            if (RefHandle_Type(v->bits) == expectedType) return v->i64;
            wrong = RefType_GetName(RefHandle_Type(v->bits));
            break;
        case RVK_Undefined:
        case RVK_Struct:
            wrong = RValue_KindName(v);
            break;
        default: {
            if (!quiet) return Arg_GetInt32(args, index);
            ErrorSuppressScope suppress;
            int32_t i = Arg_GetInt32(args, index);
            // Arg_GetInt32 returns 0 after an error, which would look like index 0; the scope's
            // flag tells the two apart.
            return suppress.Raised() ? -1 : i;
        }
    }
    if (!quiet)
        Error_Raise("%s argument %d incorrect type (%s) expecting a %s", Function_CurrentName(), index + 1, wrong,
                    RefType_GetName(expectedType));
    return -1;
}

// A string argument gives its own text, which lasts as long as that string does. Any other
// convertible kind is written into a scratch buffer and copied to a temporary block, which the
// caller does not free.
const char* Arg_GetString(RValue* args, int32_t index) {
    RValue* v = &args[index];
    switch (RValue_GetKind(v)) {
        case RVK_String:
            return (v->str && v->str->text) ? v->str->text : "";
        case RVK_Number: case RVK_Array: case RVK_Ptr: case RVK_Undefined: case RVK_Struct: case RVK_Int32:
        case RVK_Int64: case RVK_Bool: case RVK_Ref: {
            // The buffer is freed also when the conversion raises (a "toString" of the wrong kind).
            struct Scratch {
                uint32_t capacity = 16;
                char* buffer = (char*)MemoryManager::AllocChecked(capacity, __FILE__, __LINE__, true);
                // Frees the member, not the block first allocated, because RValue_ToText gets the
                // buffer's address and may replace it while growing.
                ~Scratch() { MemoryManager::Free(buffer); }
            } scratch;
            if (!scratch.buffer) return "";
            char* cursor = scratch.buffer;
            RValue_ToText(&cursor, &scratch.buffer, &scratch.capacity, v);
            const char* text = "";
            // An unmoved cursor means the conversion wrote nothing. The comparison uses the buffer
            // as it is after the call, since it may have moved.
            if (cursor != scratch.buffer) {
                // The block is of the buffer's capacity where an arena block can be that large, else of the text
                // and its NUL; a text longer than any block gives the empty text.
                const uint64_t used = uint64_t(cursor - scratch.buffer) + 1;
                // For a 20-character text in a buffer of capacity 32, used is 21 and the block
                // gets 32 bytes, of which 21 are copied.
                const uint64_t size = scratch.capacity <= uint32_t(INT32_MAX) ? scratch.capacity : used;
                if (size > uint64_t(INT32_MAX)) return "";
                TempStringLockScope lock;
                char* block = TempString_Alloc((int32_t)size);
                if (!block) return "";
                memcpy(block, scratch.buffer, (size_t)used);
                text = block;
            }
            return text;
        }
        default:
            RaiseType(v, index, "String (ZQGS)");
            return "";
    }
}

RValue* Arg_GetMethod(RValue* args, int32_t index, CInstance* /*self*/, CInstance* /*other*/) {
    RValue* v = &args[index];
    if (RValue_IsCallable(v)) {
        uint32_t kind = RValue_GetKind(v);
        bool scriptRef = kind == RVK_Ref && RefHandle_Type(v->bits) == REF_Script;
        bool numberLike = kind == RVK_Number || kind == RVK_Int32 || kind == RVK_Int64 || kind == RVK_Bool;
        // A value that is already a method or another callable is returned as it stands, so the
        // result may point into args.
        if (!scriptRef && !numberLike) return v;
        // A function index becomes an unbound method value, as method(undefined, index) makes it.
        double functionIndex = scriptRef ? (double)RefHandle_Index(v->bits) : RValue_ToReal(v);
        // The value sits in a temporary block because its address is returned, which a local could
        // not survive. It is set to undefined before RValue_NewMethod because the block holds no
        // valid RValue yet.
        RValue* method = (RValue*)TempString_Alloc((int32_t)sizeof(RValue));
        *method = RValue_Undefined();
        RValue_NewMethod(method);
        ScriptMethod* m = static_cast<ScriptMethod*>(method->obj);
        // The index is stored as a real; a double represents each 32-bit index exactly.
        m->function = RValue_Real(functionIndex);
        return method;
    }
    Error_Raise("%s :: argument %d is neither a method or a function", Function_CurrentName(), index);
    return nullptr;
}

// On failure, which includes a null name or an absent assetFind hook, out holds the number -1. On
// success it holds a ref whose type is the family base plus the kind: kind 2 and index 7 give type
// kRefTypeAssetFamily + 2, index 7.
bool Asset_GetIndexRef(const char* name, RValue* out) {
    RValue_SetReal(out, -1);
    int32_t kind = -1;
    int32_t index = name && g_ScriptHost.assetFind ? g_ScriptHost.assetFind(name, &kind) : -1;
    if (index < 0) return false;
    *out = RValue_Ref(RefHandle_Make(kRefTypeAssetFamily + (uint32_t)kind, (uint32_t)index));
    return true;
}

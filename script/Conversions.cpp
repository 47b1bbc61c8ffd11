/*
 * Converts script values to numbers, booleans, pointers, text and hashes, and makes and recycles
 * the objects that hold a call's locals. A conversion switches on the value's kind: strings go
 * through a parser, and kinds it refuses raise an error. RValue_ToText recurses through ArrayText
 * and StructText, which append to one shared buffer and use the visited set and nesting counts to
 * stop cycles and runaway depth. Locals_Layout makes one slot map per set of ids,
 * Locals_CreateSlots builds objects on it, and Locals_Free parks them in the layout's pool until
 * Locals_DeleteFreeList.
 */
#include "script/Conversions.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "core/MemoryManager.h"
#include "core/Crc32.h"
#include "script/ConversionScope.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/LocalsPool.h"
#include "script/NumberFormat.h"
#include "script/ObjectModel.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/TextParse.h"
#include "script/vm/VMCall.h"
#include "script/Variable.h"
#include "script/ScriptHost.h"

thread_local constinit int32_t t_ValueNesting = 0;

// Above 0 while text is written inside an array or struct, where strings get quotes. It is
// separate from t_ValueNesting, which limits depth and keeps counting through a toString call,
// while this level restarts at 0 there.
int32_t g_TextNestingLevel = 0;

namespace {

// The text of a string value, or null when the record or its text is missing.
const char* StringText(const RValue* v) { return (v->str && v->str->text) ? v->str->text : nullptr; }

// Reads a string value with a parser; raises "unable to convert string ... to <what>" when it fails and gives
// the value the parser left. A string without a record or text gives the neutral value without an error.
template <typename T>
T ParseString(const RValue* v, bool (*parse)(const char*, T*), const char* what) {
    const char* text = StringText(v);
    T value = T();
    if (text && !parse(text, &value)) Error_Raise("unable to convert string \"%s\" to %s", text, what);
    return value;
}

// A struct converted with the script number conversion, then with `convert`.
template <typename T>
T ViaNumber(const RValue* v, T (*convert)(const RValue*)) {
    // Starting from a real 0 keeps the value fit to convert and free whatever JS_ToNumber does
    // with it. The struct then follows the same rounding and range rules as a plain number.
    RValue number = RValue_Real(0);
    JS_ToNumber(&number, const_cast<RValue*>(v), false);
    T result = convert(&number);
    RValue_Free(&number);
    return result;
}

// Raises a conversion error; the conversion then gives 0 (false). The message is formatted first so that the
// argument list is closed before Error_Raise, which may throw.
int Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
int Fail(const char* format, ...) {
    char message[kErrorMessageSize];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    Error_Raise("%s", message);
    return 0;
}

}  // namespace

// Arrays, pointers and undefined have no real value and end in the default error. An int64 beyond
// 2^53 is rounded to the nearest double: 9007199254740993 gives 9007199254740992.
double RValue_ToReal(const RValue* v) {
    switch (RValue_GetKind(v)) {
        case RVK_Number:
        case RVK_Bool:
            return v->real;
        case RVK_String:
            return ParseString<double>(v, Text_ParseNumber, "number");
        case RVK_Struct:
            return ViaNumber<double>(v, RValue_ToReal);
        case RVK_Int32:
        case RVK_Ref:
            return (double)v->i32;
        case RVK_Int64:
            return (double)v->i64;
        case RVK_Unset:
            return Fail("REAL argument is unset");
        default:
            return Fail("REAL argument incorrect type %s", RValue_KindName(v));
    }
}

int32_t RValue_ToInt32(const RValue* v) {
    switch (RValue_GetKind(v)) {
        case RVK_Number:
        case RVK_Bool:
            return Double_Trunc32(v->real);
        case RVK_String:
            return ParseString<int32_t>(v, Text_ParseInt32, "integer");
        case RVK_Array:
            return Fail("I32 argument is array");
        case RVK_Ptr:
        case RVK_Int32:
        case RVK_Ref:
        case RVK_Int64:
            // The wider kinds are read through the 32-bit field too, with no range check and no
            // error for a value that does not fit.
            return v->i32;
        case RVK_Undefined:
            return Fail("I32 argument is undefined");
        case RVK_Struct:
            return ViaNumber<int32_t>(v, RValue_ToInt32);
        case RVK_Unset:
            return Fail("I32 argument is unset");
        default:
            return Fail("I32 argument incorrect type %d", (int)RValue_GetKind(v));
    }
}

int64_t RValue_ToInt64(const RValue* v) {
    switch (RValue_GetKind(v)) {
        case RVK_Number:
        case RVK_Bool: {
            double d = v->real;
            // NaN and the infinities have no integer value, so they are settled before the
            // truncation: NaN gives 0, and an infinity gives the end of the range on its side.
            if (std::isnan(d)) return 0;
            if (std::isinf(d)) return d > 0 ? INT64_MAX : INT64_MIN;
            return Double_Trunc64(d);
        }
        case RVK_String:
            return ParseString<int64_t>(v, Text_ParseInt64, "int64");
        case RVK_Array:
            return Fail("INT64 argument is array");
        case RVK_Ptr:
        case RVK_Int64:
            return v->i64;
        case RVK_Int32:
        case RVK_Ref:
            return (int64_t)v->i32;
        case RVK_Undefined:
            return Fail("I64 argument is undefined");
        case RVK_Struct:
            return ViaNumber<int64_t>(v, RValue_ToInt64);
        case RVK_Unset:
            return Fail("I64 argument is unset");
        default:
            return Fail("I64 argument incorrect type %d", (int)RValue_GetKind(v));
    }
}

bool RValue_ToBool(const RValue* v) {
    switch (RValue_GetKind(v)) {
        case RVK_Number:
        case RVK_Bool:
            // The test is a threshold, not a comparison with zero: 0.5 and -1 are false, 0.51 is
            // true, and NaN is false because the comparison fails.
            return v->real > 0.5;
        case RVK_String:
            return ParseString<bool>(v, Text_ParseBool, "bool");
        case RVK_Array:
            return Fail("bool argument is array");
        case RVK_Ptr:
        case RVK_Struct:
            // A struct is true by being there; unlike in the number conversions, its value is not
            // asked for.
            return v->ptr != nullptr;
        case RVK_Undefined:
            return false;
        case RVK_Int32:
        case RVK_Ref:
            // Negative integers are false, in line with the threshold for reals.
            return v->i32 > 0;
        case RVK_Int64:
            return v->i64 > 0;
        case RVK_Unset:
            return Fail("bool argument is unset");
        default:
            return Fail("bool argument incorrect type %d", (int)RValue_GetKind(v));
    }
}

int64_t RValue_ToPtr(const RValue* v) {
    switch (RValue_GetKind(v)) {
        case RVK_Number:
        case RVK_Bool:
            return Double_Trunc64(v->real);
        case RVK_String: {
            const char* text = StringText(v);
            // Read as hexadecimal with an optional 0x, so "1F" and "0x1F" both give 31. Reading
            // stops at the first character that is no digit, and text without digits gives 0; no
            // error is raised, unlike in the other string conversions.
            return text ? (int64_t)strtoll(text, nullptr, 16) : 0;
        }
        case RVK_Array:
        case RVK_Ptr:
        case RVK_Struct:
        case RVK_Int64:
            // Arrays and structs give their address here, without any conversion of their
            // contents.
            return v->i64;
        case RVK_Int32:
        case RVK_Ref:
            return (int64_t)v->i32;
        case RVK_Undefined:
            return Fail("PTR argument is undefined");
        case RVK_Unset:
            return Fail("PTR argument is unset");
        default:
            return Fail("PTR argument incorrect type %d", (int)RValue_GetKind(v));
    }
}

namespace {

// Cursor, buffer and capacity go by address because growing can move the text. A caller must use
// the updated pointers after each append and keep no copy of the old ones.
void Append(char** cursor, char** buffer, uint32_t* capacity, const char* text) {
    TextBuffer_Append(cursor, buffer, capacity, text);
}

void AppendQuoted(char** cursor, char** buffer, uint32_t* capacity, const char* text) {
    Append(cursor, buffer, capacity, "\"");
    Append(cursor, buffer, capacity, text);
    Append(cursor, buffer, capacity, "\"");
}

// Whole numbers are written without decimals and others with exactly two: 3.0 gives "3", 2.5 gives
// "2.50" and 0.001 gives "0.00". NaN and the infinities must be caught before the truncation test.
void NumberText(double d, char* out, size_t size) {
    if (std::isnan(d))
        snprintf(out, size, "NaN");
    else if (std::isinf(d))
        snprintf(out, size, d > 0 ? "inf" : "-inf");
    else if (d == (double)Double_Trunc64(d))
        snprintf(out, size, "%lld", (long long)Double_Trunc64(d));
    else
        snprintf(out, size, "%.2f", d);
}

// Raises the nesting level for a scope and puts it back on the way out, a raised error included.
struct NestingLevelScope {
    // The member initializer runs before the constructor body, so this holds the outer level even
    // though the body overwrites the global. Scopes can therefore nest.
    int32_t saved = g_TextNestingLevel;
    explicit NestingLevelScope(int32_t level) { g_TextNestingLevel = level; }
    ~NestingLevelScope() { g_TextNestingLevel = saved; }
};

// A struct's text is whatever its toString method returns. Without such a member, or when the
// result is not a string, nothing is appended.
void StructText(char** cursor, char** buffer, uint32_t* capacity, const RValue* value) {
    ScriptObject* obj = value->obj;
    if (!obj) {
        Append(cursor, buffer, capacity, "null");
        return;
    }
    ValueNestingScope depth;
    // The scope has already counted this level, so level 512 is still written and level 513 gives
    // the warning.
    if (depth.TooDeep()) {
        AppendQuoted(cursor, buffer, capacity, "Warning: struct nested too deeply");
        return;
    }
    // Both scopes are left as they were found when "toString" raises an error.
    NestingLevelScope nested(g_TextNestingLevel + 1);
    // The struct leaves the set when this call returns, so only a struct found inside itself is
    // reported. The same struct twice side by side in an array is written twice.
    VisitedScope visited;
    if (!visited.Enter(obj)) {
        AppendQuoted(cursor, buffer, capacity, "Warning: recursive struct found");
        return;
    }
    // A negative id means the name is not known as a variable; the lookup is then skipped and the
    // struct has no text.
    int32_t id = Variable_FindId("toString");
    RValue* member = id >= 0 ? obj->GetOrCreateProperty(id) : nullptr;
    if (!member) return;
    switch (RValue_GetKind(member)) {
        case RVK_Struct:
            if (member->obj && member->obj->objectKind == kObjectKind_Method) {
                ScriptMethod* method = static_cast<ScriptMethod*>(member->obj);
                // A method bound to a struct runs with that struct as self; otherwise the struct
                // being written is self. The struct being written is passed as other in both
                // cases.
                ScriptObject* self = RValue_GetKind(&method->boundSelf) == RVK_Struct && method->boundSelf.obj
                                         ? method->boundSelf.obj
                                         : obj;
                // The script call may overwrite or remove the member that this pointer leads to,
                // so the call works on a copy that holds its own reference.
                HeldValue callable(member);
                HeldValue result;
                {
                    // Text that the method converts for itself is written as at the outermost
                    // level, with strings unquoted. The scope ends right after the call, so the
                    // surrounding text gets its level back.
                    NestingLevelScope call(0);
                    Method_CallValue((CInstance*)self, (CInstance*)obj, &result.v, 0, &callable.v, nullptr);
                }
                // Appended without quotes even inside an array: a struct whose toString returns
                // Point gives [ Point ] there, while the string Point gives [ "Point" ].
                if (RValue_GetKind(&result.v) == RVK_String && result.v.str)
                    Append(cursor, buffer, capacity, ScriptString_Text(result.v.str));
            }
            break;
        // These kinds cannot be called and are passed over quietly; the kinds left for the
        // default, such as an array, raise an error.
        case RVK_Number: case RVK_String: case RVK_Undefined: case RVK_Int32: case RVK_Int64: case RVK_Null:
        case RVK_Bool: case RVK_Ref: case RVK_Unset:
            break;
        default:
            Error_Raise("unhandled type for JS_IsCallable %d", (int)RValue_GetKind(member));
            break;
    }
}

void ArrayText(char** cursor, char** buffer, uint32_t* capacity, const RValue* value) {
    ScriptArray* array = value->arr;
    ValueNestingScope depth;
    if (depth.TooDeep()) {
        AppendQuoted(cursor, buffer, capacity, "Warning: array nested too deeply");
        return;
    }
    // The raised level makes strings among the items appear in quotes: an array of the string a
    // and the number 1 gives [ "a",1 ].
    NestingLevelScope nested(g_TextNestingLevel + 1);
    VisitedScope visited;
    // A null array takes this branch as well, which keeps the loop below from reading through it.
    if (!array || !visited.Enter(array)) {
        AppendQuoted(cursor, buffer, capacity, "Warning: recursive array found");
        return;
    }
    Append(cursor, buffer, capacity, "[ ");
    // Writing an item can run a toString that resizes or changes this array. Length and items are
    // therefore read anew on each pass, and the item is held as a copy while it is written.
    for (int32_t i = 0; i < array->length; ++i) {
        if (i > 0) Append(cursor, buffer, capacity, ",");
        HeldValue item(&array->items[i]);
        RValue_ToText(cursor, buffer, capacity, &item.v);
    }
    Append(cursor, buffer, capacity, " ]");
}

}  // namespace

// Appends at the cursor and does not clear what is already in the buffer, which lets the array
// walk call it for each item. Kinds without a case here, null among them, add nothing.
void RValue_ToText(char** cursor, char** buffer, uint32_t* capacity, const RValue* v) {
    // Large enough for any double written with two decimals: a sign, up to 309 digits, the point,
    // two decimals and the terminator come to 314 bytes. Strings and names do not pass through it.
    char text[512];
    switch (RValue_GetKind(v)) {
        case RVK_Number:
            NumberText(v->real, text, sizeof text);
            Append(cursor, buffer, capacity, text);
            break;
        case RVK_String: {
            const char* s = StringText(v);
            if (!s) break;
            if (g_TextNestingLevel > 0)
                AppendQuoted(cursor, buffer, capacity, s);
            else
                Append(cursor, buffer, capacity, s);
            break;
        }
        case RVK_Array:
            ArrayText(cursor, buffer, capacity, v);
            break;
        case RVK_Ptr:
            if (!v->ptr)
                Append(cursor, buffer, capacity, "null");
            else {
                // Sixteen upper-case hexadecimal digits, zero-padded, without a prefix (the library's "%p" writes
                // "0x" and lower case).
                snprintf(text, sizeof text, "%016llX", (unsigned long long)(uintptr_t)v->ptr);
                Append(cursor, buffer, capacity, text);
            }
            break;
        case RVK_Undefined:
            Append(cursor, buffer, capacity, "undefined");
            break;
        case RVK_Struct:
            StructText(cursor, buffer, capacity, v);
            break;
        case RVK_Int32:
            snprintf(text, sizeof text, "%d", v->i32);
            Append(cursor, buffer, capacity, text);
            break;
        case RVK_Int64:
            snprintf(text, sizeof text, "%lld", (long long)v->i64);
            Append(cursor, buffer, capacity, text);
            break;
        case RVK_Bool:
            Append(cursor, buffer, capacity, v->real == 0.0 ? "0" : "1");
            break;
        case RVK_Ref: {
            uint32_t type = RefHandle_Type(v->bits);
            int32_t index = RefHandle_Index(v->bits);
            // A name is looked up only for a type whose top byte is 0x01, with the low 24 bits
            // passed along: type 0x01000003 with index 7 asks for assetName(7, 3). Without a name,
            // or without the host's callback, the index is written instead.
            const char* asset = (type >> 24) == 0x01 && index >= 0 ? (g_ScriptHost.assetName ? g_ScriptHost.assetName(index, (int32_t)(type & 0xFFFFFF)) : nullptr)
                                                                   : nullptr;
            Append(cursor, buffer, capacity, "ref ");
            Append(cursor, buffer, capacity, RefType_GetName(type));
            // The asset's name is appended as it is: it may be longer than the number buffer.
            if (asset) {
                Append(cursor, buffer, capacity, " ");
                Append(cursor, buffer, capacity, asset);
            } else {
                snprintf(text, sizeof text, " %d", index);
                Append(cursor, buffer, capacity, text);
            }
            break;
        }
        case RVK_Unset:
            Error_Raise("STRING argument is unset");
            break;
        default:
            break;
    }
}

std::string RValue_ToTextString(const RValue* value) {
    // The buffer is freed also when the conversion raises (a "toString" of the wrong kind).
    struct Scratch {
        // Must stay declared before buffer: members are initialized in declaration order, and the
        // allocation reads this size.
        uint32_t capacity = 16;
        char* buffer = (char*)MemoryManager::Alloc(capacity, __FILE__, __LINE__, true);
        ~Scratch() { MemoryManager::Free(buffer); }
    } scratch;
    char* cursor = scratch.buffer;
    RValue_ToText(&cursor, &scratch.buffer, &scratch.capacity, value);
    // The length comes from the cursor, not from a terminator. The buffer is read from scratch
    // again because the conversion may have moved it.
    return std::string(scratch.buffer, cursor - scratch.buffer);
}

namespace {

// The CRC-32 register over the text without the final inversion; 0xFFFFFFFF for an empty or missing text.
uint32_t StringHash(const RValue* v) {
    // A missing record hashes to 0, while a record without text hashes like an empty string.
    if (!v->str) return 0;
    const char* text = v->str->text;
    if (!text) return 0xFFFFFFFF;
    return Crc32_Update(0xFFFFFFFF, text, strlen(text));
}

}  // namespace

uint64_t RValue_Hash(const RValue* v) {
    switch (RValue_GetKind(v)) {
        case RVK_String:
            return StringHash(v);
        case RVK_Undefined:
            return 1;
        case RVK_Int32:
            // Sign extension gives an int32 the same hash as an equal int64, for negative values
            // too. The real 5.0 hashes by its bit pattern, 0x4014000000000000, and so differs from
            // the integer 5.
            return (uint64_t)(int64_t)v->i32;
        case RVK_Unset:
            Error_Raise("HASH argument is unset");
            return v->bits;
        default:
            return v->bits;
    }
}

uint32_t RValue_Hash32(const RValue* v) {
    switch (RValue_GetKind(v)) {
        case RVK_Number:
            // Reals are cut to whole numbers first, so 3.0, 3.7 and the int32 3 all hash to 3.
            // Equal hashes therefore do not mean equal values.
            return (uint32_t)Double_Trunc32(v->real);
        case RVK_String:
            return StringHash(v);
        case RVK_Array:
            // Taken from the address of the item storage, not from the contents: two arrays with
            // equal items hash apart, and the hash changes when the storage moves.
            return v->arr ? (uint32_t)(uintptr_t)v->arr->items : 0;
        case RVK_Undefined:
            return 1;
        case RVK_Unset:
            Error_Raise("HASH argument is unset");
            return (uint32_t)v->bits;
        default:
            return (uint32_t)v->bits;
    }
}

void* MemoryManager::AllocRaw32(int32_t size) {
    // Null is thus also the normal answer for size 0, not only a sign of failed allocation.
    if (size == 0) return nullptr;
    return MemoryManager::AllocChecked((uint64_t)(int64_t)size, __FILE__, __LINE__, false);
}

// Makes a Locals object without a layout, for code whose ids have no fixed slots. A count below 1
// gives null, which the caller must be ready for.
ScriptObject* Locals_Create(int32_t slotCount) {
    if (slotCount < 1) return nullptr;
    ScriptObject* locals = ScriptObject_Alloc((uint32_t)slotCount, RVK_Unset, kObjectKind_Struct);
    locals->className = "Locals";
    locals->recyclePrev = nullptr;
    return locals;
}

int32_t g_LocalsPooledCount = 0;
RValue* g_HeldLocalsTop = nullptr;
RValue* g_HeldLocalsEnd = nullptr;
// Set only in the thread that makes the held stack, which must be the main one; in other threads
// it stays null.
thread_local constinit RValue* t_HeldLocalsLimit = nullptr;

bool Locals_MakeHeldStack() {
    // False also means that the stack already exists, so a caller cannot take it as a failure. The
    // end pointer doubles as the mark that the stack was made.
    if (g_HeldLocalsEnd || !GC_OnMainThread()) return false;
    // Made once and kept: held slots are never moved while a call holds them.
    RValue* block = static_cast<RValue*>(
        MemoryManager::AllocChecked(uint64_t(kHeldLocalsSlots) * sizeof(RValue), __FILE__, __LINE__, false));
    if (!block) return false;
    // The block is raw memory, so each slot needs a valid value before anything reads or frees it.
    for (uint32_t i = 0; i < kHeldLocalsSlots; i++) block[i] = RValue_Unset();
    g_HeldLocalsTop = block;
    g_HeldLocalsEnd = block + kHeldLocalsSlots;
    // A call that starts at or below this limit has room for the largest number of slots a call
    // may hold, so one comparison can stand for a check of each slot.
    t_HeldLocalsLimit = g_HeldLocalsEnd - kHeldLocalsMaxPerCall;
    return true;
}

namespace {

// Every layout made, for the deletion of their pools.
std::mutex g_LayoutsLock;
std::map<std::vector<int32_t>, LocalsLayout*>& Layouts() {
    // Never deleted, so the map stays usable while other static objects are destroyed at exit.
    static auto* made = new std::map<std::vector<int32_t>, LocalsLayout*>();
    return *made;
}

} // namespace

const LocalsLayout* Locals_Layout(const int32_t* ids, int32_t count) {
    std::vector<int32_t> set;
    for (int32_t i = 0; i < count; i++)
        if (ids[i] >= 0) set.push_back(ids[i]);
    // Sorting and removing duplicates makes the set independent of the order in which the code
    // names its locals: 7, 3, 7, -1 becomes 3, 7 and shares the layout of 3, 7.
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    if (set.empty() || set.size() > size_t(kLocalsLayoutLimit)) return nullptr;
    // Made once per set and never freed: Locals objects may outlive the code they were made for.
    std::map<std::vector<int32_t>, LocalsLayout*>* made = &Layouts();
    // Held from the search to the insertion, so two threads cannot both make a layout for the same
    // set.
    std::lock_guard<std::mutex> hold(g_LayoutsLock);
    if (auto it = made->find(set); it != made->end()) return it->second;
    const uint32_t n = uint32_t(set.size());
    // The fewest buckets (more than the ids, so that a search always meets an empty one) in which no two ids
    // share a bucket, trying up to eight times that many; else twice the ids, searched on collision.
    uint32_t least = 2;
    while (least <= n) least *= 2;
    uint32_t buckets = 0;
    // For ids 3 and 7 the search starts at 4 buckets, where both fall into bucket 3; with 8 they
    // fall into 3 and 7, so 8 is taken. Sizes stay powers of two because the bucket is found by
    // masking the id.
    for (uint32_t b = least; b <= least * 8 && !buckets; b *= 2) {
        std::vector<uint8_t> used(b, 0);
        bool clash = false;
        for (int32_t id : set) {
            uint8_t& u = used[uint32_t(id) & (b - 1)];
            clash |= u != 0;
            u = 1;
        }
        if (!clash) buckets = b;
    }
    // Since least is more than the number of ids, fewer than half of these buckets are filled,
    // which keeps the searches short.
    if (!buckets) buckets = least * 2;
    // One allocation holds the header, the buckets and the sorted ids. The struct already contains
    // one bucket, hence the minus one.
    const size_t bytes = sizeof(LocalsLayout) + sizeof(LocalsLayout::Bucket) * (buckets - 1) + sizeof(int32_t) * n;
    auto* layout = static_cast<LocalsLayout*>(::operator new(bytes));
    layout->mask = buckets - 1;
    layout->count = n;
    layout->slotBytes = n * (uint32_t)sizeof(RValue);
    layout->pool = nullptr;
    layout->pooled = 0;
    int32_t* order = reinterpret_cast<int32_t*>(&layout->buckets[buckets]);
    // An empty bucket carries an id that belongs to the next bucket: with 8 buckets, bucket 2
    // carries 3. An id whose own bucket is 2 can never equal that, so comparing ids alone is
    // enough to reject an empty first bucket.
    for (uint32_t b = 0; b < buckets; b++)
        layout->buckets[b] = LocalsLayout::Bucket{int32_t((b + 1) & layout->mask), LocalsLayout::kEmpty};
    // An id's slot is its rank in the sorted set, stored as a byte offset: in the set 3, 7 the id
    // 7 gets slot 1, at sizeof(RValue). A collision moves on to the next free bucket, which exists
    // because there are more buckets than ids.
    for (uint32_t i = 0; i < n; i++) {
        order[i] = set[i];
        uint32_t h = uint32_t(set[i]) & layout->mask;
        while (layout->buckets[h].offset != LocalsLayout::kEmpty) h = (h + 1) & layout->mask;
        layout->buckets[h] = LocalsLayout::Bucket{set[i], i * (uint32_t)sizeof(RValue)};
    }
    layout->ids = order;
    made->emplace(std::move(set), layout);
    return layout;
}

ScriptObject* Locals_CreateSlots(const LocalsLayout* layout) {
    if (!layout) return nullptr;
    // A pooled object skips the setup below, registration included: it was registered when first
    // made, and parking it did not go through GC_FreeObject.
    if (ScriptObject* pooled = Locals_TakePooled(layout)) return pooled;
    int32_t span = int32_t(layout->count);
    ScriptObject* locals = new ScriptObject();
    locals->baseAllocated = 1;
    locals->slots = static_cast<RValue*>(
        MemoryManager::AllocChecked(uint64_t(span) * sizeof(RValue), __FILE__, __LINE__, false));
    locals->slotCapacity = locals->slots ? (uint32_t)span : 0;
    // Without the array (no memory) the object keeps its locals in its property map, as Locals_Create's do.
    if (!locals->slots) {
        // With a span of 0 the loop and the slot count leave the missing array alone, and without
        // a layout no code looks for fixed slots in it.
        span = 0;
        layout = nullptr;
    }
    for (int32_t i = 0; i < span; i++) locals->slots[i] = RValue_Unset();
    locals->slotCount = (uint32_t)span;
    locals->localsLayout = layout;
    locals->defaultKind = RVK_Unset;
    locals->objectKind = kObjectKind_Struct;
    locals->recycleNext = nullptr;
    locals->recyclePrev = nullptr;
    locals->prototype = nullptr;
    locals->className = "Locals";
    // Comes last, so that the object is complete by the time it is registered.
    ScriptObject_Register(locals);
    return locals;
}

void Locals_Free(ScriptObject* locals) {
    if (!locals) return;
    // An object of Locals_CreateSlots goes back to its layout's pool, dropping first what it holds besides its
    // slots (weak references, named properties; a small map stays with it, emptied).
    if (locals->baseAllocated && locals->objectKind == kObjectKind_Struct && !(locals->flags & kObjectFlag_NameSlots) &&
        Locals_Poolable(locals)) {
        if (locals->weakRefs || locals->weakCount) locals->ClearWeakRefs();
        if (locals->properties) {
            // The slot array is taken out of the object while the properties are freed and then
            // put back with its capacity and count, so that it survives for the next call.
            RValue* slots = locals->slots;
            uint32_t capacity = locals->slotCapacity, count = locals->slotCount;
            locals->slots = nullptr;
            locals->FreeProperties(true, nullptr);
            locals->slots = slots;
            locals->slotCapacity = capacity;
            locals->slotCount = count;
        }
        Locals_Park(locals);
        return;
    }
    // Objects that fail the pool test, those of Locals_Create included, are released for good
    // here.
    GC_FreeObject(locals, true);
}

void Locals_DeleteFreeList() {
    std::lock_guard<std::mutex> hold(g_LayoutsLock);
    for (auto& [ids, layout] : Layouts()) {
        while (ScriptObject* o = layout->pool) {
            // The head is unlinked before it is deleted, since the link to the next object lives
            // inside it. The layouts themselves stay in the map, so pointers to them in bytecode
            // records and live objects remain valid.
            layout->pool = o->recycleNext;
            GC_ReleaseIndex(o);
            o->Delete(1);
        }
        layout->pooled = 0;
    }
    g_LocalsPooledCount = 0;
}

#pragma once
// Runs assembled programs: the text is assembled into a game data file, loaded, and each code block is
// executed with VM_Execute. Errors of the interpreter come back as the exception's message.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "game/InitBVLFunctions.h"
#include "script/CodeBlock.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/vm/VM.h"
#include "script/ZQBVLException.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"

// Built-ins the programs call.
inline std::vector<RValue>& VMTest_Recorded()
{
    static std::vector<RValue> values;
    return values;
}
inline void VMTest_Record(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    for (int32_t i = 0; i < argc; i++) {
        RValue copy;
        RValue_Copy(&copy, &args[i]);
        VMTest_Recorded().push_back(copy);
    }
    result = RValue_Real(argc);
}
inline void VMTest_Undefined(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Undefined(); }
// An array of its arguments.
inline void VMTest_Array(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ScriptArray* a = ScriptArray_Create();
    for (int32_t i = 0; i < argc; i++) Array_PushValue(a, &args[i]);
    result.arr = a;
    result.flags = 0;
    result.kind = RVK_Array;
}
// A struct value holding the object.
inline RValue VMTest_StructValue(ScriptObject* o)
{
    RValue v;
    v.obj = o;
    v.flags = 0;
    v.kind = RVK_Struct;
    return v;
}
// A new empty struct.
inline void VMTest_Struct(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    ScriptObject* o = ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct);
    result.obj = o;
    result.flags = 0;
    result.kind = RVK_Struct;
    Struct_Init(&result);
}
// Its number argument as an int32 value.
inline void VMTest_Int32(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    result = RValue_Int32(argc > 0 ? (int32_t)args[0].real : 0);
}
inline void VMTest_Ptr(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Ptr(nullptr); }
inline void VMTest_Ref(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Ref((0x1000001ull << 32) | 9); }

// Defined below: the text of a value for comparisons.
inline std::string VMTest_Describe(const RValue& v);

// Blocks the memory manager holds for the program once the collector has freed what nothing reaches: pooled
// elements in use and heap bytes.
struct Live {
    int64_t pooled = 0, heap = 0;
    // No more than o (a table of the collector may shrink between two measures).
    bool operator<=(const Live& o) const { return pooled <= o.pooled && heap <= o.heap; }
};
inline Live LiveNow()
{
    GC_CollectAll();
    GC_SettleBackground();  // a free thread that another test started hands back what it holds
    Live l;
    SmallBlockStats s;
    for (int i = 0; MemoryManager_GetClassStats(i, &s); i++) l.pooled += s.inUse;
    l.heap = MemoryManager::HeapBytesHeld();
    return l;
}
inline std::ostream& operator<<(std::ostream& o, const Live& l)
{
    return o << l.pooled << " pooled, " << l.heap << " heap";
}

class VMTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int32_t id;
        if (!Function_Find("vmtest_record", &id)) {
            if (BuiltinFunctionCount == 0) InitBVLFunctions();
            Function_Add("vmtest_record", VMTest_Record, -1);
            Function_Add("vmtest_undefined", VMTest_Undefined, 0);
            Function_Add("vmtest_array", VMTest_Array, -1);
            Function_Add("vmtest_struct", VMTest_Struct, 0);
            Function_Add("vmtest_ptr", VMTest_Ptr, 0);
            Function_Add("vmtest_ref", VMTest_Ref, 0);
            Function_Add("vmtest_i32", VMTest_Int32, 1);
        }
        savedThrows_ = g_ErrorThrows;
        g_ErrorThrows = true;
        g_ErrorSuppress = false;
        for (RValue& v : VMTest_Recorded()) RValue_Free(&v);
        VMTest_Recorded().clear();
    }
    void TearDown() override
    {
        for (RValue& v : VMTest_Recorded()) RValue_Free(&v);
        VMTest_Recorded().clear();
        for (RValue& v : structs_) RValue_Free(&v);
        structs_.clear();
        codes_.clear();
        GameData_Reset();
        g_ErrorThrows = savedThrows_;
    }

    // A plain struct to run code for as self, released when the test ends.
    ScriptObject* NewStruct()
    {
        RValue v = RValue_Undefined();
        VMTest_Struct(v, nullptr, nullptr, 0, nullptr);
        structs_.push_back(v);
        return v.obj;
    }

    // Assembles and loads the text; fails the test with the assembler's or loader's message.
    bool Load(const std::string& text)
    {
        codes_.clear();
        index_.clear();
        GameDataWriter w;
        std::string err;
        if (!Assembler_Assemble(text, w, &err, &index_)) {
            ADD_FAILURE() << "assembler: " << err;
            return false;
        }
        std::vector<uint8_t> file = w.Build();
        if (!GameData_LoadBuffer(file.data(), file.size())) {
            ADD_FAILURE() << "load: " << GameData_FailText();
            return false;
        }
        return true;
    }

    CodeBlock* Code(const std::string& name)
    {
        auto it = codes_.find(name);
        if (it != codes_.end()) return it->second.get();
        auto idx = index_.find(name);
        if (idx == index_.end()) return nullptr;
        CodeBlock* c = new CodeBlock((uint32_t)idx->second);
        codes_[name].reset(c);
        return c;
    }

    // Runs a code block; *error receives the message of a raised error ("" when none).
    RValue Run(const std::string& name, std::string* error = nullptr, std::vector<RValue> args = {},
               CInstance* self = nullptr)
    {
        RValue result = RValue_Unset();
        if (error) error->clear();
        CodeBlock* c = Code(name);
        if (!c) {
            ADD_FAILURE() << "no code " << name;
            return result;
        }
        try {
            VM_Execute(c, self, self, &result, nullptr, (int32_t)args.size(), args.empty() ? nullptr : args.data());
        } catch (const ZQBVLException& e) {
            std::string msg = Message(e);
            if (error)
                *error = msg;
            else
                ADD_FAILURE() << name << " raised: " << msg;
        }
        return result;
    }

    // Runs a code block with the arguments and describes its result, or gives "error: " and the message it raised.
    std::string Call(const std::string& name, std::vector<RValue> args = {})
    {
        std::string err;
        RValue r = Run(name, &err, args);
        std::string text = err.empty() ? VMTest_Describe(r) : "error: " + err;
        RValue_Free(&r);
        return text;
    }

    // The error text of running code that must raise.
    std::string RunError(const std::string& name)
    {
        std::string err;
        RValue r = Run(name, &err);
        RValue_Free(&r);
        EXPECT_FALSE(err.empty()) << name << " raised nothing";
        return err;
    }

    static std::string Message(const ZQBVLException& e)
    {
        const RValue& v = e.Value();
        if ((v.kind & kRValueKindMask) != RVK_Struct || !v.obj) return "<not a struct>";
        RValue* m = v.obj->FindProperty("message");
        if (!m || (m->kind & kRValueKindMask) != RVK_String) return "<no message>";
        return ScriptString_Text(m->str);
    }

    std::map<std::string, std::unique_ptr<CodeBlock>> codes_;
    std::map<std::string, int> index_;
    bool savedThrows_ = false;
    std::vector<RValue> structs_;
};

// Text of a value for comparisons in tests: kind and payload.
inline std::string VMTest_Describe(const RValue& v)
{
    char b[128];
    switch (v.kind & kRValueKindMask) {
    case RVK_Number:
        if (std::isnan(v.real)) return "number nan";
        snprintf(b, sizeof b, "number %.17g", v.real);
        return b;
    case RVK_Bool: snprintf(b, sizeof b, "bool %.17g", v.real); return b;
    case RVK_Int32: snprintf(b, sizeof b, "int32 %d", v.i32); return b;
    case RVK_Int64: snprintf(b, sizeof b, "int64 %lld", (long long)v.i64); return b;
    case RVK_String: return std::string("string \"") + ScriptString_Text(v.str) + "\"";
    case RVK_Undefined: return "undefined";
    case RVK_Unset: return "unset";
    case RVK_Array: return "array";
    case RVK_Struct: return "struct";
    case RVK_Ptr: return "ptr";
    case RVK_Ref: snprintf(b, sizeof b, "ref %llx", (unsigned long long)v.bits); return b;
    default: snprintf(b, sizeof b, "kind %u", v.kind); return b;
    }
}

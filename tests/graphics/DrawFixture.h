#pragma once
// Drawing on the device of GraphicsTest with a capture sink on the batch: every draw it issues is recorded with
// the vertex bytes the GPU receives. Console lines are collected; the vertex built-ins are called as the
// interpreter calls them (current built-in set, result preset to undefined), with errors shown, not thrown, so a
// test sees both the message and that the built-in did nothing more.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "graphics/backend/VertexBuilder.h"
#include "core/ConsoleOutput.h"
#include "graphics/GR_Draw.h"
#include "graphics/GraphicsFunctions.h"
#include "graphics/VertexBuffer.h"
#include "graphics/VertexFormat.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/TempString.h"
#include "script/ZQBVLException.h"
#include "tests/graphics/GraphicsFixture.h"
#include "tests/script/ErrorCapture.h"

struct CapturedDraw {
    int32_t type, count, offset;
    uint32_t format;
    int32_t stride;
    D3DTexture* texture;
    std::vector<uint8_t> vertices;  // empty for a draw from a buffer the batch did not fill

    // Vertex i's float at byte offset within it.
    float F(int32_t i, int32_t at) const {
        float f;
        std::memcpy(&f, vertices.data() + size_t(i) * size_t(stride) + size_t(at), 4);
        return f;
    }
    uint32_t U(int32_t i, int32_t at) const {
        uint32_t u;
        std::memcpy(&u, vertices.data() + size_t(i) * size_t(stride) + size_t(at), 4);
        return u;
    }
};

inline std::vector<CapturedDraw> g_CapturedDraws;
inline std::string g_DrawConsole;

class DrawTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        GC_Shutdown();
        g_GC.enabled = true;
        GCRoots_Init();
        int32_t id;
        if (!Function_Find("vertex_create_buffer", &id)) {
            InitVertexFunctions();
            InitVertexFormatFunctions();
        }
        VertexBuilder_SetReleaseMode(true);
        VertexBuffer_FreeAll();
        VertexFormat_FreeAll();
        g_DrawState = GR_DrawState{};
        g_CapturedDraws.clear();
        g_DrawConsole.clear();
        g_BatchCaptureSink = [](const GR_BatchDraw& d) {
            CapturedDraw c{d.type, d.count, d.offset, d.format, d.stride, d.texture, {}};
            if (d.vertices) c.vertices.assign(d.vertices, d.vertices + size_t(d.count) * size_t(d.stride));
            g_CapturedDraws.push_back(std::move(c));
        };
        Console_SetOutputHook([](const char* line) { g_DrawConsole += line; });
    }
    void TearDown() override {
        GR_Batch_Flush();
        g_BatchCaptureSink = nullptr;
        Console_SetOutputHook(nullptr);
        CurrentBuiltin = nullptr;
        VertexBuilder_SetReleaseMode(true);
        VertexBuffer_FreeAll();
        VertexFormat_FreeAll();
        g_VertexBufferHooks = VertexBufferHooks{};
        GraphicsTest::TearDown();
        GC_Shutdown();
        TempString_Reset();
    }

    // The draws issued so far, after flushing what is pending.
    static const std::vector<CapturedDraw>& Draws() {
        GR_Batch_Flush();
        return g_CapturedDraws;
    }

    static RValue Num(double d) { return RValue_Real(d); }
    static RValue Handle(uint32_t type, int64_t index) {
        return RValue_Ref(RefHandle_Make(type, uint32_t(uint64_t(index))));
    }
    static int32_t Index(const RValue& v) {
        return RValue_GetKind(&v) == RVK_Ref ? RefHandle_Index(v.bits) : int32_t(RValue_GetReal(&v));
    }

    // Calls the built-in of that name as a running game does (errors thrown); the result belongs to the caller. The
    // message of an error it raised is kept for TakeError.
    RValue Call(const char* name, std::vector<RValue> args) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        RValue result = RValue_Undefined();
        if (id >= 0 && id < BuiltinFunctionCount) {
            g_ErrorThrows = true;
            CurrentBuiltin = &BuiltinFunctionTable[id];
            try {
                BuiltinFunctionTable[id].function(result, nullptr, nullptr, int32_t(args.size()), args.data());
            } catch (const ZQBVLException& e) {
                const RValue& v = e.Value();
                RValue* m = RValue_GetKind(&v) == RVK_Struct && v.obj ? v.obj->FindProperty("message") : nullptr;
                lastError_ = m && RValue_GetKind(m) == RVK_String ? ScriptString_Text(m->str) : "<no message>";
            }
            CurrentBuiltin = nullptr;
            g_ErrorThrows = false;
        }
        for (RValue& a : args) RValue_Free(&a);
        return result;
    }
    RValue Call(const char* name, std::initializer_list<RValue> arguments) {
        return Call(name, std::vector<RValue>(arguments));
    }
    void Do(const char* name, std::initializer_list<RValue> arguments) {
        RValue r = Call(name, arguments);
        RValue_Free(&r);
    }
    double Real(const char* name, std::initializer_list<RValue> arguments) {
        RValue r = Call(name, arguments);
        const double d = RValue_GetKind(&r) == RVK_Undefined ? -999999 : RValue_GetReal(&r);
        RValue_Free(&r);
        return d;
    }
    // The message of the last error raised since the previous call ("" when none).
    std::string TakeError() {
        std::string m = lastError_;
        lastError_.clear();
        return m;
    }
    // The message a call raises ("" when none).
    std::string Raised(const char* name, std::initializer_list<RValue> arguments) {
        TakeError();
        Do(name, arguments);
        return TakeError();
    }

    // A format made by the built-ins from adder names ("position", "colour", "texcoord", "normal",
    // "position_3d"); its id.
    uint32_t Format(std::initializer_list<const char*> adders) {
        Do("vertex_format_begin", {});
        for (const char* a : adders) Do((std::string("vertex_format_add_") + a).c_str(), {});
        RValue f = Call("vertex_format_end", {});
        EXPECT_EQ(RValue_GetKind(&f), uint32_t(RVK_Ref));
        return uint32_t(RefHandle_Index(f.bits));
    }
    // A new buffer's index.
    int32_t Buffer(uint32_t capacity = 32768) {
        RValue b = Call("vertex_create_buffer_ext", {Num(capacity)});
        return Index(b);
    }
    RValue VB(int32_t index) { return Handle(REF_VertexBuffer, index); }
    RValue VF(uint32_t id) { return Handle(REF_VertexFormat, id); }

    ErrorCapture errors;
    std::string lastError_;
};

#pragma once
// Graphics started the way the game starts them, without a window: a test window record, the back end's hooks,
// GR_D3D_Init over a small display, and a frame opened on the frame target. Helpers draw untextured quads in
// display pixels through the batch and read the frame target back. Every test ends with no error of the driver's
// debug output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/backend/FramePacing.h"
#include "graphics/backend/GraphicsHooks.h"
#include "graphics/backend/Display.h"
#include "graphics/backend/StateManager.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "graphics/GR_D3D.h"
#include "graphics/GR_View.h"
#include "graphics/RenderStateManager.h"

// The window record a test owns.
struct TestWindowRecord {
    int32_t width = 64, height = 48;
    uint8_t active = 1, fullscreen = 0, exclusive = 0, borderless = 0, noVsync = 0;
    int32_t savedW = -1, savedH = -1, restoreW = -1, restoreH = -1, countdown = 0;
};
inline TestWindowRecord g_TestRecord;
inline GR_WindowRecord TestRecordHook() {
    TestWindowRecord& r = g_TestRecord;
    return GR_WindowRecord{&r.width, &r.height, &r.active, &r.fullscreen, &r.exclusive, &r.borderless,
                           &r.noVsync, &r.savedW, &r.savedH, &r.restoreW, &r.restoreH, &r.countdown};
}

// Resets every graphics record a test may have changed.
inline void Graphics_ResetForTest() {
    g_GraphicsHooks = GraphicsHooks_Defaults();
    g_GraphicsHooks.windowRecord = TestRecordHook;
    g_TestRecord = TestWindowRecord{};
    g_GRDisplay = GR_Display{};
    g_GRState = GR_StateManager{};
    g_DisplayTiming = DisplayTiming{};
    RenderStateManager::s_data = RenderStateManager::Data{};
    g_GameWindowInfo = GR_GameWindowInfo{64, 48, 0};
}

class GraphicsTest : public ::testing::Test {
protected:
    static constexpr int32_t kW = 64, kH = 48;

    void SetUp() override {
        setenv("TAVELL_GL_DEBUG", "1", 1);
        errorsBefore = OS_D3D11_GLErrorCount();
        Graphics_ResetForTest();
        ASSERT_TRUE(GR_D3D_Init());
        ASSERT_NE(GR_D3D_Device, nullptr);
        ASSERT_TRUE(Start_Frame());
    }
    void TearDown() override {
        GR_D3D_EndScene();
        GR_D3D_Shutdown();
        Graphics_ResetForTest();
        EXPECT_EQ(OS_D3D11_GLErrorCount(), errorsBefore) << "the debug output reported errors";
    }

    // An untextured quad from (x0, y0) to (x1, y1) in display pixels, in one colour (red in the low byte).
    static void Quad(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.0f) {
        float* v = static_cast<float*>(GR_Batch_Alloc(kPrimitive_TriangleStrip, nullptr, 16, 4));
        const float corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
        for (int k = 0; k < 4; ++k) {
            v[k * 4 + 0] = corners[k][0];
            v[k * 4 + 1] = corners[k][1];
            v[k * 4 + 2] = z;
            std::memcpy(&v[k * 4 + 3], &colour, 4);
        }
    }
    // A triangle of three points in display pixels.
    static void Triangle(const float (&p)[3][2], uint32_t colour) {
        float* v = static_cast<float*>(GR_Batch_Alloc(kPrimitive_TriangleList, nullptr, 16, 3));
        for (int k = 0; k < 3; ++k) {
            v[k * 4 + 0] = p[k][0];
            v[k * 4 + 1] = p[k][1];
            v[k * 4 + 2] = 0;
            std::memcpy(&v[k * 4 + 3], &colour, 4);
        }
    }
    // The frame target's pixels (red in the low byte), after drawing what is pending.
    static std::vector<uint32_t> Frame(D3DTexture* t = nullptr) {
        if (!t) t = g_GRDisplay.frameTarget;
        uint8_t* p = GR_Texture_ReadPixels(t, 0, 0, t->width, t->height);
        std::vector<uint32_t> out;
        if (!p) return out;
        out.resize(size_t(t->width) * t->height);
        std::memcpy(out.data(), p, out.size() * 4);
        delete[] p;
        return out;
    }
    static uint32_t At(int32_t x, int32_t y) { return Frame()[size_t(y) * kW + x]; }

    uint32_t errorsBefore = 0;
};

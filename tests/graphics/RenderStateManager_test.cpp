// The render-state manager's table: dirty bits, the stack and its messages, defaults, textures and filters.
#include <gtest/gtest.h>

#include <string>

#include "graphics/backend/StateManager.h"
#include "graphics/RenderStateManager.h"
#include "tests/graphics/GraphicsFixture.h"

namespace {

using RSM = RenderStateManager;

// These tests drive the manager's static table and watch its effect on the back end's g_GRState. A
// set call stores a value and compares it with the one last applied to decide its dirty bit, and
// ApplyStates hands the dirty values over and clears the bits. Push and pop save and restore the
// table's current values, bound textures included. The last two tests skip the manager and check
// the back end's code translation and state groups directly.
class RenderStateTest : public ::testing::Test {
protected:
    // The defaults mark every value dirty, so they are applied at once. Each test then starts from
    // a clean table whose applied values are the defaults.
    void SetUp() override {
        Graphics_ResetForTest();
        RSM::InitDefaults();
        RSM::ApplyStates();
        ASSERT_FALSE(RSM::IsDirty());
    }
    void TearDown() override { Graphics_ResetForTest(); }
    // The debug console's lines while f runs.
    template <class F>
    static std::string Printed(F f) {
        ::testing::internal::CaptureStdout();
        // Only one capture of stdout can be active at a time, so f must not start one of its own.
        f();
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(RenderStateTest, OnlyARealChangeIsDirtyAndUndoingItCleansIt) {
    // Setting the current value changes nothing.
    RSM::SetRenderState(kRS_SrcBlend, RSM::GetRenderState(kRS_SrcBlend));
    RSM::SetSamplerState(3, kSS_AddressU, RSM::GetSamplerState(3, kSS_AddressU));
    EXPECT_FALSE(RSM::IsDirty());
    EXPECT_EQ(RSM::s_data.renderDirty, 0u);
    // A change is dirty; going back to the applied value is clean again, render and sampler alike.
    RSM::SetRenderState(kRS_SrcBlend, 2);
    EXPECT_TRUE(RSM::IsDirty());
    EXPECT_EQ(RSM::s_data.renderDirty, uint64_t(1) << kRS_SrcBlend);
    // 5 is the default source blend and so the applied value; setting it again clears the bit
    // instead of leaving a needless change.
    RSM::SetRenderState(kRS_SrcBlend, 5);
    EXPECT_FALSE(RSM::IsDirty());
    RSM::SetSamplerState(7, kSS_MipEnable, 0);  // index 79: the second mask word
    // A sampler value's index is stage * 10 + state, here 7 * 10 + 9 = 79. The 80 values need two
    // 64-bit words, and index 79 is bit 15 of the second.
    EXPECT_EQ(RSM::s_data.samplerDirty[1], uint64_t(1) << (79 - 64));
    EXPECT_EQ(RSM::s_data.anyDirty, 1u);
    RSM::SetSamplerState(7, kSS_MipEnable, 2);
    EXPECT_FALSE(RSM::IsDirty());
    // Stages above 7 and states above 9 are ignored.
    RSM::SetSamplerState(8, 0, 0);
    // State 10 of stage 0 would have index 10, which is state 0 of stage 1, so the state must be
    // checked on its own and not just the combined index.
    RSM::SetSamplerState(0, 10, 0);
    EXPECT_FALSE(RSM::IsDirty());
    EXPECT_EQ(RSM::GetSamplerState(8, 0), 0u);
}

TEST_F(RenderStateTest, ApplyingHandsEveryDirtyValueToTheBackEnd) {
    RSM::SetRenderState(kRS_CullMode, 2);
    // Float states are passed as their bit pattern, and the back end's block holds them as floats.
    RSM::SetRenderState(kRS_FogStart, 0x40400000u);  // 3.0
    RSM::SetSamplerState(2, kSS_AddressV, 0);
    RSM::SetSamplerState(2, kSS_MipEnable, 1);  // kept by the manager, not by the sampler object
    // Clearing the groups first leaves only those that this apply marks: the cull mode marks the
    // rasterizer, the fog start the vertex constants.
    g_GRState.dirty = 0;
    RSM::ApplyStates();
    EXPECT_FALSE(RSM::IsDirty());
    EXPECT_EQ(g_GRState.block.cullMode, 2u);
    EXPECT_EQ(g_GRState.block.fogStart, 3.0f);
    EXPECT_EQ(g_GRState.block.samplers[2].addressV, 0u);
    EXPECT_EQ(g_GRState.dirty, kStateGroup_Rasterizer | kStateGroup_VertexConstants)
        << "no texture at stage 2: its sampler object waits for one";
    EXPECT_EQ(RSM::s_data.appliedSampler[2 * 10 + kSS_MipEnable], 1u);
    // After the defaults every value goes to the back end again, equal or not.
    std::memset(&g_GRState.block, 0xAB, sizeof g_GRState.block);
    RSM::InitDefaults();
    RSM::ApplyStates();
    // The block was filled with junk, so a field equal to its default here must have been written
    // by the apply, even where the manager's value had not changed.
    const GR_StateBlock want = GR_StateBlock_Defaults();
    const GR_StateBlock& got = g_GRState.block;
    EXPECT_EQ(got.srcBlend, want.srcBlend);
    EXPECT_EQ(got.stencilReadMask, want.stencilReadMask);
    EXPECT_EQ(got.fogEnd, want.fogEnd);
    EXPECT_EQ(got.fillMode, want.fillMode);
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(got.samplers[s].maxMip, want.samplers[s].maxMip) << s;
        EXPECT_EQ(got.samplers[s].maxAniso, 16u) << s;
    }
    // The blend equations keep what was applied last.
    RSM::SetRenderState(kRS_BlendEquation, 3);
    // The equation must be applied before the defaults are set again, since it is the applied
    // value that they keep. The cull mode, set to 2 earlier, has gone back to 0.
    RSM::ApplyStates();
    RSM::InitDefaults();
    EXPECT_EQ(RSM::GetRenderState(kRS_BlendEquation), 3u);
    EXPECT_EQ(RSM::GetRenderState(kRS_CullMode), 0u);
}

TEST_F(RenderStateTest, TheStackHoldsThirtyOneLevels) {
    std::string out = Printed([] {
        for (uint32_t level = 0; level < 31; ++level) {
            RSM::SetRenderState(kRS_StencilRef, level);
            // Each stage is written by several levels: stage 0 gets 0, 8, 16 and 24. A pop to
            // level 8 must therefore bring back 8 there and not the later 24.
            RSM::SetSamplerState(int32_t(level % 8), kSS_MaxAniso, level);
            RSM::PushState();
        }
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(RSM::s_data.count, 31);
    // The 32nd push has no room: the message, and the count stays.
    RSM::SetRenderState(kRS_StencilRef, 99);
    out = Printed([] { RSM::PushState(); });
    EXPECT_EQ(out, "GPU state stack has run out of space\n");
    EXPECT_EQ(RSM::s_data.count, 31);
    // The pops give the levels back in reverse, every value included.
    RSM::SetRenderState(kRS_CullMode, 1);
    // The first pop returns level 30 and discards the 99, which was never saved because its push
    // failed.
    for (int32_t level = 30; level >= 0; --level) {
        RSM::PopState();
        ASSERT_EQ(RSM::GetRenderState(kRS_StencilRef), uint32_t(level));
        ASSERT_EQ(RSM::GetSamplerState(level % 8, kSS_MaxAniso), uint32_t(level));
        ASSERT_EQ(RSM::GetRenderState(kRS_CullMode), 0u) << "a value set after the push is restored too";
    }
    out = Printed([] { RSM::PopState(); });
    EXPECT_EQ(out, "Attempting to drop below bottom of GPU state stack\n");
    EXPECT_EQ(RSM::s_data.count, 0);
    EXPECT_EQ(RSM::GetRenderState(kRS_StencilRef), 0u) << "the base entry again";
    // Peeking at an empty stack.
    uint32_t peeked = 1;
    // The variable starts at 1, so the 0 checked below can only come from the call.
    out = Printed([&] { peeked = RSM::PeekPrevState(kRS_ColourWriteMask); });
    EXPECT_EQ(peeked, 0u);
    EXPECT_EQ(out, "RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
    RSM::SetRenderState(kRS_ColourWriteMask, 7);
    RSM::PushState();
    RSM::SetRenderState(kRS_ColourWriteMask, 1);
    // Peeking reads the value saved by the last push, 7, while the current value is 1.
    EXPECT_EQ(RSM::PeekPrevState(kRS_ColourWriteMask), 7u);
}

TEST_F(RenderStateTest, ForgettingATextureClearsItsStageAndSavedEntries) {
    D3DTexture a, b;
    RSM::SetBoundTexture(2, &a);
    RSM::SetBoundTexture(3, &b);
    RSM::PushState();  // entry 0
    RSM::SetBoundTexture(2, &b);
    RSM::PushState();  // entry 1
    RSM::PushState();  // entry 2
    RSM::SetBoundTexture(2, &a);
    RSM::PushState();  // entry 3
    // At this point the texture is bound at stage 2 now and in entries 0 and 3, while entries 1
    // and 2 hold the other one there. Saved entries must be cleared too, or a later pop would bind
    // a texture that has been forgotten.
    RSM::ForgetTexture(&a);
    const RSM::Data& d = RSM::s_data;
    EXPECT_EQ(d.boundTextures[2], nullptr);
    EXPECT_EQ(d.stack[0].textures[2], nullptr);
    EXPECT_EQ(d.stack[3].textures[2], nullptr);
    EXPECT_EQ(d.stack[1].textures[2], &b);
    EXPECT_EQ(d.stack[0].textures[3], &b) << "other stages are left alone";
    RSM::ForgetTexture(nullptr);
    EXPECT_EQ(d.boundTextures[3], &b);
}

TEST_F(RenderStateTest, FiltersFollowTheInterpolationSwitch) {
    RSM::SetAllFilters(false);
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(RSM::GetSamplerState(s, kSS_MagFilter), 0u);
        EXPECT_EQ(RSM::GetSamplerState(s, kSS_MinFilter), 0u);
        EXPECT_EQ(RSM::GetSamplerState(s, kSS_MipFilter), 1u);
    }
    RSM::SetAllFilters(true);
    // The switch changed three filters on each of eight stages; turning it on restores the applied
    // values, so all 24 dirty bits clear again.
    EXPECT_FALSE(RSM::IsDirty()) << "back to what was applied";
}

TEST(BackEndCodes, StoredValuesBecomeThePlatformsCodes) {
    struct Case {
        uint32_t code, factor, alpha, equation, comparison, stencil;
    } cases[] = {
        {0, 1, 1, D3D11_BLEND_OP_ADD, 8, 1},
        {1, 1, 1, D3D11_BLEND_OP_REV_SUBTRACT, 1, 1},
        {2, 2, 2, D3D11_BLEND_OP_SUBTRACT, 2, 2},
        {3, 3, 5, D3D11_BLEND_OP_MIN, 3, 3},
        {4, 4, 6, D3D11_BLEND_OP_MAX, 4, 4},
        {5, 5, 5, D3D11_BLEND_OP_ADD, 5, 5},
        {8, 8, 8, D3D11_BLEND_OP_ADD, 8, 8},
        {9, 9, 7, D3D11_BLEND_OP_ADD, 8, 1},
        {10, 10, 8, D3D11_BLEND_OP_ADD, 8, 1},
        {11, 11, 11, D3D11_BLEND_OP_ADD, 8, 1},
        {12, 1, 1, D3D11_BLEND_OP_ADD, 8, 1},
        {14, 14, 14, D3D11_BLEND_OP_ADD, 8, 1},
        {15, 15, 15, D3D11_BLEND_OP_ADD, 8, 1},
        {16, 1, 1, D3D11_BLEND_OP_ADD, 8, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GR_BlendFactor(c.code), c.factor) << c.code;
        // Direct3D does not accept colour factors in the alpha blend, so those codes become their
        // alpha counterparts: 3 and 4 give 5 and 6, 9 and 10 give 7 and 8. Codes without a mapping
        // fall back to factor 1, the add operation, comparison 8 (always) and stencil operation 1
        // (keep).
        EXPECT_EQ(GR_AlphaBlendFactor(c.code), c.alpha) << c.code;
        EXPECT_EQ(GR_BlendEquation(c.code), c.equation) << c.code;
        EXPECT_EQ(GR_Comparison(c.code), c.comparison) << c.code;
        EXPECT_EQ(GR_StencilOp(c.code), c.stencil) << c.code;
    }
}

TEST(BackEndStates, EachRenderStateMarksItsGroup) {
    // This test has no fixture, so it resets the graphics state itself, here and at the end.
    Graphics_ResetForTest();
    struct Case {
        int32_t index;
        uint32_t group;
    } cases[] = {
        {1, kStateGroup_DepthStencil},  {2, kStateGroup_Rasterizer},    {4, kStateGroup_DepthStencil},
        {5, kStateGroup_PixelConstants}, {6, kStateGroup_Blend},         {8, kStateGroup_Rasterizer},
        {10, kStateGroup_PixelConstants}, {12, kStateGroup_Blend},
        {13, kStateGroup_PixelConstants | kStateGroup_VertexConstants}, {15, kStateGroup_PixelConstants},
        {18, kStateGroup_VertexConstants}, {21, kStateGroup_VertexConstants}, {24, kStateGroup_Blend},
        {30, kStateGroup_DepthStencil},  {35, kStateGroup_Blend},         {37, kStateGroup_Blend},
        {3, 0}, {11, 0}, {14, 0}, {33, 0}, {0, 0}, {38, 0}, {-1, 0},
    };
    for (const Case& c : cases) {
        // The groups accumulate, so they are cleared for each case. Index 13 marks two groups at
        // once, while the indices in the last row, out-of-range ones included, mark none.
        g_GRState.dirty = 0;
        GR_RenderState_Apply(c.index, 1);
        EXPECT_EQ(g_GRState.dirty, c.group) << c.index;
    }
    // The value 7 shows that anything but zero counts as on, since the lit flag is stored as 1.
    GR_RenderState_Apply(21, 7);
    EXPECT_EQ(g_GRState.block.litShader, 1) << "lighting also picks the lit pair";
    Graphics_ResetForTest();
}

}  // namespace

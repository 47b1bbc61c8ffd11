// The conventions the layer keeps: row 0 on top, top-left viewports and scissors, clockwise front faces, depth
// 0..1; clears that ignore viewports and masks; several colour targets; blending and stencil as the codes say;
// indexed draws; state objects of one description; what the counters count.
#include "tests/d3d11/D3D11Fixture.h"

namespace {

// Colours are packed as a little-endian read of R8G8B8A8 memory: red in the low byte, then green,
// blue and alpha on top. Blue is therefore 0xFFFF0000, and masking a pixel with 0xFF gives its red
// channel.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kBlack = 0xFF000000;

// Gives the tests below a common start: a 16 x 8 colour target cleared to opaque black and bound
// without a depth view, the colour program in use, and culling and scissoring off. A test changes
// one piece of pipeline state, draws through the fixture's helpers, then reads the texture back
// and compares texels. Tests that need depth bind the same colour view again with a depth view of
// their own.
class PipelineTest : public D3D11Test {
protected:
    void SetUp() override {
        D3D11Test::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function alone, so without this
        // check the lines below would run on a device that may not exist.
        if (HasFatalFailure()) return;
        target = Texture(kW, kH, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
        view = Target(target);
        context->OMSetRenderTargets(1, &view, nullptr);
        const float black[4] = {0, 0, 0, 1};
        context->ClearRenderTargetView(view, black);
        UseColourProgram(kW, kH);
        // Culling is off so that a quad is drawn whichever way its vertices wind. The TRUE is
        // DepthClipEnable and the FALSE after it is ScissorEnable, the field the scissor test
        // turns on.
        D3D11_RASTERIZER_DESC r = {D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};
        Rasterizer(r);
    }
    // Replaces the bound rasterizer state as a whole, so a description has to repeat the settings
    // it wants to keep. A failed ASSERT leaves this helper alone; the calling test runs on with
    // the state bound before.
    void Rasterizer(const D3D11_RASTERIZER_DESC& r) {
        ID3D11RasterizerState* s = nullptr;
        ASSERT_EQ(device->CreateRasterizerState(&r, &s), S_OK);
        context->RSSetState(Own(s));
    }
    // Reads the whole target back for a single texel. Tests that look at many texels call ReadBack
    // once and pass the bytes to Pixel instead.
    uint32_t At(UINT x, UINT y) { return Pixel(ReadBack(target), kW, x, y); }

    // Width and height differ, so a mix-up of the axes or of the row length shows up in the texel
    // checks.
    static constexpr UINT kW = 16, kH = 8;
    ID3D11Texture2D* target = nullptr;
    ID3D11RenderTargetView* view = nullptr;
};

TEST_F(PipelineTest, ClipSpaceTopIsMemoryRowZeroAndViewportsCountFromTheTopLeft) {
    // A triangle over the upper half of clip space (y > 0) fills the first rows in memory.
    DrawVertices<ColourVertex>({{-1, 0, 0, kRed}, {-1, 1, 0, kRed}, {1, 0, 0, kRed}, {1, 1, 0, kRed}});
    std::vector<uint8_t> rows = ReadBack(target);
    // Clip y from 1 down to 0 maps to rows 0 to 3 of 8. Rows 3 and 4 on either side of the edge
    // are checked, so an image stored upside down, or one row off, fails.
    EXPECT_EQ(Pixel(rows, kW, 5, 0), kRed);
    EXPECT_EQ(Pixel(rows, kW, 5, kH / 2 - 1), kRed);
    EXPECT_EQ(Pixel(rows, kW, 5, kH / 2), kBlack);
    // A viewport at (4, 2) of 4 x 2 pixels covers exactly those pixels.
    SetViewport(4, 2, 4, 2);
    // Fills the small viewport, not the target. Counted from the bottom, the same viewport would
    // land on rows 8 - 2 - 2 = 4 and 5 instead of rows 2 and 3.
    FillViewport(kGreen);
    rows = ReadBack(target);
    for (UINT y = 0; y < kH; ++y)
        for (UINT x = 0; x < kW; ++x) {
            // The rectangle is half open: columns 4 to 7 and rows 2 to 3. Outside it the first
            // draw must still be there, red in rows 0 to 3 and black below.
            bool inside = x >= 4 && x < 8 && y >= 2 && y < 4;
            uint32_t expected = inside ? kGreen : (y < kH / 2 ? kRed : kBlack);
            ASSERT_EQ(Pixel(rows, kW, x, y), expected) << x << "," << y;
        }
}

TEST_F(PipelineTest, ScissorRectanglesAreTopLeftAndClearsIgnoreThem) {
    // The second TRUE is ScissorEnable. Without it the rectangle set below would have no effect on
    // the draw.
    D3D11_RASTERIZER_DESC r = {D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, TRUE, FALSE, FALSE};
    Rasterizer(r);
    // The fields are left, top, right and bottom, with right and bottom excluded: columns 2 to 4
    // and rows 1 to 2, six pixels. Counted from the bottom they would be rows 5 and 6.
    D3D11_RECT scissor = {2, 1, 5, 3};
    context->RSSetScissorRects(1, &scissor);
    FillViewport(kBlue);
    std::vector<uint8_t> rows = ReadBack(target);
    for (UINT y = 0; y < kH; ++y)
        for (UINT x = 0; x < kW; ++x)
            ASSERT_EQ(Pixel(rows, kW, x, y), (x >= 2 && x < 5 && y >= 1 && y < 3) ? kBlue : kBlack) << x << "," << y;
    // A clear covers the whole view whatever the scissor rectangle and the write mask.
    D3D11_BLEND_DESC b{};
    // With IndependentBlendEnable left at FALSE, entry 0 holds for every bound target. A mask of 0
    // lets a draw write no channel.
    b.RenderTarget[0].RenderTargetWriteMask = 0;
    ID3D11BlendState* blend = nullptr;
    ASSERT_EQ(device->CreateBlendState(&b, &blend), S_OK);
    context->OMSetBlendState(Own(blend), nullptr, D3D11_DEFAULT_SAMPLE_MASK);
    const float green[4] = {0, 1, 0, 1};
    // The scissor rectangle and the zero mask are both still set here. OpenGL's glClear obeys
    // both, so a clear passed straight on to it would leave the two corners checked below black.
    context->ClearRenderTargetView(view, green);
    rows = ReadBack(target);
    EXPECT_EQ(Pixel(rows, kW, 0, 0), kGreen);
    EXPECT_EQ(Pixel(rows, kW, kW - 1, kH - 1), kGreen);
    // The mask of nothing holds for drawing.
    FillViewport(kRed);
    // Texel (3, 2) lies inside the scissor rectangle, so it is the write mask, not the scissor,
    // that keeps the red out.
    EXPECT_EQ(At(3, 2), kGreen);
}

TEST_F(PipelineTest, FrontFacesAreClockwiseOnScreen) {
    // On screen (y down): (-1,1) top-left, (1,1) top-right, (-1,-1) bottom-left goes clockwise.
    const std::vector<ColourVertex> clockwise = {{-1, 1, 0, kRed}, {1, 1, 0, kRed}, {-1, -1, 0, kRed}};
    // The same triangle with its last two corners swapped, which reverses the winding. Its own
    // colour tells which of the two was drawn.
    const std::vector<ColourVertex> counter = {{-1, 1, 0, kGreen}, {-1, -1, 0, kGreen}, {1, 1, 0, kGreen}};
    struct Case {
        D3D11_CULL_MODE cull;
        // TRUE swaps which winding counts as the front. Culling back faces then drops the
        // clockwise triangle, the same outcome as culling front faces with FALSE.
        BOOL frontCounterClockwise;
        bool clockwiseDrawn, counterDrawn;
    } cases[] = {
        {D3D11_CULL_NONE, FALSE, true, true},
        {D3D11_CULL_BACK, FALSE, true, false},
        {D3D11_CULL_FRONT, FALSE, false, true},
        {D3D11_CULL_BACK, TRUE, false, true},
    };
    for (const Case& c : cases) {
        const float black[4] = {0, 0, 0, 1};
        // Cleared before each of the two draws, so the texel shows that draw's result and not a
        // leftover of the one before.
        context->ClearRenderTargetView(view, black);
        D3D11_RASTERIZER_DESC r = {
            D3D11_FILL_SOLID, c.cull, c.frontCounterClockwise, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};
        Rasterizer(r);
        DrawVertices(clockwise, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        // The centre of texel (1, 1) lies well inside the upper left half that both triangles
        // cover, so black there means the triangle was culled.
        EXPECT_EQ(At(1, 1), c.clockwiseDrawn ? kRed : kBlack) << c.cull << " " << c.frontCounterClockwise;
        context->ClearRenderTargetView(view, black);
        DrawVertices(counter, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        EXPECT_EQ(At(1, 1), c.counterDrawn ? kGreen : kBlack) << c.cull << " " << c.frontCounterClockwise;
    }
}

TEST_F(PipelineTest, FourColourTargetsAndADepthBufferAtOnce) {
    ID3D11Texture2D* second = Texture(kW, kH, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    ID3D11Texture2D* depth = Texture(kW, kH, DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_BIND_DEPTH_STENCIL);
    ID3D11DepthStencilView* dsv = nullptr;
    ASSERT_EQ(device->CreateDepthStencilView(depth, nullptr, &dsv), S_OK);
    Own(dsv);
    // Four slots are passed but two hold a view. The null entries leave slots 2 and 3 unbound, and
    // the draws must work with that gap.
    ID3D11RenderTargetView* views[4] = {view, Target(second), nullptr, nullptr};
    context->OMSetRenderTargets(4, views, dsv);
    context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);
    // Depth test less: the nearer quad wins whatever the order.
    FillViewport(kRed, 0.25f);
    // The clear left 1.0, the red quad passed and stored 0.25, and 0.75 is not less than that, so
    // this quad changes neither target. No depth state has been set: Direct3D's default one tests
    // "less" and writes depth.
    FillViewport(kGreen, 0.75f);
    EXPECT_EQ(Pixel(ReadBack(target), kW, 3, 3), kRed);
    // The second target gets the colour in the program's other order (blue and red swapped).
    EXPECT_EQ(Pixel(ReadBack(second), kW, 3, 3), kBlue);
    ID3D11RenderTargetView* bound[4] = {};
    ID3D11DepthStencilView* boundDepth = nullptr;
    // Each view handed back carries a new reference, which is why the bound views and the depth
    // view are released below. The loop passes the null entries to SafeRelease too.
    context->OMGetRenderTargets(4, bound, &boundDepth);
    EXPECT_EQ(bound[0], view);
    EXPECT_EQ(bound[2], nullptr);
    EXPECT_EQ(boundDepth, dsv);
    for (auto* b : bound) SafeRelease(b);
    SafeRelease(boundDepth);
}

TEST_F(PipelineTest, BlendFactorsAndOperations) {
    // Destination 0x40 in every channel, source colour 0xC0 with alpha 0x80.
    const uint32_t source = 0x80C0C0C0;
    // Source 0xC0, destination 0x40, alpha 0x80. Alpha blending gives 192 * 0.502 + 64 * 0.498,
    // about 128. SUBTRACT is source minus destination, 0x80; REV_SUBTRACT is 0x40 - 0xC0, clamped
    // to 0. MIN and MAX ignore the factors, so MAX with two ZERO factors still gives 0xC0.
    // DEST_COLOR gives 192 * 64 / 255, about 48 or 0x30, and the blend factor of 0.5 gives 0x60.
    struct Case {
        D3D11_BLEND src, dst;
        D3D11_BLEND_OP op;
        int expected;  // red channel, within 1
    } cases[] = {
        {D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, 0xC0},
        {D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD, 0x80},
        {D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_SUBTRACT, 0x80},
        {D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_REV_SUBTRACT, 0x00},
        {D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_MIN, 0x40},
        {D3D11_BLEND_ZERO, D3D11_BLEND_ZERO, D3D11_BLEND_OP_MAX, 0xC0},
        {D3D11_BLEND_DEST_COLOR, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, 0x30},
        {D3D11_BLEND_BLEND_FACTOR, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, 0x60},
    };
    for (const Case& c : cases) {
        // 0.25 * 255 is 63.75, which rounds to the 0x40 the expected values are worked out from.
        // The clear is repeated because the case before has changed the destination.
        const float grey[4] = {0.25f, 0.25f, 0.25f, 1};
        context->ClearRenderTargetView(view, grey);
        D3D11_BLEND_DESC b{};
        // The alpha channel takes ONE and ZERO in every case, so only the colour half of the
        // equation varies. The final 15 writes all four channels.
        b.RenderTarget[0] = {TRUE, c.src, c.dst, c.op, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, 15};
        ID3D11BlendState* blend = nullptr;
        ASSERT_EQ(device->CreateBlendState(&b, &blend), S_OK);
        // Matters just for the case that names BLEND_FACTOR; the other cases must come out the
        // same whatever it holds.
        const float factor[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        context->OMSetBlendState(Own(blend), factor, D3D11_DEFAULT_SAMPLE_MASK);
        FillViewport(source);
        int red = int(At(2, 2) & 0xFF);
        EXPECT_NEAR(red, c.expected, 1) << c.src << " " << c.dst << " " << c.op;
    }
    // Colour factors are refused for the alpha channel.
    D3D11_BLEND_DESC bad{};
    bad.RenderTarget[0] = {TRUE, D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_ADD, D3D11_BLEND_SRC_COLOR,
                           D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, 15};
    ID3D11BlendState* refused = nullptr;
    EXPECT_EQ(device->CreateBlendState(&bad, &refused), E_INVALIDARG);
    EXPECT_EQ(refused, nullptr);
}

TEST_F(PipelineTest, StencilWrapsAndClampsAsTheOperationsSay) {
    ID3D11Texture2D* depth =
        Texture(kW, kH, DXGI_FORMAT_R24G8_TYPELESS, D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE);
    // The texture is typeless, so the view has to name the format in which depth and stencil are
    // read and written. The last 0 is the mip level.
    D3D11_DEPTH_STENCIL_VIEW_DESC dv = {DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_DSV_DIMENSION_TEXTURE2D, 0, {0}};
    ID3D11DepthStencilView* dsv = nullptr;
    ASSERT_EQ(device->CreateDepthStencilView(depth, &dv, &dsv), S_OK);
    Own(dsv);
    context->OMSetRenderTargets(1, &view, dsv);
    // Each case clears the stencil to start, applies op once per draw and compares the stored
    // byte. INCR and DECR wrap around at 255 and 0, the _SAT forms stop there. INVERT flips all
    // eight bits, 0x0F to 0xF0, and REPLACE stores the reference value, 77, set with the state.
    struct Case {
        D3D11_STENCIL_OP op;
        uint8_t start;
        int draws;
        uint8_t expected;
    } cases[] = {
        {D3D11_STENCIL_OP_INCR, 254, 3, 1},   // 255, 0, 1
        {D3D11_STENCIL_OP_DECR, 1, 3, 254},   // 0, 255, 254
        {D3D11_STENCIL_OP_INCR_SAT, 254, 3, 255},
        {D3D11_STENCIL_OP_DECR_SAT, 1, 3, 0},
        {D3D11_STENCIL_OP_INVERT, 0x0F, 1, 0xF0},
        {D3D11_STENCIL_OP_REPLACE, 9, 1, 77},
    };
    for (const Case& c : cases) {
        context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 0.5f, c.start);
        // The operations stand in the order stencil fail, depth fail, pass. With ALWAYS as the
        // comparison and the depth test off, the pass operation is the one that runs.
        D3D11_DEPTH_STENCILOP_DESC face = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, c.op, D3D11_COMPARISON_ALWAYS};
        // Depth is neither tested nor written, so the 0.5 of the clear must survive the draws and
        // is checked below. Front and back share one description, so the quad's winding does not
        // matter.
        D3D11_DEPTH_STENCIL_DESC d = {FALSE, D3D11_DEPTH_WRITE_MASK_ZERO, D3D11_COMPARISON_ALWAYS, TRUE, 0xFF, 0xFF,
                                      face, face};
        ID3D11DepthStencilState* state = nullptr;
        ASSERT_EQ(device->CreateDepthStencilState(&d, &state), S_OK);
        context->OMSetDepthStencilState(Own(state), 77);
        for (int i = 0; i < c.draws; ++i) FillViewport(kRed);
        context->OMSetRenderTargets(1, &view, nullptr);
        std::vector<uint8_t> rows = ReadBack(depth);
        // Bound again for the next case: without a depth-stencil view its draws would leave the
        // stencil at the cleared value.
        context->OMSetRenderTargets(1, &view, dsv);
        // The platform's depth-stencil layout: depth in the low 24 bits (0.5 of 2^24 - 1), stencil in the top byte.
        uint32_t texel = Pixel(rows, kW, 4, 4);
        EXPECT_EQ(texel >> 24, c.expected) << c.op;
        // 0.5 * 16777215 is 8388607.5, which has no exact 24-bit value. The tolerance takes the
        // whole number on either side.
        EXPECT_NEAR(double(texel & 0xFFFFFF), 0.5 * 16777215.0, 1.0) << c.op;
    }
}

TEST_F(PipelineTest, DepthReadsAndWritesInThePlatformsLayout) {
    ID3D11Texture2D* depth =
        Texture(kW, kH, DXGI_FORMAT_R24G8_TYPELESS, D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE);
    D3D11_DEPTH_STENCIL_VIEW_DESC dv = {DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_DSV_DIMENSION_TEXTURE2D, 0, {0}};
    ID3D11DepthStencilView* dsv = nullptr;
    ASSERT_EQ(device->CreateDepthStencilView(depth, &dv, &dsv), S_OK);
    Own(dsv);
    // Written through a staging texture: depth 0x123456, stencil 0x78, at every texel.
    D3D11_TEXTURE2D_DESC sd = {kW, kH, 1, 1, DXGI_FORMAT_R24G8_TYPELESS, {1, 0}, D3D11_USAGE_STAGING, 0,
                               D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE, 0};
    ID3D11Texture2D* staging = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&sd, nullptr, &staging), S_OK);
    Own(staging);
    D3D11_MAPPED_SUBRESOURCE m;
    ASSERT_EQ(context->Map(staging, 0, D3D11_MAP_READ_WRITE, 0, &m), S_OK);
    for (UINT y = 0; y < kH; ++y)
        for (UINT x = 0; x < kW; ++x) {
            // The stencil is the top byte, 0x78, and the depth the low 24 bits, 0x123456.
            uint32_t texel = 0x78123456;
            // Rows are stepped by RowPitch, which may be larger than the 64 bytes a row of 16
            // texels fills.
            std::memcpy(static_cast<uint8_t*>(m.pData) + y * m.RowPitch + x * 4, &texel, 4);
        }
    context->Unmap(staging, 0);
    // CopyResource takes the whole resource, so both textures have the same size, level count and
    // typeless format.
    context->CopyResource(depth, staging);
    // Depth test "less" against 0x123456 / (2^24 - 1) ~ 0.0711: z 0.05 passes, z 0.1 fails.
    context->OMSetRenderTargets(1, &view, dsv);
    // The first FALSE is StencilEnable: the draws may change the depth but must leave the stencil
    // byte 0x78 as copied.
    D3D11_DEPTH_STENCIL_DESC d = {TRUE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS, FALSE, 0xFF, 0xFF, {}, {}};
    ID3D11DepthStencilState* state = nullptr;
    ASSERT_EQ(device->CreateDepthStencilState(&d, &state), S_OK);
    context->OMSetDepthStencilState(Own(state), 0);
    // Covers columns 0 to 7. Texel 12 stays outside the draws and shows the copied value alone.
    SetViewport(0, 0, 8, kH);
    FillViewport(kRed, 0.1f);
    FillViewport(kGreen, 0.05f);
    context->OMSetRenderTargets(1, &view, nullptr);
    std::vector<uint8_t> colour = ReadBack(target);
    EXPECT_EQ(Pixel(colour, kW, 2, 2), kGreen);
    std::vector<uint8_t> rows = ReadBack(depth);
    EXPECT_EQ(Pixel(rows, kW, 12, 2), 0x78123456u) << "untouched texels keep depth and stencil";
    // The passing quad stores its own depth, 0.05 * 16777215 or about 838861, in place of the
    // copied 1193046.
    EXPECT_NEAR(double(Pixel(rows, kW, 2, 2) & 0xFFFFFF), 0.05 * 16777215.0, 2.0);
    EXPECT_EQ(Pixel(rows, kW, 2, 2) >> 24, 0x78u);
}

TEST_F(PipelineTest, AClearThatWouldChangeNoDepthOrStencilIsSkipped) {
    ID3D11Texture2D* depth =
        Texture(kW, kH, DXGI_FORMAT_R24G8_TYPELESS, D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE);
    D3D11_DEPTH_STENCIL_VIEW_DESC dv = {DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_DSV_DIMENSION_TEXTURE2D, 0, {0}};
    ID3D11DepthStencilView* dsv = nullptr;
    ASSERT_EQ(device->CreateDepthStencilView(depth, &dv, &dsv), S_OK);
    Own(dsv);
    context->OMSetRenderTargets(1, &view, dsv);
    const UINT both = D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL;
    // Clears one after the other with nothing written between them: those that leave every value as it is cost
    // no clear.
    const struct {
        UINT flags;
        float depth;
        uint8_t stencil;
        // By how much the counter must rise. The first clear counts, and its repeat does not. A
        // stencil-only clear ignores its depth of 0.5 and finds 0 already there. The depth then
        // changes to 0.5, and after that the stencil to 3. A depth of 2.0 is stored as 1, so
        // asking for 1.0 next costs nothing. The rows depend on their order.
        uint64_t clears;
    } steps[] = {
        {both, 1.0f, 0, 1},  {both, 1.0f, 0, 0},  {D3D11_CLEAR_STENCIL, 0.5f, 0, 0}, {D3D11_CLEAR_DEPTH, 0.5f, 0, 1},
        {both, 0.5f, 3, 1},  {both, 0.5f, 3, 0},  {both, 2.0f, 3, 1} /* clamped to 1 */, {both, 1.0f, 3, 0},
    };
    for (const auto& c : steps) {
        // The counter is a running total, so differences are compared and not absolute values.
        const uint64_t before = OS_D3D11_GetCounts().clears;
        context->ClearDepthStencilView(dsv, c.flags, c.depth, c.stencil);
        EXPECT_EQ(OS_D3D11_GetCounts().clears - before, c.clears) << c.flags << " " << c.depth << " " << int(c.stencil);
    }
    // A draw writes the depth: the same clear after it clears again, and the far quad then passes "less".
    FillViewport(kRed, 0.25f);
    uint64_t before = OS_D3D11_GetCounts().clears;
    context->ClearDepthStencilView(dsv, both, 1.0f, 3);
    EXPECT_EQ(OS_D3D11_GetCounts().clears - before, 1u);
    // 0.75 passes "less" against the cleared 1.0 but would fail against the 0.25 of the red quad,
    // so a clear wrongly skipped shows in the colour too.
    FillViewport(kGreen, 0.75f);
    EXPECT_EQ(At(3, 3), kGreen);
    // So does a copy into the texture.
    D3D11_TEXTURE2D_DESC sd = {kW, kH, 1, 1, DXGI_FORMAT_R24G8_TYPELESS, {1, 0}, D3D11_USAGE_STAGING, 0,
                               D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE, 0};
    ID3D11Texture2D* staging = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&sd, nullptr, &staging), S_OK);
    Own(staging);
    // The green quad wrote depth again. This clear restores known values, so the copy is the one
    // thing between it and the clear that is counted.
    context->ClearDepthStencilView(dsv, both, 1.0f, 3);
    context->CopyResource(depth, staging);
    before = OS_D3D11_GetCounts().clears;
    context->ClearDepthStencilView(dsv, both, 1.0f, 3);
    EXPECT_EQ(OS_D3D11_GetCounts().clears - before, 1u);
    context->OMSetRenderTargets(1, &view, nullptr);
    // Stencil 3 in the top byte and depth 1.0 as 0xFFFFFF below it: the clear after the copy
    // really reached the texture.
    EXPECT_EQ(Pixel(ReadBack(depth), kW, 5, 5), 0x03FFFFFFu);
}

TEST_F(PipelineTest, IndexedDrawsTakeTheirIndicesFromTheStartAndBaseVertex) {
    // Two quads' corners in one buffer; (0, 1, 2, 2, 3, 0) drawn from each quad's first vertex, with 16-bit and
    // with 32-bit indices at an offset.
    const std::vector<ColourVertex> corners = {
        {-1, 1, 0, kRed}, {0, 1, 0, kRed}, {0, -1, 0, kRed}, {-1, -1, 0, kRed},
        {0, 1, 0, kGreen}, {1, 1, 0, kGreen}, {1, -1, 0, kGreen}, {0, -1, 0, kGreen}};
    ID3D11Buffer* vb = VertexBuffer(corners.data(), UINT(corners.size() * sizeof(ColourVertex)));
    UINT stride = sizeof(ColourVertex), offset = 0;
    context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // Uses EXPECT because a failing ASSERT returns without a value, which does not compile in a
    // lambda that returns a pointer. An immutable buffer needs its data at creation.
    auto indexBuffer = [this](const void* data, UINT bytes) {
        const D3D11_BUFFER_DESC d = {bytes, D3D11_USAGE_IMMUTABLE, D3D11_BIND_INDEX_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA init = {data, 0, 0};
        ID3D11Buffer* b = nullptr;
        EXPECT_EQ(device->CreateBuffer(&d, &init, &b), S_OK);
        return Own(b);
    };
    const uint16_t narrow[6] = {0, 1, 2, 2, 3, 0};
    const uint32_t wide[8] = {7, 7, 0, 1, 2, 2, 3, 0};
    context->IASetIndexBuffer(indexBuffer(narrow, sizeof narrow), DXGI_FORMAT_R16_UINT, 0);
    context->DrawIndexed(6, 0, 0);
    EXPECT_EQ(At(3, 4), kRed);
    EXPECT_EQ(At(12, 4), kBlack) << "the second quad is not drawn yet";
    // The offset is in bytes: 4 skips the first 7. The start index of 1 in the draw skips the
    // second, and the base vertex 4 turns 0 to 3 into 4 to 7. If either skip were lost, a 7 would
    // be fetched and become vertex 11, past the eight corners.
    context->IASetIndexBuffer(indexBuffer(wide, sizeof wide), DXGI_FORMAT_R32_UINT, 4);
    context->DrawIndexed(6, 1, 4);
    EXPECT_EQ(At(12, 4), kGreen);
    EXPECT_EQ(At(3, 4), kRed);
}

TEST_F(PipelineTest, AStateDescriptionMadeAgainGivesTheObjectMadeBefore) {
    D3D11_SAMPLER_DESC s = {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP,
                            D3D11_TEXTURE_ADDRESS_CLAMP, 0, 1, D3D11_COMPARISON_NEVER, {0, 0, 0, 0}, 0, 1000};
    ID3D11SamplerState *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(device->CreateSamplerState(&s, &a), S_OK);
    s.AddressU = D3D11_TEXTURE_ADDRESS_WRAP;
    // A different description is made between the two equal ones, so the match cannot come from
    // remembering just the latest object.
    ASSERT_EQ(device->CreateSamplerState(&s, &c), S_OK);
    s.AddressU = D3D11_TEXTURE_ADDRESS_CLAMP;
    ASSERT_EQ(device->CreateSamplerState(&s, &b), S_OK);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Released by everyone who asked, it is still the device's: made again, it is the same object.
    a->Release();
    b->Release();
    ID3D11SamplerState* again = nullptr;
    ASSERT_EQ(device->CreateSamplerState(&s, &again), S_OK);
    EXPECT_EQ(again, a);
    again->Release();
    c->Release();
    D3D11_BLEND_DESC d{};
    d.RenderTarget[0] = {TRUE, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD,
                         D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
    ID3D11BlendState *x = nullptr, *y = nullptr;
    ASSERT_EQ(device->CreateBlendState(&d, &x), S_OK);
    d.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_RED;
    ASSERT_EQ(device->CreateBlendState(&d, &y), S_OK);
    EXPECT_NE(x, y) << "the write mask is part of the description";
    x->Release();
    y->Release();
    EXPECT_EQ(device->CreateBlendState(&d, nullptr), S_FALSE) << "a description checked, nothing handed out";
}

TEST_F(PipelineTest, TheCountersCountCallsAndSwitchesToAnotherFramebuffer) {
    ID3D11Texture2D* other = Texture(kW, kH, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    ID3D11RenderTargetView* otherView = Target(other);
    // This draw comes before the counts are taken, so a switch to the fixture's own target is not
    // charged to the calls under test.
    FillViewport(kRed);  // the target of the fixture is bound
    const OS_D3D11_Counts before = OS_D3D11_GetCounts();
    // Drawing on, binding the same view again and clearing a bound view switch nothing.
    FillViewport(kGreen);
    context->OMSetRenderTargets(1, &view, nullptr);
    const float blue[4] = {0, 0, 1, 1};
    context->ClearRenderTargetView(view, blue);
    FillViewport(kGreen);
    EXPECT_EQ(OS_D3D11_GetCounts().framebufferSwitches, before.framebufferSwitches);
    EXPECT_GT(OS_D3D11_GetCounts().glCalls, before.glCalls);
    // Another target and back: two switches.
    context->OMSetRenderTargets(1, &otherView, nullptr);
    FillViewport(kBlue);
    context->OMSetRenderTargets(1, &view, nullptr);
    FillViewport(kRed);
    // Checked before the read-backs below, so nothing they do to the framebuffer binding enters
    // the count.
    EXPECT_EQ(OS_D3D11_GetCounts().framebufferSwitches, before.framebufferSwitches + 2);
    EXPECT_EQ(Pixel(ReadBack(other), kW, 3, 3), kBlue);
    EXPECT_EQ(At(3, 3), kRed);
}

}  // namespace

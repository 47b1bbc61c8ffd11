// Buffers and their map modes (a discard of a buffer drawn from), staging copies, region copies, multisample resolves, constant buffers as raw
// registers, what creation refuses, device removal and the swap chain without a display.
#include "tests/d3d11/D3D11Fixture.h"

namespace {

// Adds no state to the base fixture, so a test that draws makes and binds its own target, program
// and rasterizer state. The tests create resources, move data through maps, updates, copies,
// resolves or draws, and compare what comes back. The refusals are checked beside the calls that
// succeed, by exact result code.
class ResourcesTest : public D3D11Test {};

TEST_F(ResourcesTest, DynamicBuffersDiscardOrAppend) {
    // Eight texels in one row: each column is 0.25 wide in clip space, so a quad's left and right
    // edges name the columns it fills.
    ID3D11Texture2D* target = Texture(8, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    ID3D11RenderTargetView* rtv = Target(target);
    context->OMSetRenderTargets(1, &rtv, nullptr);
    UseColourProgram(8, 1);
    D3D11_RASTERIZER_DESC r = {D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};
    ID3D11RasterizerState* rs = nullptr;
    ASSERT_EQ(device->CreateRasterizerState(&r, &rs), S_OK);
    context->RSSetState(Own(rs));
    // Room for 64 vertices, or 16 quads, with no initial data. The contents come from the maps
    // below.
    ID3D11Buffer* vb = VertexBuffer(nullptr, 64 * sizeof(ColourVertex), D3D11_USAGE_DYNAMIC);
    // Corners in strip order: bottom left, top left, bottom right, top right. It writes four
    // vertices from the pointer it is given, so the caller picks the place in the buffer.
    auto quad = [](ColourVertex* v, float left, float right, uint32_t c) {
        v[0] = {left, -1, 0, c};
        v[1] = {left, 1, 0, c};
        v[2] = {right, -1, 0, c};
        v[3] = {right, 1, 0, c};
    };
    UINT stride = sizeof(ColourVertex), offset = 0;
    context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    D3D11_MAPPED_SUBRESOURCE m;
    // A discard gives up the old contents, so what is to be drawn must be written anew. The
    // pointer holds until Unmap, which comes before the draw that reads the data.
    ASSERT_EQ(context->Map(vb, 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
    quad(static_cast<ColourVertex*>(m.pData), -1, 0, 0xFF0000FF);
    context->Unmap(vb, 0);
    context->Draw(4, 0);
    // Appending behind what was drawn keeps it.
    ASSERT_EQ(context->Map(vb, 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &m), S_OK);
    // Vertices 4 to 7, behind the four already drawn. NO_OVERWRITE is the caller's promise to
    // leave data in use alone, and the draw below starts at vertex 4 to match.
    quad(static_cast<ColourVertex*>(m.pData) + 4, 0, 1, 0xFF00FF00);
    context->Unmap(vb, 0);
    context->Draw(4, 4);
    std::vector<uint8_t> rows = ReadBack(target);
    EXPECT_EQ(Pixel(rows, 8, 1, 0), 0xFF0000FFu);
    EXPECT_EQ(Pixel(rows, 8, 6, 0), 0xFF00FF00u);
    // Discarding what was drawn from gives memory no draw reads: the draws before keep their vertices, however
    // often it is discarded again.
    for (int k = 0; k < 5; ++k) {
        ASSERT_EQ(context->Map(vb, 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
        // Step k fills column k: -1 to -0.75 for k = 0, and 0 to 0.25 for k = 4. The same four
        // vertices are rewritten each time, so a discard that reused memory still waiting to be
        // drawn would move an earlier quad and leave its column in the old colour.
        quad(static_cast<ColourVertex*>(m.pData), -1 + 0.25f * float(k), -0.75f + 0.25f * float(k), 0xFFFF0000);
        context->Unmap(vb, 0);
        context->Draw(4, 0);
    }
    rows = ReadBack(target);
    for (UINT x = 0; x < 5; ++x) EXPECT_EQ(Pixel(rows, 8, x, 0), 0xFFFF0000u) << x;
    // Column 6 lies beyond the five blue quads and keeps the green of the appended one.
    EXPECT_EQ(Pixel(rows, 8, 6, 0), 0xFF00FF00u);
    // Reading a dynamic buffer, or mapping a default one, is refused.
    EXPECT_EQ(context->Map(vb, 0, D3D11_MAP_READ, 0, &m), E_INVALIDARG);
    // Any 16 bytes will do as contents, since the buffer is there just to have its map refused.
    ID3D11Buffer* fixed = VertexBuffer(rows.data(), 16);
    EXPECT_EQ(context->Map(fixed, 0, D3D11_MAP_WRITE_DISCARD, 0, &m), E_INVALIDARG);
}

TEST_F(ResourcesTest, ConstantBuffersAreRawRegisters) {
    ID3D11Texture2D* target = Texture(2, 2, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    ID3D11RenderTargetView* rtv = Target(target);
    context->OMSetRenderTargets(1, &rtv, nullptr);
    UseColourProgram(2, 2);
    context->PSSetShader(PS(kConstantPS), nullptr, 0);
    // Register 0: the colour; register 1: x scales it.
    const float registers[8] = {1.0f, 0.5f, 0.25f, 1.0f, 0.5f, 9.0f, 9.0f, 9.0f};
    // 32 bytes are two registers of four floats, the whole of the array above.
    D3D11_BUFFER_DESC d = {32, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    ID3D11Buffer* cb = nullptr;
    ASSERT_EQ(device->CreateBuffer(&d, nullptr, &cb), S_OK);
    Own(cb);
    // A null box replaces the whole buffer. The two pitches are 0 because they have no meaning for
    // a buffer.
    context->UpdateSubresource(cb, 0, nullptr, registers, 0, 0);
    context->PSSetConstantBuffers(0, 1, &cb);
    D3D11_RASTERIZER_DESC r = {D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};
    ID3D11RasterizerState* rs = nullptr;
    ASSERT_EQ(device->CreateRasterizerState(&r, &rs), S_OK);
    context->RSSetState(Own(rs));
    // The vertex colour is 0 in every channel, so the values read below must come from the
    // constants.
    FillViewport(0);
    uint32_t p = Pixel(ReadBack(target), 2, 1, 1);
    // Register 0 times 0.5 is 0.5, 0.25, 0.125 and 0.5, or about 128, 64, 32 and 128 in bytes; the
    // scale reaches alpha too. A scale taken from one of the 9.0 entries would push the channels
    // to 255.
    EXPECT_NEAR(int(p & 0xFF), 128, 1);
    EXPECT_NEAR(int((p >> 8) & 0xFF), 64, 1);
    EXPECT_NEAR(int((p >> 16) & 0xFF), 32, 1);
    EXPECT_NEAR(int(p >> 24), 128, 1);
    // A constant buffer is a whole number of 16-byte registers.
    d.ByteWidth = 20;
    ID3D11Buffer* odd = nullptr;
    // 20 bytes would be one register and a quarter. The description is otherwise the one accepted
    // above, so the size is the reason for the refusal.
    EXPECT_EQ(device->CreateBuffer(&d, nullptr, &odd), E_INVALIDARG);
}

TEST_F(ResourcesTest, RegionCopiesAndStagingMaps) {
    std::vector<uint32_t> pixels(16 * 16);
    // With 256 pixels the index fits in a byte and the product repeats it in all four: pixel 117
    // is 0x75757575. No two pixels are alike, so a copy from the wrong place cannot match.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(i) * 0x01010101u;
    ID3D11Texture2D* source =
        Texture(16, 16, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE, pixels.data(), 64);
    // A 3 x 2 box at (5, 7) into a staging texture at (1, 1): the rest stays zero.
    D3D11_TEXTURE2D_DESC sd = {4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_STAGING, 0,
                               D3D11_CPU_ACCESS_READ, 0};
    ID3D11Texture2D* staging = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&sd, nullptr, &staging), S_OK);
    Own(staging);
    // Left, top, front, then right, bottom, back, the last three excluded: columns 5 to 7, rows 7
    // to 8 and the one slice of a 2D texture.
    D3D11_BOX box = {5, 7, 0, 8, 9, 1};
    context->CopySubresourceRegion(staging, 0, 1, 1, 0, source, 0, &box);
    D3D11_MAPPED_SUBRESOURCE m;
    ASSERT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &m), S_OK);
    // The row is tight, 4 texels of 4 bytes, and the indices below rely on it when they step four
    // texels per row.
    EXPECT_EQ(m.RowPitch, 16u);
    const uint32_t* got = static_cast<const uint32_t*>(m.pData);
    EXPECT_EQ(got[0], 0u);
    // Source (5, 7) arrives at (1, 1) and source (7, 8), the box's last texel, at (3, 2). The
    // texels checked before and after these lie outside the copied rectangle.
    EXPECT_EQ(got[1 * 4 + 1], pixels[7 * 16 + 5]);
    EXPECT_EQ(got[2 * 4 + 3], pixels[8 * 16 + 7]);
    EXPECT_EQ(got[3 * 4 + 1], 0u);
    // Mapping twice, writing a read-only staging texture: refused.
    D3D11_MAPPED_SUBRESOURCE again;
    // A second structure is passed, so the refused call cannot disturb the pointer of the map
    // still open.
    EXPECT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &again), E_INVALIDARG);
    context->Unmap(staging, 0);
    // The texture is unmapped by now, so this refusal comes from its CPU access, which allows
    // reading alone.
    EXPECT_EQ(context->Map(staging, 0, D3D11_MAP_WRITE, 0, &again), E_INVALIDARG);
    // Between textures on the device.
    ID3D11Texture2D* copy = Texture(16, 16, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    // A null box copies the whole subresource.
    context->CopySubresourceRegion(copy, 0, 0, 0, 0, source, 0, nullptr);
    EXPECT_EQ(ReadBack(copy), ReadBack(source));
}

TEST_F(ResourcesTest, MultisampledTargetsResolve) {
    UINT levels = 0;
    ASSERT_EQ(device->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, 4, &levels), S_OK);
    // The query succeeds even where the sample count is not supported and says so with zero
    // levels. That is a limit of the driver, so the test is skipped and does not fail.
    if (levels == 0) GTEST_SKIP() << "the driver offers no four-sample targets";
    ID3D11Texture2D* ms = Texture(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET, nullptr, 0, 4);
    ID3D11Texture2D* resolved = Texture(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    // A view of a multisampled texture has to name the TEXTURE2DMS dimension, which has no mip
    // level to choose.
    D3D11_RENDER_TARGET_VIEW_DESC rd = {DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_RTV_DIMENSION_TEXTURE2DMS, {0}};
    ID3D11RenderTargetView* rtv = nullptr;
    ASSERT_EQ(device->CreateRenderTargetView(ms, &rd, &rtv), S_OK);
    Own(rtv);
    const float colour[4] = {0, 0, 1, 1};
    // The clear gives the four samples of a pixel one colour, so their average is exactly that
    // colour and the check needs no tolerance.
    context->ClearRenderTargetView(rtv, colour);
    context->ResolveSubresource(resolved, 0, ms, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(Pixel(ReadBack(resolved), 8, 3, 3), 0xFFFF0000u);
    // A texture without quality levels for its sample count is refused.
    D3D11_TEXTURE2D_DESC d = {8, 8, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {3, 0}, D3D11_USAGE_DEFAULT,
                              D3D11_BIND_RENDER_TARGET, 0, 0};
    ID3D11Texture2D* refused = nullptr;
    EXPECT_EQ(device->CreateTexture2D(&d, nullptr, &refused), E_INVALIDARG);
}

TEST_F(ResourcesTest, CreationRefusesWhatTheDeviceCannotMake) {
    struct Case {
        const char* what;
        // Each description breaks one rule. The width is one past the 16384 limit of level 11_0. A
        // 4 x 4 texture has three levels, 4, 2 and 1, so four are too many. A staging texture may
        // not carry bind flags.
        D3D11_TEXTURE2D_DESC desc;
    } cases[] = {
        {"too wide",
         {16385, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0}},
        {"no height",
         {4, 0, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0}},
        {"unknown format", {4, 4, 1, 1, DXGI_FORMAT(3), {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0}},
        {"vertex-only format",
         {4, 4, 1, 1, DXGI_FORMAT_R32G32B32_FLOAT, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0}},
        {"compressed target",
         {4, 4, 1, 1, DXGI_FORMAT_BC3_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0}},
        {"too many levels",
         {4, 4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0}},
        {"array",
         {4, 4, 1, 2, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0}},
        {"bound staging",
         {4,
          4,
          1,
          1,
          DXGI_FORMAT_R8G8B8A8_UNORM,
          {1, 0},
          D3D11_USAGE_STAGING,
          D3D11_BIND_SHADER_RESOURCE,
          D3D11_CPU_ACCESS_READ,
          0}},
        {"colour as depth",
         {4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0, 0}},
    };
    for (const Case& c : cases) {
        // Starts as a pointer that is not null, so the check below proves that a failed creation
        // writes null and does not merely leave the variable alone.
        ID3D11Texture2D* t = reinterpret_cast<ID3D11Texture2D*>(1);
        EXPECT_EQ(device->CreateTexture2D(&c.desc, nullptr, &t), E_INVALIDARG) << c.what;
        EXPECT_EQ(t, nullptr) << c.what;
    }
    // The full chain of a 16 x 4 texture has five levels.
    ID3D11Texture2D* t = Texture(16, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE, nullptr, 0, 1, 0);
    D3D11_TEXTURE2D_DESC d;
    // The texture was made with a level count of 0, which asks for the full chain. The description
    // reports the count worked out from it: 16 x 4, 8 x 2, 4 x 1, 2 x 1, 1 x 1.
    t->GetDesc(&d);
    EXPECT_EQ(d.MipLevels, 5u);
    // A compiled program that is no container is refused; so is an input the layout lacks.
    const char dxbc[] = "DXBC....";
    ID3D11VertexShader* vs = nullptr;
    EXPECT_EQ(device->CreateVertexShader(dxbc, sizeof dxbc, nullptr, &vs), E_INVALIDARG);
    const D3D11_INPUT_ELEMENT_DESC onlyPosition[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    ID3D11InputLayout* layout = nullptr;
    // The colour program also reads a colour, which this layout does not supply. The mismatch is
    // reported when the layout is made, not at the first draw.
    EXPECT_EQ(device->CreateInputLayout(onlyPosition, 1, kColourVS, std::strlen(kColourVS), &layout), E_INVALIDARG);
    const char broken[] = "void main() { this is not a program }";
    ID3D11PixelShader* ps = nullptr;
    // Source that does not compile is refused at creation, so a caller has to check the result
    // here.
    EXPECT_EQ(device->CreatePixelShader(broken, sizeof broken, nullptr, &ps), E_INVALIDARG);
}

TEST_F(ResourcesTest, FeatureLevelsAndDriverTypes) {
    EXPECT_EQ(level, D3D_FEATURE_LEVEL_11_0);
    // 11_1 is passed over; a list below 11_0 gives its first level, whose texture limit applies.
    D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_9_3, D3D_FEATURE_LEVEL_9_1};
    ID3D11Device* low = nullptr;
    D3D_FEATURE_LEVEL got{};
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, levels, 3, D3D11_SDK_VERSION, &low, &got,
                                nullptr),
              S_OK);
    EXPECT_EQ(got, D3D_FEATURE_LEVEL_9_3);
    EXPECT_EQ(low->GetFeatureLevel(), D3D_FEATURE_LEVEL_9_3);
    D3D11_TEXTURE2D_DESC d = {4097, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                              D3D11_BIND_SHADER_RESOURCE, 0, 0};
    ID3D11Texture2D* t = nullptr;
    EXPECT_EQ(low->CreateTexture2D(&d, nullptr, &t), E_INVALIDARG);
    low->Release();
    D3D_FEATURE_LEVEL bad = D3D_FEATURE_LEVEL(0x1234);
    EXPECT_EQ(
        D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, &bad, 1, D3D11_SDK_VERSION, &low, &got, nullptr),
        E_INVALIDARG);
    // Refused driver types, for tests of the callers' fallbacks.
    OS_D3D11_SetRefusedDriverTypes(1u << D3D_DRIVER_TYPE_WARP);
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &low, &got,
                                nullptr),
              DXGI_ERROR_UNSUPPORTED);
    // The setting belongs to no device and would outlive this test, so it is cleared here. The
    // check above is an EXPECT, so this line is reached even if it fails.
    OS_D3D11_SetRefusedDriverTypes(0);
}

TEST_F(ResourcesTest, ARemovedDeviceRefusesWork) {
    EXPECT_EQ(device->GetDeviceRemovedReason(), S_OK);
    OS_D3D11_SimulateDeviceRemoved(device, DXGI_ERROR_DEVICE_HUNG);
    // The reason is the exact code given to the simulation, while creating a buffer below reports
    // the general DXGI_ERROR_DEVICE_REMOVED. A caller that wants the cause has to ask for it here.
    EXPECT_EQ(device->GetDeviceRemovedReason(), DXGI_ERROR_DEVICE_HUNG);
    D3D11_BUFFER_DESC d = {16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    ID3D11Buffer* b = nullptr;
    EXPECT_EQ(device->CreateBuffer(&d, nullptr, &b), DXGI_ERROR_DEVICE_REMOVED);
}

TEST_F(ResourcesTest, SwapChainWithoutAWindow) {
    IDXGIDevice* dxgi = nullptr;
    // The usual way from a device to the factory that belongs to it: device, adapter, then the
    // adapter's parent. Each step hands out a reference, released at the end of the test.
    ASSERT_EQ(device->QueryInterface(IID_IDXGIDevice, reinterpret_cast<void**>(&dxgi)), S_OK);
    IDXGIAdapter* adapter = nullptr;
    ASSERT_EQ(dxgi->GetAdapter(&adapter), S_OK);
    DXGI_ADAPTER_DESC ad;
    ASSERT_EQ(adapter->GetDesc(&ad), S_OK);
    EXPECT_NE(ad.Description[0], 0) << "the renderer's name";
    IDXGIFactory* factory = nullptr;
    ASSERT_EQ(adapter->GetParent(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
    // Zeroed first, so OutputWindow stays null and the chain is made without a window.
    DXGI_SWAP_CHAIN_DESC sd{};
    sd.BufferDesc = {32, 16, {0, 1}, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
                     DXGI_MODE_SCALING_UNSPECIFIED};
    sd.SampleDesc = {1, 0};
    sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    sd.BufferCount = 2;
    sd.Windowed = TRUE;
    sd.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    IDXGISwapChain* chain = nullptr;
    ASSERT_EQ(factory->CreateSwapChain(device, &sd, &chain), S_OK);
    ID3D11Texture2D* buffer = nullptr;
    ASSERT_EQ(chain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&buffer)), S_OK);
    ID3D11RenderTargetView* rtv = nullptr;
    // A null description gives the view the format of the buffer itself.
    ASSERT_EQ(device->CreateRenderTargetView(buffer, nullptr, &rtv), S_OK);
    const float colour[4] = {1, 0.5f, 0, 1};
    context->ClearRenderTargetView(rtv, colour);
    // It shows nothing: presenting, or asking whether a present would show, says the output is occluded.
    EXPECT_EQ(chain->Present(1, DXGI_PRESENT_TEST), DXGI_STATUS_OCCLUDED);
    // DXGI_STATUS_OCCLUDED is a success code, so a test with SUCCEEDED would not tell it from
    // S_OK. The sync interval may be 0 to 4, which is why 5 is an error below.
    EXPECT_EQ(chain->Present(1, 0), DXGI_STATUS_OCCLUDED);
    EXPECT_EQ(chain->Present(5, 0), DXGI_ERROR_INVALID_CALL);
    // B8G8R8A8 memory: blue, green, red, alpha.
    EXPECT_EQ(Pixel(ReadBack(buffer), 32, 4, 4), 0xFFFF8000u);
    // While the buffer or a view of it is held, the buffers cannot be resized.
    EXPECT_EQ(chain->ResizeBuffers(2, 64, 8, DXGI_FORMAT_B8G8R8A8_UNORM, 0), DXGI_ERROR_INVALID_CALL);
    // The view holds on to the buffer, so both references have to go before the resize can
    // succeed.
    rtv->Release();
    buffer->Release();
    EXPECT_EQ(chain->ResizeBuffers(2, 64, 8, DXGI_FORMAT_B8G8R8A8_UNORM, 0), S_OK);
    DXGI_SWAP_CHAIN_DESC now;
    chain->GetDesc(&now);
    // The description follows the resize: the width is the new 64, not the 32 given at creation.
    EXPECT_EQ(now.BufferDesc.Width, 64u);
    chain->Release();
    factory->Release();
    adapter->Release();
    dxgi->Release();
}

}  // namespace

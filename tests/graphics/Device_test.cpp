// The device's life: start-up and its failure, the failure reporter, scenes, the display reset with its windowed
// and fullscreen sizes, and a lost device that comes back with its textures.
#include <cstdio>

#include "tests/graphics/GraphicsFixture.h"

namespace {

using RSM = RenderStateManager;

class DeviceTest : public GraphicsTest {};

TEST_F(DeviceTest, StartUpMakesTheFrameTargetAndAppliesEveryState) {
    const GR_Display& d = g_GRDisplay;
    EXPECT_TRUE(d.warpDevice) << "the only device is a software rasterizer";
    EXPECT_EQ(d.featureLevel, D3D_FEATURE_LEVEL_11_0);
    EXPECT_EQ(d.maxTextureSize, 16384);
    EXPECT_EQ(d.windowWidth, kW);
    EXPECT_EQ(d.windowHeight, kH);
    EXPECT_EQ(d.displayWidth, kW);
    ASSERT_NE(d.frameTarget, nullptr);
    EXPECT_EQ(d.frameTarget->width, kW);
    ASSERT_NE(d.defaultStageTexture, nullptr);
    EXPECT_NE(d.defaultStageTexture->d3d, nullptr);
    EXPECT_NE(g_SwapChain, nullptr);
    EXPECT_TRUE(d.resourcesReady);
    EXPECT_EQ(d.multisampleMask & ~0x1Eu, 0u);
    UINT levels = 0;
    GR_D3D_Device->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, 4, &levels);
    EXPECT_EQ((d.multisampleMask & 4) != 0, levels != 0);
    EXPECT_FALSE(RSM::IsDirty());
    EXPECT_EQ(g_GRState.block.blendEnable, 1);
    // Interpolation off in the options: point filtering on every stage.
    EXPECT_EQ(RSM::GetSamplerState(5, kSS_MinFilter), 0u);
    // The scene is open on the frame target; a second begin changes nothing, an end closes it once.
    EXPECT_TRUE(d.sceneOpen);
    EXPECT_EQ(GR_Target_Top().colour[0], d.frameTarget);
    const uint64_t frame = g_BatchStats.frame;
    GR_D3D_BeginScene();
    GR_D3D_EndScene();
    GR_D3D_EndScene();
    EXPECT_EQ(g_BatchStats.frame, frame + 1);
    EXPECT_FALSE(d.sceneOpen);
}

TEST_F(DeviceTest, AFramePresentsTheFrameTargetIntoTheSwapChain) {
    // Without a window that can show it (this device draws without a display), the swap chain gets no frame.
    GR_D3D_Clear(0xFF336699, 1.0f, 0, 7);
    const uint64_t switches = OS_D3D11_GetCounts().framebufferSwitches;
    ASSERT_TRUE(End_Frame(true));
    EXPECT_EQ(g_DisplayTiming.presentCount, 1u);
    EXPECT_EQ(OS_D3D11_GetCounts().framebufferSwitches, switches) << "the frame target stays bound";
    // The blit itself draws the frame into the back buffer (blue, green, red, alpha in memory).
    GR_D3D_BlitFrameTarget();
    D3D11_TEXTURE2D_DESC desc;
    g_GRDisplay.backBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D* staging = nullptr;
    ASSERT_EQ(GR_D3D_Device->CreateTexture2D(&desc, nullptr, &staging), S_OK);
    GR_D3D_Context->CopyResource(staging, g_GRDisplay.backBuffer);
    D3D11_MAPPED_SUBRESOURCE m;
    ASSERT_EQ(GR_D3D_Context->Map(staging, 0, D3D11_MAP_READ, 0, &m), S_OK);
    uint32_t corner, middle;
    std::memcpy(&corner, m.pData, 4);
    std::memcpy(&middle, static_cast<uint8_t*>(m.pData) + 20 * m.RowPitch + 30 * 4, 4);
    GR_D3D_Context->Unmap(staging, 0);
    staging->Release();
    EXPECT_EQ(corner, 0xFF996633u);
    EXPECT_EQ(middle, 0xFF996633u);
    // The blit leaves the frame's states as they were and the frame target bound again.
    ASSERT_TRUE(Start_Frame());
    EXPECT_EQ(GR_Target_TopIndex(), 0);
    EXPECT_EQ(g_GRDisplay.viewport.width, kW);
}

TEST_F(DeviceTest, ALostDeviceComesBackWithItsTextures) {
    const uint32_t pixels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    D3DTexture* t = GR_Texture_CreateFromPixels(pixels, sizeof pixels, 2, 2, kTexFormat_RGBA8);
    GR_Texture_MakeResident(t);
    ASSERT_NE(t->d3d, nullptr);
    ID3D11Device* before = GR_D3D_Device;
    OS_D3D11_SimulateDeviceRemoved(before, DXGI_ERROR_DEVICE_HUNG);
    // Reports while the device is lost are not shown.
    g_GRDisplay.deviceLost = true;
    GR_D3D_CheckResult(E_FAIL, "GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
    g_GRDisplay.deviceLost = false;
    // The present finds the device removed and makes everything again.
    ASSERT_TRUE(End_Frame(true));
    ASSERT_NE(GR_D3D_Device, nullptr);
    EXPECT_EQ(GR_D3D_Device->GetDeviceRemovedReason(), S_OK);
    EXPECT_FALSE(g_GRDisplay.deviceLost);
    EXPECT_EQ(t->d3d, nullptr) << "made again lazily, at its next use";
    ASSERT_NE(g_GRDisplay.frameTarget, nullptr);
    EXPECT_EQ(g_GRDisplay.frameTarget->width, kW);
    // The next frame draws and reads back; the texture's pixels are back on the new device.
    RSM::MarkAllDirty();
    RSM::ApplyStates();
    ASSERT_TRUE(Start_Frame());
    GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
    Quad(0, 0, 8, 8, 0xFF00FFFF);
    EXPECT_EQ(At(1, 1), 0xFF00FFFFu);
    uint8_t* back = GR_Texture_ReadPixels(t, 0, 0, 2, 2);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::memcmp(back, pixels, sizeof pixels), 0);
    delete[] back;
    GR_Texture_Free(t);
}

TEST_F(DeviceTest, TheDisplayResetFollowsTheWindowRecord) {
    // A pending windowed size: applied to the display, then to the swap chain and frame target by the reset.
    g_TestRecord.width = 200;
    g_TestRecord.height = 100;
    g_TestRecord.restoreW = 40;
    g_TestRecord.restoreH = 30;
    GR_Window_ApplySize();
    EXPECT_EQ(g_GRDisplay.displayWidth, 40);
    EXPECT_EQ(g_GRDisplay.displayHeight, 30);
    GR_D3D_EndScene();
    ASSERT_TRUE(GR_ResetDisplay());
    EXPECT_EQ(g_GRDisplay.windowWidth, 40);
    EXPECT_EQ(g_GRDisplay.swapWidth, 40);
    EXPECT_EQ(g_GRDisplay.frameTarget->width, 40);
    EXPECT_EQ(g_GRDisplay.frameTarget->height, 30);
    EXPECT_EQ(g_TestRecord.restoreW, -1);
    EXPECT_EQ(g_TestRecord.width, 40);
    D3D11_TEXTURE2D_DESC desc;
    g_GRDisplay.backBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 40u);
    // Exclusive fullscreen: the swap chain takes the fullscreen state; the windowed size is remembered and comes
    // back when fullscreen ends.
    g_TestRecord.fullscreen = 1;
    g_TestRecord.savedW = -1;
    ASSERT_TRUE(GR_ResetDisplay());
    EXPECT_EQ(g_TestRecord.exclusive, 1);
    BOOL fullscreen = FALSE;
    g_SwapChain->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_TRUE(fullscreen);
    g_TestRecord.fullscreen = 0;
    g_TestRecord.savedW = 48;
    g_TestRecord.savedH = 36;
    ASSERT_TRUE(GR_ResetDisplay());
    EXPECT_EQ(g_TestRecord.exclusive, 0);
    EXPECT_EQ(g_GRDisplay.windowWidth, 48);
    EXPECT_EQ(g_GRDisplay.frameTarget->height, 36);
    EXPECT_EQ(g_TestRecord.savedW, -1);
    ASSERT_TRUE(Start_Frame());
}

TEST_F(DeviceTest, AnotherStartUpReplacesTheDevice) {
    GR_D3D_EndScene();
    const uint32_t errors = OS_D3D11_GLErrorCount();
    ASSERT_TRUE(GR_D3D_Init());
    ASSERT_TRUE(Start_Frame());
    GR_D3D_Clear(0xFF00FF00, 1.0f, 0, 7);
    EXPECT_EQ(At(3, 3), 0xFF00FF00u);
    EXPECT_EQ(GR_Target_TopIndex(), 0);
    EXPECT_EQ(OS_D3D11_GLErrorCount(), errors);
}

TEST_F(DeviceTest, TexturesTheDeviceCannotMakeAreReportedAndNeverResident) {
    // Wider than any texture may be: the size message, no device call at all.
    D3DTexture* wide = GR_Texture_CreateD3D(20000, 10, 0, kTexCreate_RenderTarget, kTexFormat_RGBA8);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(SetupD3DTexture(wide, 0, nullptr, 0, 0));
    std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("Attempting to create a texture of size 20000 x 10 in SetupD3DTexture, this is bigger than "
                         "the maximum allowable dimension (16384)"),
              std::string::npos)
        << shown;
    EXPECT_EQ(wide->d3d, nullptr);
    // A format code with no device format: the refused creation is reported with the call's name.
    D3DTexture* odd = GR_Texture_CreateD3D(8, 8, 0, 0, 7);
    ::testing::internal::CaptureStderr();
    GR_Texture_MakeResident(odd);
    shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("HRESULT: 0x80070057\n\nCall: GR_D3D_Device->CreateTexture2D"), std::string::npos) << shown;
    EXPECT_EQ(odd->d3d, nullptr);
    // Drawing with either binds the default stage texture instead.
    GR_Texture_SetStage(1, odd, false);
    EXPECT_EQ(GR_Texture_GetStage(1), nullptr);
    GR_Texture_Free(wide);
    GR_Texture_Free(odd);
}

TEST(DeviceFailure, NoDeviceIsReportedAndStopsTheStart) {
    Graphics_ResetForTest();
    OS_D3D11_SetRefusedDriverTypes((1u << D3D_DRIVER_TYPE_HARDWARE) | (1u << D3D_DRIVER_TYPE_WARP));
    ::testing::internal::CaptureStderr();
    const bool started = GR_D3D_Init();
    const std::string shown = ::testing::internal::GetCapturedStderr();
    OS_D3D11_SetRefusedDriverTypes(0);
    EXPECT_FALSE(started);
    EXPECT_EQ(GR_D3D_Device, nullptr);
    EXPECT_NE(shown.find("Win32 function failed: HRESULT: 0x887a0004\n\nCall:  at line"), std::string::npos) << shown;
    EXPECT_NE(shown.find("in file Graphics_DisplayM.cpp"), std::string::npos) << shown;
    EXPECT_FALSE(Start_Frame());
    EXPECT_FALSE(End_Frame(true));
    GR_D3D_Shutdown();
    Graphics_ResetForTest();
}

TEST(DeviceFailure, TheReporterNamesTheCallAndARemovedDevicesReason) {
    Graphics_ResetForTest();
    ::testing::internal::CaptureStderr();
    GR_D3D_CheckResult(S_OK, "quiet", "a/b.cpp", 1);
    GR_D3D_CheckResult(E_INVALIDARG, "GR_D3D_Device->CreateTexture2D", "/src/x\\TexturesM.cpp", 77);
    std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(
        shown.find("Win32 function failed: HRESULT: 0x80070057\n\nCall: GR_D3D_Device->CreateTexture2D at line 77 "
                   "in file TexturesM.cpp"),
        std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("quiet"), std::string::npos);
    // A removed device sets the lost flag; later failures are not reported until a device is made again.
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    GR_D3D_CheckResult(DXGI_ERROR_DEVICE_REMOVED, "g_SwapChain->Present", "FramePacing.cpp", 5);
    GR_D3D_CheckResult(E_FAIL, "after", "FramePacing.cpp", 6);
    std::string printed = ::testing::internal::GetCapturedStdout();
    shown = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(g_GRDisplay.deviceLost);
    EXPECT_NE(printed.find("\nDevice lost - reason: 0x887a0005\n"), std::string::npos) << printed;
    EXPECT_EQ(shown.find("after"), std::string::npos) << shown;
    Graphics_ResetForTest();
}

}  // namespace

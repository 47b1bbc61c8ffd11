/*
 * Draws the debug overlay with Dear ImGui and times the phases of each frame. DebugOverlay_Init
 * starts a frame: it clears the markers and counters, creates the GUI and its windows on first
 * use, merges queued fonts and begins a GUI frame. Marker calls then record phases in s_overlay
 * until DebugOverlay_Update closes the total. While the overlay is shown, the update lets each
 * open window draw, turns the GUI's draw lists into batched triangles and writes the windows'
 * states back to the two masks that scripts change as well.
 */
#include "debug/DebugOverlay.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "graphics/backend/Display.h"
#include "graphics/backend/StateManager.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "core/ConsoleOutput.h"
#include "core/GameClock.h"
#include "core/Matrix.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "debug/DebugAudioWindow.h"
#include "debug/DebugOverlayWindows.h"
#include "graphics/GR_View.h"
#include "graphics/RenderStateManager.h"
#include "graphics/TextureArgument.h"
#include "graphics/TextureGroup.h"
#include "graphics/TexturePage.h"
#include "script/GC.h"
#include "script/ScriptObject.h"
#include "script/TextParse.h"

// Both masks have a bit for each window that owns one, and the open mask also has the Shown bit
// for the overlay as a whole. They outlive the frame: a window takes its state from them before it
// draws and puts it back afterwards, so built-ins and the GUI can both change it.
uint32_t DebugOverlay_OpenMask = 0;
uint32_t DebugOverlay_CollapsedMask = 0;
float DebugOverlay_Scale = 1.0f;
float DebugOverlay_Alpha = 0.8f;
float DebugOverlay_RealFps = 0;
uint32_t DebugOverlay_FrameCount = 0;
uint32_t DebugOverlay_TextureSwaps = 0;
uint32_t DebugOverlay_VertexBatches = 0;
uint32_t DebugOverlay_BatchReservations = 0;
DebugOverlayHooks g_DebugOverlayHooks = {};

namespace {

constexpr int32_t kMaxMarkers = 1024;
constexpr int32_t kMaxMarkerDepth = 20;
constexpr uint32_t kTotalColour = 0xFF000080u;

// State shared by the marker, GUI and drawing code. The stack holds pointers into markers, which
// works because that array has a fixed size and does not move. guiFramePending is 1 from NewFrame
// until the frame is rendered, while frameBegun is true from DebugOverlay_Init to the end of
// DebugOverlay_Update. The two differ while the overlay is hidden, when one GUI frame stays open
// over many updates.
struct OverlayState {
    bool created = false;
    bool frameBegun = false;
    int32_t guiFramePending = 0;
    uint64_t frameStart = 0;
    TimingMarker markers[kMaxMarkers];
    int32_t markerCount = 0;
    TimingMarker* stack[kMaxMarkerDepth] = {};
    int32_t depth = 0;
    DebugOverlayWindow* windows = nullptr;
    // The font texture: a texture id + 1 (0 none), also the atlas's texture identifier.
    intptr_t fontTexture = 0;
    // The back end's texture-binding and draw-call counts when the frame began.
    int64_t bindingsAtStart = 0, drawCallsAtStart = 0;
};
OverlayState s_overlay;

// A texture id as the GUI's texture identifier and back (0 is none).
inline ImTextureID TextureIdToGui(int32_t id) {
    // The shift by one keeps texture 0 apart from a null identifier: id 0 travels as 1, and a null
    // identifier comes back as -1, which RenderDrawData draws without a texture.
    return reinterpret_cast<ImTextureID>(intptr_t(id) + 1);
}
inline int32_t GuiToTextureId(ImTextureID t) {
    return int32_t(reinterpret_cast<intptr_t>(t) - 1);
}

uint64_t Now() {
    return uint64_t(Timing_Microseconds());
}

// The GUI asserts on a negative display size: a negative window size is shown as an empty display.
int32_t WindowWidth() {
    return std::max(g_GRDisplay.windowWidth, 0);
}
int32_t WindowHeight() {
    return std::max(g_GRDisplay.windowHeight, 0);
}

// ---- the pending fonts ----

struct PendingFont {
    // A queued font owns its data, which must come from new[]: AddPendingFonts either frees it
    // with delete[] or passes it on to s_mergedFonts. The atlas itself is told not to free it.
    PendingFont* next;
    uint8_t* data;
    int32_t size;
    int32_t pixelSize;
    int32_t rangeKind;
};
PendingFont* s_pendingFonts = nullptr;
// Font files merged into the atlas, with the size and glyph ranges they were merged at: kept while the atlas can be
// built again, and freed at exit.
struct MergedFont {
    std::unique_ptr<uint8_t[]> data;
    int32_t size;
    float pixelSize;
    int32_t rangeKind;
};
std::vector<MergedFont> s_mergedFonts;

// True when the same font file was merged before at that size with those ranges: merging it again adds no glyph
// (the glyphs merged first are kept), so a game that asks for its glyphs every frame has them merged once.
bool AlreadyMerged(const PendingFont& f, float pixelSize) {
    for (const MergedFont& m : s_mergedFonts)
        if (m.size == f.size && m.pixelSize == pixelSize && m.rangeKind == f.rangeKind &&
            std::memcmp(m.data.get(), f.data, size_t(f.size)) == 0)
            return true;
    return false;
}

const ImWchar* RangesOfKind(int32_t kind) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // Ranges are pairs of first and last character, ended by a 0. The atlas keeps the pointer and
    // reads it again at each build, so these tables are static and not locals of the call.
    static const ImWchar greek[] = {0x0020, 0x00FF, 0x0370, 0x03FF, 0};
    static const ImWchar latin[] = {0x0020, 0x00FF, 0};
    switch (kind) {
    case 0:
        return greek;
    case 1:
        return atlas->GetGlyphRangesKorean();
    case 2:
        return atlas->GetGlyphRangesJapanese();
    case 3:
        return atlas->GetGlyphRangesChineseFull();
    case 4:
        return atlas->GetGlyphRangesChineseSimplifiedCommon();
    case 5:
        return atlas->GetGlyphRangesCyrillic();
    case 6:
        return atlas->GetGlyphRangesThai();
    case 7:
        return atlas->GetGlyphRangesVietnamese();
    default:
        return latin;
    }
}

void CreateFontTexture() {
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // The atlas's RGBA form is white with the glyphs' coverage as alpha.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    int32_t id = -1;
    // Without a device, or when the texture cannot be made, fontTexture stays 0 and
    // DebugOverlay_Init tries again before the next GUI frame. The RGBA form has four bytes a
    // pixel: a 512 by 256 atlas is 524,288 bytes.
    if (pixels && width > 0 && height > 0 && GR_D3D_Device)
        id = GR_Texture_CreateFromData(width, height, pixels, size_t(width) * size_t(height) * 4, kTexFormat_RGBA8);
    s_overlay.fontTexture = id >= 0 ? intptr_t(id) + 1 : 0;
    io.Fonts->SetTexID(id >= 0 ? TextureIdToGui(id) : nullptr);
}

void ForgetFontTexture() {
    if (s_overlay.fontTexture != 0)
        GR_Texture_Release(int32_t(s_overlay.fontTexture - 1));
    s_overlay.fontTexture = 0;
    ImGui::GetIO().Fonts->SetTexID(nullptr);
}

uint32_t BigEndian(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

// True when the data can go to the GUI's font builder: a TrueType or OpenType font, or a collection of them, whose
// first font's table directory and tables lie inside the data. The builder takes its input on trust and stops the
// program on data that does not begin as a font.
bool IsFontData(const uint8_t* data, int32_t size) {
    const auto fontTag = [&](uint64_t at) {
        // Offsets are 64 bits wide here because they come from the data: 0xFFFFFFFF + 12 would
        // wrap to 11 in 32 bits and pass the test.
        if (at + 12 > uint64_t(size))
            return false;
        const uint8_t* t = data + at;
        return std::memcmp(t, "\0\1\0\0", 4) == 0 || std::memcmp(t, "1\0\0\0", 4) == 0 ||
               std::memcmp(t, "typ1", 4) == 0 || std::memcmp(t, "OTTO", 4) == 0 || std::memcmp(t, "true", 4) == 0;
    };
    if (!data || size < 12)
        return false;
    uint64_t font = 0;
    // A collection begins with its own header: the tag, a version, the number of fonts and then
    // their offsets, of which the first, at byte 12, is used. Reading it needs 16 bytes, more than
    // the 12 tested above.
    if (std::memcmp(data, "ttcf", 4) == 0) {
        const uint32_t version = BigEndian(data + 4, 4);
        if ((version != 0x00010000u && version != 0x00020000u) || size < 16 || int32_t(BigEndian(data + 8, 4)) <= 0)
            return false;
        font = BigEndian(data + 12, 4);
    }
    if (!fontTag(font))
        return false;
    // The table count is at byte 4 of the font, and 16-byte records follow its 12-byte header.
    // With 10 tables the directory takes 12 + 160 = 172 bytes from the font's start, and all of it
    // must be present before the loop reads the records.
    const uint32_t tables = BigEndian(data + font + 4, 2);
    if (font + 12 + 16 * uint64_t(tables) > uint64_t(size))
        return false;
    for (uint32_t i = 0; i < tables; ++i) {
        const uint8_t* record = data + font + 12 + 16 * i;
        // Bytes 8 and 12 of a record are the table's offset and length. The offset counts from the
        // start of the data, in a collection too, so font is not added. The cast makes the sum 64
        // bits wide, so that it cannot wrap.
        if (uint64_t(BigEndian(record + 8, 4)) + BigEndian(record + 12, 4) > uint64_t(size))
            return false;
    }
    return true;
}

void AddPendingFonts() {
    ImGuiIO& io = ImGui::GetIO();
    // Each font leaves the queue from the front, so the one queued last is merged first. This has
    // to run between GUI frames, since the atlas may not change from NewFrame until the frame
    // ends; DebugOverlay_Init calls it while no frame is open.
    while (PendingFont* f = s_pendingFonts) {
        s_pendingFonts = f->next;
        ImFontConfig config;
        config.MergeMode = true;
        config.FontDataOwnedByAtlas = false;
        config.OversampleH = 2;
        config.OversampleV = 1;
        const float size = f->pixelSize > 0 ? float(f->pixelSize) : 13.0f;
        if (f->data && f->size > 0 && AlreadyMerged(*f, size)) {
            delete[] f->data;
            delete f;
            continue;
        }
        // Merging adds glyphs to a font that is already there, so the default font has to exist
        // first.
        if (io.Fonts->Fonts.empty())
            io.Fonts->AddFontDefault();
        bool merged = false;
        if (IsFontData(f->data, f->size) &&
            io.Fonts->AddFontFromMemoryTTF(f->data, f->size, size, &config, RangesOfKind(f->rangeKind))) {
            merged = io.Fonts->Build();
            if (!merged) {
                // The builder found no usable font in the data (which stays ours): the atlas is built again
                // without it.
                io.Fonts->ConfigData.pop_back();
                io.Fonts->Build();
            }
        }
        // On success the data moves to s_mergedFonts, because a later Build reads it again; a
        // refused font is freed at once. The texture is made anew either way, as the atlas may
        // have been rebuilt.
        if (merged)
            s_mergedFonts.push_back({std::unique_ptr<uint8_t[]>(f->data), f->size, size, f->rangeKind});
        else
            delete[] f->data;
        ForgetFontTexture();
        CreateFontTexture();
        delete f;
    }
}

// ---- input ----

void UpdateInput() {
    ImGuiIO& io = ImGui::GetIO();
    // The GUI works in units of scale pixels: a 1920-pixel window at scale 2 is 960 units wide,
    // and the pointer at pixel 400 is at unit 200. RenderDrawData multiplies back through the
    // framebuffer scale. A scale of 0 or below counts as 1 here, which avoids a division by zero.
    const float scale = DebugOverlay_Scale > 0 ? DebugOverlay_Scale : 1.0f;
    io.DisplaySize = ImVec2(float(WindowWidth()) / scale, float(WindowHeight()) / scale);
    const double delta = double(g_DeltaTime) / 1000000.0;
    // g_DeltaTime is in microseconds: 16,667 gives about 0.0167 s. The GUI asserts that the time
    // step is positive, so 0 or less becomes a sixtieth of a second.
    io.DeltaTime = delta > 0 ? float(delta) : 1.0f / 60.0f;
    DebugOverlayInput in;
    if (g_DebugOverlayHooks.input)
        g_DebugOverlayHooks.input(&in);
    io.MousePos = ImVec2(float(in.mouseX) / scale, float(in.mouseY) / scale);
    for (int32_t b = 0; b < 3; ++b)
        io.MouseDown[b] = in.buttons[b];
    io.MouseWheel = in.wheel;
    io.MouseWheelH = in.wheelHorizontal;
    // The key table is built anew for each GUI frame, so a key let go since the last one is
    // cleared. Codes that DebugOverlay_MapVirtualKey turns into 0 are left out; 16, 17 and 18 are
    // among them and reach the GUI only as the modifier flags below.
    std::memset(io.KeysDown, 0, sizeof io.KeysDown);
    for (int32_t code = 0; code < 256; ++code) {
        const int32_t key = DebugOverlay_MapVirtualKey(code);
        if (key != 0 && in.keyDown[code])
            io.KeysDown[key] = true;
    }
    io.KeyCtrl = in.keyDown[17] != 0;
    io.KeyShift = in.keyDown[16] != 0;
    io.KeyAlt = in.keyDown[18] != 0;
    io.KeySuper = in.keyDown[91] != 0 || in.keyDown[92] != 0;
}

// The GUI's own copy and paste (text fields, the log's copy to the clipboard) use the player's clipboard. The text
// handed to the GUI stays valid until its next read.
std::string s_guiClipboard;

const char* GuiGetClipboard(void*) {
    s_guiClipboard.clear();
    if (g_DebugOverlayHooks.clipboardGet)
        g_DebugOverlayHooks.clipboardGet(&s_guiClipboard);
    return s_guiClipboard.c_str();
}

void GuiSetClipboard(void*, const char* text) {
    if (g_DebugOverlayHooks.clipboardSet)
        g_DebugOverlayHooks.clipboardSet(text);
}

// The GUI's memory comes from the memory manager, as the rest of the player's does, so that the memory figures
// (the Memory window, debug_event's) count the GUI's windows and buffers too.
void* GuiAlloc(size_t size, void*) {
    return ::operator new(size);
}
void GuiFree(void* p, void*) {
    ::operator delete(p);
}

void CreateGui() {
    if (!ImGui::GetCurrentContext()) {
        // The allocator is the library's global: it is only changed while no context holds memory of the old one.
        ImGui::SetAllocatorFunctions(GuiAlloc, GuiFree);
        ImGui::CreateContext();
    }
    ImGui::StyleColorsDark();
    ImGuiIO& io = ImGui::GetIO();
    io.BackendPlatformName = "imgui_impl_BV";
    io.BackendRendererName = "imgui_impl_bv_gfx";
    // RendererHasVtxOffset promises that the renderer adds cmd.VtxOffset to each index, as
    // RenderDrawData does. With it the GUI can put more than 65,536 vertices in one draw list even
    // with 16-bit indices.
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors | ImGuiBackendFlags_RendererHasVtxOffset;
    io.GetClipboardTextFn = GuiGetClipboard;
    io.SetClipboardTextFn = GuiSetClipboard;
    // The GUI's key indices are the virtual keys themselves.
    io.KeyMap[ImGuiKey_Tab] = 9;
    io.KeyMap[ImGuiKey_LeftArrow] = 37;
    io.KeyMap[ImGuiKey_RightArrow] = 39;
    io.KeyMap[ImGuiKey_UpArrow] = 38;
    io.KeyMap[ImGuiKey_DownArrow] = 40;
    io.KeyMap[ImGuiKey_PageUp] = 33;
    io.KeyMap[ImGuiKey_PageDown] = 34;
    io.KeyMap[ImGuiKey_Home] = 36;
    io.KeyMap[ImGuiKey_End] = 35;
    io.KeyMap[ImGuiKey_Insert] = 45;
    io.KeyMap[ImGuiKey_Delete] = 46;
    io.KeyMap[ImGuiKey_Backspace] = 8;
    io.KeyMap[ImGuiKey_Space] = 32;
    io.KeyMap[ImGuiKey_Enter] = 13;
    io.KeyMap[ImGuiKey_Escape] = 27;
    io.KeyMap[ImGuiKey_A] = 'A';
    io.KeyMap[ImGuiKey_C] = 'C';
    io.KeyMap[ImGuiKey_V] = 'V';
    io.KeyMap[ImGuiKey_X] = 'X';
    io.KeyMap[ImGuiKey_Y] = 'Y';
    io.KeyMap[ImGuiKey_Z] = 'Z';
    Console_SetOutputHook(DebugOverlay_LogAppend);
    s_overlay.created = true;
}

// Keeps one ring of samples for each marker. Points in buffers[0] hold the whole frame's time and
// those in buffers[i] the running sum of markers 1 to i, so the curves can be drawn on top of each
// other.
class FpsWindow : public DebugOverlayWindow {
  public:
    FpsWindow() : DebugOverlayWindow("FPS", kDebugOverlay_FpsBit) {}
    void Draw() override;

    // Holds up to 2,000 points. While it fills, offset is 0; once full, offset is the oldest
    // point, which the next Add overwrites. With offset 5, At(0) is points[5] and At(1999) is
    // points[4]. At must not be called on an empty ring, as it divides by the size. At 60 frames a
    // second 2,000 points last about 33 seconds, more than the longest history of 30.
    struct Ring {
        std::vector<ImVec2> points;
        int32_t offset = 0;
        void Add(float x, float y) {
            if (points.size() < 2000) {
                points.push_back(ImVec2(x, y));
            } else {
                points[size_t(offset)] = ImVec2(x, y);
                offset = (offset + 1) % 2000;
            }
        }
        ImVec2 At(int32_t i) const { return points[(size_t(offset) + size_t(i)) % points.size()]; }
    };
    std::vector<Ring> buffers;
    double yMax = 0;
    float time = 0;
    float history = 10;
    bool stacked = false;
    int32_t framesToSkip = 5;
    int32_t builtCount = -1;
};

// The four histories grow by one sample for each Draw, so they record only while the window is
// open. allocated and freeMb have the same length, as have touched and collected, which the
// trimming relies on.
class MemoryWindow : public DebugOverlayWindow {
  public:
    MemoryWindow() : DebugOverlayWindow("Memory", kDebugOverlay_MemoryBit) {}
    void Draw() override;
    std::vector<double> allocated, freeMb;
    std::vector<int32_t> touched, collected;
    int32_t frame = 0;
    bool sized = false;
};

// The callbacks placed in the draw lists get this window as their data and store the render states
// they replace in savedBlend and savedFilter, so the object must still exist when the lists are
// rendered at the end of the update.
class TextureWindow : public DebugOverlayWindow {
  public:
    TextureWindow() : DebugOverlayWindow("Texture", kDebugOverlay_TextureBit) {}
    void Draw() override;
    int32_t index = 0;
    bool grid = true;
    bool drawAlpha = false;
    bool tooltipZoom = true;
    uint32_t savedBlend[4] = {};
    uint32_t savedFilter[2] = {};
    float dark[3] = {0.125f, 0.125f, 0.125f};
    float light[3] = {0.5f, 0.5f, 0.5f};
    int32_t zoom = 1;
    bool sized = false;
};

void CreateWindows() {
    // The order here is the order of the list, and so of the Debug menu and of drawing. A null
    // from a creation function is skipped and leaves no gap, as link moves on only past a window
    // that was added.
    DebugOverlayWindow* list[] = {new FpsWindow(),
                                  DebugOverlay_CreateLogWindow(),
                                  DebugOverlay_CreateAudioWindow(),
                                  new MemoryWindow(),
                                  new TextureWindow(),
                                  DebugOverlay_CreateFlexPanelWindow(),
                                  DebugOverlay_CreateViewWindow()};
    DebugOverlayWindow** link = &s_overlay.windows;
    for (DebugOverlayWindow* w : list) {
        if (!w)
            continue;
        *link = w;
        link = &w->next;
    }
}

// ---- drawing the GUI ----

using Vertex24 = GR_BatchVertex24;

// There is room for one saved state, so BeginPixelSpace and EndPixelSpace must come in pairs and
// not be nested: a second begin would overwrite what the first saved.
struct SavedRender {
    bool saved = false;
    Matrix matrices[3];
    GR_ViewState view;
};
SavedRender s_render;

// Window pixels over everything: the view of the whole window, no culling, depth test, lighting or fog, blending
// on. The previous matrices are kept for EndPixelSpace.
void BeginPixelSpace() {
    SavedRender& s = s_render;
    s.saved = true;
    for (int32_t m = 0; m < 3; ++m)
        s.matrices[m] = g_GRState.matrices[m];
    s.view = g_View;
    RenderStateManager::PushState();
    RenderStateManager::SetRenderState(kRS_CullMode, 0);
    RenderStateManager::SetRenderState(kRS_DepthTest, 0);
    RenderStateManager::SetRenderState(kRS_Lighting, 0);
    RenderStateManager::SetRenderState(kRS_FogEnable, 0);
    RenderStateManager::SetRenderState(kRS_AlphaTest, 0);
    RenderStateManager::SetRenderState(kRS_BlendEnable, 1);
    // Vertices queued before this belong to the caller's matrices and are drawn before those
    // change.
    GR_Batch_Flush();
    Matrix identity;
    Matrix_Identity(&identity);
    GR_D3D_SetMatrix(kMatrix_World, &identity);
    GR_SetView(0, 0, float(WindowWidth()), float(WindowHeight()), 0);
}

void EndPixelSpace() {
    SavedRender& s = s_render;
    if (!s.saved)
        return;
    s.saved = false;
    GR_Batch_Flush();
    for (int32_t m = 0; m < 3; ++m)
        GR_D3D_SetMatrix(m, &s.matrices[m]);
    g_View = s.view;
    RenderStateManager::PopState(false);
    GR_Batch_Flush();
}

void RenderDrawData(ImDrawData* data) {
    if (!GR_D3D_Device || !data)
        return;
    // The scale set by DebugOverlay_Update turns GUI units into pixels. A window with no area
    // leaves nothing to draw, and returning before BeginPixelSpace keeps the pairs matched.
    const ImVec2 fb = data->FramebufferScale;
    if (int32_t(data->DisplaySize.x * fb.x) == 0 || int32_t(data->DisplaySize.y * fb.y) == 0)
        return;
    BeginPixelSpace();
    const ImVec2 origin = data->DisplayPos;
    for (int32_t l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        const ImDrawVert* vertices = list->VtxBuffer.Data;
        const ImDrawIdx* indices = list->IdxBuffer.Data;
        for (int32_t c = 0; c < list->CmdBuffer.Size; ++c) {
            const ImDrawCmd& cmd = list->CmdBuffer[c];
            if (cmd.UserCallback) {
                // This callback is a marker value and not a function, so it may not be called. A
                // real callback can change render states, and the flush draws the triangles queued
                // before it under the old ones.
                if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
                    RenderStateManager::SetRenderState(kRS_BlendEnable, 1);
                } else {
                    GR_Batch_Flush();
                    cmd.UserCallback(list, &cmd);
                }
                continue;
            }
            // The clip rectangle holds two corners in GUI units, while the scissor takes a corner
            // and a size in pixels: at scale 2 with origin 0, corners (10, 20) and (60, 50) give
            // position (20, 40) and size 100 by 60. The batch is flushed before each change of
            // scissor.
            const float x0 = (cmd.ClipRect.x - origin.x) * fb.x, y0 = (cmd.ClipRect.y - origin.y) * fb.y;
            const float x1 = (cmd.ClipRect.z - origin.x) * fb.x, y1 = (cmd.ClipRect.w - origin.y) * fb.y;
            if (x0 >= x1 || y0 >= y1 || cmd.ElemCount == 0)
                continue;
            GR_Batch_Flush();
            GR_D3D_SetScissor(int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0));
            const int32_t id = GuiToTextureId(cmd.TextureId);
            D3DTexture* texture = id >= 0 ? GR_TextureId_Texture(id) : nullptr;
            auto* out =
                static_cast<Vertex24*>(GR_Batch_Alloc(kPrimitive_TriangleList, texture, 24, int32_t(cmd.ElemCount)));
            ++DebugOverlay_BatchReservations;
            if (!out)
                continue;
            // The batch takes plain triangles, so each index becomes a vertex of its own: a quad's
            // 6 indices over 4 vertices give 6 entries. VtxOffset is added after the lookup
            // because the indices count from it.
            for (uint32_t i = 0; i < cmd.ElemCount; ++i) {
                const ImDrawVert& v = vertices[indices[cmd.IdxOffset + i] + cmd.VtxOffset];
                out[i] =
                    Vertex24{v.uv.x, v.uv.y, v.col, (v.pos.x - origin.x) * fb.x, (v.pos.y - origin.y) * fb.y, 0.0f};
            }
            GR_Batch_Flush();
        }
    }
    EndPixelSpace();
    GR_D3D_SetScissor(0, 0, WindowWidth(), WindowHeight());
}

// ---- the texture-group status text ----

void DrawTextureGroupStatus() {
    if (!ImGui::GetCurrentContext())
        return;
    const float line = ImGui::GetFontSize() + 2.0f;
    // The status column starts past the widest name, and at 200 or more. All named groups count
    // for the width, also those left out of the rows below.
    float column = 200;
    for (const TextureGroup& g : g_TextureGroups) {
        if (!g.name)
            continue;
        const float w = 20.0f + ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), 1e9f, 0, g.name).x;
        column = std::max(column, w);
    }
    DebugOverlay_DrawTextOutlined(10, 100, 0xFF000000u, 0xFFFFFFFFu, "Texture Group Info");
    float y = 100 + 2 * line;
    DebugOverlay_DrawTextOutlined(10, y, 0xFF000000u, 0xFFFFFFFFu, "Name:");
    DebugOverlay_DrawTextOutlined(column + 10, y, 0xFF000000u, 0xFFFFFFFFu, "Status:");
    y += line;
    for (int32_t i = 0; i < int32_t(g_TextureGroups.size()); ++i) {
        const TextureGroup& g = g_TextureGroups[size_t(i)];
        if (g.name && std::strncmp(g.name, "__ZQ__", 6) == 0)
            continue;
        static const char* const kWords[] = {"Unloaded", "Loading", "Loaded", "Fetched"};
        const int32_t status = TextureGroup_GetStatus(i);
        DebugOverlay_DrawTextOutlined(10, y, 0xFF000000u, 0xFFFFFFFFu, "%s", g.name ? g.name : "");
        DebugOverlay_DrawTextOutlined(column + 10, y, 0xFF000000u, 0xFFFFFFFFu, "%s",
                                      status >= 0 && status <= 3 ? kWords[status] : "Unknown");
        y += line;
    }
}

// ---- the menu bar ----

void DrawMenuBar() {
    if (!ImGui::BeginMainMenuBar())
        return;
    if (ImGui::BeginMenu("Debug")) {
        // A click flips just the window's open flag; DebugOverlay_Update copies the flags into
        // DebugOverlay_OpenMask after rendering, so the choice is still there next frame.
        for (DebugOverlayWindow* w = s_overlay.windows; w; w = w->next)
            if (ImGui::MenuItem(w->name.c_str(), nullptr, w->open))
                w->open = !w->open;
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Views")) {
        for (int32_t i = 0; i < DebugViews_Count(); ++i) {
            bool* visible = DebugViews_Visible(i);
            if (ImGui::MenuItem(DebugViews_Name(i), nullptr, *visible))
                *visible = !*visible;
        }
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("System")) {
        if (ImGui::BeginMenu("Scale")) {
            if (ImGui::MenuItem("x0.5", nullptr, DebugOverlay_Scale <= 0.5f))
                DebugOverlay_Scale = 0.5f;
            const float scales[] = {1, 2, 3, 4};
            const char* labels[] = {"x1", "x2", "x3", "x4"};
            for (int32_t i = 0; i < 4; ++i)
                if (ImGui::MenuItem(labels[i], nullptr, DebugOverlay_Scale == scales[i]))
                    DebugOverlay_Scale = scales[i];
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu("Alpha")) {
            if (ImGui::MenuItem("0.5", nullptr, DebugOverlay_Alpha <= 0.5f))
                DebugOverlay_Alpha = 0.5f;
            if (ImGui::MenuItem("0.8", nullptr, DebugOverlay_Alpha == 0.8f))
                DebugOverlay_Alpha = 0.8f;
            if (ImGui::MenuItem("1.0", nullptr, DebugOverlay_Alpha == 1.0f))
                DebugOverlay_Alpha = 1.0f;
            ImGui::EndMenu();
        }
        ImGui::EndMenu();
    }
    // 400 pixels before the bar's right edge, but never over the menus on a narrow window.
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowWidth() - 400));
    ImGui::Text("Brickvane v%d.%d.%d.%d", 1, 0, 0, 1);
    int32_t version[4] = {};
    const char* name = nullptr;
    if (g_DebugOverlayHooks.gameVersion && g_DebugOverlayHooks.gameVersion(version, &name)) {
        ImGui::SameLine();
        ImGui::Text(" - v%d.%d.%d.%d %s", version[0], version[1], version[2], version[3], name ? name : "");
    }
    ImGui::EndMainMenuBar();
}

// ---- the windows ----

void FpsWindow::Draw() {
    if (framesToSkip > 0) {
        --framesToSkip;
        return;
    }
    const int32_t n = s_overlay.markerCount;
    if (n < 1)
        return;
    // The rings go with one set of markers. When the count changes they all start again empty,
    // because buffers[i] would otherwise mix sums over different phases.
    if (buffers.empty() || builtCount != n) {
        buffers.assign(size_t(n), Ring());
        for (Ring& r : buffers)
            r.points.reserve(2000);
        builtCount = n;
    }
    const TimingMarker* m = s_overlay.markers;
    time += ImGui::GetIO().DeltaTime;
    // Times are measured in microseconds and stored in seconds. Marker 0 is the total; with phases
    // of 2, 3 and 4 ms after it, buffers[1] to buffers[3] get 0.002, 0.005 and 0.009.
    buffers[0].Add(time, float(double(m[0].end - m[0].start) / 1000000.0));
    double sum = 0;
    for (int32_t i = 1; i < n; ++i) {
        sum += double(m[i].end - m[i].start) / 1000000.0;
        buffers[size_t(i)].Add(time, float(sum));
    }
    // The scale is the power of ten at or above the sum and only ever grows: 0.009 s gives 0.01,
    // and 0.02 s gives 0.1. Sums of a thirtieth of a second or more do not count, so one long
    // stall leaves the graph's scale alone.
    if (sum < 1.0 / 30.0) {
        const double candidate = sum > 0 ? double(std::pow(10.0f, std::ceil(std::log10(float(sum))))) : 0.0;
        if (candidate > yMax)
            yMax = candidate;
    }
    ImGui::SetNextWindowSize(ImVec2(0.8f * float(WindowWidth()) / std::max(DebugOverlay_Scale, 0.01f), 0),
                             ImGuiCond_FirstUseEver);
    char title[256];
    // The GUI identifies a window by the part of the title after ###, so the figures before it can
    // change from frame to frame without making a new window. The frame rate is that of the frame
    // before, as DebugOverlay_RealFps is set after the windows are drawn.
    std::snprintf(title, sizeof title, "FPS - tswaps=%d, vbatches=%d, %dfps###%s", int(DebugOverlay_TextureSwaps),
                  int(DebugOverlay_VertexBatches), Double_Trunc32(DebugOverlay_RealFps), name.c_str());
    const bool expanded = ImGui::Begin(title, &open);
    // The marker bar in the title bar: where in the last two 30-fps frames each phase ran.
    {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
        const float textWidth = std::ceil(ImGui::CalcTextSize(title).x);
        // The bar starts at the next multiple of 75 above the title's width, so it does not shift
        // with each changing digit: a width of 160 gives 235 / 75 * 75 = 225. A window too narrow
        // for it gets a length of 0 or less and no bar.
        const float w = float((int32_t(textWidth) + 75) / 75 * 75);
        const float x0 = pos.x + w;
        const int32_t length = int32_t(size.x - 75 - w);
        const float y0 = pos.y + ImGui::GetStyle().FramePadding.y;
        const float y1 = y0 + float(int32_t(ImGui::GetTextLineHeight()));
        // The window's own rectangle, title bar included: the draw list's current clip is the area below it.
        dl->PushClipRect(pos, ImVec2(pos.x + size.x, pos.y + size.y), false);
        if (length > 0) {
            for (int32_t i = 1; i < n; ++i) {
                // 66,666.664 microseconds are two frames at 30 fps and fill the whole length: a
                // phase starting 33,333 microseconds into the frame begins halfway. The lines at
                // each quarter are thus about 16.7 ms apart.
                const float a = x0 + float(double(m[i].start - s_overlay.frameStart) / 66666.664 * length);
                const float b = x0 + float(double(m[i].end - s_overlay.frameStart) / 66666.664 * length);
                dl->AddRectFilled(ImVec2(a, y0), ImVec2(b, y1), m[i].colour);
            }
            for (int32_t k = 0; k <= 4; ++k) {
                const float x = x0 + float(k * (length / 4));
                dl->AddLine(ImVec2(x, y0), ImVec2(x, y1), 0xFFFFFFFFu, 1.0f);
            }
        }
        dl->PopClipRect();
    }
    if (expanded) {
        ImGui::BeginGroup();
        ImGui::Checkbox("Stacked", &stacked);
        ImGui::SameLine();
        ImGui::TextUnformatted("       ");
        ImGui::SameLine();
        ImGui::SliderFloat("History", &history, 1, 30, "%.1f s");
        ImGui::EndGroup();
        // The scrolling graph: x from time - history to time, y from 0 to the largest decade seen.
        const ImVec2 p0 = ImGui::GetCursorScreenPos();
        const float gw = ImGui::GetContentRegionAvail().x, gh = 200;
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImU32 bg = ImGui::GetColorU32(ImVec4(0.2f, 0.2f, 0.2f, DebugOverlay_Alpha));
        dl->AddRectFilled(p0, ImVec2(p0.x + gw, p0.y + gh), bg);
        const double top = yMax > 0 ? yMax : 1.0 / 30.0;
        auto plot = [&](const Ring& r, ImU32 colour) {
            const int32_t count = int32_t(r.points.size());
            ImVec2 prev;
            bool have = false;
            for (int32_t i = 0; i < count; ++i) {
                const ImVec2 pt = r.At(i);
                // Points older than the history are skipped; with time 25 and history 10, a point
                // at 20 lands at (20 - 15) / 10, half the width. Values over the top are held at
                // it, so the line stays inside the box.
                if (pt.x < time - history)
                    continue;
                const ImVec2 s(p0.x + (pt.x - (time - history)) / history * gw,
                               p0.y + gh - float(std::min(double(pt.y) / top, 1.0)) * gh);
                if (have)
                    dl->AddLine(prev, s, colour, 1.0f);
                prev = s;
                have = true;
            }
        };
        if (stacked)
            for (int32_t i = 1; i < n; ++i)
                plot(buffers[size_t(i)], m[i].colour | 0xFF000000u);
        plot(buffers[0], 0xFFFFFFFFu);
        ImGui::Dummy(ImVec2(gw, gh));
        // The legend.
        if (stacked)
            for (int32_t i = 1; i < n; ++i) {
                ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(m[i].colour | 0xFF000000u), "%s", m[i].name);
                ImGui::SameLine();
            }
        ImGui::TextUnformatted("FrameTime");
    }
    StoreCollapsed();
    ImGui::End();
}

// A plot of two histories sampled once per drawn frame, the oldest sample at the left edge and the width spanning
// 1,000 samples, the y range fitted to the values. Full width, 200 pixels high: the title above, the axis labels
// at the bottom and the top left, the legend laid out in a row in the north-east corner.
template <typename T>
void PlotHistories(const char* title, const char* xLabel, const char* yLabel, const char* labelA,
                   const std::vector<T>& a, const char* labelB, const std::vector<T>& b) {
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x, height = 200, line = ImGui::GetTextLineHeight();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p0, ImVec2(p0.x + width, p0.y + height), ImGui::GetColorU32(ImGuiCol_FrameBg));
    double low = 0, high = 0;
    bool any = false;
    // Both series are scanned together, so they share one scale. Equal values, or none at all,
    // would leave a range of 0, which the projection divides by, so the range is then made 1.
    for (const std::vector<T>* series : {&a, &b})
        for (const T v : *series) {
            low = any ? std::min(low, double(v)) : double(v);
            high = any ? std::max(high, double(v)) : double(v);
            any = true;
        }
    if (!(high > low))
        high = low + 1;
    const ImVec2 q0(p0.x + 4, p0.y + line + 6), q1(p0.x + width - 4, p0.y + height - line - 6);
    const ImU32 white = 0xFFFFFFFFu;
    dl->AddText(ImVec2(p0.x + (width - ImGui::CalcTextSize(title).x) / 2, p0.y + 2), white, title);
    dl->AddText(ImVec2(p0.x + (width - ImGui::CalcTextSize(xLabel).x) / 2, q1.y + 4), white, xLabel);
    dl->AddText(ImVec2(q0.x, q0.y), white, yLabel);
    const ImU32 colours[2] = {0xFF4FC3F7u, 0xFFFFB74Du};
    const char* labels[2] = {labelA, labelB};
    const std::vector<T>* values[2] = {&a, &b};
    float legendX = q1.x - ImGui::CalcTextSize(labelA).x - ImGui::CalcTextSize(labelB).x - 36;
    dl->PushClipRect(q0, q1, true);
    for (int32_t s = 0; s < 2; ++s) {
        ImVec2 previous;
        for (size_t k = 0; k < values[s]->size(); ++k) {
            const ImVec2 at(q0.x + float(double(k) / 1000.0) * (q1.x - q0.x),
                            q1.y - float((double((*values[s])[k]) - low) / (high - low)) * (q1.y - q0.y));
            if (k > 0)
                dl->AddLine(previous, at, colours[s], 1.0f);
            previous = at;
        }
        dl->AddRectFilled(ImVec2(legendX, q0.y + 2), ImVec2(legendX + 10, q0.y + 12), colours[s]);
        dl->AddText(ImVec2(legendX + 14, q0.y), white, labels[s]);
        legendX += ImGui::CalcTextSize(labels[s]).x + 18;
    }
    dl->PopClipRect();
    ImGui::Dummy(ImVec2(width, height));
}

void MemoryWindow::Draw() {
    // Removes the oldest pair once 999 samples are held, before the new pair is added, so at most
    // 999 are kept and the graph's width of 1,000 is not passed. Only the size of a is looked at,
    // so both must be filled together.
    auto trim = [](auto& a, auto& b) {
        if (a.size() >= 999) {
            a.erase(a.begin());
            b.erase(b.begin());
        }
    };
    struct Figures {
        int64_t total = 0, free = 0, peak = 0;
    } figures;
    // The figures come by name through a callback; names other than these three are ignored, and a
    // figure that is not reported stays 0.
    MemoryManager::DumpMemory(
        [](void* context, const char* name, int64_t value) {
            auto* f = static_cast<Figures*>(context);
            if (std::strcmp(name, "totalUsed") == 0)
                f->total = value;
            else if (std::strcmp(name, "free") == 0)
                f->free = value;
            else if (std::strcmp(name, "peakUsage") == 0)
                f->peak = value;
        },
        &figures, true);
    trim(allocated, freeMb);
    allocated.push_back(double(figures.total) / 1048576.0);
    freeMb.push_back(double(figures.free) / 1048576.0);
    trim(touched, collected);
    // Only with valid statistics and a generation from 0 to 4 is there an entry to read. Otherwise
    // zeros are added, so the two histories still grow by one sample for each draw.
    const bool ran = g_GC.statsValid && g_GC.lastCollectedGeneration >= 0 && g_GC.lastCollectedGeneration < 5;
    const GCGeneration* last = ran ? &g_GCGenerations[g_GC.lastCollectedGeneration] : nullptr;
    touched.push_back(last ? last->touched : 0);
    collected.push_back(last ? last->collected : 0);
    if (!sized) {
        ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_Always);
        sized = true;
    }
    if (ImGui::Begin("Memory", &open)) {
        ImGui::Columns(1);
        if (ImGui::CollapsingHeader("Memory##header", ImGuiTreeNodeFlags_DefaultOpen)) {
            ImGui::Columns(2);
            ImGui::TextUnformatted("Allocated memory");
            ImGui::NextColumn();
            ImGui::Text("%lld (0x%08llx) bytes %.2fMB", (long long)figures.total, (long long)figures.total,
                        double(figures.total) / 1048576.0);
            ImGui::NextColumn();
            ImGui::TextUnformatted("Free memory");
            ImGui::NextColumn();
            ImGui::Text("%lld (0x%08llx) bytes %.2fMB", (long long)figures.free, (long long)figures.free,
                        double(figures.free) / 1048576.0);
            ImGui::NextColumn();
            ImGui::Columns(1);
            PlotHistories("Memory Graph", "frames", "MB", "alloc", allocated, "free", freeMb);
        }
        if (ImGui::CollapsingHeader("Garbage Collector##header", ImGuiTreeNodeFlags_DefaultOpen)) {
            if (ImGui::Button("Force Collection"))
                GC_Request();
            ImGui::SameLine();
            if (ImGui::Button("Toggle GC"))
                g_GC.enabled = !g_GC.enabled;
            ImGui::Columns(2);
            // The long long parameter widens each figure to what %lld expects, whatever integer
            // type is passed.
            auto row = [](const char* label, const char* format, long long value) {
                ImGui::TextUnformatted(label);
                ImGui::NextColumn();
                ImGui::Text(format, value);
                ImGui::NextColumn();
            };
            ImGui::TextUnformatted("GC Enabled");
            ImGui::NextColumn();
            ImGui::TextUnformatted(g_GC.enabled ? "true" : "false");
            ImGui::NextColumn();
            row("Objects Touched", "%lld", touched.back());
            row("Objects Collected", "%lld", collected.back());
            row("Traversal Time", "%lld", last ? last->traversalTime : 0);
            row("Collection Time", "%lld", g_GCCollectionTime.load(std::memory_order_relaxed));
            row("GC Frame", "%lld", g_GCFrameCounter);
            row("Generation Collected", "%lld", g_GC.lastCollectedGeneration);
            int32_t perGeneration[5] = {};
            // The table can have gaps, so the walk counts the entries found and stops once
            // g_GCObjectCount have been seen, without going on to the end of the capacity. Objects
            // that are not live count as seen but not towards a generation.
            for (int32_t i = 0, seen = 0; i < g_GCObjectCapacity && seen < g_GCObjectCount; ++i) {
                ScriptObject* o = g_GCObjects[i];
                if (!o)
                    continue;
                ++seen;
                const int32_t g = o->generation;
                if (GC_IsLive(o) && g >= 0 && g < 5)
                    ++perGeneration[g];
            }
            for (int32_t g = 0; g < 5; ++g) {
                char label[32];
                std::snprintf(label, sizeof label, "Generation %d", g);
                row(label, "%lld", perGeneration[g]);
            }
            ImGui::Columns(1);
            PlotHistories("GC graph", "frames", "num objects", "touched", touched, "collected", collected);
        }
    }
    StoreCollapsed();
    ImGui::End();
    ++frame;
}

// Runs while RenderDrawData goes through the list, not when the window is built, so the states
// read here are those in force at drawing time. RestoreFilter must follow in the same list.
void SavePointFilter(const ImDrawList*, const ImDrawCmd* cmd) {
    auto* w = static_cast<TextureWindow*>(cmd->UserCallbackData);
    w->savedFilter[0] = RenderStateManager::GetSamplerState(0, kSS_MagFilter);
    w->savedFilter[1] = RenderStateManager::GetSamplerState(0, kSS_MinFilter);
    RenderStateManager::SetSamplerState(0, kSS_MagFilter, 0);
    RenderStateManager::SetSamplerState(0, kSS_MinFilter, 0);
}
void RestoreFilter(const ImDrawList*, const ImDrawCmd* cmd) {
    auto* w = static_cast<TextureWindow*>(cmd->UserCallbackData);
    RenderStateManager::SetSamplerState(0, kSS_MagFilter, w->savedFilter[0]);
    RenderStateManager::SetSamplerState(0, kSS_MinFilter, w->savedFilter[1]);
}
void SaveBlend(const ImDrawList*, const ImDrawCmd* cmd) {
    auto* w = static_cast<TextureWindow*>(cmd->UserCallbackData);
    w->savedBlend[0] = RenderStateManager::GetRenderState(kRS_SrcBlend);
    w->savedBlend[1] = RenderStateManager::GetRenderState(kRS_SrcBlendAlpha);
    w->savedBlend[2] = RenderStateManager::GetRenderState(kRS_DestBlend);
    w->savedBlend[3] = RenderStateManager::GetRenderState(kRS_DestBlendAlpha);
}
void AlphaBlend(const ImDrawList*, const ImDrawCmd*) {
    // Over white: white scaled by the image's alpha.
    RenderStateManager::SetRenderState(kRS_SeparateAlpha, 1);
    // With these factors the white rectangle beneath becomes white times the image's alpha: an
    // alpha of 128 shows as a grey of 128, and the image's own colours do not show.
    RenderStateManager::SetRenderState(kRS_SrcBlend, 1);       // zero
    RenderStateManager::SetRenderState(kRS_DestBlend, 5);      // source alpha
    RenderStateManager::SetRenderState(kRS_SrcBlendAlpha, 1);  // zero
    RenderStateManager::SetRenderState(kRS_DestBlendAlpha, 2); // one
}
void RestoreBlend(const ImDrawList*, const ImDrawCmd* cmd) {
    auto* w = static_cast<TextureWindow*>(cmd->UserCallbackData);
    RenderStateManager::SetRenderState(kRS_SrcBlend, w->savedBlend[0]);
    RenderStateManager::SetRenderState(kRS_SrcBlendAlpha, w->savedBlend[1]);
    RenderStateManager::SetRenderState(kRS_DestBlend, w->savedBlend[2]);
    RenderStateManager::SetRenderState(kRS_DestBlendAlpha, w->savedBlend[3]);
}

void Checkerboard(ImDrawList* dl, ImVec2 p, float w, float h, float cell, ImU32 lightColour, ImU32 darkColour) {
    // Cells alternate by the parity of row + col, starting with the light colour. They are drawn
    // whole, so a width of 100 with cells of 32 takes four columns.
    for (int32_t row = 0; float(row) * cell < h; ++row)
        for (int32_t col = 0; float(col) * cell < w; ++col) {
            const ImVec2 a(p.x + float(col) * cell, p.y + float(row) * cell);
            dl->AddRectFilled(a, ImVec2(a.x + cell, a.y + cell), ((row + col) & 1) ? darkColour : lightColour);
        }
}

ImU32 Rgb(const float c[3]) {
    return IM_COL32(int(c[0] * 255), int(c[1] * 255), int(c[2] * 255), 255);
}

void TextureWindow::Draw() {
    if (!sized) {
        ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_Always);
        sized = true;
    }
    if (ImGui::Begin("Textures", &open)) {
        ImGui::Columns(2);
        TexturePage* tex = GR_Texture_Get(index, false, false, false, true);
        ImGui::TextUnformatted("Texture Index");
        ImGui::NextColumn();
        ImGui::SliderInt("##1", &index, 0, std::max(0, int32_t(g_TexturePages.size()) - 1), "%d");
        ImGui::NextColumn();
        if (!tex) {
            ImGui::Columns(1);
            ImGui::TextUnformatted("texture is NULL");
        } else {
            auto row = [](const char* label, const char* value) {
                ImGui::TextUnformatted(label);
                ImGui::NextColumn();
                ImGui::TextUnformatted(value);
                ImGui::NextColumn();
            };
            char text[64];
            std::snprintf(text, sizeof text, "%d", int(tex->width));
            row("width", text);
            std::snprintf(text, sizeof text, "%d", int(tex->height));
            row("height", text);
            const bool known = tex->group >= 0 && tex->group < int32_t(g_TextureGroups.size());
            const char* groupName = known ? g_TextureGroups[size_t(tex->group)].name : nullptr;
            row("group", known && groupName ? groupName : "<unknown>");
            std::snprintf(text, sizeof text, "%d", int(tex->indexInGroup));
            row("index in group", text);
            std::snprintf(text, sizeof text, "%d", int(tex->mipLimit));
            row("num mips", text);
            ImGui::Columns(1);
            ImGui::Checkbox("Grid Enable", &grid);
            ImGui::SameLine();
            ImGui::ColorEdit3("dark", dark, ImGuiColorEditFlags_NoInputs);
            ImGui::SameLine();
            ImGui::ColorEdit3("light", light, ImGuiColorEditFlags_NoInputs);
            ImGui::SameLine();
            ImGui::Checkbox("Draw Alpha Enable", &drawAlpha);
            ImGui::SameLine();
            ImGui::Checkbox("Tooltip Zoom Enable", &tooltipZoom);
            ImGui::TextUnformatted("zoom");
            ImGui::SameLine();
            ImGui::SliderInt("##2", &zoom, 1, 5, "%d");
            const int32_t avail = int32_t(ImGui::GetContentRegionAvail().x);
            // Finds the smallest power of two not below the available width and takes half of it,
            // so small changes of the window's size leave the image alone: 500 pixels give 512 and
            // an image 256 wide. The height follows the texture's proportions, and a texture of
            // width 0 gets height 0 instead of a division by zero.
            int32_t pow2 = 1;
            while (pow2 < avail)
                pow2 <<= 1;
            const float d = float(pow2 / 2);
            const float e = tex->width ? float(tex->height) * d / float(tex->width) : 0;
            const ImVec2 p = ImGui::GetCursorScreenPos();
            ImDrawList* dl = ImGui::GetWindowDrawList();
            const ImTextureID image = TextureIdToGui(index);
            auto drawImage = [&](ImDrawList* list, ImVec2 at, float w, float h, ImVec2 uv0, ImVec2 uv1, float cell) {
                // The order in the list is what counts, as the callbacks run only when it is
                // rendered: states are saved before anything is drawn, AlphaBlend is switched on
                // after the white rectangle, and the saved states come back after the image.
                list->AddCallback(SavePointFilter, this);
                list->AddCallback(SaveBlend, this);
                if (grid)
                    Checkerboard(list, at, w, h, cell, Rgb(light), Rgb(dark));
                if (drawAlpha) {
                    list->AddRectFilled(at, ImVec2(at.x + w, at.y + h), 0xFFFFFFFFu);
                    list->AddCallback(AlphaBlend, this);
                }
                list->AddImage(image, at, ImVec2(at.x + w, at.y + h), uv0, uv1, 0xFFFFFFFFu);
                list->AddCallback(RestoreBlend, this);
                list->AddCallback(RestoreFilter, this);
            };
            drawImage(dl, p, d, e, ImVec2(0, 0), ImVec2(1, 1), 32);
            const ImVec2 mouse = ImGui::GetIO().MousePos;
            if (tooltipZoom && d > 0 && e > 0 && mouse.x >= p.x && mouse.y >= p.y && mouse.x <= p.x + d &&
                mouse.y <= p.y + e) {
                // Zoom 3 gives z = 8: a region of 16 by 16 units around the pointer is shown in a
                // square of 256. Zoom 1 gives a region of 64 in a square of 128. The clamps stop
                // the region at the image's edges, and dividing by d and e turns it into texture
                // coordinates.
                const float z = float(1 << zoom), r = 128.0f / z;
                const float rx = std::clamp(mouse.x - p.x - r / 2, 0.0f, std::max(0.0f, d - r));
                const float ry = std::clamp(mouse.y - p.y - r / 2, 0.0f, std::max(0.0f, e - r));
                const float s = std::min(z * 64.0f, 256.0f);
                ImGui::BeginTooltip();
                const ImVec2 at = ImGui::GetCursorScreenPos();
                drawImage(ImGui::GetWindowDrawList(), at, s, s, ImVec2(rx / d, ry / e),
                          ImVec2((rx + r) / d, (ry + r) / e), 16);
                ImGui::Dummy(ImVec2(s, s));
                ImGui::EndTooltip();
            }
        }
    }
    StoreCollapsed();
    ImGui::End();
}

} // namespace

// ---- the window base ----

void DebugOverlayWindow::SyncFromMask() {
    // A window without a bit keeps its own open flag. Masking out Shown keeps the overlay's main
    // bit from being taken for a window's.
    if (maskBit)
        open = (DebugOverlay_OpenMask & maskBit & ~kDebugOverlay_Shown) != 0;
}

void DebugOverlayWindow::PrepareNext() {
    // The mask decides the collapsed state each frame, so show_debug_overlay can change it from
    // outside. A click on the window's arrow lasts because StoreCollapsed reads the state back
    // into the mask.
    ImGui::SetNextWindowCollapsed((DebugOverlay_CollapsedMask & maskBit & ~kDebugOverlay_Shown) != 0, ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(DebugOverlay_Alpha);
}

void DebugOverlayWindow::StoreCollapsed() {
    // Asks about the current window, so it has to run between Begin and End, also when Begin
    // returns false for a collapsed window.
    if (ImGui::IsWindowCollapsed())
        DebugOverlay_CollapsedMask |= maskBit;
    else
        DebugOverlay_CollapsedMask &= ~(maskBit & ~kDebugOverlay_Shown);
}

void DebugOverlayWindow::SyncToMask() {
    if (!maskBit)
        return;
    // Runs after all windows are drawn: open may have changed through the Debug menu or through
    // the close button, for which Begin is given a pointer to it.
    if (open)
        DebugOverlay_OpenMask |= maskBit;
    else
        DebugOverlay_OpenMask &= ~(maskBit & ~kDebugOverlay_Shown);
}

// ---- the frame ----

void DebugOverlay_Init() {
    OverlayState& s = s_overlay;
    s.depth = 0;
    // Set before the marker call at the end, which calls DebugOverlay_Init itself when no frame
    // has begun; otherwise the two would call each other without end.
    s.frameBegun = true;
    s.frameStart = Now();
    s.markerCount = 0;
    DebugOverlay_TextureSwaps = DebugOverlay_VertexBatches = DebugOverlay_BatchReservations = 0;
    s.bindingsAtStart = g_GRDisplay.textureBindings;
    s.drawCallsAtStart = g_BatchStats.drawCalls;
    if (!s.windows) {
        if (!s.created)
            CreateGui();
        CreateWindows();
    }
    // A GUI frame still open from an earlier update, as while the overlay is hidden, is kept:
    // NewFrame may not be called again before that frame has ended. When a new one begins, fonts,
    // input and the atlas must be ready before NewFrame uses them.
    if (s.created && s.guiFramePending == 0) {
        AddPendingFonts();
        UpdateInput();
        if (s.fontTexture == 0)
            CreateFontTexture();
        ImGui::NewFrame();
        s.guiFramePending = 1;
    }
    DebugOverlay_BeginMarker(kTotalColour, "Total");
}

void DebugOverlay_BeginMarker(uint32_t colour, const char* name) {
    OverlayState& s = s_overlay;
    // A marker outside a frame starts one, so the first marker of a frame is Total, at index 0,
    // and the caller's comes after it.
    if (!s.frameBegun)
        DebugOverlay_Init();
    if (s.markerCount >= kMaxMarkers || s.depth >= kMaxMarkerDepth)
        return;
    TimingMarker& m = s.markers[s.markerCount++];
    s.stack[s.depth++] = &m;
    m.start = Now();
    m.colour = colour;
    // The pointer is kept and not the text, so the name must stay valid until the frame's windows
    // are drawn.
    m.name = name;
}

void DebugOverlay_EndMarker() {
    OverlayState& s = s_overlay;
    if (s.depth <= 0)
        return;
    s.stack[--s.depth]->end = Now();
}

int32_t DebugOverlay_MarkerCount() {
    return s_overlay.markerCount;
}
const TimingMarker* DebugOverlay_Marker(int32_t index) {
    return index >= 0 && index < s_overlay.markerCount ? &s_overlay.markers[index] : nullptr;
}

void DebugOverlay_Update() {
    OverlayState& s = s_overlay;
    if (!s.frameBegun)
        DebugOverlay_Init();
    // With the caller's markers all ended, the one still open is Total, so its end marks the end
    // of the frame. Drawing the overlay's windows comes after it and is not part of the measured
    // time.
    if (s.depth > 0)
        DebugOverlay_EndMarker();
    s.depth = 0;
    // The back end counts texture bindings and draw calls; the frame's share of them.
    auto since = [](int64_t now, int64_t start) { return uint32_t(now >= start ? now - start : now); };
    // A counter lower than at the start is taken to have begun again from 0, so its whole value
    // counts: from 900 to 950 gives 50, from 900 to 30 gives 30.
    DebugOverlay_TextureSwaps += since(g_GRDisplay.textureBindings, s.bindingsAtStart);
    DebugOverlay_VertexBatches += since(g_BatchStats.drawCalls, s.drawCallsAtStart);
    s.bindingsAtStart = g_GRDisplay.textureBindings;
    s.drawCallsAtStart = g_BatchStats.drawCalls;
    const uint64_t t = s.markers[0].end - s.markers[0].start;
    const float fps = 1000000.0f / float(t);
    ++DebugOverlay_FrameCount;
    if (s.created && (DebugOverlay_OpenMask & kDebugOverlay_Shown)) {
        // Set before the menu bar is drawn: a scale picked there applies from the next GUI frame,
        // whose DisplaySize is then worked out with it too.
        ImGui::GetIO().DisplayFramebufferScale = ImVec2(DebugOverlay_Scale, DebugOverlay_Scale);
        for (DebugOverlayWindow* w = s.windows; w; w = w->next)
            w->SyncFromMask();
        DrawMenuBar();
        for (DebugOverlayWindow* w = s.windows; w; w = w->next) {
            if (!w->open)
                continue;
            w->PrepareNext();
            w->Draw();
            w->AfterDraw();
        }
        ImGui::Render();
        ImDrawData* data = ImGui::GetDrawData();
        if (data && data->Valid)
            RenderDrawData(data);
        s.guiFramePending = 0;
        for (DebugOverlayWindow* w = s.windows; w; w = w->next)
            w->SyncToMask();
    }
    DebugOverlay_BeginRender();
    DebugOverlay_RealFps = fps;
    // The texture-group text has its own bit and is drawn even while the rest of the overlay is
    // hidden.
    if (DebugOverlay_OpenMask & kDebugOverlay_TextureGroupBit)
        DrawTextureGroupStatus();
    DebugOverlay_EndRender();
    s.frameBegun = false;
}

bool DebugOverlay_WantsKeyboard() {
    // The GUI works out what it wants in NewFrame, which is not called again while the overlay is
    // hidden, so its flag would be out of date then. That is why the Shown bit is tested too.
    return s_overlay.created && (DebugOverlay_OpenMask & kDebugOverlay_Shown) && ImGui::GetCurrentContext() &&
           ImGui::GetIO().WantCaptureKeyboard;
}

bool DebugOverlay_WantsMouse() {
    return s_overlay.created && (DebugOverlay_OpenMask & kDebugOverlay_Shown) && ImGui::GetCurrentContext() &&
           ImGui::GetIO().WantCaptureMouse;
}

void DebugOverlay_AddInputCharacter(uint32_t code) {
    // Only a shown overlay ends its GUI frames, which empties the queue: typing into a hidden one would grow it
    // for the whole run.
    if (s_overlay.created && ImGui::GetCurrentContext() && (DebugOverlay_OpenMask & kDebugOverlay_Shown))
        ImGui::GetIO().AddInputCharacter(code);
}

int32_t DebugOverlay_MapVirtualKey(int32_t code) {
    // Returns the code itself for the keys that are passed on and 0 for the rest: 65 gives 65,
    // while 41 and 93 give 0. The bounds are the smallest and largest cases below, 8 and 222.
    if (code < 8 || code > 222)
        return 0;
    switch (code) {
    case 8:
    case 9:
    case 13:
    case 19:
    case 27:
    case 32:
    case 44:
    case 45:
    case 46:
    case 91:
    case 92:
    case 106:
    case 107:
    case 109:
    case 110:
    case 111:
    case 160:
    case 161:
    case 162:
    case 163:
    case 164:
    case 165:
    case 186:
    case 187:
    case 188:
    case 189:
    case 190:
    case 191:
    case 192:
    case 219:
    case 220:
    case 221:
    case 222:
        return code;
    default:
        break;
    }
    if ((code >= 33 && code <= 40) || (code >= 48 && code <= 57) || (code >= 65 && code <= 90) ||
        (code >= 96 && code <= 105) || (code >= 112 && code <= 123))
        return code;
    return 0;
}

void DebugOverlay_BeginRender() {
    if (!GR_D3D_Device)
        return;
    BeginPixelSpace();
}

void DebugOverlay_EndRender() {
    if (!GR_D3D_Device)
        return;
    EndPixelSpace();
}

int32_t DebugOverlay_DrawText(float x, float y, float sx, float sy, uint32_t colour, const char* text) {
    // The glyphs of the overlay's own font, from its atlas texture.
    if (!text || !s_overlay.created || s_overlay.fontTexture == 0 || !GR_D3D_Device)
        return 0;
    ImFont* font = ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0];
    if (!font)
        return 0;
    D3DTexture* texture = GR_TextureId_Texture(int32_t(s_overlay.fontTexture - 1));
    const size_t length = std::strlen(text);
    // Six vertices are reserved for each byte, the most it can need. Tabs, missing glyphs and
    // invisible ones such as a space use none, and the rest is handed back at the end: "A B"
    // reserves 18, uses 12 and returns 6.
    auto* v = static_cast<Vertex24*>(GR_Batch_Alloc(kPrimitive_TriangleList, texture, 24, int32_t(6 * length)));
    if (!v)
        return 0;
    float pen = float(Double_Trunc32(x));
    const float top = float(Double_Trunc32(y));
    int32_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 9) {
            // Tab stops are 64 pixels apart, counted from the window's left edge and not from x: a
            // pen at 70 moves to 128.
            pen = float((int32_t(pen) + 63) / 64 * 64);
            continue;
        }
        const ImFontGlyph* g = font->FindGlyphNoFallback(ImWchar(c));
        if (!g)
            continue;
        if (g->Visible) {
            const float x0 = pen + g->X0 * sx, x1 = pen + g->X1 * sx;
            const float y0 = top + g->Y0 * sy, y1 = top + g->Y1 * sy;
            const Vertex24 a{g->U0, g->V0, colour, x0, y0, 0.7f}, b{g->U1, g->V0, colour, x1, y0, 0.7f};
            const Vertex24 c2{g->U1, g->V1, colour, x1, y1, 0.7f}, d{g->U0, g->V1, colour, x0, y1, 0.7f};
            Vertex24* q = v + used;
            q[0] = a, q[1] = b, q[2] = c2, q[3] = c2, q[4] = d, q[5] = a;
            used += 6;
        }
        pen += g->AdvanceX * sx;
    }
    if (used < int32_t(6 * length))
        GR_Batch_Return(int32_t(6 * length) - used);
    return int32_t(pen - x);
}

int32_t DebugOverlay_DrawTextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
    if (!format)
        return 0;
    // Longer text is cut to 2,191 characters by vsnprintf. The four outline copies are drawn first
    // so that the text covers them, and the 2 added to the width is the outline's pixel on either
    // side.
    char text[2192];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DebugOverlay_DrawText(x - 1, y - 1, 1, 1, outline, text);
    DebugOverlay_DrawText(x + 1, y - 1, 1, 1, outline, text);
    DebugOverlay_DrawText(x - 1, y + 1, 1, 1, outline, text);
    DebugOverlay_DrawText(x + 1, y + 1, 1, 1, outline, text);
    return DebugOverlay_DrawText(x, y, 1, 1, colour, text) + 2;
}

void DebugOverlay_QueueFont(uint8_t* data, int32_t size, int32_t pixelSize, int32_t rangeKind) {
    // Takes over the data. Nothing is merged here: the font waits until DebugOverlay_Init next
    // starts a GUI frame.
    s_pendingFonts = new PendingFont{s_pendingFonts, data, size, pixelSize, rangeKind};
}

void DebugOverlay_ResetForTests() {
    DebugViews_Reset();
    DebugConsole_Reset();
    // The GUI, its windows and the merged fonts stay as they are; these settings go back to their
    // starting values.
    DebugOverlay_OpenMask = DebugOverlay_CollapsedMask = 0;
    DebugOverlay_Scale = 1.0f;
    DebugOverlay_Alpha = 0.8f;
}

void DebugOverlay_RegisterBuiltins() {
    DebugViews_RegisterBuiltins();
}

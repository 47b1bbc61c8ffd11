// The overlay's Audio window: a plot of the mixer's latest output block (one line per channel) and a table of the
// audio sources. The plot needs the audio library's debug mode (audio_debug), in which the mixer keeps a copy of
// each output block; every call into the library goes through the audio glue's guard and result check.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <vector>

#include "audio/library/ZQAL.h"
#include "audio/Audio.h"
#include "debug/DebugAudioWindow.h"
#include "debug/DebugOverlay.h"
#include "debug/DebugOverlayWindows.h"

AudioPlotState g_AudioPlot;

AudioPlotPoint AudioWindow_SampleGetter(int32_t index, AudioPlotState* plot) {
    const float y = plot->samples[size_t(index) * size_t(plot->channels) + size_t(plot->channel)];
    plot->minimum = std::min(plot->minimum, double(y));
    plot->maximum = std::max(plot->maximum, double(y));
    return {float(index), y};
}

uint32_t AudioWindow_StateColour(uint32_t state) {
    switch (state) {
    case 1: return 0xFFFF00FFu;
    case 2: return 0xFFFFFFFFu;
    case 3: return 0xFF00FFFFu;
    case 4: return 0xFFFFFF00u;
    case 5: return 0xFF0000FFu;
    default: return 0;
    }
}

namespace {

// Line colours of the channels, then again from the first.
constexpr ImU32 kChannelColours[] = {0xFF4FC3F7u, 0xFFFFB74Du, 0xFF81C784u, 0xFFE57373u,
                                     0xFFBA68C8u, 0xFFFFF176u, 0xFFA1887Fu, 0xFF90A4AEu};

// The plot "##MainMix": full width, 200 pixels high, x over [0, frames of the previous capture], y over the range
// seen so far; each channel a line over a fill at half alpha, the legend in the north-east corner.
void DrawMainMix(int32_t previousFrames) {
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x, height = 200;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p0, ImVec2(p0.x + width, p0.y + height), ImGui::GetColorU32(ImGuiCol_FrameBg));
    dl->PushClipRect(p0, ImVec2(p0.x + width, p0.y + height), true);

    ZQAL_DebugOutputBuffer capture{nullptr, 0, 0};
    // A capture taken is given back even when it held no block yet, or the mixer could never swap to a new one.
    const bool acquired = Audio_Guard("Audio_EngineAcquireDebugSignal") &&
                          Audio_CheckResult(ZQAL_DebugGetOutputBuffer(&capture)) == ZQAL_OK;
    const bool taken = acquired && capture.samples;
    AudioPlotState& plot = g_AudioPlot;
    plot.samples = taken ? capture.samples : nullptr;
    plot.frames = taken ? int32_t(capture.frames) : 0;
    plot.channels = taken ? int32_t(capture.channels) : 0;

    const double xRange = previousFrames > 0 ? double(previousFrames) : 1.0;
    const double yLow = plot.minimum, yHigh = plot.maximum > plot.minimum ? plot.maximum : plot.minimum + 1.0;
    auto screen = [&](AudioPlotPoint point) {
        return ImVec2(p0.x + float(double(point.x) / xRange) * width,
                      p0.y + height - float((double(point.y) - yLow) / (yHigh - yLow)) * height);
    };
    const float zeroY = screen({0, float(std::clamp(0.0, yLow, yHigh))}).y;
    float legendX = p0.x + width - 4;
    for (int32_t c = plot.channels - 1; c >= 0; --c) {
        char label[16];
        std::snprintf(label, sizeof label, "ch%d", int(c));
        legendX -= ImGui::CalcTextSize(label).x + 18;
    }
    for (int32_t c = 0; c < plot.channels; ++c) {
        plot.channel = c;
        const ImU32 colour = kChannelColours[size_t(c) % (sizeof kChannelColours / sizeof kChannelColours[0])];
        const ImU32 fill = (colour & 0x00FFFFFFu) | 0x80000000u;
        ImVec2 previous;
        for (int32_t i = 0; i < plot.frames; ++i) {
            const ImVec2 at = screen(AudioWindow_SampleGetter(i, &plot));
            if (i > 0) {
                dl->AddQuadFilled(previous, at, ImVec2(at.x, zeroY), ImVec2(previous.x, zeroY), fill);
                dl->AddLine(previous, at, colour, 1.0f);
            }
            previous = at;
        }
        char label[16];
        std::snprintf(label, sizeof label, "ch%d", int(c));
        const ImVec2 box(legendX, p0.y + 4);
        dl->AddRectFilled(box, ImVec2(box.x + 10, box.y + 10), colour);
        dl->AddText(ImVec2(box.x + 14, box.y - 2), 0xFFFFFFFFu, label);
        legendX += ImGui::CalcTextSize(label).x + 18;
    }
    if (acquired && Audio_Guard("Audio_EngineReleaseDebugSignal")) Audio_CheckResult(ZQAL_DebugReleaseOutputBuffer());
    dl->PopClipRect();
    ImGui::Dummy(ImVec2(width, height));
}

void DrawSources() {
    if (!ImGui::BeginTable("Sources", 8)) return;
    const char* headers[] = {"source", "buffer", "syncSource", "numQueued", "gain", "name", "pos"};
    for (const char* h : headers) ImGui::TableSetupColumn(h, ImGuiTableColumnFlags_WidthFixed, 45);
    ImGui::TableSetupColumn("");
    ImGui::TableHeadersRow();
    uint32_t count = 0;
    std::vector<ZQAL_DebugSourceRow> rows;
    if (Audio_Guard("Audio_EngineGetDebugInfo") && Audio_CheckResult(ZQAL_DebugGetSourceCount(&count)) == ZQAL_OK &&
        count > 0) {
        rows.resize(count);
        if (Audio_CheckResult(ZQAL_DebugGetSourceInfo(rows.data())) != ZQAL_OK) rows.clear();
    }
    for (const ZQAL_DebugSourceRow& row : rows) {
        const uint32_t colour = AudioWindow_StateColour(row.state);
        if (!colour) continue;
        const ImVec4 c = ImGui::ColorConvertU32ToFloat4(colour);
        ImGui::TableNextRow();
        auto cell = [&](const char* format, auto value) {
            ImGui::TableNextColumn();
            ImGui::TextColored(c, format, value);
        };
        cell("%d", int(row.sourceId));
        cell("%d", int(row.bufferId));
        cell("%d", int(row.syncedWith));
        cell("%d", int(row.queuedBuffers));
        cell("%d", int(row.gain));
        cell("%-10s", row.bufferName ? row.bufferName : "none");
        cell("%08x", unsigned(row.positionFrames));
    }
    ImGui::EndTable();
}

class AudioWindow : public DebugOverlayWindow {
  public:
    AudioWindow() : DebugOverlayWindow("Audio", kDebugOverlay_AudioBit) {}
    void Draw() override { DebugOverlay_DrawAudio(this); }
    bool placed = false;
    int32_t previousFrames = 0;
};

}  // namespace

void DebugOverlay_DrawAudio(DebugOverlayWindow* window) {
    auto* w = static_cast<AudioWindow*>(window);
    if (!w->placed) {
        ImGui::SetNextWindowPos(ImVec2(20, 40), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(520, 400), ImGuiCond_Always);
        w->placed = true;
    }
    const bool expanded = ImGui::Begin("Audio", &w->open);
    if (expanded) {
        ImGui::BeginChild("##Audio");
        if (ImGui::CollapsingHeader("Main Mix", ImGuiTreeNodeFlags_DefaultOpen)) {
            DrawMainMix(w->previousFrames);
            w->previousFrames = g_AudioPlot.frames;
        }
        DrawSources();
        ImGui::EndChild();
    }
    w->StoreCollapsed();
    ImGui::End();
}

DebugOverlayWindow* DebugOverlay_CreateAudioWindow() { return new AudioWindow(); }

#pragma once
// The overlay's Audio window (debug/DebugAudioWindow.cpp): its plot state and sample getter, and the row colours
// of the source table.
#include <cstdint>

class DebugOverlayWindow;

// What the plot reads: the capture's interleaved samples, and the lowest and highest sample seen since the start
// of the run (they only widen).
struct AudioPlotState {
    const float* samples = nullptr;
    int32_t frames = 0;
    int32_t channels = 0;
    double minimum = 0, maximum = 0;
    int32_t channel = 0;  // the channel being plotted
};
extern AudioPlotState g_AudioPlot;

struct AudioPlotPoint {
    float x, y;
};
// Point index of the plotted channel: (index, its sample); widens the range seen.
AudioPlotPoint AudioWindow_SampleGetter(int32_t index, AudioPlotState* plot);
// The colour of a source row by state (GUI colour 0xAABBGGRR); 0 for a state that gets no row.
uint32_t AudioWindow_StateColour(uint32_t state);

DebugOverlayWindow* DebugOverlay_CreateAudioWindow();
void DebugOverlay_DrawAudio(DebugOverlayWindow* window);

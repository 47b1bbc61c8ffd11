// The Audio window's plot state and row colours.
#include <gtest/gtest.h>

#include "debug/DebugAudioWindow.h"

namespace {

TEST(DebugAudioWindow, TheSampleGetterReadsOneChannelOfInterleavedFramesAndOnlyWidensTheRange) {
    const float stereo[] = {0.25f, -0.5f, 0.75f, 0.1f, -0.2f, 0.3f};
    AudioPlotState plot;
    plot.samples = stereo;
    plot.frames = 3;
    plot.channels = 2;
    plot.channel = 1;
    // Frame 2 of channel 1 with two channels is element 2 * 2 + 1 = 5, which is 0.3.
    const AudioPlotPoint p = AudioWindow_SampleGetter(2, &plot);
    EXPECT_EQ(p.x, 2.0f);
    EXPECT_EQ(p.y, 0.3f);
    // Channel 1 holds -0.5, 0.1 and 0.3; a getter that strayed into channel 0 would raise the
    // maximum to 0.75.
    for (int32_t i = 0; i < 3; ++i) AudioWindow_SampleGetter(i, &plot);
    EXPECT_DOUBLE_EQ(plot.minimum, double(-0.5f));
    // Widened from the float, because 0.3f and the double 0.3 differ.
    EXPECT_DOUBLE_EQ(plot.maximum, double(0.3f));
    // A quiet block afterwards keeps the range of the loud one.
    const float quiet[] = {0.01f, 0.01f};
    plot.samples = quiet;
    plot.frames = 1;
    plot.channel = 0;
    AudioWindow_SampleGetter(0, &plot);
    EXPECT_DOUBLE_EQ(plot.minimum, double(-0.5f));
    EXPECT_DOUBLE_EQ(plot.maximum, double(0.3f));
}

TEST(DebugAudioWindow, SourcesInTheInitialStateGetNoRowAndStoppedOnesAreRed) {
    // Indexed by state, with 0 meaning no row. Red is the lowest byte, so state 5 is opaque red;
    // state 6 has no colour either.
    const uint32_t expected[] = {0, 0xFFFF00FFu, 0xFFFFFFFFu, 0xFF00FFFFu, 0xFFFFFF00u, 0xFF0000FFu, 0};
    for (uint32_t state = 0; state < 7; ++state) EXPECT_EQ(AudioWindow_StateColour(state), expected[state]) << state;
}

}  // namespace

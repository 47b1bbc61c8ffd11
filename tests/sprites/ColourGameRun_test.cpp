// A game that builds colours from channels and from hue, saturation and value, takes them apart and blends them,
// through the built player, with both spellings of each name; the values it shows are checked against the
// colour arithmetic worked out here in single precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/game/ScriptRun.h"

namespace {

using ColourGameRun = ScriptRun;

// A number as the player prints it: whole numbers bare, others with two decimals.
std::string Printed(double d) {
    char b[64];
    // Whole values take the integer form, so 85.0 gives "85". Anything with a fraction keeps two
    // decimals, so 21.333 gives "21.33".
    if (d == std::trunc(d))
        std::snprintf(b, sizeof b, "%lld", static_cast<long long>(d));
    else
        std::snprintf(b, sizeof b, "%.2f", d);
    return b;
}

// Hue is held on the same scale as the other two, a full turn being 255: green at 120 degrees is
// 85 and blue at 240 is 170.
struct Hsv {
    float h, s, v;
};
// Hue, saturation and value of a 0xBBGGRR colour, each 0..255, as floats.
Hsv ToHsv(int colour) {
    const float r = float(colour & 255) / 255.0f, g = float((colour >> 8) & 255) / 255.0f,
                b = float((colour >> 16) & 255) / 255.0f;
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), delta = mx - mn;
    float h = 0, s = 0;
    // Black has no largest channel to divide by, so it leaves here with hue and saturation 0.
    if (mx != 0) {
        s = delta / mx;
        // A grey has delta 0, which the hue formulas divide by. Skipping them gives 8421504
        // (0x808080) hue 0 and saturation 0, with value 128.
        if (s != 0) {
            // Comparing floats for equality works because mx is a copy of one of the three
            // channels.
            if (r == mx)
                h = (g - b) * 60.0f / delta;
            else if (g == mx)
                h = (b - r) * 60.0f / delta + 120.0f;
            else
                h = (r - g) * 60.0f / delta + 240.0f;
            // The red branch goes negative when blue exceeds green. For (255, 0, 128) it gives
            // -30.12 degrees, which becomes 329.88 and scales to 233.67.
            if (h < 0)
                h += 360.0f;
        }
    }
    return {std::clamp(h * 255.0f / 360.0f, 0.0f, 255.0f), std::clamp(s * 255.0f, 0.0f, 255.0f),
            std::clamp(mx * 255.0f, 0.0f, 255.0f)};
}

// Calls in the script and strings in the expected list are paired by position, so adding a show
// means adding its result at the same place below.
TEST_F(ColourGameRun, ChannelsHueSaturationAndValueComeBackAsTheColourArithmeticGives) {
    EntryRunResult r = RunScript(R"(
show(make_color_rgb(255, 128, 0))
show(make_colour_rgb(256, 0, 0))
show(make_color_rgb(-1, 0, 0))
show(make_color_rgb(0, 0, 255))
c = make_color_rgb(86, 52, 18)
show(color_get_red(c))
show(color_get_green(c))
show(color_get_blue(c))
show(colour_get_red(c))
show(colour_get_green(c))
show(colour_get_blue(c))
show(colour_get_red(-1))
show(colour_get_blue(305419896))
show(color_get_hue(255))
show(color_get_hue(65280))
show(color_get_hue(16711680))
show(color_get_hue(make_color_rgb(255, 128, 0)))
show(color_get_hue(make_color_rgb(255, 0, 128)))
show(color_get_hue(make_color_rgb(30, 200, 90)))
show(color_get_hue(make_color_rgb(10, 60, 250)))
show(color_get_saturation(make_color_rgb(255, 128, 0)))
show(colour_get_saturation(make_color_rgb(200, 100, 50)))
show(color_get_value(make_color_rgb(0, 0, 200)))
show(colour_get_value(make_color_rgb(10, 60, 250)))
show(color_get_hue(8421504))
show(color_get_saturation(8421504))
show(colour_get_value(8421504))
show(color_get_saturation(0))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    // Shifts bind tighter than the bitwise or, so red lands in the low byte: (255, 128, 0) is 255
    // + 128 * 256 = 33023.
    auto rgb = [](int red, int green, int blue) { return red | green << 8 | blue << 16; };
    // Channels are not cut to a byte when combined: a red of 256 shows as 256, spilling into
    // green, and -1 sets every bit and shows as -1. The getters do mask, so the red of -1 is 255.
    EXPECT_EQ(Shown(r), (std::vector<std::string>{"33023",
                                                  "256",
                                                  "-1",
                                                  "16711680",
                                                  "86",
                                                  "52",
                                                  "18",
                                                  "86",
                                                  "52",
                                                  "18",
                                                  "255",
                                                  std::to_string(0x34), // 0x12345678 >> 16 & 255
                                                  "0",
                                                  "85",
                                                  "170",
                                                  Printed(ToHsv(rgb(255, 128, 0)).h),
                                                  Printed(ToHsv(rgb(255, 0, 128)).h),
                                                  Printed(ToHsv(rgb(30, 200, 90)).h),
                                                  Printed(ToHsv(rgb(10, 60, 250)).h),
                                                  "255",
                                                  Printed(ToHsv(rgb(200, 100, 50)).s),
                                                  "200",
                                                  Printed(ToHsv(rgb(10, 60, 250)).v),
                                                  "0",
                                                  "0",
                                                  "128",
                                                  "0"}));
    // The fractional hues themselves, so that a wrong formula cannot hide behind the same one here.
    EXPECT_EQ(Printed(ToHsv(rgb(255, 128, 0)).h), "21.33");
    // Covers the wrapped hue, which the 21.33 case does not reach.
    EXPECT_EQ(Printed(ToHsv(rgb(255, 0, 128)).h), "233.67");
}

// A colour from hue, saturation and value, channels each truncate(x 255 + 0.5); the arguments are clamped first.
int FromHsv(float hue, float saturation, float value) {
    // Expects values already within 0..255; the test gives its out-of-range calls literal results
    // instead of asking this function.
    float h = hue * 360.0f / 255.0f;
    // Hue 255 is exactly 360 degrees, the same red as 0. Left at 360 it would give sector 6, fall
    // to the last row of the table and come out magenta.
    if (h == 360.0f)
        h = 0;
    const float s = saturation / 255.0f, v = value / 255.0f;
    // With no saturation all three channels stay at the value whatever the hue, so (0, 0, 128) is
    // 0x808080.
    float rgb[3] = {v, v, v};
    if (s != 0) {
        h /= 60.0f;
        // i is the 60-degree sector and f the position within it; p is the lowest channel, q falls
        // and t rises across the sector. Hue 21, saturation 200, value 180 gives i 0 and f 0.494,
        // hence red 180, green 109 and blue 39.
        const int i = int(h);
        const float f = h - float(i), p = (1 - s) * v, q = (1 - f * s) * v, t = (1 - (1 - f) * s) * v;
        const float table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
        // Any sector outside 0..4 uses the last row, which keeps the index inside the table.
        const float* row = table[i >= 0 && i < 5 ? i : 5];
        std::copy(row, row + 3, rgb);
    }
    int out = 0;
    for (int k = 0; k < 3; ++k)
        out |= std::clamp(int(rgb[k] * 255.0f + 0.5f), 0, 255) << (8 * k);
    return out;
}

TEST_F(ColourGameRun, HsvColoursAndBlendsFollowTheirRounding) {
    // Two calls leave the range on purpose: (300, -5, 128) clamps to zero saturation and gives the
    // plain grey, while (-40, 400, 300) clamps to (0, 255, 255), which is red. The first merge
    // passes 0x7F123456 with amount 0 and must lose its top byte, and the last moves a quarter of
    // the way, 10 to 110 giving 35.
    EntryRunResult r = RunScript(R"(
show(make_color_hsv(255, 255, 255))
show(make_colour_hsv(85, 255, 255))
show(make_color_hsv(0, 0, 128))
show(make_color_hsv(300, -5, 128))
show(make_colour_hsv(21, 200, 180))
show(make_color_hsv(140, 90, 250))
show(make_color_hsv(230.5, 255, 99.5))
show(make_color_hsv(-40, 400, 300))
show(merge_colour(2131899478, 0, 0))
show(merge_color(0, 1193046, 1))
show(merge_color(make_color_rgb(0, 1, 255), make_color_rgb(1, 2, 0), 0.5))
show(merge_colour(0, 255, 2))
show(merge_color(255, 0, -1))
show(merge_colour(make_color_rgb(10, 20, 30), make_color_rgb(110, 220, 130), 0.25))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    // 0.5 rounds to 0 and 1.5 to 2 (ties to even); 127.5 to 128; 510 keeps its low 8 bits, 254.
    EXPECT_EQ(Shown(r), (std::vector<std::string>{
                            "255", "65280", "8421504", "8421504", std::to_string(FromHsv(21, 200, 180)),
                            std::to_string(FromHsv(140, 90, 250)), std::to_string(FromHsv(230.5f, 255, 99.5f)), "255",
                            std::to_string(0x123456), std::to_string(0x123456), std::to_string(2 << 8 | 128 << 16),
                            "254", "254", std::to_string(35 | 70 << 8 | 55 << 16)}));
}

} // namespace

// Each effect on a known signal against its formula, written out independently here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "AudioFixture.h"
#include "audio/library/mixer/DelayReverbEffects.h"
#include "audio/library/mixer/FilterEffects.h"
#include "audio/library/mixer/LevelEffects.h"

namespace {

const DeviceFormat kStereo48k{48000, 2};

std::shared_ptr<AudioEffect> Make(EffectType type, std::vector<double> params, DeviceFormat f = kStereo48k) {
    return AudioEffectFactory_Create(uint32_t(type), params.data(), f);
}

std::vector<float> Sine(double hz, int frames, int channels = 1, double amplitude = 0.5) {
    std::vector<float> v(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) v[size_t(i) * channels + c] = float(amplitude * std::sin(2 * M_PI * hz * i / 48000));
    return v;
}

class EffectsTest : public ::testing::Test {
  protected:
    void SetUp() override { InstallDefaultHost(); }
};

}  // namespace

TEST_F(EffectsTest, ClampsBypassAndHandles) {
    uint32_t count = 0;
    const EffectParamDesc* table = Effect_ParamTable(uint32_t(EffectType::Tremolo), &count);
    ASSERT_EQ(count, 5u);
    EXPECT_EQ(Effect_Clamp(table[4], 7), 4);
    EXPECT_EQ(Effect_Clamp(table[4], -2.5), 0);
    EXPECT_EQ(Effect_Clamp(table[1], std::nan("")), 0);
    auto g = Make(EffectType::Gain, {0, 0.5});
    for (double v : {0.5, -1.0, std::nan("")}) {
        g->SetBypass(v);
        EXPECT_EQ(g->IsBypassed(), v == 0.5) << v;
    }
    const uint32_t before = AudioEffect_PeekNextHandle();
    auto a = Make(EffectType::Gain, {0, 1}), b = Make(EffectType::Gain, {0, 1});
    EXPECT_EQ(a->GetHandle(), before);
    EXPECT_EQ(b->GetHandle(), before + 1);
    EXPECT_EQ(AudioEffectFactory_Create(12, std::vector<double>(8, 0).data(), kStereo48k), nullptr);
    EXPECT_EQ(AudioEffect_PeekNextHandle(), before + 2);  // an unknown type takes no handle
}

TEST_F(EffectsTest, GainAndRamp) {
    auto g = Make(EffectType::Gain, {0, 0.5});
    std::vector<float> x = Sine(1000, 64, 2);
    std::vector<float> y = x;
    g->Process(y.data(), 2, 64);
    for (size_t i = 0; i < x.size(); ++i) EXPECT_FLOAT_EQ(y[i], float(double(x[i]) * 0.5));
    RampedParam r;
    r.Init(0.8f);
    r.Set(0.2f);
    const float step = float(double(0.2f - 0.8f) / 720.0);
    float expect = 0.8f;
    for (int i = 0; i < 720; ++i) {
        expect += step;
        ASSERT_FLOAT_EQ(r.Next(), expect) << i;
    }
    EXPECT_EQ(r.Next(), 0.2f);
}

TEST_F(EffectsTest, GainStageOverAnyBlockShapeHoldsItsGainAndFullScale) {
    // Blocks of every shape, their lengths not a multiple of a vector of samples, take the gain on every sample;
    // products beyond the float range are held at the largest float, NaN becomes 0.
    struct Case {
        double gain;
        int channels, frames;
    } cases[] = {{0.5, 1, 1}, {0.5, 2, 7}, {3.7, 6, 13}, {0, 8, 5}, {1e30, 2, 9}};
    for (const Case& c : cases) {
        auto g = Make(EffectType::Gain, {0, c.gain});
        std::vector<float> x(size_t(c.channels) * c.frames);
        for (size_t i = 0; i < x.size(); ++i) x[i] = i % 5 == 4 ? FLT_MAX : float(i % 7) * 0.125f - 0.3f;
        if (x.size() > 2) x[2] = NAN;
        std::vector<float> y = x;
        for (int block = 0; block < 2; ++block) {  // the second block starts from the gain the first ended on
            y = x;
            g->Process(y.data(), c.channels, c.frames);
            for (size_t i = 0; i < x.size(); ++i) {
                const double v = double(x[i]) * c.gain;
                const float expect = v != v ? 0.0f : v > FLT_MAX ? FLT_MAX : v < -FLT_MAX ? -FLT_MAX : float(v);
                ASSERT_EQ(y[i], expect) << "gain " << c.gain << " block " << block << " sample " << i;
            }
        }
    }
}

TEST_F(EffectsTest, LowPassFollowsTheCookbookBiquad) {
    auto f = Make(EffectType::LPF2, {0, 500, 1.5});
    std::vector<float> x = Sine(3000, 2000, 2), y = x;
    f->Process(y.data(), 2, 2000);
    const double w0 = 500 * 6.2831854820251465 / 48000, c = std::cos(w0), alpha = std::sin(w0) / 3.0;
    const double a0 = 1 + alpha, b0 = (1 - c) / 2 / a0, b1 = (1 - c) / a0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int i = 0; i < 2000; ++i) {
        const float in = x[size_t(i) * 2];
        const double out = b0 * in + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, y2 = y1, x1 = in, y1 = float(out);
        ASSERT_FLOAT_EQ(y[size_t(i) * 2], float(out)) << i;
        ASSERT_FLOAT_EQ(y[size_t(i) * 2 + 1], float(out)) << i;
    }
    // 3 kHz through a 500 Hz second-order low pass: the steady amplitude falls by far more than 20 dB.
    float peak = 0;
    for (int i = 1500; i < 2000; ++i) peak = std::max(peak, std::fabs(y[size_t(i) * 2]));
    EXPECT_LT(peak, 0.5f * 0.05f);
    auto& lp = static_cast<BiquadEffect&>(*f);
    lp.UpdateParams(1, 30000);
    EXPECT_DOUBLE_EQ(lp.Frequency(), 21600);
    lp.OnSampleRate({44100, 2});
    EXPECT_DOUBLE_EQ(lp.Frequency(), 21600);  // kept until set again
    lp.UpdateParams(1, 30000);
    EXPECT_DOUBLE_EQ(lp.Frequency(), 19845);
    lp.UpdateParams(1, 5);
    EXPECT_DOUBLE_EQ(lp.Frequency(), 10);
}

TEST_F(EffectsTest, ShelvesAndPeakWithGainOnePassAndEqBypass) {
    for (EffectType t : {EffectType::PeakEQ, EffectType::LoShelf, EffectType::HiShelf}) {
        auto f = Make(t, {0, 1000, 1, 1.0});
        std::vector<float> x = Sine(440, 512), y = x;
        f->Process(y.data(), 1, 512);
        for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(y[i], x[i], 1e-5) << int(t) << " " << i;
    }
    auto eq = Make(EffectType::EQ, {1});
    auto band = Make(EffectType::Gain, {0, 0.25});
    static_cast<EQEffect&>(*eq).SetSubEffect(0, band);
    std::vector<float> x = Sine(440, 64), y = x;
    eq->Process(y.data(), 1, 64);
    EXPECT_EQ(y, x);  // bypassed: the input is put back
    eq->SetBypass(0);
    eq->Process(y.data(), 1, 64);
    EXPECT_FLOAT_EQ(y[10], float(double(x[10]) * 0.25));
    band.reset();  // the band's last owner lets go: its slot empties by itself
    y = x;
    eq->Process(y.data(), 1, 64);
    EXPECT_EQ(y, x);
}

TEST_F(EffectsTest, DelayReturnsAnImpulseAtItsTime) {
    auto d = Make(EffectType::Delay, {0, 0.5, 0.5, 1.0}, {48000, 1});
    std::vector<float> x(60000, 0.0f);
    x[0] = 1.0f;
    d->Process(x.data(), 1, 60000);
    EXPECT_FLOAT_EQ(x[24001], 1.0f);
    EXPECT_FLOAT_EQ(x[48002], 0.5f);
    for (size_t i = 0; i < x.size(); ++i)
        if (i != 24001 && i != 48002) {
            ASSERT_EQ(x[i], 0.0f) << i;
        }
    auto zero = Make(EffectType::Delay, {0, 0, 0, 1.0}, {48000, 6});
    std::vector<float> y(6 * 4, 0.0f);
    for (int c = 0; c < 6; ++c) y[size_t(c)] = float(c + 1);
    zero->Process(y.data(), 6, 4);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(y[size_t(6 + c)], float(c + 1)) << c;  // exactly one frame later
}

TEST_F(EffectsTest, BitcrusherHoldsAndQuantises) {
    auto b = Make(EffectType::Bitcrusher, {0, 1, 4, 8, 1});
    std::vector<float> x(12);
    for (int i = 0; i < 12; ++i) x[size_t(i)] = 0.01f * float(i + 1);
    std::vector<float> y = x;
    b->Process(y.data(), 1, 12);
    for (int i = 0; i < 12; ++i) {
        const double held = x[size_t(i / 4 * 4)];
        EXPECT_FLOAT_EQ(y[size_t(i)], float(std::round(held * 127) / 127)) << i;
    }
    auto full = Make(EffectType::Bitcrusher, {0, 1, 1, 16, 1});
    std::vector<float> z = {2.0f, -0.5f};
    full->Process(z.data(), 1, 2);
    EXPECT_FLOAT_EQ(z[0], 1.0f);
    EXPECT_FLOAT_EQ(z[1], -0.5f);
}

TEST_F(EffectsTest, TremoloSquareGatesAndOffsetsOddChannels) {
    auto t = Make(EffectType::Tremolo, {0, 5, 1, 0.5, 3});
    std::vector<float> x(9600 * 2, 1.0f);
    t->Process(x.data(), 2, 9600);
    // Shape 3 is 0 for the first half of each 0.2 s cycle; the odd channel runs half a cycle later.
    EXPECT_EQ(x[100 * 2], 0.0f);
    EXPECT_EQ(x[100 * 2 + 1], 1.0f);
    EXPECT_EQ(x[6000 * 2], 1.0f);
    EXPECT_EQ(x[6000 * 2 + 1], 0.0f);
}

TEST_F(EffectsTest, CompressorSettlesAtItsRatio) {
    // 12 dB above a threshold of 0.125 with ratio 4: a reduction of 9 dB once the envelope has settled.
    const double amplitude = 0.125 * std::pow(10.0, 12.0 / 20.0);
    auto c = Make(EffectType::Compressor, {0, 1, 0.125, 4, 0.001, 0.01, 1});
    std::vector<float> x(48000, float(amplitude));
    c->Process(x.data(), 1, 48000);
    EXPECT_NEAR(20 * std::log10(double(x.back()) / double(float(amplitude))), -9.0, 0.01);
    EXPECT_NEAR(static_cast<CompressorEffect&>(*c).Follower().AttackCoefficient(), std::exp(-1.0 / 48.0), 1e-12);
    auto at = Make(EffectType::Compressor, {0, 1, 0.125, 4, 0.05, 0.25, 1});
    std::vector<float> y(4800, 0.125f);
    at->Process(y.data(), 1, 4800);
    EXPECT_FLOAT_EQ(y.back(), 0.125f);  // at the threshold: no reduction
}

TEST_F(EffectsTest, ReverbFirstEchoAtTheShortestComb) {
    auto r = Make(EffectType::Reverb1, {0, 0.5, 0.1, 1.0});
    auto& rev = static_cast<Reverb1Effect&>(*r);
    EXPECT_FLOAT_EQ(Make(EffectType::Reverb1, {0, 0, 1, 0.5}) ? static_cast<Reverb1Effect&>(
                        *Make(EffectType::Reverb1, {0, 0, 1, 0.5})).RoomSize() : 0, 0.7f);
    std::vector<float> x(2000 * 2, 0.0f);
    x[0] = x[1] = 1.0f;
    rev.Process(x.data(), 2, 2000);
    // The combs answer first at 1116 frames (even channel) and 1139 (odd); nothing comes out before.
    int firstEven = -1, firstOdd = -1;
    for (int i = 0; i < 2000; ++i) {
        if (firstEven < 0 && x[size_t(i) * 2] != 0.0f) firstEven = i;
        if (firstOdd < 0 && x[size_t(i) * 2 + 1] != 0.0f) firstOdd = i;
    }
    EXPECT_EQ(firstEven, 1116);
    EXPECT_EQ(firstOdd, 1139);
    // A mono block reaching the stereo reverb (a device that has just become mono, before the effects hear of
    // it) is walked as mono: its channel still rings, and nothing past the block's end is touched.
    auto wide = Make(EffectType::Reverb1, {0, 0.5, 0.1, 1.0});
    std::vector<float> mono(2000 * 2, 7.0f);
    std::fill(mono.begin(), mono.begin() + 2000, 0.0f);
    mono[0] = 1.0f;
    wide->Process(mono.data(), 1, 2000);
    EXPECT_EQ(std::find_if(mono.begin(), mono.begin() + 2000, [](float v) { return v != 0.0f; }) - mono.begin(), 1116);
    EXPECT_EQ(std::count(mono.begin() + 2000, mono.end(), 7.0f), 2000);
    rev.OnSampleRate({48000, 1});
    EXPECT_EQ(rev.ConfiguredChannels(), 1);
    rev.OnSampleRate({48000, 2});
    EXPECT_EQ(rev.CombAt(1, 0).buffer[0], 0.0f);  // a fresh, silent channel
}

// Every parameter at the top of its range and a block holding infinities, NaN and the largest floats: what each
// effect writes stays finite, and once the values are set back its memories hold no NaN or infinity that would
// keep it silent (or ringing at infinity) for good.
TEST_F(EffectsTest, ExtremeValuesAndInputsLeaveOutputAndMemoriesFinite) {
    const double M = DBL_MAX;
    struct Case {
        EffectType type;
        std::vector<double> params;
        std::vector<std::pair<uint32_t, double>> back;  // the values set once the extreme block has passed
    } cases[] = {
        {EffectType::Bitcrusher, {0, M, 1, 16, 1}, {{1, 1.0}}},
        {EffectType::Delay, {0, 0.001, 1, 1}, {{2, 0.5}}},
        {EffectType::Gain, {0, M}, {{1, 1.0}}},
        {EffectType::HPF2, {0, 1000, 1}, {}},
        {EffectType::LPF2, {0, 1000, 1}, {}},
        {EffectType::Reverb1, {0, 1, 0, 1}, {}},
        {EffectType::Tremolo, {0, 20, 1, 0.5, 2}, {}},
        {EffectType::PeakEQ, {0, 1000, 1, M}, {{3, 1.0}}},
        {EffectType::HiShelf, {0, 1000, 1, M}, {{3, 1.0}}},
        {EffectType::LoShelf, {0, 1000, 1, M}, {{3, 1.0}}},
        {EffectType::Compressor, {0, M, 0.125, 4, 0.001, 0.01, M}, {{1, 1.0}, {6, 1.0}}},
    };
    const float inf = INFINITY, nan = std::nanf("");
    const std::vector<float> wild = {0.5f, inf, -inf, nan, FLT_MAX, -FLT_MAX, 1.0f, 0.0f, -0.25f, 2.0f};
    for (const Case& c : cases) {
        auto fx = Make(c.type, c.params);
        std::vector<float> x;
        for (size_t i = 0; i < 480; ++i) x.insert(x.end(), {wild[i % wild.size()], wild[(i + 3) % wild.size()]});
        auto unfinite = [](const std::vector<float>& v) {
            return std::count_if(v.begin(), v.end(), [](float s) { return !std::isfinite(s); });
        };
        fx->Process(x.data(), 2, 480);
        EXPECT_EQ(unfinite(x), 0) << "type " << int(c.type);
        for (const auto& [index, value] : c.back) fx->UpdateParams(index, value);
        std::vector<float> y = Sine(440, 48000, 2);
        fx->Process(y.data(), 2, 48000);
        EXPECT_EQ(unfinite(y), 0) << "type " << int(c.type) << ", set back";
    }
}

// A shelf at the top of its gain range boosts the band it shelves to full scale, as a smaller boost does; its gain
// squared is beyond the doubles, and the coefficients made from it were infinite, so that it gave silence.
TEST_F(EffectsTest, AShelfAtTheTopOfItsGainBoostsItsBandToFullScale) {
    const struct {
        EffectType type;
        double corner, gain;
        double hz;  // a tone in the shelved band
    } cases[] = {
        {EffectType::HiShelf, 1000, DBL_MAX, 5000},  {EffectType::HiShelf, 1000, 1e308, 5000},
        {EffectType::HiShelf, 1000, 1e30, 5000},     {EffectType::LoShelf, 1000, DBL_MAX, 100},
        {EffectType::LoShelf, 21600, DBL_MAX, 5000}, {EffectType::LoShelf, 21600, 1e30, 5000},
    };
    for (const auto& c : cases) {
        auto fx = Make(c.type, {0, c.corner, 1, c.gain});
        std::vector<float> x = Sine(c.hz, 4800, 2);
        fx->Process(x.data(), 2, 4800);
        const size_t loud =
            size_t(std::count_if(x.begin() + 200, x.end(), [](float v) { return std::fabs(v) > 1.0f; }));
        EXPECT_GT(loud, (x.size() - 200) * 9 / 10) << "type " << int(c.type) << " corner " << c.corner << " gain "
                                                    << c.gain;
        EXPECT_EQ(std::count_if(x.begin(), x.end(), [](float v) { return !std::isfinite(v); }), 0);
    }
}

// Once a sound has stopped, every effect that remembers it decays to exact zeros: a filter's memories, an echo in
// the delay line, the compressor's envelope and a glide towards 0 would otherwise settle on denormals and stay on
// them for good (each step of the decay rounds back to the same tiny value), slowing every block after.
TEST_F(EffectsTest, StateDecaysToExactZerosAfterASoundStops) {
    auto denormal = [](double v) { return v != 0 && std::fabs(v) < double(FLT_MIN); };
    auto denormalDouble = [](double v) { return std::fpclassify(v) == FP_SUBNORMAL; };
    struct Case {
        EffectType type;
        std::vector<double> params;
    } cases[] = {
        {EffectType::LPF2, {0, 200, 1}},
        {EffectType::LPF2, {0, 20, 1}},
        {EffectType::HPF2, {0, 30, 2}},
        {EffectType::PeakEQ, {0, 300, 4, 8}},
        {EffectType::HiShelf, {0, 2000, 1, 0.5}},
        {EffectType::LoShelf, {0, 100, 1, 4}},
        {EffectType::EQ, {0}},
        {EffectType::Delay, {0, 0.01, 0.8, 0.5}},
        {EffectType::Compressor, {0, 4, 0.01, 4, 0.001, 0.01, 1}},
        {EffectType::Reverb1, {0, 0, 1, 1}},
        {EffectType::Tremolo, {0, 5, 1, 0.5, 2}},
        {EffectType::Bitcrusher, {0, 1, 1, 16, 1}},
    };
    const int kSilence = 48000 * 12;
    for (const Case& c : cases) {
        auto fx = Make(c.type, c.params);
        auto band = Make(EffectType::LPF2, {0, 200, 1});
        if (c.type == EffectType::EQ) static_cast<EQEffect*>(fx.get())->SetSubEffect(0, band);
        std::vector<float> x = Sine(110, 4800, 2, 0.9);
        fx->Process(x.data(), 2, 4800);
        std::vector<float> y(size_t(kSilence) * 2, 0.0f);
        fx->Process(y.data(), 2, kSilence);
        // The last second of the output is silence itself.
        for (size_t i = size_t(kSilence - 48000) * 2; i < y.size(); ++i)
            ASSERT_EQ(y[i], 0.0f) << "type " << int(c.type) << " sample " << i;
        const auto* filter = dynamic_cast<const BiquadEffect*>(c.type == EffectType::EQ ? band.get() : fx.get());
        for (int ch = 0; filter && ch < 2; ++ch) {
            float m[4];
            filter->Memories(ch, m);
            for (int k = 0; k < 4; ++k) EXPECT_FALSE(denormal(m[k])) << "type " << int(c.type) << " memory " << k;
        }
        if (const auto* delay = dynamic_cast<const DelayEffect*>(fx.get())) {
            const DelayLine& line = delay->Line();
            for (uint32_t f = 0; f < line.GetFrames(); ++f)
                for (uint32_t ch = 0; ch < line.GetChannels(); ++ch)
                    ASSERT_FALSE(denormal(line.GetSample(ch, f))) << "delay line frame " << f;
        }
        if (const auto* compressor = dynamic_cast<const CompressorEffect*>(fx.get()))
            EXPECT_FALSE(denormalDouble(compressor->Envelope())) << compressor->Envelope();
    }
    // A smoothed value gliding to 0 arrives there.
    SmoothedParam glide;
    glide.Init(1.0);
    glide.SetTarget(0.0);
    for (int i = 0; i < 48000; ++i) glide.Next();
    EXPECT_EQ(glide.current.load(), 0.0);
}

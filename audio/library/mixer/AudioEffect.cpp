/*
 * Holds the parameter tables of the mixer's effect types and builds the effects. A type number is
 * checked against kEffectTypeCount before it picks a row of kTables or a case of the factory, so
 * an unknown type yields null instead of a read past the array. Callers look up a table, bring
 * values into range with Effect_Clamp and pass one value per parameter to the factory, which does
 * no clamping of its own. Each effect built takes the next number of a shared counter as its
 * handle.
 */
#include "audio/library/mixer/AudioEffect.h"

#include <cmath>

#include "audio/library/mixer/DelayReverbEffects.h"
#include "audio/library/mixer/FilterEffects.h"
#include "audio/library/mixer/LevelEffects.h"

namespace {

// Stands for "no upper limit" yet is finite, so Effect_Clamp turns an infinite gain into DBL_MAX.
constexpr double kMax = DBL_MAX;

// Goes first in each table so that index 0 is bypass for every type; as an integer parameter it
// comes out of Effect_Clamp as 0 or 1 (0.9 gives 0).
#define BYPASS {"bypass", 0, 1, 0, true}
const EffectParamDesc kBitcrusher[] = {BYPASS, {"gain", 0, kMax, 1.0, false}, {"factor", 1, 100, 20, true},
                                       {"resolution", 2, 16, 8, true}, {"mix", 0, 1, 0.8, false}};
const EffectParamDesc kDelay[] = {BYPASS, {"time", 0, 5, 0.2, false}, {"feedback", 0, 1, 0.5, false},
                                  {"mix", 0, 1, 0.35, false}};
const EffectParamDesc kGain[] = {BYPASS, {"gain", 0, kMax, 0.5, false}};
const EffectParamDesc kHPF2[] = {BYPASS, {"cutoff", 10, 21600, 1500, false}, {"q", 1, 100, 1.5, false}};
const EffectParamDesc kLPF2[] = {BYPASS, {"cutoff", 10, 21600, 500, false}, {"q", 1, 100, 1.5, false}};
const EffectParamDesc kReverb1[] = {BYPASS, {"size", 0, 1, 0.7, false}, {"damp", 0, 1, 0.1, false},
                                    {"mix", 0, 1, 0.35, false}};
const EffectParamDesc kTremolo[] = {BYPASS, {"rate", 0, 20, 5, false}, {"intensity", 0, 1, 1.0, false},
                                    {"offset", 0, 1, 0, false}, {"shape", 0, 4, 0, true}};
// The gain of this table and of the two shelf tables has a floor above 0: Effect_Clamp turns 0
// into 0.000001 here, while kGain lets 0 through.
const EffectParamDesc kPeakEQ[] = {BYPASS, {"freq", 10, 21600, 1500, false}, {"q", 1, 100, 1.0, false},
                                   {"gain", 0.000001, kMax, 0.01, false}};
const EffectParamDesc kHiShelf[] = {BYPASS, {"freq", 10, 21600, 5000, false}, {"q", 1, 100, 1.0, false},
                                    {"gain", 0.000001, kMax, 0.01, false}};
const EffectParamDesc kLoShelf[] = {BYPASS, {"freq", 10, 21600, 500, false}, {"q", 1, 100, 1.0, false},
                                    {"gain", 0.000001, kMax, 0.01, false}};
const EffectParamDesc kEQ[] = {BYPASS};
const EffectParamDesc kCompressor[] = {BYPASS,
                                       {"ingain", 0, kMax, 1.0, false},
                                       {"threshold", 0.001, 1, 0.125, false},
                                       {"ratio", 1, kMax, 4, false},
                                       {"attack", 0.001, 0.1, 0.05, false},
                                       {"release", 0.01, 1, 0.25, false},
                                       {"outgain", 0, kMax, 1.0, false}};
#undef BYPASS

struct TableEntry {
    const EffectParamDesc* table;
    uint32_t count;
};
// Takes the count from the array itself, so a parameter added to a table is counted without
// further edits (kDelay gives 4, bypass included).
#define ENTRY(t) {t, uint32_t(sizeof(t) / sizeof(t[0]))}
// Indexed by the EffectType number, so the rows must stay in the order of that enum; a type added
// to the count without a row here would get a null table.
const TableEntry kTables[kEffectTypeCount] = {ENTRY(kBitcrusher), ENTRY(kDelay),   ENTRY(kGain),    ENTRY(kHPF2),
                                              ENTRY(kLPF2),       ENTRY(kReverb1), ENTRY(kTremolo), ENTRY(kPeakEQ),
                                              ENTRY(kHiShelf),    ENTRY(kLoShelf), ENTRY(kEQ),      ENTRY(kCompressor)};
#undef ENTRY

// Constructed only on the library's thread.
std::atomic<uint32_t> s_nextHandle{0};

}  // namespace

const EffectParamDesc* Effect_ParamTable(uint32_t type, uint32_t* count) {
    if (type >= kEffectTypeCount) {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = kTables[type].count;
    return kTables[type].table;
}

double Effect_Clamp(const EffectParamDesc& desc, double v) {
    double x = v > desc.max ? desc.max : v;
    x = x > desc.min ? x : desc.min;
    if (desc.integer) x = std::trunc(x);
    return x;
}

AudioEffect::AudioEffect() : m_handle(s_nextHandle.fetch_add(1)) {}

void AudioEffect::SetBypass(double value) {
    // NaN fails both comparisons and counts as 0, so it switches bypass off. Nothing is truncated
    // here: 0.2 stays 0.2 and switches it on.
    const double v = value > 1.0 ? 1.0 : (value > 0.0 ? value : 0.0);
    m_bypass.store(v != 0.0, std::memory_order_relaxed);
}

uint32_t AudioEffect_PeekNextHandle() { return s_nextHandle.load(); }

std::shared_ptr<AudioEffect> AudioEffectFactory_Create(uint32_t type, const double* params, const DeviceFormat& given) {
    if (type >= kEffectTypeCount || params == nullptr) return nullptr;
    // Without a device the frequency-dependent state is built for the default output format; the next device
    // change gives every effect the real one.
    DeviceFormat format = given;
    // Only a frequency of 0 triggers the default, and a known channel count is kept: {0, 6}
    // becomes {48000, 6} and {0, 0} becomes {48000, 2}.
    if (format.frequency == 0) format = {48000, format.channels ? format.channels : 2};
    // The bitcrusher, gain and EQ effects take no format.
    switch (EffectType(type)) {
    case EffectType::Bitcrusher: return std::make_shared<BitcrusherEffect>(params);
    case EffectType::Delay: return std::make_shared<DelayEffect>(params, format);
    case EffectType::Gain: return std::make_shared<GainEffect>(params);
    case EffectType::HPF2: return std::make_shared<HPF2Effect>(params, format);
    case EffectType::LPF2: return std::make_shared<LPF2Effect>(params, format);
    case EffectType::Reverb1: return std::make_shared<Reverb1Effect>(params, format);
    case EffectType::Tremolo: return std::make_shared<TremoloEffect>(params, format);
    case EffectType::PeakEQ: return std::make_shared<PeakEQEffect>(params, format);
    case EffectType::HiShelf: return std::make_shared<HiShelfEffect>(params, format);
    case EffectType::LoShelf: return std::make_shared<LoShelfEffect>(params, format);
    case EffectType::EQ: return std::make_shared<EQEffect>(params);
    case EffectType::Compressor: return std::make_shared<CompressorEffect>(params, format);
    }
    return nullptr;
}

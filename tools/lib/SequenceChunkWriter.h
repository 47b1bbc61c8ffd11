#pragma once
// Writes the sequence chunks into a game data file made by GameDataWriter: ACRV (animation curves) and SEQN
// (sequences with their tracks, keyframes, broadcast messages, moments and event functions).
//
//   AnimCurveSpec c{"ac_ramp", {{"x", 0, 16, {{0, 0}, {1, 10}}}}};
//   SequenceSpec s;
//   s.name = "seq_walk";
//   s.length = 60;
//   SeqTrackSpec t{"InstanceTrack", "obj_a"};
//   t.keyframes.push_back({0, 60, false, {SeqChannelSpec::Index(0, 0)}});
//   s.tracks.push_back(t);
//   SequenceChunks_Add(w, {c}, {s});
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ChunkBuilder;
class GameDataWriter;

struct CurvePointSpec {
    CurvePointSpec(float x = 0, float v = 0, float ix = 0, float iy = 0, float ox = 0, float oy = 0)
        : posx(x), value(v), inX(ix), inY(iy), outX(ox), outY(oy) {}
    float posx = 0, value = 0;
    float inX = 0, inY = 0, outX = 0, outY = 0;
};
struct CurveChannelSpec {
    std::string name;
    int32_t type = 0;  // 0 linear, 1 Catmull-Rom, 2 Bezier
    int32_t iterations = 16;
    std::vector<CurvePointSpec> points;
};
struct AnimCurveSpec {
    AnimCurveSpec(std::string n = "", std::vector<CurveChannelSpec> c = {}) : name(std::move(n)), channels(std::move(c)) {}
    std::string name;
    std::vector<CurveChannelSpec> channels;
    bool present = true;  // false: an offset of 0 in the ACRV list
};

// One word after a channel record's channel number: a value, or the offset of a text.
struct SeqWordSpec {
    SeqWordSpec(uint32_t v = 0) : value(v) {}
    static SeqWordSpec Text(const std::string& t) {
        SeqWordSpec w;
        w.text = t;
        w.isText = true;
        return w;
    }
    uint32_t value = 0;
    std::string text;
    bool isText = false;
};

struct SeqChannelSpec {
    int32_t channel = 0;
    std::vector<SeqWordSpec> words;
    bool embedded = false;  // real, colour and audio-effect records: an embedded curve follows
    AnimCurveSpec curve;
    // A record of one index word (graphic, instance, particle, sequence, sprite-frames keyframes).
    static SeqChannelSpec Index(int32_t channel, int32_t index);
    // A real record: value, no embedded curve, curve index.
    static SeqChannelSpec Real(int32_t channel, float value, int32_t curveIndex = -1);
    // A message record (its words are the texts) or a moment record (one function name, or none).
    static SeqChannelSpec Messages(int32_t channel, const std::vector<std::string>& messages);
    static SeqChannelSpec Moment(int32_t channel, const std::string& function);
    // An audio record: sound index, emitter index (unused by the reader's players), play mode (1 loops).
    static SeqChannelSpec Audio(int32_t channel, int32_t sound, int32_t playbackMode = 0);
    // A text record: the text, wrapping (1), alignment (low byte horizontal, second byte vertical), font index.
    static SeqChannelSpec Text(int32_t channel, const std::string& text, bool wrap = false, uint32_t alignment = 0,
                               int32_t font = -1);
};

struct SeqKeyframeSpec {
    SeqKeyframeSpec(float k = 0, float l = 1, bool s = false, std::vector<SeqChannelSpec> c = {})
        : key(k), length(l), stretch(s), channels(std::move(c)) {}
    float key = 0, length = 1;
    bool stretch = false;
    std::vector<SeqChannelSpec> channels;
};

struct SeqTrackSpec {
    SeqTrackSpec(std::string t = "", std::string n = "") : type(std::move(t)), name(std::move(n)) {}
    std::string type;  // the type name after the prefix: "GraphicTrack", "RealTrack" ...
    std::string name;
    int32_t subType = 0;
    uint32_t traits = 0;
    bool evalFlag = false;
    std::vector<std::pair<int32_t, uint32_t>> traitEntries;  // kind, and the linked id of kind 0
    std::vector<AnimCurveSpec> ownedCurves;
    std::vector<SeqTrackSpec> subTracks;  // file order
    int32_t interpolation = 1;
    std::vector<SeqKeyframeSpec> keyframes;
};

struct SequenceSpec {
    bool present = true;
    std::string name;
    int32_t loopmode = 0;
    float playbackSpeed = 1;
    int32_t playbackSpeedType = 1;  // frames per game step
    float length = 0;
    int32_t xorigin = 0, yorigin = 0;
    float volume = 1;
    float width = 0, height = 0;
    std::vector<SeqKeyframeSpec> messages, moments;
    std::vector<SeqTrackSpec> tracks;  // file order
    std::vector<std::pair<int32_t, std::string>> events;  // event kind, function name
};

// Adds an ACRV chunk (when curves is not empty) and a SEQN chunk (when sequences is not empty).
void SequenceChunks_Add(GameDataWriter& writer, const std::vector<AnimCurveSpec>& curves,
                        const std::vector<SequenceSpec>& sequences);

// Writes one sequence record at the end of a chunk (the SEQN list's entries; the block of a sequence-based sprite).
void SequenceRecord_Write(ChunkBuilder& chunk, const SequenceSpec& sequence);

/*
 * Writes animation curves to the ACRV chunk and sequences to SEQN. The SeqChannelSpec factories
 * turn typed keyframe values into a flat list of words, some marked as text, and Keyframes later
 * writes these out without knowing their meaning. SequenceRecord_Write lays out one sequence and
 * calls Track, which recurses through nested tracks. Curves may also sit inside tracks and
 * keyframe channels, where they share the channel layout of the chunk but carry no name.
 */
#include "tools/lib/SequenceChunkWriter.h"

#include <cstring>

#include "tools/lib/GameDataWriter.h"

SeqChannelSpec SeqChannelSpec::Index(int32_t channel, int32_t index) {
    SeqChannelSpec c;
    c.channel = channel;
    c.words.push_back(uint32_t(index));
    return c;
}

// Copies the bits of the float into a word, because a cast would convert the number: 1.0f is
// stored as 0x3F800000, not 1.
SeqChannelSpec SeqChannelSpec::Real(int32_t channel, float value, int32_t curveIndex) {
    SeqChannelSpec c;
    c.channel = channel;
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    c.words = {bits, 0u, uint32_t(curveIndex)};
    return c;
}

SeqChannelSpec SeqChannelSpec::Audio(int32_t channel, int32_t sound, int32_t playbackMode) {
    SeqChannelSpec c;
    c.channel = channel;
    c.words = {uint32_t(sound), uint32_t(-1), uint32_t(playbackMode)};
    return c;
}

SeqChannelSpec SeqChannelSpec::Text(int32_t channel, const std::string& text, bool wrap, uint32_t alignment,
                                    int32_t font) {
    SeqChannelSpec c;
    c.channel = channel;
    c.words = {SeqWordSpec::Text(text), wrap ? 1u : 0u, alignment, uint32_t(font)};
    return c;
}

// The leading count tells how many text words follow, as the word list itself is written without a
// length.
SeqChannelSpec SeqChannelSpec::Messages(int32_t channel, const std::vector<std::string>& messages) {
    SeqChannelSpec c;
    c.channel = channel;
    c.words.push_back(uint32_t(messages.size()));
    for (const std::string& m : messages) c.words.push_back(SeqWordSpec::Text(m));
    return c;
}

// An empty function gives the single word 0; otherwise the word 1 is followed by the name.
SeqChannelSpec SeqChannelSpec::Moment(int32_t channel, const std::string& function) {
    SeqChannelSpec c;
    c.channel = channel;
    c.words.push_back(function.empty() ? 0u : 1u);
    if (!function.empty()) c.words.push_back(SeqWordSpec::Text(function));
    return c;
}

namespace {

// Tracks of these four types end after their sub-tracks, with no padding, interpolation or
// keyframes.
bool HasKeyframeBlock(const std::string& type) {
    return type != "GroupTrack" && type != "ClipMaskTrack" && type != "ClipMask_Mask" && type != "ClipMask_Subject";
}
bool HasInterpolation(const std::string& type) {
    return type == "RealTrack" || type == "ColourTrack" || type == "AudioEffectTrack";
}

void CurveChannels(ChunkBuilder& b, const AnimCurveSpec& c) {
    b.U32(uint32_t(c.channels.size()));
    for (const CurveChannelSpec& ch : c.channels) {
        b.NameOrNull(ch.name);
        b.I32(ch.type);
        b.I32(ch.iterations);
        b.U32(uint32_t(ch.points.size()));
        for (const CurvePointSpec& p : ch.points) {
            b.F32(p.posx);
            b.F32(p.value);
            b.F32(p.inX);
            b.F32(p.inY);
            b.F32(p.outX);
            b.F32(p.outY);
        }
    }
}

// The leading 0 stands where the ACRV chunk also writes a 0 between a curve's name and its
// channels.
void EmbeddedCurve(ChunkBuilder& b, const AnimCurveSpec& c) {
    b.U32(0);
    CurveChannels(b, c);
}

void Keyframes(ChunkBuilder& b, const std::vector<SeqKeyframeSpec>& keys) {
    b.U32(uint32_t(keys.size()));
    for (const SeqKeyframeSpec& k : keys) {
        b.F32(k.key);
        b.F32(k.length);
        b.U32(k.stretch);
        b.U32(0);
        b.U32(uint32_t(k.channels.size()));
        for (const SeqChannelSpec& c : k.channels) {
            b.I32(c.channel);
            // No word count goes out, so each channel must hold exactly the words its track type
            // calls for. An embedded curve follows directly after them.
            for (const SeqWordSpec& w : c.words)
                if (w.isText)
                    b.NameOrNull(w.text);
                else
                    b.U32(w.value);
            if (c.embedded) EmbeddedCurve(b, c.curve);
        }
    }
}

// Writes the three counts together, then the entries in the same order. Sub-tracks are written
// whole, their own keyframes included, before the keyframes of this track.
void Track(ChunkBuilder& b, const SeqTrackSpec& t) {
    b.Name("BV" + t.type);
    b.NameOrNull(t.name);
    b.I32(t.subType);
    b.U32(t.traits);
    b.U32(t.evalFlag);
    b.U32(uint32_t(t.traitEntries.size()));
    b.U32(uint32_t(t.ownedCurves.size()));
    b.U32(uint32_t(t.subTracks.size()));
    for (const auto& e : t.traitEntries) {
        b.I32(e.first);
        // Only an entry with key 0 carries a value; for other keys e.second is dropped.
        if (e.first == 0) b.U32(e.second);
    }
    for (const AnimCurveSpec& c : t.ownedCurves) {
        b.Name("BVAnimCurve");
        EmbeddedCurve(b, c);
    }
    for (const SeqTrackSpec& s : t.subTracks) Track(b, s);
    if (!HasKeyframeBlock(t.type)) return;
    while (b.Size() % 4) b.U8(0);  // every field is a word: chunk positions stay aligned
    if (HasInterpolation(t.type)) b.I32(t.interpolation);
    Keyframes(b, t.keyframes);
}

}  // namespace

// Appends one record at the current end of b and touches no offset table, so the caller patches
// the slot first.
void SequenceRecord_Write(ChunkBuilder& b, const SequenceSpec& q) {
    b.NameOrNull(q.name);
    b.I32(q.loopmode);
    b.F32(q.playbackSpeed);
    b.I32(q.playbackSpeedType);
    b.F32(q.length);
    b.I32(q.xorigin);
    b.I32(q.yorigin);
    b.F32(q.volume);
    b.F32(q.width);
    b.F32(q.height);
    // Messages, track keyframes and moments share one keyframe layout; messages come before the
    // tracks and moments after the events.
    Keyframes(b, q.messages);
    b.U32(uint32_t(q.tracks.size()));
    for (const SeqTrackSpec& t : q.tracks) Track(b, t);
    b.U32(uint32_t(q.events.size()));
    for (const auto& e : q.events) {
        b.I32(e.first);
        b.NameOrNull(e.second);
    }
    Keyframes(b, q.moments);
}

void SequenceChunks_Add(GameDataWriter& writer, const std::vector<AnimCurveSpec>& curves,
                        const std::vector<SequenceSpec>& sequences) {
    // An empty list leaves its chunk out altogether, and curves and sequences are decided
    // separately. A list holding only absent entries still makes a chunk, with zero slots.
    if (!curves.empty()) {
        ChunkBuilder& a = writer.AddChunk("ACRV");
        a.U32(1);
        a.U32(uint32_t(curves.size()));
        const size_t table = a.Size();
        for (size_t i = 0; i < curves.size(); ++i) a.U32(0);
        for (size_t i = 0; i < curves.size(); ++i) {
            if (!curves[i].present) continue;
            a.SetOffset(table + 4 * i, a.Size());
            a.NameOrNull(curves[i].name);
            a.U32(0);
            CurveChannels(a, curves[i]);
        }
    }
    if (sequences.empty()) return;
    ChunkBuilder& s = writer.AddChunk("SEQN");
    s.U32(1);
    s.U32(uint32_t(sequences.size()));
    const size_t table = s.Size();
    for (size_t i = 0; i < sequences.size(); ++i) s.U32(0);
    for (size_t i = 0; i < sequences.size(); ++i) {
        const SequenceSpec& q = sequences[i];
        if (!q.present) continue;
        // The slot must be patched before the record is written, while Size() is still the
        // record's start.
        s.SetOffset(table + 4 * i, s.Size());
        SequenceRecord_Write(s, q);
    }
}

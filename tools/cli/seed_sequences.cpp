// seed_sequences DIR: writes writer-made game data files with animation curves (ACRV) and sequences (SEQN) into
// DIR as the sequence fuzzer's corpus.
#include <vector>

#include "tools/lib/GameDataWriter.h"
#include "tools/lib/SequenceChunkWriter.h"
#include "tools/lib/SeedCorpus.h"

// Builds animation curves and two full sequences, one of graphics and instances and one of media
// tracks, then mixes them with absent and default entries into five game files. Track trees are
// put together from the leaves up: a track gets its keyframes and sub-tracks before it is placed
// in its parent, and the parent before it is placed in the sequence. The add lambda gives each
// combination its own writer.
int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> files;
    auto add = [&](const std::vector<AnimCurveSpec>& curves, const std::vector<SequenceSpec>& sequences) {
        GameDataWriter w;
        SequenceChunks_Add(w, curves, sequences);
        files.push_back(w.Build());
    };
    AnimCurveSpec linear{"ac_linear", {{"x", 0, 16, {{0, 0}, {1, 10}}}}};
    // Two channels with different second and third values, 1 and 8 against 2 and 4; the points of
    // the second also spell out four more numbers each.
    AnimCurveSpec smooth{"ac_smooth", {{"a", 1, 8, {{0, 0}, {0.5f, 3}, {1, 1}}}, {"b", 2, 4, {{0, 0, 0, 0, 0.2f, 1}, {1, 1, -0.2f, 0}}}}};
    AnimCurveSpec gap;
    gap.present = false;

    SequenceSpec walk;
    walk.name = "seq_walk";
    walk.length = 30;
    walk.loopmode = 1;
    SeqTrackSpec graphic{"GraphicTrack", "spr"};
    graphic.keyframes.push_back({0, 30, false, {SeqChannelSpec::Index(0, 0)}});
    SeqTrackSpec position{"RealTrack", "position"};
    position.subType = 14;
    position.keyframes.push_back({0, 1, false, {SeqChannelSpec::Real(0, 0), SeqChannelSpec::Real(1, 0)}});
    position.keyframes.push_back({20, 1, false, {SeqChannelSpec::Real(0, 40), SeqChannelSpec::Real(1, 10)}});
    // Starts as a plain real channel and is then switched to carry the linear curve inside itself,
    // so the keyframe does not depend on the curve list of the file.
    SeqChannelSpec curved = SeqChannelSpec::Real(0, 0);
    curved.words[1].value = 1;
    curved.embedded = true;
    curved.curve = linear;
    SeqTrackSpec scale{"RealTrack", "scale"};
    scale.subType = 15;
    scale.keyframes.push_back({0, 10, true, {curved}});
    graphic.subTracks = {position, scale};
    SeqTrackSpec inst{"InstanceTrack", "obj"};
    inst.keyframes.push_back({5, 20, false, {SeqChannelSpec::Index(0, 0)}});
    inst.traitEntries = {{0, 0}, {1, 0}};
    SeqTrackSpec group{"GroupTrack", "grp"};
    group.subTracks = {inst};
    // The group holds the smooth curve itself, again apart from the list passed to add.
    group.ownedCurves = {smooth};
    walk.tracks = {graphic, group};
    // The key sits just below the sequence length of 30, close to the end but still inside, and
    // carries two messages.
    walk.messages.push_back({29.9999f, 10, false, {SeqChannelSpec::Messages(0, {"end", "again"})}});
    // The second channel has an empty name, so one key mixes a named and an unnamed moment.
    walk.moments.push_back({3, 0, false, {SeqChannelSpec::Moment(0, "scr_moment"), SeqChannelSpec::Moment(1, "")}});
    walk.events = {{3, "scr_step"}, {-1, "none"}};

    // The media tracks: an audio track with its bus and two effects, a particle track and a text track.
    SequenceSpec media;
    media.name = "seq_media";
    media.length = 20;
    media.loopmode = 2;
    SeqTrackSpec audio{"AudioTrack", "snd"};
    audio.keyframes.push_back({2, 10, false, {SeqChannelSpec::Audio(0, 0, 1), SeqChannelSpec::Audio(1, 3)}});
    SeqTrackSpec bus{"AudioEffectTrack", "audioEffect_bus"};
    bus.subType = 34;
    bus.keyframes.push_back({0, 20, false, {SeqChannelSpec::Real(0, 0), SeqChannelSpec::Real(1, 0.5f)}});
    SeqTrackSpec delay{"AudioEffectTrack", "audioEffect_delay"};
    delay.subType = 37;
    // This key has channel 1 only, whereas the bus above fills channels 0 and 1.
    delay.keyframes.push_back({0, 5, true, {SeqChannelSpec::Real(1, 0.2f)}});
    // Stays without keyframes, which gives the corpus an effect track with no keys.
    SeqTrackSpec reverb{"AudioEffectTrack", "audioEffect_reverb1"};
    reverb.subType = 44;
    SeqTrackSpec gain{"RealTrack", "gain"};
    gain.subType = 5;
    gain.keyframes.push_back({0, 1, false, {SeqChannelSpec::Real(0, 0.5f)}});
    // The sub-tracks stand in descending order of subType: 44, 37, 34, 5.
    audio.subTracks = {reverb, delay, bus, gain};
    SeqTrackSpec particles{"ParticleTrack", "ps"};
    particles.keyframes.push_back({0, 8, false, {SeqChannelSpec::Index(0, 0)}});
    // Begins at 8, exactly where the first key ends (0 + 8), so the two meet without gap or
    // overlap.
    particles.keyframes.push_back({8, 8, false, {SeqChannelSpec::Index(0, 1)}});
    SeqTrackSpec text{"TextTrack", "txt"};
    text.keyframes.push_back({0, 20, false, {SeqChannelSpec::Text(0, "hello", true, 0x0101, 0)}});
    SeqTrackSpec frame{"RealTrack", "frameSize"};
    frame.subType = 20;
    frame.keyframes.push_back({0, 1, false, {SeqChannelSpec::Real(0, 40), SeqChannelSpec::Real(1, 20)}});
    text.subTracks = {frame};
    media.tracks = {audio, particles, text};

    // Left entirely at its defaults, with no name or track set here, unlike hole, which is marked
    // as not present.
    SequenceSpec empty;
    SequenceSpec hole;
    hole.present = false;
    add({linear, smooth}, {walk});
    // The absent entries come first and shift the rest: linear is at index 1 and walk at index 2.
    add({gap, linear}, {hole, empty, walk});
    add({}, {empty});
    add({smooth}, {});
    // No curves are listed, yet walk still brings linear and smooth, because its tracks carry
    // them.
    add({}, {media, walk});
    return SeedCorpus_Main(argc, argv, files);
}

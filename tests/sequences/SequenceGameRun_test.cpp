// Games with sequences run through the built player: a room's sequence element plays its sequence (an instance
// track whose position keys move the instance it made, a graphic track that draws its sprite), scripts read the play
// head and evaluate the game's animation curves, and the frame shows the sprite track's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "instances/CEvent.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tests/game/GameRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/graphics/ImageTools.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/ParticleChunkWriter.h"
#include "tools/lib/SequenceChunkWriter.h"
#include "tools/lib/SoundChunkWriter.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;
// Counts the controller's Steps in global.frame, from 1 (the Create event sets it to 0).
const std::string kCountFrame = "    push.v global.frame\n    push.i 1\n    add.i.v\n    pop.v.v global.frame\n";

SeqTrackSpec PositionTrack(const std::vector<std::pair<float, std::pair<float, float>>>& keys) {
    SeqTrackSpec t{"RealTrack", "position"};
    t.subType = 14;
    for (const auto& k : keys)
        t.keyframes.push_back({k.first, 1, false, {SeqChannelSpec::Real(0, k.second.first),
                                                   SeqChannelSpec::Real(1, k.second.second)}});
    return t;
}

// A track of this type and name with one keyframe of these channels, from `key` for `length` frames.
SeqTrackSpec Keyed(const std::string& type, const std::string& name, std::vector<SeqChannelSpec> channels,
                   float key = 0, float length = 30) {
    SeqTrackSpec t{type, name};
    t.keyframes.push_back({key, length, false, std::move(channels)});
    return t;
}

// A sequence of this name and length (in frames) playing these tracks.
SequenceSpec Sequence(const std::string& name, float length, std::vector<SeqTrackSpec> tracks = {}) {
    SequenceSpec s;
    s.name = name;
    s.length = length;
    s.tracks = std::move(tracks);
    return s;
}

// The code of a script function (bvl_Script_NAME) for the script text.
std::string ScriptCode(const std::string& name, const std::string& body) {
    return ".code bvl_Script_" + name + "\n.script bvl_Script_" + name + "\n" + ScriptText::Body(body) + "    exit.i\n";
}

class SequenceGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = ImageTools_TempDir("tavell_sequences_" +
                                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override { if (!getenv("TAVELL_KEEP_GAMES")) fs::remove_all(dir_); }

    // A game of one 64 x 48 room: sprites 0 (red) and 1 (green), both 8 x 8 with the origin at the top-left;
    // object 0 the controller (its Step runs the script and ends the game; without one the game ends after its
    // given frames, and extra code named ev_step is its Step event then; extra code named ev_create and ev_message
    // are its Create and Other 76 events, room_create the room's creation code), object 1 the instance-track object
    // with sprite 1 (extra code named mover_create and mover_draw are its Create and Draw events); curve 0
    // "ac_ramp" with a linear channel "x" from (0, 0) to (1, 10); sequence 0 placed at (4, 4) on an asset layer.
    EntryRunResult Run(const std::string& step, const SequenceSpec& sequence, const std::string& extraCode = "",
                       int frames = 2, const std::vector<SequenceSpec>& more = {}) {
        GameDataWriter w;
        w.general.gameName = "Sequences";
        const TexturePageEntries list = GameRun_AddTwoSquares(w, kRed, kGreen);
        SpriteChunk_Add(w, list, {SpriteSpec::Bitmap("spr_red", 8, 8, {0}), SpriteSpec::Bitmap("spr_green", 8, 8, {1})});
        ObjectSpec ctrl, mover;
        ctrl.name = "obj_ctrl";
        mover.name = "obj_mover";
        mover.spriteWord = 1;
        std::string text = extraCode;
        if (!step.empty()) text += ".code ev_step\n" + ScriptText::Body(step + "\ngame_end()");
        std::map<std::string, int> code;
        if (!text.empty()) {
            std::string error;
            EXPECT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
            if (code.count("ev_step")) ctrl.events = {{EVENT_STEP, 0, code["ev_step"]}};
            if (code.count("ev_message")) ctrl.events.push_back({EVENT_OTHER, 76, code["ev_message"]});
            if (code.count("ev_create")) ctrl.events.push_back({EVENT_CREATE, 0, code["ev_create"]});
            if (code.count("mover_create")) mover.events.push_back({EVENT_CREATE, 0, code["mover_create"]});
            if (code.count("mover_draw")) mover.events.push_back({EVENT_DRAW, 0, code["mover_draw"]});
        }
        ObjectChunk_Add(w, {ctrl, mover});
        std::vector<SequenceSpec> sequences{sequence};
        sequences.insert(sequences.end(), more.begin(), more.end());
        SequenceChunks_Add(w, {AnimCurveSpec{"ac_ramp", {{"x", 0, 16, {{0, 0}, {1, 10}}}}}}, sequences);
        RoomInstanceSpec c;
        c.objectIndex = 0;
        c.id = 100001;
        RoomSpec room;
        room.name = "rm_seq";
        room.width = 64;
        room.height = 48;
        room.instances = {c};
        room.creationOrder = {100001};
        if (code.count("room_create")) room.creationCode = code["room_create"];
        RoomLayerSpec instances;
        instances.name = "Instances";
        instances.id = 1;
        instances.instanceIds = {100001};
        RoomLayerSpec assets;
        assets.name = "Assets";
        assets.id = 2;
        assets.kind = 3;
        assets.depth = 100;
        RoomSequenceSpec element;
        element.name = "el_seq";
        element.sequence = 0;
        element.x = element.y = 4;
        assets.sequences = {element};
        for (const RoomSequenceSpec& more : moreElements_) assets.sequences.push_back(more);
        room.layers = {instances, assets};
        RoomChunk_Add(w, {room});
        w.general.roomOrder = {0};
        w.general.lastInstanceId = 100010;
        w.general.windowWidth = 64;
        w.general.windowHeight = 48;
        if (addAssets_) addAssets_(w);
        const std::string game = (dir_ / "sequences.win").string();
        EXPECT_TRUE(w.WriteFile(game));
        std::vector<std::string> args{"-game", game};
        if (!audio_) args.insert(args.begin(), "-noaudio");
        return EntryRun(args, dir_,
                        {"TAVELL_TEST_FRAME=" + (dir_ / "frame.ppm").string(), "TAVELL_GL_DEBUG=1",
                         "TAVELL_TEST_END_WHEN_LOADED=" + std::to_string(frames), "SDL_AUDIODRIVER=dummy"});
    }
    // The game runs with the audio engine up and has the sound snd_tone (sound 0) of these 8 kHz samples.
    void UseTone(const std::vector<int16_t>& samples = std::vector<int16_t>(16000, 3000)) {
        audio_ = true;
        addAssets_ = [samples](GameDataWriter& w) {
            SoundChunk_Add(w, {{"snd_tone", 101, "", 1.0f, 0, 0, 2.0f}});
            AudioGroupChunk_Add(w, {{"audiogroup_default", ""}});
            AudioDataChunk_Add(w, {Wav_Mono16(8000, samples)});
        };
    }
    // The game ended well and the last frame it drew, 64 pixels wide, has the blocks' colours.
    void ExpectDrawn(const EntryRunResult& r, const std::vector<FrameBlock>& blocks) {
        GameRun_ExpectDrawn(r, dir_, blocks);
    }
    fs::path dir_;
    bool audio_ = false;                              // the game runs with the audio engine up
    std::function<void(GameDataWriter&)> addAssets_;  // more assets (sounds, particle systems) for the game
    std::vector<RoomSequenceSpec> moreElements_;      // more sequence elements on the asset layer
};

// Sequence 0: 30 frames played once at one frame per step; an instance track of object 1 whose position goes from
// (0, 0) at frame 0 to (10, 20) at frame 10; a graphic track of sprite 0 held at (20, 10).
SequenceSpec TestSequence() {
    SequenceSpec s = Sequence("seq_test", 30);
    SeqTrackSpec inst = Keyed("InstanceTrack", "obj_mover", {SeqChannelSpec::Index(0, 1)});
    inst.subTracks = {PositionTrack({{0, {0, 0}}, {10, {10, 20}}})};
    SeqTrackSpec graphic = Keyed("GraphicTrack", "spr_red", {SeqChannelSpec::Index(0, 0)});
    graphic.subTracks = {PositionTrack({{0, {20, 10}}})};
    s.tracks = {inst, graphic};
    return s;
}

TEST_F(SequenceGameRun, TheElementPlaysItsTracksAndScriptsReadCurvesAndTheHead) {
    const std::string step =
        "ch = animcurve_get_channel(0, 0)\n"
        "print(animcurve_channel_evaluate(ch, 0.25))\n"
        "print(animcurve_channel_evaluate(animcurve_get_channel(animcurve_get(0), \"x\"), 7))\n"
        "print(animcurve_channel_evaluate(ch, -5))\n"
        "print(animcurve_get_channel_index(0, \"x\"))\n"
        "print(animcurve_get_channel(0, \"nope\"))\n"
        "els = layer_get_all_elements(\"Assets\")\n"
        "print(array_length(els))\n"
        "print(layer_get_element_type(array_get(els, 0)))\n"
        "el = array_get(els, 2)\n"
        "print(layer_sequence_get_headpos(el))\n"
        "print(struct_get(layer_sequence_get_instance(el), \"headPosition\"))\n"
        "print(sequence_exists(0))\n"
        "print(sequence_exists(2))\n"
        "print(struct_get(sequence_get(0), \"name\"))\n"
        "print(struct_get(sequence_get(\"seq_test\"), \"length\"))\n"
        "m = instance_find(1, 0)\n"
        "print(variable_instance_get(m, \"x\"))\n"
        "print(variable_instance_get(m, \"y\"))\n"
        "print(array_length(sequence_get_objects(0)))\n"
        "print(instance_number(1))\n"
        "print(animcurve_exists(0))\n"
        "print(animcurve_exists(3))\n"
        "print(asset_get_type(\"seq_inner\"))\n"
        "print(asset_get_index(\"seq_inner\"))\n"
        "print(asset_get_type(\"ac_ramp\"))\n"
        "print(array_length(asset_get_ids(9)))\n"
        "layer_sequence_destroy(el)\n"
        "print(instance_exists(m))\n"
        "print(layer_sequence_exists(\"Assets\", el))";
    // Sequence 1 (nested by a keyframe of sequence 0 that starts at frame 20) holds an instance track of its own.
    SequenceSpec inner =
        Sequence("seq_inner", 30, {Keyed("InstanceTrack", "obj_mover", {SeqChannelSpec::Index(0, 1)})});
    SequenceSpec outer = TestSequence();
    SeqTrackSpec nested = Keyed("SequenceTrack", "seq_inner", {SeqChannelSpec::Index(0, 1)}, 20, 10);
    outer.tracks.insert(outer.tracks.begin(), nested);  // last in the list: its instance is made last
    EntryRunResult r = Run(step + "\nprint(instance_number(1))", outer, "", 2, {inner});
    EXPECT_EQ(r.status, 0) << r.output;
    // Both instance tracks (the nested one too) made an instance; destroying the element destroys them.
    // The asset layer holds the two instances that the instance tracks made, then the sequence element.
    // The first step advanced the head from 0 to 1 before the Step event: the instance stands at (1, 2) in the
    // sequence, which the element places at (4, 4). Sequences and curves are assets found by name (kinds 9 and 10).
    EXPECT_NE(r.output.find("2.50\n10\n0\n0\n-1\n3\n2\n1\n1\n1\n0\nseq_test\n30\n5\n6\n1\n2\n1\n0\n9\nref sequence seq_inner\n10\n2\n0\n0\n0\n"), std::string::npos)
        << r.output;
}

TEST_F(SequenceGameRun, TheSpriteTrackDrawsItsSprite) {
    // Sequence 1 draws the mover's sprite (green) at its origin; sequence 0 nests it at (40, 30).
    SequenceSpec inner = Sequence("seq_inner", 30, {Keyed("GraphicTrack", "spr_green", {SeqChannelSpec::Index(0, 1)})});
    SequenceSpec outer = TestSequence();
    SeqTrackSpec nested = Keyed("SequenceTrack", "seq_inner", {SeqChannelSpec::Index(0, 1)});
    nested.subTracks = {PositionTrack({{0, {40, 30}}})};
    outer.tracks.push_back(nested);
    EntryRunResult r = Run("", outer, "", 2, {inner});
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    ExpectDrawn(r, {{24, 14, 32, 22, kRed, "sprite 0 at (20, 10) from the element at (4, 4)"},
                    {44, 34, 52, 42, kGreen, "the nested sequence's sprite at (40, 30)"},
                    {34, 0, 64, 32, 0, "nothing right of the red one"},
                    {16, 24, 42, 48, 0, "nothing below the mover"}});
}

// A clip-mask track draws its subject (red, at (44, 30)) only where its mask (green, at (40, 30)) has pixels, and
// the mask itself not at all; the element adds its (4, 4).
TEST_F(SequenceGameRun, AClipMaskShowsItsSubjectOnlyUnderItsMask) {
    SeqTrackSpec maskSprite = Keyed("GraphicTrack", "spr_green", {SeqChannelSpec::Index(0, 1)});
    maskSprite.subTracks = {PositionTrack({{0, {40, 30}}})};
    SeqTrackSpec subjectSprite = Keyed("GraphicTrack", "spr_red", {SeqChannelSpec::Index(0, 0)});
    subjectSprite.subTracks = {PositionTrack({{0, {44, 30}}})};
    SeqTrackSpec mask{"ClipMask_Mask", "mask"}, subject{"ClipMask_Subject", "subject"}, clip{"ClipMaskTrack", "clip"};
    mask.subTracks = {maskSprite};
    subject.subTracks = {subjectSprite};
    clip.subTracks = {mask, subject};
    SequenceSpec outer = TestSequence();
    outer.tracks.push_back(clip);
    EntryRunResult r = Run("", outer, "", 2, {});
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    ExpectDrawn(r, {{24, 14, 32, 22, kRed, "the plain track still draws"},
                    {48, 34, 52, 42, kRed, "the subject where the mask is"},
                    {44, 34, 48, 42, 0, "the mask is not drawn"},
                    {52, 34, 56, 42, 0, "the subject is cut off outside the mask"}});
}

// A script reads a clip mask's mask and subject and replaces the subject with a track of its own: the new subject
// takes the old one's place (the clip mask still has two sub-tracks) and shows under the mask in its place.
TEST_F(SequenceGameRun, AScriptReplacesAClipMasksSubject) {
    SeqTrackSpec maskSprite = Keyed("GraphicTrack", "spr_green", {SeqChannelSpec::Index(0, 1)});
    maskSprite.subTracks = {PositionTrack({{0, {40, 30}}})};
    SeqTrackSpec subjectSprite = Keyed("GraphicTrack", "spr_red", {SeqChannelSpec::Index(0, 0)});
    subjectSprite.subTracks = {PositionTrack({{0, {44, 30}}})};
    SeqTrackSpec mask{"ClipMask_Mask", "mask"}, subject{"ClipMask_Subject", "subject"}, clip{"ClipMaskTrack", "clip"};
    mask.subTracks = {maskSprite};
    subject.subTracks = {subjectSprite};
    clip.subTracks = {mask, subject};
    SequenceSpec outer = Sequence("seq_clip", 30, {clip});
    const std::string create =
        "clip = array_get(struct_get(sequence_get(0), \"tracks\"), 0)\n"
        "print(struct_get(struct_get(clip, \"mask\"), \"name\"))\n"
        "print(struct_get(struct_get(clip, \"subject\"), \"name\"))\n"
        "kd = sequence_keyframedata_new(1)\n"
        "struct_set(kd, \"spriteIndex\", 1)\n"
        "kf = sequence_keyframe_new(1)\n"
        "struct_set(kf, \"length\", 30)\n"
        "struct_set(kf, \"channels\", array_create(1, kd))\n"
        "g = sequence_track_new(1)\n"
        "struct_set(g, \"keyframes\", array_create(1, kf))\n"
        "px = sequence_keyframedata_new(3)\n"
        "struct_set(px, \"value\", 44)\n"
        "py = sequence_keyframedata_new(3)\n"
        "struct_set(py, \"channel\", 1)\n"
        "struct_set(py, \"value\", 30)\n"
        "pk = sequence_keyframe_new(3)\n"
        "struct_set(pk, \"length\", 30)\n"
        "both = array_create(2, px)\n"
        "array_set(both, 1, py)\n"
        "struct_set(pk, \"channels\", both)\n"
        "pt = sequence_track_new(3)\n"
        "struct_set(pt, \"name\", \"position\")\n"
        "struct_set(pt, \"keyframes\", array_create(1, pk))\n"
        "struct_set(g, \"tracks\", array_create(1, pt))\n"
        "mine = sequence_track_new(10)\n"
        "struct_set(mine, \"name\", \"mine\")\n"
        "struct_set(mine, \"tracks\", array_create(1, g))\n"
        "struct_set(clip, \"subject\", mine)\n"
        "print(struct_get(struct_get(clip, \"subject\"), \"name\"))\n"
        "print(array_length(struct_get(clip, \"tracks\")))\n"
        "print(struct_get(struct_get(clip, \"mask\"), \"name\"))";
    EntryRunResult r = Run("", outer, ".code ev_create\n" + ScriptText::Body(create), 2);
    EXPECT_NE(r.output.find("mask\nsubject\nmine\n2\nmask\n"), std::string::npos) << r.output;
    ExpectDrawn(r, {{48, 34, 52, 42, kGreen, "the script's subject where the mask is"},
                    {44, 34, 48, 42, 0, "the mask is not drawn"},
                    {52, 34, 56, 42, 0, "the subject is cut off outside the mask"}});
}

// The sequence's create and step functions run on its instance, a broadcast message keyframe at frame 1 reaches
// the instances' Other 76 event once per message (the step from 1 to 2 crosses it), and the moment at frame 2 runs
// its function on the step from 2 to 3, before the step functions of that step.
TEST_F(SequenceGameRun, EventFunctionsMomentsAndBroadcastMessagesRun) {
    SequenceSpec s = TestSequence();
    s.events = {{0, "bvl_Script_seq_create"}, {3, "bvl_Script_seq_step"}, {-1, "bvl_Script_seq_create"},
                {5, "no_such_function"}};
    s.messages = {{1, 0, false, {SeqChannelSpec::Messages(0, {"hello", "again"})}}};
    s.moments = {{2, 0, false, {SeqChannelSpec::Moment(0, "bvl_Script_moment")}},
                 {4, 0, false, {SeqChannelSpec::Moment(0, "missing")}}};
    const auto script = ScriptCode;
    const std::string code = script("seq_create", "print(\"seq create\")") +
                             script("seq_step", "print(\"seq step\")") + script("moment", "print(\"moment\")") +
                             ".code ev_message\n    push.v builtin.async_load\n    pop.v.v global.map\n" +
                             ScriptText::Body("print(ds_map_find_value(map, \"message\"))\n"
                                              "print(ds_map_find_value(map, \"event_type\"))");
    EntryRunResult r = Run("", s, code, 4);
    EXPECT_EQ(r.status, 0) << r.output;
    // The create function runs as the room makes the element, before the main loop.
    const size_t loop = r.output.find("Entering main loop.");
    EXPECT_LT(r.output.find("seq create\n"), loop) << r.output;
    EXPECT_NE(r.output.find("seq step\nhello\nsequence event\nagain\nsequence event\nseq step\n"
                            "moment\nseq step\nseq step\n", loop),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("seq create", r.output.find("seq create") + 1), std::string::npos) << r.output;
}

// A sequence element is complete when it is made: one made by layer_sequence_create in a Create event and the
// room's own element, read from the room's creation code, already play their sequence (its length, the sequence
// itself, a head set to the end); each ran its sequence's create function as it was made; the first step finds
// both at their end, finished.
TEST_F(SequenceGameRun, ASequenceElementIsCompleteWhenMade) {
    SequenceSpec s = TestSequence();
    s.events = {{0, "bvl_Script_seq_create"}};
    const std::string code =
        ScriptCode("seq_create", "print(\"seq create\")") +
        ".code ev_create\n" +
        ScriptText::Body("print(\"create event\")\n"
                         "n = layer_sequence_create(\"Instances\", 0, 0, 0)\n"
                         "print(\"made\")\n"
                         "print(layer_sequence_get_length(n))\n"
                         "print(struct_get(layer_sequence_get_sequence(n), \"name\"))\n"
                         "print(sequence_instance_exists(0))\n"
                         "layer_sequence_headpos(n, 1000)\n"
                         "print(layer_sequence_get_headpos(n))") +
        ".code room_create\n" +
        ScriptText::Body("print(\"room code\")\n"
                         "el = array_get(layer_get_all_elements(\"Assets\"), 0)\n"
                         "print(layer_sequence_get_length(el))\n"
                         "print(struct_get(layer_sequence_get_sequence(el), \"name\"))\n"
                         "layer_sequence_headpos(el, layer_sequence_get_length(el))\n"
                         "print(layer_sequence_get_headpos(el))");
    const std::string step =
        "print(\"step\")\n"
        "print(layer_sequence_is_finished(el))\n"
        "print(layer_sequence_get_headpos(el))\n"
        "print(layer_sequence_is_finished(n))\n"
        "print(layer_sequence_get_headpos(n))";
    EntryRunResult r = Run(step, s, code);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("seq create\ncreate event\nseq create\nmade\n30\nseq_test\n1\n30\n"
                            "room code\n30\nseq_test\n30\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("step\n1\n30\n1\n30\n"), std::string::npos) << r.output;
}

// A create function that removes its own element as the room starts leaves the room's other elements to be made
// all the same: both elements of the room run it, and both are gone by the first step.
TEST_F(SequenceGameRun, ACreateFunctionMayRemoveItsElementAsTheRoomStarts) {
    SequenceSpec s = Sequence("seq_gone", 10);
    s.events = {{0, "bvl_Script_gone"}, {2, "bvl_Script_clean_up"}};
    RoomSequenceSpec second;
    second.name = "el_second";
    second.sequence = 0;
    moreElements_ = {second};
    const std::string code =
        ScriptCode("gone", "print(\"create\")\n"
                           "asm push.v self.elementID\nasm call.i layer_sequence_destroy 1\nasm popz.v") +
        ScriptCode("clean_up", "print(\"clean up\")");
    const std::string step = "print(array_length(layer_get_all_elements(\"Assets\")))\n"
                             "print(sequence_instance_exists(0))";
    EntryRunResult r = Run(step, s, code);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("create\nclean up\ncreate\nclean up\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\n0\n0\n"), std::string::npos) << r.output;
}

// Event functions and moments are the sequences' own properties: a script-made sequence starts with all eight at
// -1 and a moment's data with "event" at -1; the functions and moments that scripts set on it run, on its instance
// as self, and those set on a loaded sequence replace what the game data named.
TEST_F(SequenceGameRun, ScriptsSetTheEventFunctionsAndMomentsThatRun) {
    SequenceSpec s = TestSequence();
    s.events = {{3, "bvl_Script_loaded_step"}};
    // Of a moment's channels only the first is bound.
    s.moments = {{1, 0, false, {SeqChannelSpec::Moment(0, "bvl_Script_loaded_moment"),
                                SeqChannelSpec::Moment(1, "bvl_Script_loaded_moment")}}};
    // Scripts are numbered from 100000 in the order they are written; each prints its name, the message function
    // the message, the head function the head of the instance it runs on.
    const std::vector<std::string> names{"loaded_step", "loaded_moment", "create", "destroy", "clean_up",
                                         "step_begin", "step_end", "moment", "replaced", "message", "head"};
    const std::string message = "asm push.v builtin.async_load\nasm pop.v.v global.map\n"
                                "print(ds_map_find_value(map, \"message\"))";
    const std::string head = "asm push.v self.headPosition\nasm call.i show_debug_message 1\nasm popz.v";
    std::string code;
    for (const std::string& n : names)
        code += ScriptCode(n, n == "message" ? message : n == "head" ? head : "print(\"" + n + "\")");
    const auto fn = [&names](const std::string& n) {
        const size_t i = size_t(std::find(names.begin(), names.end(), n) - names.begin());
        return "method(-1, " + std::to_string(100000 + i) + ")";
    };
    const std::string create =
        "loaded = sequence_get(0)\n"
        "print(is_method(struct_get(loaded, \"event_step\")))\n"
        "print(struct_get(loaded, \"event_create\"))\n"
        "struct_set(loaded, \"event_step\", " + fn("replaced") + ")\n"
        "lm = struct_get(array_get(struct_get(loaded, \"momentKeyframes\"), 0), \"channels\")\n"
        "print(is_method(struct_get(array_get(lm, 0), \"event\")))\n"
        "print(struct_get(array_get(lm, 1), \"event\"))\n"
        "struct_set(array_get(lm, 0), \"event\", " + fn("replaced") + ")\n"
        "s = sequence_create()\n"
        "print(struct_get(s, \"event_create\"))\n"
        "print(struct_get(s, \"event_destroy\"))\n"
        "print(struct_get(s, \"event_clean_up\"))\n"
        "print(struct_get(s, \"event_step\"))\n"
        "print(struct_get(s, \"event_step_begin\"))\n"
        "print(struct_get(s, \"event_step_end\"))\n"
        "print(struct_get(s, \"event_async_system\"))\n"
        "print(struct_get(s, \"event_broadcast_message\"))\n"
        "struct_set(s, \"length\", 10)\n"
        "struct_set(s, \"playbackSpeedType\", 1)\n"
        "struct_set(s, \"playbackSpeed\", 1)\n"
        "struct_set(s, \"event_create\", " + fn("create") + ")\n"
        "struct_set(s, \"event_destroy\", " + fn("destroy") + ")\n"
        "struct_set(s, \"event_clean_up\", " + fn("clean_up") + ")\n"
        "struct_set(s, \"event_step\", " + fn("head") + ")\n"
        "struct_set(s, \"event_step_begin\", " + fn("step_begin") + ")\n"
        "struct_set(s, \"event_step_end\", " + fn("step_end") + ")\n"
        "struct_set(s, \"event_broadcast_message\", " + fn("message") + ")\n"
        "md = sequence_keyframedata_new(15)\n"
        "struct_set(md, \"events\", array_create(1, \"ping\"))\n"
        "mk = sequence_keyframe_new(15)\n"
        "struct_set(mk, \"frame\", 1)\n"
        "struct_set(mk, \"channels\", array_create(1, md))\n"
        "struct_set(s, \"messageEventKeyframes\", array_create(1, mk))\n"
        "kd = sequence_keyframedata_new(16)\n"
        "print(struct_get(kd, \"event\"))\n"
        "struct_set(kd, \"event\", " + fn("moment") + ")\n"
        "kf = sequence_keyframe_new(16)\n"
        "struct_set(kf, \"frame\", 2)\n"
        "struct_set(kf, \"channels\", array_create(1, kd))\n"
        "struct_set(s, \"momentKeyframes\", array_create(1, kf))\n"
        "gone = layer_sequence_create(\"Instances\", 0, 0, s)\n"
        "layer_sequence_destroy(gone)\n"
        "print(\"kept\")\n"
        "layer_sequence_create(\"Instances\", 0, 0, s)";
    EntryRunResult r = Run("", s, code + ".code ev_create\n" + ScriptText::Body(create), 4);
    EXPECT_EQ(r.status, 0) << r.output;
    // The Create event, then per step: begin step, the messages and moments the update crossed, step, end step.
    // The loaded sequence's moment at frame 1 is crossed by the second step, the made one's message at frame 1 by
    // the second and its moment at frame 2 by the third.
    EXPECT_NE(r.output.find("1\n-1\n1\n-1\n-1\n-1\n-1\n-1\n-1\n-1\n-1\n-1\n-1\ncreate\ndestroy\nclean_up\nkept\n"
                            "create\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("step_begin\nreplaced\n1\nstep_end\n"
                            "step_begin\nping\nreplaced\nreplaced\n2\nstep_end\n"
                            "step_begin\nmoment\nreplaced\n3\nstep_end\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("loaded_"), std::string::npos) << "the replaced functions run no more\n" << r.output;
}

// An audio track plays its keyframe's sound on an emitter of its own, routed through the track's bus: the bus track
// drives the bus's bypass and gain, the delay and reverb tracks (in list order) put their effects in slots 7 and 6,
// the delay's channel 1 its time; pausing the element pauses the sound.
TEST_F(SequenceGameRun, AnAudioTrackPlaysItsSoundThroughItsBusAndEffects) {
    std::vector<int16_t> tone(16000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(i % 40 < 20 ? 8000 : -8000);
    UseTone(tone);
    auto effect = [](const char* name, int32_t subType, std::vector<SeqChannelSpec> channels) {
        SeqTrackSpec t = Keyed("AudioEffectTrack", name, std::move(channels));
        t.subType = subType;
        return t;
    };
    SequenceSpec s = Sequence("seq_audio", 30);
    SeqTrackSpec audio = Keyed("AudioTrack", "snd_tone", {SeqChannelSpec::Audio(0, 0)});
    // File order: the list holds them the other way round.
    audio.subTracks = {effect("audioEffect_reverb1", 44, {}),
                       effect("audioEffect_delay", 37, {SeqChannelSpec::Real(0, 0), SeqChannelSpec::Real(1, 0.25f)}),
                       effect("audioEffect_bus", 34, {SeqChannelSpec::Real(0, 1), SeqChannelSpec::Real(1, 0.5f)})};
    s.tracks = {audio};
    const std::string step =
        "print(audio_is_playing(0))\n"
        "b = audio_emitter_get_bus(0)\n"
        "print(struct_get(b, \"bypass\"))\n"
        "print(struct_get(b, \"gain\"))\n"
        "fx = struct_get(b, \"effects\")\n"
        "print(struct_get(array_get(fx, 7), \"type\"))\n"
        "print(struct_get(array_get(fx, 7), \"time\"))\n"
        "print(struct_get(array_get(fx, 6), \"type\"))\n"
        "print(array_get(fx, 5))\n"
        "el = array_get(layer_get_all_elements(\"Assets\"), 0)\n"
        "layer_sequence_pause(el)\n"
        "print(audio_is_paused(400001))\n"
        "layer_sequence_play(el)\n"
        "print(audio_is_paused(400001))";
    EntryRunResult r = Run(step, s);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("1\n1\n0.50\n1\n0.25\n5\nundefined\n1\n0\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Prevented call"), std::string::npos) << r.output;
}

// A particle track runs the system of its keyframe (made once, stepped by the sequence), and a text track draws its
// keyframe's text with the default font where its position track puts it.
TEST_F(SequenceGameRun, AParticleTrackRunsItsSystemAndATextTrackDrawsItsText) {
    addAssets_ = [](GameDataWriter& w) {
        ParticleEmitterSpec e;
        e.name = "em_stream";
        e.number = 3;
        e.colours[0] = e.colours[1] = e.colours[2] = 0x00FFFFFFu;  // invisible: the frame shows the text alone
        ParticleSystemSpec ps;
        ps.name = "ps_stream";
        ps.emitters = {0};
        ParticleChunks_Add(w, {e}, {ps});
    };
    SequenceSpec s = Sequence("seq_media", 30);
    SeqTrackSpec particles = Keyed("ParticleTrack", "ps_stream", {SeqChannelSpec::Index(0, 0)});
    SeqTrackSpec text = Keyed("TextTrack", "txt", {SeqChannelSpec::Text(0, "HI")});
    text.subTracks = {PositionTrack({{0, {30, 20}}})};
    s.tracks = {particles, text};
    const std::string step =
        "print(part_system_exists(0))\n"
        "print(part_particles_count(0))";
    EntryRunResult r = Run(step, s, "", 2);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("1\n3\n"), std::string::npos) << r.output;
    // The same game without a step that ends it: its second frame is drawn.
    r = Run("", s, "", 2);
    EXPECT_EQ(r.status, 0) << r.output;
    const PlayerFrame fr = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(fr.width, 64u) << r.output;
    int lit = 0;
    for (uint32_t y = 0; y < fr.height; ++y)
        for (uint32_t x = 0; x < fr.width; ++x)
            if (fr.At(x, y) != 0) {
                ++lit;
                EXPECT_TRUE(x >= 34 && y >= 24) << "text pixel at (" << x << ", " << y << ") before the track's place";
            }
    EXPECT_GT(lit, 10) << "the text is drawn\n" << r.output;
}

// The game destroys the system a particle track made and makes one of its own, which takes the freed id: the track
// no longer has a system, and destroying the element leaves the game's system alone.
TEST_F(SequenceGameRun, AParticleTrackLeavesAloneTheSystemThatTakesTheIdOfTheOneItMade) {
    addAssets_ = [](GameDataWriter& w) {
        ParticleEmitterSpec e;
        e.name = "em_stream";
        e.number = 3;
        ParticleSystemSpec ps;
        ps.name = "ps_stream";
        ps.emitters = {0};
        ParticleChunks_Add(w, {e}, {ps});
    };
    SequenceSpec s = Sequence("seq_media", 30);
    s.tracks = {Keyed("ParticleTrack", "ps_stream", {SeqChannelSpec::Index(0, 0)})};
    const std::string step = "print(part_system_exists(0))\n"
                             "part_system_destroy(0)\n"
                             "mine = part_system_create()\n"
                             "print(mine)\n"
                             "el = array_get(layer_get_all_elements(\"Assets\"), 0)\n"
                             "print(layer_get_element_type(el))\n"
                             "layer_sequence_destroy(el)\n"
                             "print(part_system_exists(mine))\n"
                             "print(\"done\")";
    EntryRunResult r = Run(step, s, "", 2);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\n1\nref particle_system_instance 0\n8\n1\ndone\n"), std::string::npos) << r.output;
}

// The same in the Step event, between the sequence's evaluation and the frame's drawing: the game's red square (14
// pixels wide) is drawn by its own system alone, about (40, 30), and not again by the particle track's node, offset
// by the element's (4, 4).
TEST_F(SequenceGameRun, AParticleTrackDoesNotDrawTheSystemThatTookItsIdSinceItsEvaluation) {
    addAssets_ = [](GameDataWriter& w) {
        ParticleEmitterSpec e;
        e.name = "em_stream";
        e.number = 3;
        e.colours[0] = e.colours[1] = e.colours[2] = 0x00FFFFFFu;  // invisible: the frame shows the game's square
        ParticleSystemSpec ps;
        ps.name = "ps_stream";
        ps.emitters = {0};
        ParticleChunks_Add(w, {e}, {ps});
    };
    SequenceSpec s = Sequence("seq_media", 30);
    s.tracks = {Keyed("ParticleTrack", "ps_stream", {SeqChannelSpec::Index(0, 0)})};
    const std::string step = "part_system_destroy(0)\n"
                             "mine = part_system_create()\n"
                             "t = part_type_create()\n"
                             "part_type_shape(t, 2)\n"
                             "part_type_size(t, 0.25, 0.25, 0, 0)\n"
                             "part_type_colour1(t, 255)\n"
                             "part_particles_create(mine, 40, 30, t, 1)\n";
    EntryRunResult r = Run("", s, ".code ev_step\n" + ScriptText::Body(step), 1);
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectDrawn(r, {{35, 25, 45, 35, kRed, "the game's square about (40, 30)"},
                    {47, 37, 51, 41, 0, "no second square about (44, 34) from the track's node"}});
}

// A script builds a sequence from new tracks, keyframes and keyframe data (a graphic track of sprite 1 with a
// position track under it) and plays it on the asset layer: its properties read back what was written, and the
// frame shows the sprite where the element and the position track put it.
TEST_F(SequenceGameRun, AScriptBuiltSequencePlays) {
    const std::string create =
        "kd = sequence_keyframedata_new(1)\n"
        "struct_set(kd, \"spriteIndex\", 1)\n"
        "kf = sequence_keyframe_new(1)\n"
        "struct_set(kf, \"length\", 30)\n"
        "struct_set(kf, \"channels\", array_create(1, kd))\n"
        "t = sequence_track_new(1)\n"
        "struct_set(t, \"keyframes\", array_create(1, kf))\n"
        "px = sequence_keyframedata_new(3)\n"
        "struct_set(px, \"value\", 30)\n"
        "py = sequence_keyframedata_new(3)\n"
        "struct_set(py, \"channel\", 1)\n"
        "struct_set(py, \"value\", 20)\n"
        "pk = sequence_keyframe_new(3)\n"
        "struct_set(pk, \"length\", 30)\n"
        "both = array_create(2, py)\n"
        "array_set(both, 1, px)\n"
        "struct_set(pk, \"channels\", both)\n"
        "pt = sequence_track_new(3)\n"
        "struct_set(pt, \"name\", \"position\")\n"
        "struct_set(pt, \"keyframes\", array_create(1, pk))\n"
        "struct_set(t, \"tracks\", array_create(1, pt))\n"
        "seq = sequence_create()\n"
        "struct_set(seq, \"length\", 30)\n"
        "struct_set(seq, \"tracks\", array_create(1, t))\n"
        "print(struct_get(pt, \"subType\"))\n"
        "print(struct_get(array_get(struct_get(pk, \"channels\"), 0), \"value\"))\n"
        "print(struct_get(array_get(struct_get(array_get(struct_get(seq, \"tracks\"), 0), \"keyframes\"), 0), \"length\"))\n"
        "print(struct_get(t, \"visible\"))\n"
        "print(struct_get(t, \"type\"))\n"
        // A sequence's track list holds the array's tracks the other way round; a track's holds them in order.
        "g = sequence_track_new(11)\n"
        "pair = array_create(2, t)\n"
        "array_set(pair, 1, g)\n"
        "other = sequence_create()\n"
        "struct_set(other, \"tracks\", pair)\n"
        "print(struct_get(array_get(struct_get(other, \"tracks\"), 0), \"type\"))\n"
        "struct_set(g, \"tracks\", pair)\n"
        "print(struct_get(array_get(struct_get(g, \"tracks\"), 0), \"type\"))\n"
        "print(struct_get(g, \"keyframes\"))\n"
        "struct_set(g, \"visible\", false)\n"
        "print(struct_get(g, \"visible\"))\n"
        "print(struct_get(sequence_track_new(19), \"type\"))\n"
        // Only the sequence holds its tracks now: a collection keeps them.
        "kd = 0\nkf = 0\nt = 0\npx = 0\npy = 0\npk = 0\nboth = 0\npt = 0\ng = 0\npair = 0\nother = 0\n"
        "gc_collect()\n"
        "layer_sequence_create(\"Assets\", 10, 10, seq)";
    EntryRunResult r = Run("", TestSequence(), ".code ev_create\n" + ScriptText::Body(create), 3);
    EXPECT_NE(r.output.find("14\n30\n30\n1\n1\n11\n1\n-1\n0\n19\n"), std::string::npos) << r.output;
    ExpectDrawn(r, {{40, 30, 48, 38, kGreen, "sprite 1 at (30, 20) from the element at (10, 10)"}});
}

// Effect tracks under one audio track fill its bus's slots from 7 down in list order (an effect track without
// keyframes makes its effect all the same; a disabled one makes nothing); a ninth finds no slot, and the error that
// says so is raised once (it ends this game, as an error does).
TEST_F(SequenceGameRun, AnAudioTrackHoldsEightEffects) {
    UseTone();
    auto sequence = [](int effects) {
        SequenceSpec s = Sequence("seq_effects", 30);
        SeqTrackSpec audio = Keyed("AudioTrack", "snd_tone", {SeqChannelSpec::Audio(0, 0)});
        SeqTrackSpec disabled{"AudioEffectTrack", "audioEffect_gain"};
        disabled.subType = 38;
        disabled.traitEntries = {{2, 0}};
        audio.subTracks.push_back(disabled);  // last in the list
        for (int i = 0; i < effects; ++i) {
            SeqTrackSpec t{"AudioEffectTrack", i == 8 ? "audioEffect_lpf2" : "audioEffect_tremolo"};
            t.subType = i == 8 ? 42 : 45;
            if (i != 0)
                t.keyframes.push_back({0, 30, false, {SeqChannelSpec::Real(1, float(i))}});
            audio.subTracks.push_back(t);
        }
        s.tracks = {audio};
        return s;
    };
    const std::string step =
        "fx = struct_get(audio_emitter_get_bus(0), \"effects\")\n"
        "print(struct_get(array_get(fx, 7), \"type\"))\n"
        "print(round(struct_get(array_get(fx, 7), \"rate\")))\n"
        "print(struct_get(array_get(fx, 0), \"type\"))\n"
        "print(round(struct_get(array_get(fx, 6), \"rate\")))\n";
    EntryRunResult r = Run(step, sequence(8), "", 3);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("6\n7\n6\n6\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Failed to push effect"), std::string::npos) << r.output;
    r = Run(step, sequence(9), "", 3);
    const size_t error =
        r.output.find("Failed to push effect to bus. Audio tracks cannot hold more than 8 audio effect tracks");
    EXPECT_NE(error, std::string::npos) << r.output;
}

// A sound keyframe from 10 to 40 entered at 25 moving forwards starts its sound 15 sequence frames in (0.5 s at 30
// frames per second); removing the element stops the sound and frees its emitter.
TEST_F(SequenceGameRun, AnAudioKeyframeStartsAtTheHeadsOffsetAndStopsWithTheElement) {
    UseTone();
    SequenceSpec s = Sequence("seq_offset", 60);
    s.playbackSpeed = 30;
    s.playbackSpeedType = 0;  // frames per second, at the game's 30 steps per second
    SeqTrackSpec audio = Keyed("AudioTrack", "snd_tone", {SeqChannelSpec::Audio(0, 0)}, 10, 30);
    s.tracks = {audio};
    const std::string create =
        "el = array_get(layer_get_all_elements(\"Assets\"), 0)\n"
        "layer_sequence_headpos(el, 24)";
    const std::string step =
        "print(layer_sequence_get_headpos(el))\n"
        "print(\"position\")\n"
        "print(audio_sound_get_track_position(400001))\n"
        "print(audio_emitter_exists(0))\n"
        "layer_sequence_destroy(el)\n"
        "print(audio_is_playing(0))\n"
        "print(audio_emitter_exists(0))";
    EntryRunResult r = Run(step, s, ".code ev_create\n" + ScriptText::Body(create));
    EXPECT_EQ(r.status, 0) << r.output;
    const size_t at = r.output.find("25\nposition\n");
    ASSERT_NE(at, std::string::npos) << r.output;
    size_t used = 0;
    const double position = std::stod(r.output.substr(at + 12), &used);
    EXPECT_NEAR(position, 0.5, 0.05) << "the mixer may have played a little of it since";
    EXPECT_EQ(r.output.compare(at + 12 + used, 7, "\n1\n0\n0\n"), 0) << r.output;
}

// A sequence with an audio track nested twice plays it twice: each place in the track tree has its own emitter
// and sound.
TEST_F(SequenceGameRun, ANestedAudioTrackPlaysOncePerPlaceInTheTree) {
    UseTone();
    SequenceSpec inner = Sequence("seq_inner", 30, {Keyed("AudioTrack", "snd_tone", {SeqChannelSpec::Audio(0, 0)})});
    SequenceSpec outer = Sequence("seq_outer", 30);
    SeqTrackSpec nested = Keyed("SequenceTrack", "seq_inner", {SeqChannelSpec::Index(0, 1)});
    outer.tracks = {nested, nested};
    const std::string step =
        "print(audio_emitter_exists(0))\n"
        "print(audio_emitter_exists(1))\n"
        "print(audio_emitter_exists(2))\n"
        "print(audio_is_playing(400001))\n"
        "print(audio_is_playing(400002))";
    EntryRunResult r = Run(step, outer, "", 2, {inner});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("1\n1\n0\n1\n1\n"), std::string::npos) << r.output;
}

// A hidden audio track plays nothing; a sequence played once that reaches its end stops the sounds it started.
TEST_F(SequenceGameRun, HiddenAndFinishedAudioTracksAreSilent) {
    UseTone();
    SequenceSpec s = Sequence("seq_quiet", 30);
    SeqTrackSpec hidden = Keyed("AudioTrack", "snd_tone", {SeqChannelSpec::Audio(0, 0)});
    hidden.traitEntries = {{1, 0}};
    s.tracks = {hidden};
    const std::string step = "print(audio_emitter_exists(0))\nprint(audio_is_playing(0))";
    EntryRunResult r = Run(step, s);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("1\n0\n"), std::string::npos) << "an emitter but no sound\n" << r.output;
    // One frame long: the first step takes the head to the end, where the keyframe still covers it.
    s.length = 1;
    s.tracks[0].traitEntries.clear();
    s.tracks[0].keyframes[0].length = 1;
    r = Run("el = array_get(layer_get_all_elements(\"Assets\"), 0)\n"
            "print(layer_sequence_is_finished(el))\n" + step, s);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("1\n1\n0\n"), std::string::npos) << r.output;
}

}  // namespace

namespace {

// The evaluated tracks of a playing sequence as scripts see them: the sequence's step function reads the instance's
// "activeTracks" on each step (a group track at (5, 6) whose image-index track ramps with the head, and its graphic
// sub-track, which inherits the image index) and then writes the graphic node's "posx". No parameter track drives
// that node's position, so the player keeps the write: the next step reads it back and the frame draws the sprite
// 12 pixels further right.
TEST_F(SequenceGameRun, ScriptsReadAndWriteTheEvaluatedTracks) {
    SequenceSpec s = Sequence("seq_nodes", 30);
    SeqTrackSpec group{"GroupTrack", "grp"};
    SeqTrackSpec index{"RealTrack", "image_index"};
    index.subType = 18;
    index.keyframes = {{0, 1, false, {SeqChannelSpec::Real(0, 0)}}, {10, 1, false, {SeqChannelSpec::Real(0, 10)}}};
    SeqTrackSpec graphic = Keyed("GraphicTrack", "spr_red", {SeqChannelSpec::Index(0, 0)});
    group.subTracks = {graphic, index, PositionTrack({{0, {5, 6}}})};
    s.tracks = {group};
    s.events = {{3, "bvl_Script_seq_step"}};
    const std::string step =
        "el = array_get(layer_get_all_elements(\"Assets\"), 0)\n"
        "print(\"element\")\n"
        "print(el)\n"
        "print(struct_get(layer_sequence_get_instance(el), \"elementID\"))\n"
        "print(layer_sequence_get_headpos(el))\n"
        "nodes = struct_get(layer_sequence_get_instance(el), \"activeTracks\")\n"
        "print(array_length(nodes))\n"
        "n = array_get(nodes, 0)\n"
        "print(struct_get(struct_get(n, \"track\"), \"name\"))\n"
        "print(struct_get(n, \"posx\"))\n"
        "print(struct_get(n, \"posy\"))\n"
        "print(struct_get(n, \"parent\"))\n"
        "kids = struct_get(n, \"activeTracks\")\n"
        "print(array_length(kids))\n"
        "c = array_get(kids, 0)\n"
        "print(struct_get(struct_get(c, \"track\"), \"name\"))\n"
        "print(struct_get(c, \"spriteIndex\"))\n"
        "print(struct_get(struct_get(struct_get(c, \"parent\"), \"track\"), \"name\"))\n"
        "print(struct_get(c, \"imageindex\"))\n"
        "print(struct_get(c, \"posx\"))\n"
        "struct_set(c, \"posx\", 12)";
    EntryRunResult r = Run("", s, ScriptCode("seq_step", step), 3);
    // Step 1 reads the tracks' values, step 2 the written position.
    EXPECT_NE(r.output.find("\n1\n1\ngrp\n5\n6\n-1\n1\nspr_red\n0\ngrp\n1\n0\nelement\n"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("\n2\n1\ngrp\n5\n6\n-1\n1\nspr_red\n0\ngrp\n2\n12\nelement\n"), std::string::npos)
        << r.output;
    // The instance's "elementID" is the element that plays it.
    const size_t at = r.output.find("element\n");
    ASSERT_NE(at, std::string::npos) << r.output;
    const size_t a = at + 8, b = r.output.find('\n', a) + 1, c = r.output.find('\n', b);
    EXPECT_EQ(r.output.substr(a, b - 1 - a), r.output.substr(b, c - b)) << r.output;
    // The element at (4, 4), the group at (5, 6), the node's own 12.
    // (The tracks alone put it at (9, 10), where the first frame drew it.)
    ExpectDrawn(r, {{21, 10, 29, 18, kRed, "the written position is drawn"}});
}

// A hidden group track draws nothing, not even its sub-tracks' sprites; the graphic track after it draws with its own
// node.
TEST_F(SequenceGameRun, AHiddenTrackHidesItsSubTracksToo) {
    SequenceSpec s = Sequence("seq_hidden", 30);
    SeqTrackSpec group{"GroupTrack", "grp"};
    group.traitEntries = {{1, 0}};
    SeqTrackSpec inside = Keyed("GraphicTrack", "spr_red", {SeqChannelSpec::Index(0, 0)});
    inside.subTracks = {PositionTrack({{0, {0, 0}}})};
    group.subTracks = {inside};
    SeqTrackSpec after = Keyed("GraphicTrack", "spr_green", {SeqChannelSpec::Index(0, 1)});
    after.subTracks = {PositionTrack({{0, {20, 0}}})};
    s.tracks = {group, after};
    EntryRunResult r = Run("", s);
    ExpectDrawn(r, {{4, 4, 12, 12, 0, "the hidden group's sprite is not drawn"},
                    {24, 4, 32, 12, kGreen, "the track after it is"}});
}

// The colour of a graphic track's sprite: per channel the node's multiply and add components summed, times the
// element's blend, held to full; its alpha likewise. The sequence's step function writes the two nodes' components
// before they are drawn: 0.5 + 0.5 of red and of alpha draw opaque full red, a multiply of 1.5 draws full red too.
TEST_F(SequenceGameRun, AGraphicTrackDrawsItsNodesColourComponentsSummedAndHeldToFull) {
    SequenceSpec s = Sequence("seq_colours", 30);
    SeqTrackSpec summed = Keyed("GraphicTrack", "spr_red", {SeqChannelSpec::Index(0, 0)});
    summed.subTracks = {PositionTrack({{0, {0, 0}}})};
    SeqTrackSpec over = Keyed("GraphicTrack", "spr_red", {SeqChannelSpec::Index(0, 0)});
    over.subTracks = {PositionTrack({{0, {20, 0}}})};
    s.tracks = {summed, over};
    s.events = {{3, "bvl_Script_seq_step"}};
    const std::string step =
        "el = array_get(layer_get_all_elements(\"Assets\"), 0)\n"
        "nodes = struct_get(layer_sequence_get_instance(el), \"activeTracks\")\n"
        "half = array_create(4, 1)\n"
        "array_set(half, 0, 0.5)\n"
        "array_set(half, 1, 0.5)\n"
        "rest = array_create(4, 0)\n"
        "array_set(rest, 0, 0.5)\n"
        "array_set(rest, 1, 0.5)\n"
        "struct_set(array_get(nodes, 0), \"colourmultiply\", half)\n"
        "struct_set(array_get(nodes, 0), \"colouradd\", rest)\n"
        "more = array_create(4, 1)\n"
        "array_set(more, 1, 1.5)\n"
        "struct_set(array_get(nodes, 1), \"colourmultiply\", more)";
    EntryRunResult r = Run("", s, ScriptCode("seq_step", step), 3);
    ExpectDrawn(r, {{4, 4, 12, 12, kRed, "multiply and add summed, for red and for alpha"},
                    {24, 4, 32, 12, kRed, "a multiply above 1 held to full red"}});
}

// A sequence that nests itself through many keyframes of one sequence track: sequence_get_objects lists the object
// of its instance track once and an element plays it, making that track's one instance. (Walked anew at each level
// of nesting, it had no end in sight.) A number past the sequence table names no sequence: the error says so.
TEST_F(SequenceGameRun, ASequenceThatNestsItselfIsWalkedOnce) {
    std::string create =
        "s = sequence_create()\n"
        "struct_set(s, \"length\", 30)\n"
        "struct_set(s, \"playbackSpeedType\", 1)\n"
        "struct_set(s, \"playbackSpeed\", 1)\n"
        "od = sequence_keyframedata_new(14)\n"
        "struct_set(od, \"objectIndex\", 1)\n"
        "ok = sequence_keyframe_new(14)\n"
        "struct_set(ok, \"length\", 30)\n"
        "struct_set(ok, \"channels\", array_create(1, od))\n"
        "it = sequence_track_new(14)\n"
        "struct_set(it, \"keyframes\", array_create(1, ok))\n"
        "nd = sequence_keyframedata_new(7)\n"
        "struct_set(nd, \"sequence\", s)\n"
        "keys = array_create(16, 0)\n";
    for (int i = 0; i < 16; ++i)
        create += "k = sequence_keyframe_new(7)\nstruct_set(k, \"frame\", " + std::to_string(i) +
                  ")\nstruct_set(k, \"channels\", array_create(1, nd))\narray_set(keys, " + std::to_string(i) +
                  ", k)\n";
    create += "nt = sequence_track_new(7)\n"
              "struct_set(nt, \"keyframes\", keys)\n"
              "both = array_create(2, it)\n"
              "array_set(both, 1, nt)\n"
              "struct_set(s, \"tracks\", both)\n"
              "e = layer_sequence_create(\"Assets\", 0, 0, s)\n";
    const std::string step = "print(\"objects\")\n"
                             "print(array_length(sequence_get_objects(s)))\n"
                             "print(layer_sequence_get_headpos(e))\n"
                             "print(instance_number(1))\n"
                             "sequence_get_objects(99)";
    EntryRunResult r = Run(step, Sequence("seq_empty", 10), ".code ev_create\n" + ScriptText::Body(create));
    EXPECT_NE(r.output.find("objects\n1\n1\n1\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("sequence_get_objects argument 1 invalid reference to (sequence) - requested 99 max is "),
              std::string::npos)
        << r.output;
}

// layer_sequence_destroy runs the destroy function, then the removal runs the clean-up function, and only then are
// the instances that the element's tracks made destroyed: both functions still find the instance.
TEST_F(SequenceGameRun, TheCleanUpFunctionOfADestroyedElementRunsBeforeItsInstancesGo) {
    SequenceSpec s = TestSequence();
    s.events = {{1, "bvl_Script_seq_destroy"}, {2, "bvl_Script_seq_clean_up"}};
    const std::string code = ScriptCode("seq_destroy", "print(\"destroy\")\nprint(instance_number(1))") +
                             ScriptCode("seq_clean_up", "print(\"clean up\")\nprint(instance_number(1))");
    const std::string step = "el = array_get(layer_get_all_elements(\"Assets\"), 1)\n"
                             "print(layer_get_element_type(el))\n"
                             "layer_sequence_destroy(el)\n"
                             "print(\"gone\")\n"
                             "print(instance_number(1))";
    EntryRunResult r = Run(step, s, code);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("8\ndestroy\n1\nclean up\n1\ngone\n0\n"), std::string::npos) << r.output;
}

// Script writes of a sequence's settings keep them in range: a playback mode or speed type out of range is refused
// with a console line and the old value kept, a negative length and a volume not above 0 become 0, and a name is the
// text of any value. A colour keyframe reads as [alpha, red, green, blue] in 0..1 (a new one is opaque white) and is
// written the same way. Sequences and curves made by scripts have no name and are listed among the assets all the same.
TEST_F(SequenceGameRun, ScriptWritesKeepSequenceSettingsInRange) {
    const std::string step =
        "s = sequence_create()\n"
        "struct_set(s, \"loopmode\", 2)\n"
        "struct_set(s, \"loopmode\", 3)\n"
        "print(struct_get(s, \"loopmode\"))\n"
        "struct_set(s, \"loopmode\", 1.9)\n"
        "print(struct_get(s, \"loopmode\"))\n"
        "struct_set(s, \"loopmode\", -1)\n"
        "print(struct_get(s, \"loopmode\"))\n"
        "struct_set(s, \"playbackSpeedType\", 1)\n"
        "struct_set(s, \"playbackSpeedType\", 2)\n"
        "print(struct_get(s, \"playbackSpeedType\"))\n"
        "struct_set(s, \"length\", -5)\n"
        "print(struct_get(s, \"length\"))\n"
        "struct_set(s, \"length\", 12.5)\n"
        "print(struct_get(s, \"length\"))\n"
        "struct_set(s, \"volume\", -1)\n"
        "print(struct_get(s, \"volume\"))\n"
        "struct_set(s, \"volume\", 0.5)\n"
        "print(struct_get(s, \"volume\"))\n"
        "struct_set(s, \"name\", 5)\n"
        "print(struct_get(s, \"name\"))\n"
        "print(\"colour\")\n"
        "kd = sequence_keyframedata_new(4)\n"
        "white = struct_get(kd, \"colour\")\n"
        "print(array_length(white))\n"
        "print(array_get(white, 0))\n"
        "print(array_get(white, 3))\n"
        "argb = array_create(4, 0)\n"
        "array_set(argb, 0, 1)\n"
        "array_set(argb, 1, 0.5)\n"
        "array_set(argb, 3, 1.5)\n"
        "struct_set(kd, \"color\", argb)\n"
        "back = struct_get(kd, \"colour\")\n"
        "print(array_get(back, 0))\n"
        "print(round(lerp(0, 255, array_get(back, 1))))\n"
        "print(array_get(back, 2))\n"
        "print(round(lerp(0, 255, array_get(back, 3))))\n"
        "struct_set(kd, \"colour\", 255)\n"
        "back = struct_get(kd, \"colour\")\n"
        "print(array_get(back, 0))\n"
        "print(array_get(back, 1))\n"
        "print(\"assets\")\n"
        "c = animcurve_create()\n"
        "print(array_length(asset_get_ids(9)))\n"
        "print(array_length(asset_get_ids(10)))";
    EntryRunResult r = Run(step, TestSequence());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Trying to set loopmode property of sequence to out-of-bounds value 3.000000\n2\n1\n"
                            "Trying to set loopmode property of sequence to out-of-bounds value -1.000000\n1\n"
                            "Trying to set playbackSpeedType property of sequence to out-of-bounds value 2.000000\n1\n"
                            "0\n12.50\n0\n0.50\n5\n"),
              std::string::npos)
        << r.output;
    // 0.5 of 255 is cut to 127; 1.5 gives 382, whose low byte is 126; the number 255 is red with no alpha.
    EXPECT_NE(r.output.find("colour\n4\n1\n1\n1\n127\n0\n126\n0\n1\n"), std::string::npos) << r.output;
    // The game's sequence and the script's; the game's curve and the script's.
    EXPECT_NE(r.output.find("assets\n2\n2\n"), std::string::npos) << r.output;
}

// A group track that a script made hold itself twice, beside an instance track and a graphic track: every walk over
// its tracks passes over the track it is already under, so the sequence plays, lists its object once and draws.
// (Each walk took every branch down to its depth limit: with two branches a level it had no end in sight.)
TEST_F(SequenceGameRun, ATrackThatHoldsItselfIsWalkedOnce) {
    const std::string create =
        "kd = sequence_keyframedata_new(14)\n"
        "struct_set(kd, \"objectIndex\", 1)\n"
        "kf = sequence_keyframe_new(14)\n"
        "struct_set(kf, \"length\", 30)\n"
        "struct_set(kf, \"channels\", array_create(1, kd))\n"
        "it = sequence_track_new(14)\n"
        "struct_set(it, \"keyframes\", array_create(1, kf))\n"
        "gd = sequence_keyframedata_new(1)\n"
        "struct_set(gd, \"spriteIndex\", 1)\n"
        "gk = sequence_keyframe_new(1)\n"
        "struct_set(gk, \"length\", 30)\n"
        "struct_set(gk, \"channels\", array_create(1, gd))\n"
        "g = sequence_track_new(1)\n"
        "struct_set(g, \"keyframes\", array_create(1, gk))\n"
        "t = sequence_track_new(11)\n"
        "list = array_create(4, t)\n"
        "array_set(list, 2, it)\n"
        "array_set(list, 3, g)\n"
        "struct_set(t, \"tracks\", list)\n"
        "seq = sequence_create()\n"
        "struct_set(seq, \"length\", 30)\n"
        "struct_set(seq, \"tracks\", array_create(1, t))\n"
        "print(array_length(sequence_get_objects(seq)))\n"
        "layer_sequence_create(\"Assets\", 10, 10, seq)\n"
        "print(\"made\")";
    EntryRunResult r = Run("", Sequence("seq_empty", 10), ".code ev_create\n" + ScriptText::Body(create), 3);
    EXPECT_NE(r.output.find("1\nmade\n"), std::string::npos) << r.output;
    ExpectDrawn(r, {{10, 10, 18, 18, kGreen, "the graphic track's sprite (and the instance) at the element"},
                    {20, 0, 64, 48, 0, "nothing else"}});
}

// Scripts that run while an element is being removed or made may remove it, or its layer, once more: the clean-up
// function runs once, the element's record goes back to its pool once (two elements made afterwards are two), and
// nothing more is done with a removed element, nor made for it. Each case names the sequence's clean-up function,
// more code (mover_create: the instance-track object's Create event), the step and what the game prints.
TEST_F(SequenceGameRun, AnElementRemovedAgainByItsOwnScriptsIsRemovedOnce) {
    struct Case {
        const char* what;
        std::string cleanUp, code, step, printed;
    };
    const std::string makeTwo = "n1 = layer_sequence_create(\"Instances\", 0, 0, 1)\n"
                                "n2 = layer_sequence_create(\"Instances\", 0, 0, 1)\n"
                                "print(layer_sequence_exists(\"Instances\", n1))\n"
                                "print(layer_sequence_exists(\"Instances\", n2))\n"
                                "print(array_length(layer_get_all_elements(\"Instances\")))\n";
    const std::vector<Case> cases = {
        {"a clean-up function that destroys its element's layer under layer_sequence_destroy",
         "layer_destroy(\"Assets\")", "",
         "print(instance_number(1))\nlayer_sequence_destroy(el)\nprint(layer_exists(\"Assets\"))\n" + makeTwo,
         "2\nclean up\n0\n1\n1\n3\n"},
        {"a clean-up function that removes its own element as the room restarts", "layer_sequence_destroy(el)",
         ".code ev_create\n" + ScriptText::Body("print(\"restart\")\nroom_restart()"), "",
         "clean up\nrestart\nseq_movers\n"},
        {"an instance's Create event that removes the element whose track is making it", "",
         ".code mover_create\n" + ScriptText::Body("print(\"mover\")\nlayer_sequence_destroy(el)"),
         "print(instance_number(1))\nprint(layer_sequence_exists(\"Assets\", el))\n"
         "print(layer_sequence_get_headpos(array_get(layer_get_all_elements(\"Assets\"), 0)))\n" + makeTwo,
         "mover\nclean up\n0\n0\n1\n1\n1\n3\n"},
        {"sequence_instance_override_object on the instance of a removed element", "",
         ".code mover_create\n" + ScriptText::Body("print(\"mover\")"),
         "inst = layer_sequence_get_instance(el)\nlayer_sequence_destroy(el)\n"
         "sequence_instance_override_object(inst, 0, 0)\nprint(instance_number(1))",
         "mover\nmover\nclean up\n0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sequence 0 makes two movers through two instance tracks; sequence 1, played by a second element on the
        // asset layer (the second in its list), has no tracks.
        const SeqTrackSpec mover = Keyed("InstanceTrack", "obj_mover", {SeqChannelSpec::Index(0, 1)});
        SequenceSpec s = Sequence("seq_movers", 30, {mover, mover});
        s.events = {{2, "bvl_Script_clean_up"}};
        RoomSequenceSpec second;
        second.name = "el_second";
        second.sequence = 1;
        moreElements_ = {second};
        const std::string code = ScriptCode("clean_up", "print(\"clean up\")\n" + c.cleanUp) + c.code +
                                 ".code room_create\n" +
                                 ScriptText::Body("el = array_get(layer_get_all_elements(\"Assets\"), 0)\n"
                                                  "print(struct_get(layer_sequence_get_sequence(el), \"name\"))");
        EntryRunResult r = Run(c.step, s, code, 2, {Sequence("seq_plain", 30)});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("seq_movers\n"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.printed), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("clean up\nclean up"), std::string::npos) << r.output;
    }
}

// A clean-up function that throws, or fails with a run-time error, under a layer_sequence_destroy inside a try: the
// exception reaches the catch once the element is gone, with the instances its tracks made (the asset layer had
// the two elements and the two movers, and keeps the second element), out of its layer's list as well as its id.
TEST_F(SequenceGameRun, ACleanUpFunctionsExceptionCaughtAroundTheRemovalLeavesTheElementRemoved) {
    const std::pair<const char*, std::string> failures[] = {
        {"a thrown value", "asm push.s \"oops\"\nasm conv.s.v\nasm call.i @@throw@@ 1\nasm popz.v"},
        {"a run-time error", "x = real(\"oops\")"},
    };
    for (const auto& [name, failure] : failures) {
        SCOPED_TRACE(name);
        const SeqTrackSpec mover = Keyed("InstanceTrack", "obj_mover", {SeqChannelSpec::Index(0, 1)});
        SequenceSpec s = Sequence("seq_movers", 30, {mover, mover});
        s.events = {{2, "bvl_Script_clean_up"}};
        RoomSequenceSpec second;
        second.name = "el_second";
        second.sequence = 1;
        moreElements_ = {second};
        const std::string code =
            ScriptCode("clean_up", "print(\"clean up\")\n" + failure) + ".code room_create\n" +
            ScriptText::Body("el = array_get(layer_get_all_elements(\"Assets\"), 0)");
        const std::string step = R"(
print(instance_number(1))
print(array_length(layer_get_all_elements("Assets")))
asm push.i -1
asm conv.i.v
asm push.i @t_catch
asm conv.i.v
asm call.i @@try_hook@@ 2
asm popz.v
layer_sequence_destroy(el)
print("not reached")
asm call.i @@try_unhook@@ 0
asm popz.v
asm b t_norm
asm t_catch:
asm pop.v.v global.e
print("caught")
asm call.i @@try_unhook@@ 0
asm popz.v
asm call.i @@finish_catch@@ 0
asm popz.v
asm t_norm:
print(layer_sequence_exists("Assets", el))
print(array_length(layer_get_all_elements("Assets")))
print(instance_number(1))
)";
        EntryRunResult r = Run(step, s, code, 2, {Sequence("seq_plain", 30)});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("2\n4\nclean up\ncaught\n0\n1\n0\n"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("not reached"), std::string::npos) << r.output;
    }
}

// A broadcast message handler that replaces the messages of the keyframe being delivered: the rest are those the
// keyframe now holds (here none past the first), never the replaced ones, whose text was freed.
TEST_F(SequenceGameRun, AMessageHandlerMayReplaceTheMessagesBeingDelivered) {
    SequenceSpec s = TestSequence();
    s.messages = {{1, 0, false, {SeqChannelSpec::Messages(0, {"hello", "again", "more"})}}};
    const std::string code =
        ".code ev_message\n    push.v builtin.async_load\n    pop.v.v global.map\n" +
        ScriptText::Body("print(\"got\")\n"
                         "print(ds_map_find_value(map, \"message\"))\n"
                         "key = array_get(struct_get(sequence_get(0), \"messageEventKeyframes\"), 0)\n"
                         "struct_set(array_get(struct_get(key, \"channels\"), 0), \"events\", array_create(1, \"z\"))");
    EntryRunResult r = Run("", s, code, 4);
    EXPECT_EQ(r.status, 0) << r.output;
    const size_t first = r.output.find("got\nhello\n");
    EXPECT_NE(first, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("got", first + 1), std::string::npos) << r.output;
}

// The Draw event of an instance that an instance track made may remove the element that is drawing it: its
// clean-up function runs once, the track's instances go, and the game draws on.
TEST_F(SequenceGameRun, ATrackInstancesDrawEventMayRemoveTheElementDrawingIt) {
    const SeqTrackSpec mover = Keyed("InstanceTrack", "obj_mover", {SeqChannelSpec::Index(0, 1)});
    SequenceSpec s = Sequence("seq_movers", 30, {mover, mover});
    s.events = {{2, "bvl_Script_clean_up"}};
    const std::string code =
        ScriptCode("clean_up", "print(\"clean up\")\nprint(instance_number(1))") +
        ".code mover_draw\n" + ScriptText::Body("print(\"draw\")\nlayer_sequence_destroy(el)") +
        ".code room_create\n" + ScriptText::Body("el = array_get(layer_get_all_elements(\"Assets\"), 0)");
    EntryRunResult r = Run("", s, code, 3);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("draw\nclean up\n2\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("clean up", r.output.find("clean up") + 1), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("draw\ndraw"), std::string::npos) << r.output;
}

// layer_sequence_create gives the id of the element it made even when the sequence's create function removed that
// element and made another, which took the removed element's record.
TEST_F(SequenceGameRun, LayerSequenceCreateGivesItsOwnElementsIdAfterItsCreateFunctionRemovedIt) {
    SequenceSpec gone = Sequence("seq_gone", 10);
    gone.events = {{0, "bvl_Script_gone"}};
    const std::string code =
        ScriptCode("gone", "asm push.v self.elementID\nasm call.i layer_sequence_destroy 1\nasm popz.v\n"
                           "other = layer_sequence_create(\"Instances\", 0, 0, 0)");
    const std::string step = "n = layer_sequence_create(\"Instances\", 0, 0, 1)\n"
                             "print(layer_sequence_exists(\"Instances\", n))\n"
                             "print(layer_sequence_exists(\"Instances\", other))\n"
                             "print(struct_get(layer_sequence_get_sequence(other), \"name\"))";
    EntryRunResult r = Run(step, Sequence("seq_plain", 10), code, 2, {gone});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("0\n1\nseq_plain\n"), std::string::npos) << r.output;
}

// A destroy function that destroys its own element runs once: the element is removed by that inner call, and the
// outer one finds nothing more to do. (Each call ran the destroy function again, without end.)
TEST_F(SequenceGameRun, ADestroyFunctionThatDestroysItsOwnElementRunsOnce) {
    SequenceSpec s = TestSequence();
    s.events = {{1, "bvl_Script_seq_destroy"}, {2, "bvl_Script_seq_clean_up"}};
    const std::string code =
        ScriptCode("seq_destroy", "print(\"destroy\")\n"
                                  "asm push.v self.elementID\nasm call.i layer_sequence_destroy 1\nasm popz.v\n"
                                  "print(\"destroyed\")") +
        ScriptCode("seq_clean_up", "print(\"clean up\")");
    const std::string step = "el = array_get(layer_get_all_elements(\"Assets\"), 1)\n"
                             "layer_sequence_destroy(el)\n"
                             "print(\"gone\")\n"
                             "print(layer_sequence_exists(\"Assets\", el))\n"
                             "print(instance_number(1))";
    EntryRunResult r = Run(step, s, code);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("destroy\nclean up\ndestroyed\ngone\n0\n0\n"), std::string::npos) << r.output;
}

// Sequence elements, sequences and curves made and dropped every step leave the collector's live objects, the
// layer's elements and the instances as they were: an element made each step plays one step (its instance track
// makes an instance, its graphic track takes a node) and is destroyed the next; a sequence with a track and a curve
// with a channel are made and destroyed in the same step. The live counts of steps 300 and 600, each taken after a
// full collection, are the same.
TEST_F(SequenceGameRun, ElementsSequencesAndCurvesMadeAndDroppedEachStepStayFlat) {
    const std::string churn = ScriptText::Body(
        "layer_sequence_destroy(n)\n"
        "n = layer_sequence_create(\"Assets\", 0, 0, 0)\n"
        "s = sequence_create()\n"
        "struct_set(s, \"tracks\", array_create(1, sequence_track_new(1)))\n"
        "sequence_destroy(s)\n"
        "c = animcurve_create()\n"
        "struct_set(c, \"channels\", array_create(1, animcurve_channel_new()))\n"
        "animcurve_destroy(c)");
    const std::string count = ScriptText::Body(
        "stats = gc_get_stats()\n"
        "asm push.v global.stats\nasm push.v stacktop.num_objects_in_generation\n"
        "els = array_length(layer_get_all_elements(\"Assets\"))\n"
        "movers = instance_number(1)\n"
        "asm push.v global.movers\nasm push.v global.els\n"
        "asm push.s \"> live {0} {1} {2}\"\nasm conv.s.v\nasm call.i show_debug_message 4\nasm popz.v");
    const std::string code =
        ".code ev_create\n" + ScriptText::Body("frame = 0\nn = layer_sequence_create(\"Assets\", 0, 0, 0)") +
        ".code ev_step\n" + kCountFrame + churn + gamesrc::InFrame("c", 99, ScriptText::Body("gc_collect()")) +
        gamesrc::InFrame("k", 100, count) + gamesrc::InFrame("d", 299, ScriptText::Body("gc_collect()")) +
        gamesrc::InFrame("m", 300, count) + gamesrc::InFrame("e", 599, ScriptText::Body("gc_collect()")) +
        gamesrc::InFrame("p", 600, count + gamesrc::End());
    EntryRunResult r = Run("", TestSequence(), code, 700);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> lines;
    for (size_t at = r.output.find("> live "); at != std::string::npos; at = r.output.find("> live ", at + 1))
        lines.push_back(r.output.substr(at, r.output.find('\n', at) - at));
    ASSERT_EQ(lines.size(), 3u) << r.output;
    std::vector<std::string> kept;
    std::vector<int> objects;
    for (const std::string& line : lines) {
        int movers = 0, elements = 0, g[5] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "> live %d %d [ %d,%d,%d,%d,%d ]", &elements, &movers, &g[0], &g[1], &g[2],
                              &g[3], &g[4]),
                  7)
            << line;
        // The room's element, the element of this step and its track's instance; that instance.
        EXPECT_EQ(elements, 3) << line;
        EXPECT_EQ(movers, 1) << line;
        objects.push_back(g[0] + g[1] + g[2] + g[3] + g[4]);
    }
    // From the second count on, the structs that the first count made are among the live objects too.
    EXPECT_EQ(objects[2], objects[1]) << r.output;
}

// A broadcast message handler that destroys async_load and makes a map of its own, which may take the same id,
// keeps its map: the delivery destroys only the map it made, and only while it is still there.
TEST_F(SequenceGameRun, AMapMadeByAMessageHandlerOutlivesTheDelivery) {
    SequenceSpec s = TestSequence();
    s.messages = {{1, 0, false, {SeqChannelSpec::Messages(0, {"hello"})}}};
    const std::string code =
        ".code ev_message\n    push.v builtin.async_load\n    pop.v.v global.map\n" +
        ScriptText::Body("ds_map_destroy(map)\nmine = ds_map_create()\nds_map_add(mine, \"k\", 5)\nprint(\"got\")") +
        ".code ev_create\n" + ScriptText::Body("frame = 0") + ".code ev_step\n" + kCountFrame +
        gamesrc::InFrame("p", 3,
                         ScriptText::Body("print(ds_map_size(mine))\nprint(ds_map_find_value(mine, \"k\"))") +
                             gamesrc::End());
    EntryRunResult r = Run("", s, code, 5);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("got\n1\n5\n"), std::string::npos) << r.output;
}

// The head direction and speed scale of elements made in the Create event: a direction is 1 or -1 by its sign and
// kept for 0, a scale is any number, negative included; the first step moves each head by scale x direction x one
// frame. A missing element gives the getters' neutral results.
TEST_F(SequenceGameRun, HeadDirectionAndSpeedScaleSteerTheFirstStep) {
    const std::string code = ".code ev_create\n" + ScriptText::Body(R"(
fast = layer_sequence_create("Assets", 0, 0, 0)
layer_sequence_speedscale(fast, 2.5)
print(layer_sequence_get_speedscale(fast))
back = layer_sequence_create("Assets", 0, 0, 0)
layer_sequence_headpos(back, 10)
layer_sequence_headdir(back, -3)
print(layer_sequence_get_headdir(back))
layer_sequence_headdir(back, 0)
print(layer_sequence_get_headdir(back))
both = layer_sequence_create("Assets", 0, 0, 0)
layer_sequence_headpos(both, 20)
layer_sequence_headdir(both, -0.001)
layer_sequence_speedscale(both, -2)
print(layer_sequence_get_speedscale(both))
layer_sequence_headdir(both, 0.001)
print(layer_sequence_get_headdir(both))
print(layer_sequence_get_headdir(999999))
print(layer_sequence_get_speedscale(999999))
print("made")
)");
    const std::string step = "print(layer_sequence_get_headpos(fast))\n"
                             "print(layer_sequence_get_headpos(back))\n"
                             "print(layer_sequence_get_headpos(both))\n"
                             "print(layer_sequence_get_headdir(both))";
    const EntryRunResult r = Run(step, Sequence("seq_plain", 30), code);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\n2.50\n-1\n-1\n-2\n1\n1\n-1\nmade\n"), std::string::npos) << r.output;
    // A scale of -2 forwards moves the head back as a direction of -1 would.
    EXPECT_NE(r.output.find("\n2.50\n9\n18\n1\n"), std::string::npos) << r.output;
}

}  // namespace

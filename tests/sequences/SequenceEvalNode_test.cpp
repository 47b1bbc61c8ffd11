// Evaluated tracks as script objects: the node's properties (reads, setter conversions and the bits they set, the
// error texts), the player's evaluation into nodes (merging with the parent node, once-only parameter tracks, script
// writes the player keeps, shortened track lists) and their lifetime under the collector; the curve and colour
// properties of keyframe data.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "rooms/layers/CLayer.h"
#include "script/Conversions.h"
#include "script/GC.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/Variable.h"
#include "script/VariableAccess.h"
#include "sequences/AnimCurve.h"
#include "sequences/Sequence.h"
#include "sequences/SequenceModel.h"
#include "sequences/SequencePlayer.h"
#include "tests/script/ErrorCapture.h"

namespace {

RValue Get(ScriptObject* o, const char* name, int32_t index = kArrayNoIndex) {
    RValue out = RValue_Undefined();
    Variable_GetValue(o, Variable_GetId(name), index, &out, false, false);
    return out;
}
void Set(ScriptObject* o, const char* name, RValue v, int32_t index = kArrayNoIndex) {
    Variable_SetValue(o, Variable_GetId(name), index, &v);
    RValue_Free(&v);
}
RValue Reals(std::initializer_list<double> values) {
    RValue a = RValue_Undefined();
    std::vector<double> v(values);
    Array_CreateReals(&a, int32_t(v.size()), v.data());
    return a;
}
// The numbers of an array value.
std::vector<double> Numbers(const RValue& v) {
    std::vector<double> out;
    if (RValue_GetKind(&v) != RVK_Array || !v.arr) return out;
    for (int32_t i = 0; i < v.arr->length; ++i) out.push_back(RValue_ToReal(&v.arr->items[i]));
    return out;
}
double Num(ScriptObject* o, const char* name, int32_t index = kArrayNoIndex) {
    RValue v = Get(o, name, index);
    const double d = RValue_ToReal(&v);
    RValue_Free(&v);
    return d;
}
uint64_t Bit(int k) { return uint64_t(1) << k; }

SeqEvalNode* NodeOf(int32_t type) {
    auto* n = new SeqEvalNode;
    n->track = new SeqTrack(type);
    return n;
}

TEST(SequenceEvalNode, ANewNodeReadsItsDefaults) {
    SeqEvalNode* graphic = NodeOf(kTrack_Graphic);
    SeqEvalNode* text = NodeOf(kTrack_Text);
    EXPECT_EQ(graphic->objectKind, 18u);
    EXPECT_STREQ(graphic->className, "SequenceEvalNode");
    ASSERT_NE(graphic->prototype, nullptr);
    EXPECT_STREQ(graphic->prototype->className, "SequenceEvalNodePrototype");
    struct Case {
        const char* name;
        double graphic, text;
    };
    const Case cases[] = {
        {"posx", 0, 0},           {"scalex", 1, 1},          {"scaley", 1, 1},         {"gain", 1, 1},
        {"pitch", 1, 1},          {"falloffRef", 100, 100},  {"falloffMax", 10000, 10000},
        {"falloffFactor", 1, 1},  {"imagespeed", 1, 1},      {"imageindex", 0, 0},     {"glowEnd", 0, 32},
        {"glowStart", 0, 0},      {"outlineDist", 0, 1},     {"thickness", 0, 0},      {"frameSizeX", -1, 0},
        {"paragraphSpacing", -1, 0}, {"spriteIndex", -1, -1}, {"soundIndex", -1, -1},  {"sequenceID", -1, -1},
        {"particleSystemID", -1, -1}, {"effectsEnabled", 0, 0}, {"sequence", -1, -1},   {"parent", -1, -1},
    };
    for (const Case& c : cases) {
        RValue g = Get(graphic, c.name), t = Get(text, c.name);
        EXPECT_FLOAT_EQ(RValue_ToReal(&g), float(c.graphic)) << c.name;
        EXPECT_FLOAT_EQ(RValue_ToReal(&t), float(c.text)) << c.name;
        RValue_Free(&g);
        RValue_Free(&t);
    }
    // Colours: multiply white, add nothing; a text node's outline is opaque black, another node reads zeros.
    EXPECT_EQ(Numbers(Get(graphic, "colormultiply")), (std::vector<double>{1, 1, 1, 1}));
    EXPECT_EQ(Numbers(Get(graphic, "colouradd")), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(Numbers(Get(text, "outlineColour")), (std::vector<double>{1, 0, 0, 0}));
    EXPECT_EQ(Numbers(Get(text, "coreColor")), (std::vector<double>{1, 1, 1, 1}));
    EXPECT_EQ(Numbers(Get(graphic, "coreColor")), (std::vector<double>{0, 0, 0, 0}));
    // An instance reference to -4 for a node that is not of an instance track, to the instance for one that is.
    RValue id = Get(graphic, "instanceID");
    ASSERT_EQ(RValue_GetKind(&id), uint32_t(RVK_Ref));
    EXPECT_EQ(RefHandle_Type(id.bits), uint32_t(REF_Instance));
    EXPECT_EQ(RefHandle_Index(id.bits), -4);
    SeqEvalNode* inst = NodeOf(kTrack_Instance);
    inst->instanceID = 100005;
    id = Get(inst, "instanceID");
    EXPECT_EQ(RefHandle_Index(id.bits), 100005);
    // The track as a struct, no children.
    RValue track = Get(graphic, "track");
    ASSERT_EQ(RValue_GetKind(&track), uint32_t(RVK_Struct));
    EXPECT_EQ(track.obj, graphic->track);
    RValue children = Get(graphic, "activeTracks");
    ASSERT_EQ(RValue_GetKind(&children), uint32_t(RVK_Array));
    EXPECT_EQ(children.arr->length, 0);
}

TEST(SequenceEvalNode, SettersConvertAndSetTheirBits) {
    struct Case {
        const char* name;
        double value;
        int bit;
        uint8_t overrides;
    };
    const Case cases[] = {
        {"posx", 3.5, 14, 0},       {"posy", -2, 14, 0},        {"rotation", 45, 8, 0},
        {"scalex", 2, 15, 0},       {"scaley", 0.5, 15, 0},     {"xorigin", 4, 16, 1},
        {"yorigin", 5, 16, 2},      {"gain", 0.25, 5, 0},       {"pitch", 2, 6, 0},
        {"falloffRef", 50, 7, 0},   {"falloffMax", 500, 7, 0},  {"falloffFactor", 3, 7, 0},
        {"imageindex", 3, 18, 8},   {"imagespeed", 0.5, 17, 4},
    };
    for (const Case& c : cases) {
        SeqEvalNode* n = NodeOf(kTrack_Graphic);
        Set(n, c.name, RValue_Real(c.value));
        RValue back = Get(n, c.name);
        EXPECT_DOUBLE_EQ(RValue_ToReal(&back), c.value) << c.name;
        EXPECT_EQ(n->parameterSet, Bit(c.bit)) << c.name;
        EXPECT_EQ(n->overrides, c.overrides) << c.name;
    }
    // A value given as text is converted; f32 storage rounds.
    SeqEvalNode* n = NodeOf(kTrack_Graphic);
    Set(n, "gain", RValue_Real(0.1));
    EXPECT_EQ(Num(n, "gain"), double(0.1f));
    // The transform setters rebuild the local matrix: scale, then rotation, then position.
    Set(n, "scalex", RValue_Real(2));
    Set(n, "scaley", RValue_Real(2));
    Set(n, "rotation", RValue_Real(90));
    Set(n, "posx", RValue_Real(10));
    const std::vector<double> m = Numbers(Get(n, "matrix"));
    ASSERT_EQ(m.size(), 16u);
    EXPECT_NEAR(m[0], 0, 1e-5);
    EXPECT_NEAR(m[1], -2, 1e-5);
    EXPECT_NEAR(m[4], 2, 1e-5);
    EXPECT_NEAR(m[5], 0, 1e-5);
    EXPECT_NEAR(m[12], 10, 1e-5);
    EXPECT_NEAR(m[13], 0, 1e-5);
    EXPECT_EQ(m[10], 1);
    EXPECT_EQ(m[15], 1);
}

TEST(SequenceEvalNode, ArrayPropertiesAndTheirErrors) {
    ErrorCapture errors;
    SeqEvalNode* n = NodeOf(kTrack_Graphic);
    // Colours: an integer is 0xAARRGGBB, an array of four is [alpha, red, green, blue].
    Set(n, "colormultiply", RValue_Real(255));
    EXPECT_EQ(Numbers(Get(n, "colormultiply")), (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(n->parameterSet, Bit(10));
    Set(n, "colourmultiply", Reals({0.5, 1, 0.25, 0}));
    EXPECT_EQ(Numbers(Get(n, "colormultiply")), (std::vector<double>{0.5, 1, 0.25, 0}));
    Set(n, "colormultiply", RValue_Real(0.75), 2);
    EXPECT_EQ(Num(n, "colourmultiply", 2), 0.75);
    EXPECT_EQ(errors.Take(), "");
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* error;
    };
    const Case cases[] = {
        {"add given three", [&] { Set(n, "coloradd", Reals({1, 2, 3})); }, "Invalid array passed to colorAdd property"},
        {"multiply given five", [&] { Set(n, "colormultiply", Reals({1, 2, 3, 4, 5})); },
         "Invalid array passed to colorMultiply property"},
        {"colour written at 4", [&] { Set(n, "coloradd", RValue_Real(1), 4); },
         "Trying to access index 4 from an array with 4 elements"},
        {"colour read at 4", [&] { Get(n, "coloradd", 4); }, "trying to access index 4 from an array with 4 elements"},
        {"matrix written at 16", [&] { Set(n, "matrix", RValue_Real(1), 16); },
         "Trying to access index 16 from an array with 16 elements"},
        {"matrix read at 16", [&] { Get(n, "matrix", 16); },
         "trying to access index 16 from an array with 16 elements"},
        {"matrix read at -1", [&] { Get(n, "matrix", -1); },
         "trying to access index -1 from an array with 16 elements"},
        {"matrix given two", [&] { Set(n, "matrix", Reals({1, 2})); }, "Invalid array passed to matrix property"},
        {"matrix given a number", [&] { Set(n, "matrix", RValue_Real(3)); }, "Invalid array passed to matrix property"},
        {"posx read at 0", [&] { Get(n, "posx", 0); }, "trying to index a property which is not an array"},
        {"posx written at 0", [&] { Set(n, "posx", RValue_Real(9), 0); },
         "trying to index a property which is not an array"},
        {"track written", [&] { Set(n, "track", RValue_Real(1)); }, "Unable to set property"},
        {"spriteIndex written", [&] { Set(n, "spriteIndex", RValue_Real(1)); }, "Unable to set property"},
        {"activeTracks written", [&] { Set(n, "activeTracks", RValue_Real(1)); }, "Unable to set property"},
        {"no child 0", [&] { Get(n, "activeTracks", 0); }, "trying to access index 0 from an array with 0 elements"},
    };
    for (const Case& c : cases) {
        c.run();
        EXPECT_NE(errors.Take().find(c.error), std::string::npos) << c.what;
    }
    // None of the refused writes changed anything.
    EXPECT_EQ(Numbers(Get(n, "colormultiply")), (std::vector<double>{0.5, 1, 0.75, 0}));
    EXPECT_EQ(Numbers(Get(n, "coloradd")), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(n->posx, 0);
    // A whole matrix of 16, and one element: bits 8, 14 and 15.
    n->parameterSet = 0;
    Set(n, "matrix", Reals({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    Set(n, "matrix", RValue_Real(-1), 15);
    EXPECT_EQ(Numbers(Get(n, "matrix")),
              (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, -1}));
    EXPECT_EQ(Num(n, "matrix", 4), 5);
    EXPECT_EQ(n->parameterSet, Bit(8) | Bit(14) | Bit(15));
    EXPECT_EQ(errors.Take(), "");
}

TEST(SequenceEvalNode, TextSettingsBelongToTextNodes) {
    ErrorCapture errors;
    SeqEvalNode* text = NodeOf(kTrack_Text);
    SeqEvalNode* graphic = NodeOf(kTrack_Graphic);
    Set(text, "glowEnd", RValue_Real(10));
    EXPECT_EQ(Num(text, "glowEnd"), 10);
    EXPECT_EQ(Num(text, "glowStart"), 0);
    EXPECT_EQ(text->parameterSet, Bit(27));
    Set(text, "shadowOffsetY", RValue_Real(3));
    EXPECT_EQ(text->effects.dropShadowOffsetY, 3);
    EXPECT_EQ(text->parameterSet, Bit(27) | Bit(32));
    Set(text, "frameSizeY", RValue_Real(40));
    EXPECT_EQ(Num(text, "frameSizeY"), 40);
    EXPECT_TRUE(text->parameterSet & Bit(20));
    // Another node ignores the text setters and reads -1 (frame and spacings) or 0 (effects).
    for (const char* name : {"frameSizeX", "lineSpacing", "thickness", "glowEnd", "effectsEnabled"})
        Set(graphic, name, RValue_Real(7));
    EXPECT_EQ(Num(graphic, "frameSizeX"), -1);
    EXPECT_EQ(Num(graphic, "lineSpacing"), -1);
    EXPECT_EQ(Num(graphic, "glowEnd"), 0);
    EXPECT_EQ(Num(graphic, "effectsEnabled"), 0);
    EXPECT_EQ(graphic->parameterSet, 0u);
    // Text colours: [alpha, red, green, blue] with red in the low byte of the colour word.
    Set(text, "coreColor", Reals({1, 1, 0, 0}));
    EXPECT_EQ(text->effects.coreColour, 0xFFu);
    EXPECT_EQ(text->effects.coreAlpha, 1);
    EXPECT_EQ(Numbers(Get(text, "coreColour")), (std::vector<double>{1, 1, 0, 0}));
    EXPECT_TRUE(text->parameterSet & Bit(25));
    Set(text, "glowColour", RValue_Int64(0x800000FF));  // alpha 0x80, blue 0xFF
    EXPECT_EQ(text->effects.glowColour, 0xFF0000u);
    EXPECT_FLOAT_EQ(text->effects.glowAlpha, 128.0f / 255.0f);
    Set(text, "glowColor", RValue_Real(1), 2);
    EXPECT_EQ(text->effects.glowColour, 0xFFFF00u);
    Set(text, "glowColor", RValue_Real(0.5), 0);
    EXPECT_EQ(text->effects.glowAlpha, 0.5f);
    EXPECT_EQ(Num(text, "glowColour", 3), 1);
    EXPECT_EQ(errors.Take(), "");
    Set(text, "shadowColour", Reals({1, 2}));
    EXPECT_NE(errors.Take().find("Invalid array passed to shadowColour property"), std::string::npos);
    EXPECT_EQ(text->effects.dropShadowColour, 0xFF000000u);
    Set(text, "outlineColor", RValue_Real(1), 4);
    EXPECT_NE(errors.Take().find("Trying to access index 4 from an array with 4 elements"), std::string::npos);
    Get(text, "outlineColor", 4);
    EXPECT_NE(errors.Take().find("trying to access index 4 from an array with 4 elements"), std::string::npos);
    // Another node reads zeros whatever the index, and ignores writes.
    EXPECT_EQ(Num(graphic, "coreColor", 9), 0);
    Set(graphic, "coreColor", Reals({1, 1, 1, 1}));
    EXPECT_EQ(Numbers(Get(graphic, "coreColor")), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(errors.Take(), "");
    // The switches: boolean conversion, no parameter bit.
    const uint64_t before = text->parameterSet;
    Set(text, "outlineEnabled", RValue_Real(0.7));
    EXPECT_EQ(Num(text, "outlineEnabled"), 1);
    EXPECT_EQ(text->parameterSet, before);
}

// ---- the player's evaluation into nodes

SeqTrack* Param(int32_t subType, std::vector<std::pair<int32_t, float>> channels, bool once = false) {
    auto* t = new SeqTrack(kTrack_Real);
    t->subType = subType;
    t->evalFlag = once;
    std::vector<SeqKeyframeData*> data;
    for (auto [c, v] : channels) {
        auto* d = new SeqKeyframeData(kTrack_Real);
        d->channel = c;
        d->value = v;
        data.push_back(d);
    }
    t->store.AddKeyframe(0, 100, false, data);
    return t;
}
SeqTrack* ColourParam(int32_t subType, uint32_t colour) {
    auto* t = new SeqTrack(kTrack_Colour);
    t->subType = subType;
    std::vector<SeqKeyframeData*> data;
    for (int32_t c = 0; c < 4; ++c) {
        auto* d = new SeqKeyframeData(kTrack_Colour);
        d->channel = c;
        d->colour = colour;
        data.push_back(d);
    }
    t->store.AddKeyframe(0, 100, false, data);
    return t;
}
void Adopt(SeqTrack* parent, std::initializer_list<SeqTrack*> children) {
    for (SeqTrack* c : children) {
        c->parent = parent;
        parent->subTracks.push_back(c);
    }
}

class SequenceEvaluation : public ::testing::Test {
  protected:
    void SetUp() override {
        seq_ = Sequence_Create();
        seq_->length = 100;
        seq_->playbackSpeed = 1;
        seq_->playbackSpeedType = 1;  // one frame per step
        element_.id = 1;
        element_.sequence = seq_->index;
        element_.instanceIndex = SequenceInstance_Create(element_.sequence);
    }
    void TearDown() override { Sequence_FreeAll(); }
    SequenceInstance* Instance() { return SequenceInstance_Get(element_.instanceIndex); }
    void Step() { SequenceInstance_UpdateElement(&element_, false); }
    Sequence* seq_ = nullptr;
    CLayerSequenceElement element_;
};

// A group track's gain, image index and colour reach its graphic sub-track's node: gains multiplied, image indices
// added, a colour only the parent has copied; the node's parameter set is the union.
TEST_F(SequenceEvaluation, ANodeMergesItsParentsParameters) {
    SeqTrack* group = new SeqTrack(kTrack_Group);
    SeqTrack* graphic = new SeqTrack(kTrack_Graphic);
    Adopt(group, {Param(5, {{0, 0.5f}}), Param(18, {{0, 2}}), ColourParam(10, 0xFF0000FFu), graphic});
    Adopt(graphic, {Param(5, {{0, 0.5f}}), Param(18, {{0, 1}}), Param(6, {{0, 3}})});
    seq_->tracks = {group};
    Step();
    SequenceInstance* si = Instance();
    ASSERT_EQ(si->activeTracks.size(), 1u);
    SeqEvalNode* parent = si->activeTracks[0];
    ASSERT_EQ(parent->children.size(), 1u);
    SeqEvalNode* child = parent->children[0];
    EXPECT_EQ(child->parent, parent);
    EXPECT_EQ(child->track, graphic);
    EXPECT_FLOAT_EQ(child->gain, 0.25f);
    EXPECT_FLOAT_EQ(child->imageindex, 3);
    EXPECT_FLOAT_EQ(child->pitch, 3);
    EXPECT_EQ(Numbers(Get(child, "colormultiply")), (std::vector<double>{1, 1, 0, 0}));
    EXPECT_EQ(child->parameterSet, Bit(5) | Bit(6) | Bit(10) | Bit(18));
    // Read through the instance as a script does.
    RValue top = Get(si, "activeTracks");
    ASSERT_EQ(RValue_GetKind(&top), uint32_t(RVK_Array));
    ASSERT_EQ(top.arr->length, 1);
    EXPECT_EQ(top.arr->items[0].obj, parent);
    RValue first = Get(si, "activeTracks", 0);
    EXPECT_EQ(first.obj, parent);
    RValue kids = Get(parent, "activeTracks", 0);
    EXPECT_EQ(kids.obj, child);
    RValue up = Get(child, "parent");
    EXPECT_EQ(up.obj, parent);
    ErrorCapture errors;
    Get(si, "activeTracks", 1);
    EXPECT_NE(errors.Take().find("trying to access index 1 from an array with 1 elements"), std::string::npos);
    Set(si, "activeTracks", RValue_Real(0));
    EXPECT_NE(errors.Take().find("Unable to set property"), std::string::npos);
}

// Two position tracks under one track: without the evaluation flag the later one's values are kept; with the flag on
// the later one, the earlier one's.
TEST_F(SequenceEvaluation, OnceOnlyTracksGiveWayToAnEarlierSibling) {
    for (bool once : {false, true}) {
        SeqTrack* graphic = new SeqTrack(kTrack_Graphic);
        Adopt(graphic, {Param(14, {{0, 1}, {1, 2}}), Param(14, {{0, 7}, {1, 8}}, once)});
        seq_->tracks = {graphic};
        Step();
        Step();
        SeqEvalNode* n = Instance()->activeTracks[0];
        EXPECT_EQ(n->posx, once ? 1 : 7) << once;
        EXPECT_EQ(n->posy, once ? 2 : 8) << once;
        EXPECT_NEAR(n->world[4], n->posx, 1e-5) << once;
    }
}

// A script's write stays in the node while no parameter track writes that field: the player rebuilds the node's
// transform from it on each evaluation. A field that a parameter track drives is written again.
TEST_F(SequenceEvaluation, AScriptWriteStaysUntilATrackWritesTheField) {
    SeqTrack* graphic = new SeqTrack(kTrack_Graphic);
    Adopt(graphic, {Param(15, {{0, 2}, {1, 2}})});
    seq_->tracks = {graphic};
    Step();
    SeqEvalNode* n = Instance()->activeTracks[0];
    Set(n, "posx", RValue_Real(12));
    Set(n, "scalex", RValue_Real(5));
    Step();
    Step();
    EXPECT_EQ(Num(n, "posx"), 12);
    EXPECT_EQ(Num(n, "scalex"), 2) << "the scale track writes it again";
    EXPECT_NEAR(n->world[4], 12, 1e-5);
    EXPECT_NEAR(n->world[0], 2, 1e-5);
    EXPECT_EQ(n->parameterSet, Bit(15)) << "the write's bit lasts until the next evaluation";
}

// A disabled track takes no node: the following tracks' nodes move up and the surplus node is let go.
TEST_F(SequenceEvaluation, ADisabledTrackLetsItsNodeGo) {
    SeqTrack* a = new SeqTrack(kTrack_Graphic);
    SeqTrack* b = new SeqTrack(kTrack_Graphic);
    seq_->tracks = {a, b};
    Step();
    ASSERT_EQ(Instance()->activeTracks.size(), 2u);
    a->disabled = true;
    Step();
    ASSERT_EQ(Instance()->activeTracks.size(), 1u);
    EXPECT_EQ(Instance()->activeTracks[0]->track, b);
}

int32_t LiveNodes() {
    int32_t count = 0;
    for (int32_t i = 0; i < g_GCObjectCount; ++i)
        if (g_GCObjects[i] && g_GCObjects[i]->objectKind == kObjectKind_SequenceEvalNode) ++count;
    return count;
}

// A node a script holds outlives its instance and keeps its track and parent; the nodes nothing holds are collected
// with the instance.
TEST_F(SequenceEvaluation, AHeldNodeOutlivesItsInstance) {
    SeqTrack* group = new SeqTrack(kTrack_Group);
    SeqTrack* graphic = new SeqTrack(kTrack_Graphic);
    graphic->name = Sequence_CopyText("held");
    Adopt(group, {graphic});
    seq_->tracks = {group, new SeqTrack(kTrack_Graphic), new SeqTrack(kTrack_Graphic)};
    Step();
    GC_CollectAll();
    EXPECT_EQ(LiveNodes(), 4);
    SeqEvalNode* held = Instance()->activeTracks[0]->children[0];
    GCRoots_Add(held);
    SequenceInstance_Release(element_.instanceIndex);
    seq_->tracks.clear();
    group->subTracks.clear();
    GC_CollectAll();
    GC_CollectAll();
    EXPECT_EQ(LiveNodes(), 2) << "the held node and its parent";
    RValue track = Get(held, "track");
    ASSERT_EQ(RValue_GetKind(&track), uint32_t(RVK_Struct));
    RValue name = Get(track.obj, "name");
    EXPECT_STREQ(Value_GetStringOrEmpty(&name), "held");
    RValue parent = Get(held, "parent");
    ASSERT_EQ(RValue_GetKind(&parent), uint32_t(RVK_Struct));
    EXPECT_EQ(static_cast<SeqEvalNode*>(parent.obj)->track, group);
    RValue_Free(&name);
    GCRoots_Remove(held);
    GC_CollectAll();
    GC_CollectAll();
    EXPECT_EQ(LiveNodes(), 0);
}

}  // namespace

namespace {

// The instance's properties: the head clamped to the sequence, the direction by its sign, the volume not below 0, the
// sequence read as a struct and written as one or as an index (a bad one noted on the console), the read-only ones
// refused.
TEST_F(SequenceEvaluation, InstancePropertiesConvertAndClamp) {
    SequenceInstance* si = Instance();
    si->state.sequence = seq_->index;
    ErrorCapture errors;
    struct Case {
        const char* name;
        double value, want;
    };
    const Case cases[] = {
        {"headPosition", 1000, 100}, {"headPosition", -3, 0},    {"headPosition", 12.5, 12.5},
        {"headDirection", -5, -1},   {"headDirection", 0, -1},   {"headDirection", 0.1, 1},
        {"speedScale", -2, -2},      {"volume", -1, 0},          {"volume", 0.5, 0.5},
    };
    for (const Case& c : cases) {
        Set(si, c.name, RValue_Real(c.value));
        EXPECT_EQ(Num(si, c.name), c.want) << c.name << " " << c.value;
    }
    EXPECT_EQ(si->state.previousHeadPosition, 12.5f) << "the last head follows a written head";
    Step();
    EXPECT_EQ(Num(si, "elementID"), -1) << "no room's element plays it";
    // The event maps the game hands over, as map references.
    const int32_t asyncLoad = 7;
    g_SequenceHooks.asyncLoad = &asyncLoad;
    RValue map = Get(si, "async_load");
    ASSERT_EQ(RValue_GetKind(&map), uint32_t(RVK_Ref));
    EXPECT_EQ(RefHandle_Type(map.bits), uint32_t(REF_DsMap));
    EXPECT_EQ(RefHandle_Index(map.bits), 7);
    g_SequenceHooks.asyncLoad = nullptr;
    map = Get(si, "event_data");
    EXPECT_EQ(RefHandle_Index(map.bits), -1);
    EXPECT_EQ(errors.Take(), "");
    Set(si, "paused", RValue_Real(1));
    EXPECT_NE(errors.Take().find("Unable to set property"), std::string::npos);
    EXPECT_EQ(Num(si, "paused"), 0);
    Get(si, "headPosition", 0);
    EXPECT_NE(errors.Take().find("trying to index a property which is not an array"), std::string::npos);
    RValue seq = Get(si, "sequence");
    ASSERT_EQ(RValue_GetKind(&seq), uint32_t(RVK_Struct));
    EXPECT_EQ(seq.obj, seq_);
    Sequence* other = Sequence_Create();
    testing::internal::CaptureStdout();
    Set(si, "sequence", RValue_Real(other->index));
    Set(si, "sequence", RValue_Real(99));
    RValue track = RValue_Undefined();
    RValue_SetObject(&track, new SeqTrack(kTrack_Graphic));
    Set(si, "sequence", track);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("setting sequence ID " + std::to_string(other->index) + "!!!\n"), std::string::npos) << out;
    EXPECT_NE(out.find("sequence property - specified sequence does not exist\n"), std::string::npos) << out;
    EXPECT_NE(out.find("sequence property - specified object is not a sequence\n"), std::string::npos) << out;
    EXPECT_EQ(si->state.sequence, other->index);
    EXPECT_EQ(errors.Take(), "");
}

// The curve of real keyframe data: a curve of the curve table is named by its index, a free-standing curve is held
// itself, and a number that names no curve of the table is refused with the old curve kept. A colour reads as four
// components and refuses other indices; an array of another length is refused.
TEST(KeyframeDataProperties, CurvesAndColoursCheckWhatTheyAreGiven) {
    ErrorCapture errors;
    auto* real = new SeqKeyframeData(kTrack_Real);
    AnimationCurve* inTable = AnimCurve_Create();
    auto* freeStanding = new AnimationCurve;
    RValue v = RValue_Undefined();
    RValue_SetObject(&v, inTable);
    Set(real, "curve", v);
    EXPECT_EQ(real->curveIndex, inTable->index);
    EXPECT_EQ(real->curve, nullptr);
    RValue back = Get(real, "curve");
    EXPECT_EQ(back.obj, inTable);
    RValue_Free(&back);
    RValue_SetObject(&v, freeStanding);
    Set(real, "curve", v);
    EXPECT_EQ(real->curve, freeStanding);
    EXPECT_EQ(real->curveIndex, -1);
    Set(real, "curve", RValue_Real(double(g_AnimCurves.slots.size()) + 5));
    EXPECT_NE(errors.Take().find("Invalid curve passed to curve property of keyframe channel"), std::string::npos);
    EXPECT_EQ(real->curve, freeStanding) << "the refused number keeps the curve";
    Set(real, "curve", RValue_Real(inTable->index));
    EXPECT_EQ(errors.Take(), "");
    EXPECT_EQ(real->curveIndex, inTable->index);
    EXPECT_EQ(real->curve, nullptr);
    Set(real, "value", RValue_Real(3));
    EXPECT_EQ(Num(real, "curve"), -1) << "a value drops the curve";

    auto* colour = new SeqKeyframeData(kTrack_Colour);
    const struct {
        const char* what;
        std::function<void()> run;
        const char* error;
    } refused[] = {
        {"colour read at 4", [&] { Get(colour, "colour", 4); },
         "trying to access index 4 from an array with 4 elements"},
        {"colour read at -1", [&] { Get(colour, "colour", -1); },
         "trying to access index -1 from an array with 4 elements"},
        {"three components", [&] { Set(colour, "color", Reals({1, 0, 0})); }, "Invalid array passed to color property"},
        {"colour written at 0", [&] { Set(colour, "colour", RValue_Real(1), 0); },
         "trying to index a property which is not an array"},
    };
    for (const auto& c : refused) {
        c.run();
        EXPECT_NE(errors.Take().find(c.error), std::string::npos) << c.what;
    }
    EXPECT_EQ(colour->colour, 0xFFFFFFFFu) << "refused writes keep opaque white";
    EXPECT_EQ(Num(colour, "colour", 0), 1);
    Set(colour, "colour", Reals({1, 0, 0, 0}));
    EXPECT_EQ(colour->colour, 0xFF000000u);
    EXPECT_EQ(errors.Take(), "");
    inTable->LeaveTable();
}

// A clip mask takes only a track of the mask's type as its mask and of the subject's type as its subject.
TEST(KeyframeDataProperties, AClipMaskRefusesTracksOfAnotherType) {
    ErrorCapture errors;
    auto* clip = new SeqTrack(kTrack_ClipMask);
    EXPECT_EQ(Num(clip, "mask"), -1);
    RValue subject = RValue_Undefined();
    RValue_SetObject(&subject, new SeqTrack(kTrack_ClipMaskSubject));
    RValue mask = RValue_Undefined();
    RValue_SetObject(&mask, new SeqTrack(kTrack_ClipMaskMask));
    const struct {
        const char* property;
        RValue value;
        const char* error;
    } refused[] = {
        {"mask", subject, "Attempting to set mask track to an invalid value"},
        {"subject", mask, "Attempting to set subject track to an invalid value"},
        {"subject", RValue_Real(3), "Attempting to set subject track to an invalid value"},
    };
    for (const auto& c : refused) {
        Set(clip, c.property, c.value);
        EXPECT_NE(errors.Take().find(c.error), std::string::npos) << c.property;
    }
    EXPECT_TRUE(clip->subTracks.empty());
    Set(clip, "mask", mask);
    Set(clip, "subject", subject);
    EXPECT_EQ(errors.Take(), "");
    ASSERT_EQ(clip->subTracks.size(), 2u);
    EXPECT_EQ(clip->subTracks[0]->type, kTrack_ClipMaskSubject) << "each goes to the front when there is none";
    EXPECT_EQ(clip->subTracks[1]->parent, clip);
}

}  // namespace

// Path constraints of the skeleton runtime: bones placed along a path attachment's curves by position and spacing
// modes, turned to the tangent or along the chain (stretched with chain scale), mixed with their own pose, keyed by
// animations, followed by their children; open paths go on straight past their ends, closed ones wrap.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "skeleton/SkeletonRuntime.h"

namespace {

using namespace skel;

// A straight open path from (0, 0) to (100, 0), handles a third of the way in: its parameter runs evenly.
const std::string kLine = R"({"type": "path", "vertexCount": 6,
  "vertices": [-10, 0, 0, 0, 33.333333, 0, 66.666667, 0, 100, 0, 110, 0]})";

// Bones "a" (length 10, set up at (0, 20)) and "b" at its tip; the slot "rail" on the root shows `path`; the
// constraint "follow" holds `constraint` (its bones and target given here unless it names them).
std::string Text(const std::string& constraint, const std::string& path = kLine, const std::string& extra = "") {
    return R"({"bones": [{"name": "root"}, {"name": "a", "parent": "root", "length": 10, "y": 20},
                         {"name": "b", "parent": "a", "length": 10, "x": 10}],
  "slots": [{"name": "rail", "bone": "root", "attachment": "line"}],
  "skins": [{"name": "default", "attachments": {"rail": {"line": )" +
           path + R"(}}}],
  "path": [{"name": "follow", "target": "rail")" +
           (constraint.find("\"bones\"") == std::string::npos ? ", \"bones\": [\"a\"]" : "") +
           (constraint.empty() ? "" : ", " + constraint) + "}]" + extra + "}";
}

std::unique_ptr<SkeletonData> Read(const std::string& text, std::string* error) {
    return std::unique_ptr<SkeletonData>(SkeletonData_ReadJson(text.data(), text.size(), nullptr, 1.0f, error));
}

float Degrees(const Bone& b) {
    return std::atan2(b.c, b.a) * 180.0f / 3.14159265f;
}

TEST(SkeletonPath, BonesTakeTheirPlaceAlongThePath) {
    g_YDown = false;
    const struct {
        const char* constraint;
        float x, y;
    } cases[] = {
        {R"("position": 0.5)", 50, 0},                           // a fraction of the length
        {R"("positionMode": "fixed", "position": 25)", 25, 0},   // a length along it
        {R"("positionMode": "fixed", "position": -10)", -10, 0}, // straight on before the start
        {R"("positionMode": "fixed", "position": 130)", 130, 0}, // and past the end
        {R"("position": 0.5, "mixX": 0.5)", 25, 10},             // half way from the bone's own place (y too)
        {R"("position": 0.5, "mixX": 0.5, "mixY": 0)", 25, 20},
        {R"("position": 0.5, "translateMix": 0.5)", 25, 10}, // the older name of both
        {R"("position": 0.5, "mixX": 0, "mixY": 0, "mixRotate": 0)", 0, 20},
    };
    for (const auto& c : cases) {
        std::string error;
        auto d = Read(Text(c.constraint), &error);
        ASSERT_NE(d, nullptr) << error;
        Skeleton sk(d.get());
        sk.UpdateWorldTransform();
        const Bone& a = *sk.bones[1];
        EXPECT_NEAR(a.worldX, c.x, 1e-3) << c.constraint;
        EXPECT_NEAR(a.worldY, c.y, 1e-3) << c.constraint;
        // The child follows the bone it hangs from.
        const Bone& b = *sk.bones[2];
        EXPECT_NEAR(b.worldX, c.x + 10, 1e-3) << c.constraint;
        EXPECT_NEAR(b.worldY, c.y, 1e-3) << c.constraint;
    }
}

TEST(SkeletonPath, TangentsTurnTheBonesWithTheirOffsetAndMix) {
    // The line turned up: its tangent points along +y.
    const std::string up = R"({"type": "path", "vertexCount": 6,
      "vertices": [0, -10, 0, 0, 0, 33.333333, 0, 66.666667, 0, 100, 0, 110]})";
    const struct {
        const char* constraint;
        float degrees;
    } cases[] = {
        {R"("position": 0.5)", 90},
        {R"("position": 0.5, "rotation": -90)", 0},
        {R"("position": 0.5, "rotation": 30)", 120},
        {R"("position": 0.5, "mixRotate": 0.5)", 45},
        {R"("position": 0.5, "rotateMix": 0)", 0},
    };
    for (const auto& c : cases) {
        std::string error;
        auto d = Read(Text(c.constraint, up), &error);
        ASSERT_NE(d, nullptr) << error;
        Skeleton sk(d.get());
        g_YDown = false;
        sk.UpdateWorldTransform();
        const Bone& a = *sk.bones[1];
        EXPECT_NEAR(Degrees(a), c.degrees, 1e-2) << c.constraint;
        EXPECT_NEAR(a.appliedRotation, c.degrees, 1e-2) << c.constraint << ": applied from the world transform";
        EXPECT_NEAR(a.worldY, 50, 1e-3);
        const Bone& b = *sk.bones[2];
        const float r = c.degrees * 3.14159265f / 180;
        EXPECT_NEAR(b.worldX, a.worldX + 10 * std::cos(r), 1e-3) << c.constraint << ": the child at the tip";
        EXPECT_NEAR(b.worldY, a.worldY + 10 * std::sin(r), 1e-3) << c.constraint;
        // With y pointing down the whole pose is mirrored, offsets included.
        g_YDown = true;
        sk.UpdateWorldTransform();
        EXPECT_NEAR(Degrees(*sk.bones[1]), -c.degrees, 1e-2) << c.constraint << " (y down)";
        EXPECT_NEAR(sk.bones[1]->worldY, -50, 1e-3);
        g_YDown = false;
    }
}

TEST(SkeletonPath, ChainsSpaceTheirBonesAndScaleToReachTheNext) {
    g_YDown = false;
    const struct {
        const char* constraint;
        float ax, bx, scale;
    } cases[] = {
        // Length spacing: each bone its own length on from the last, plus the spacing.
        {R"("rotateMode": "chain", "positionMode": "fixed", "position": 20)", 20, 30, 1},
        {R"("rotateMode": "chain", "positionMode": "fixed", "position": 20, "spacing": 5)", 20, 35, 1},
        {R"("rotateMode": "chainScale", "positionMode": "fixed", "position": 20, "spacingMode": "fixed",
            "spacing": 20)",
         20, 40, 2},
        {R"("rotateMode": "chainScale", "position": 0.2, "spacingMode": "percent", "spacing": 0.05)", 20, 25, 0.5},
        // Proportional: half the path shared out by the bones' lengths.
        {R"("rotateMode": "chain", "position": 0.1, "spacingMode": "proportional", "spacing": 0.5)", 10, 35, 1},
    };
    for (const auto& c : cases) {
        std::string error;
        auto d = Read(Text(std::string(R"("bones": ["a", "b"], )") + c.constraint), &error);
        ASSERT_NE(d, nullptr) << error;
        Skeleton sk(d.get());
        sk.UpdateWorldTransform();
        const Bone& a = *sk.bones[1];
        const Bone& b = *sk.bones[2];
        EXPECT_NEAR(a.worldX, c.ax, 1e-3) << c.constraint;
        EXPECT_NEAR(b.worldX, c.bx, 1e-3) << c.constraint;
        EXPECT_NEAR(a.worldY, 0, 1e-3) << c.constraint;
        EXPECT_NEAR(Degrees(a), 0, 1e-3) << c.constraint << ": aimed at the next bone";
        EXPECT_NEAR(std::hypot(a.a, a.c), c.scale, 1e-3) << c.constraint;
    }
}

TEST(SkeletonPath, ConstantSpeedMeasuresByLengthAndClosedPathsWrap) {
    g_YDown = false;
    // Both handles on the start: the curve's parameter bunches up there (x = 100 u^3).
    const std::string bunched = R"({"type": "path", "vertexCount": 6,
      "vertices": [-10, 0, 0, 0, 0, 0, 0, 0, 100, 0, 110, 0]})";
    const std::string bunchedUneven = R"({"type": "path", "constantSpeed": false, "vertexCount": 6,
      "vertices": [-10, 0, 0, 0, 0, 0, 0, 0, 100, 0, 110, 0]})";
    // Out along the x axis to 100 and back: 200 long.
    const std::string loop = R"({"type": "path", "closed": true, "vertexCount": 6,
      "vertices": [33.333333, 0, 0, 0, 33.333333, 0, 66.666667, 0, 100, 0, 66.666667, 0]})";
    const struct {
        std::string path;
        const char* constraint;
        float x, degrees;
    } cases[] = {
        {bunched, R"("position": 0.5)", 50, 0},
        {bunchedUneven, R"("position": 0.5)", 12.5, 0},
        {loop, R"("positionMode": "fixed", "position": 250)", 50, 0},
        {loop, R"("positionMode": "fixed", "position": -50)", 50, 180},
        {loop, R"("position": 0.75)", 50, 180},
    };
    for (const auto& c : cases) {
        std::string error;
        auto d = Read(Text(c.constraint, c.path), &error);
        ASSERT_NE(d, nullptr) << error;
        Skeleton sk(d.get());
        sk.UpdateWorldTransform();
        const Bone& a = *sk.bones[1];
        EXPECT_NEAR(a.worldX, c.x, 0.2) << c.constraint << " on " << c.path;
        EXPECT_NEAR(std::fabs(Degrees(a)), c.degrees, 1e-2) << c.constraint << " on " << c.path;
    }
}

TEST(SkeletonPath, AnimationsKeyThePositionSpacingAndMixes) {
    g_YDown = false;
    const std::string animations = R"(, "animations": {
      "slide": {"path": {"follow": {"position": [{"time": 0, "value": 0}, {"time": 1, "value": 1}]}}},
      "older": {"path": {"follow": {"position": [{"time": 0, "position": 0.2}],
                                    "spacing": [{"time": 0, "spacing": 4}],
                                    "mix": [{"time": 0, "rotateMix": 1, "translateMix": 0.5}]}}}})";
    std::string error;
    auto d = Read(Text(R"("bones": ["a", "b"], "rotateMode": "chain", "position": 0.4)", kLine, animations), &error);
    ASSERT_NE(d, nullptr) << error;
    Skeleton sk(d.get());
    const Animation* slide = d->FindAnimation("slide");
    ASSERT_NE(slide, nullptr);
    EXPECT_FLOAT_EQ(slide->duration, 1);
    slide->Apply(&sk, -1, 0.5f, false, nullptr, 1, true, true);
    sk.UpdateWorldTransform();
    EXPECT_NEAR(sk.bones[1]->worldX, 50, 1e-3);
    slide->Apply(&sk, -1, 0.5f, false, nullptr, 0.5f, true, true);
    sk.UpdateWorldTransform();
    EXPECT_NEAR(sk.bones[1]->worldX, 45, 1e-3) << "half way from the setup position 0.4 to the key's 0.5";
    d->FindAnimation("older")->Apply(&sk, -1, 0, false, nullptr, 1, true, true);
    sk.UpdateWorldTransform();
    EXPECT_NEAR(sk.bones[1]->worldX, 20 * 0.5f, 1e-3) << "position 0.2, translate mix 0.5";
    EXPECT_NEAR(sk.bones[1]->worldY, 20 * 0.5f, 1e-3);
    EXPECT_NEAR(sk.pathConstraints[0].spacing, 4, 1e-6);
    sk.SetBonesToSetupPose();
    EXPECT_FLOAT_EQ(sk.pathConstraints[0].position, 0.4f);
    EXPECT_FLOAT_EQ(sk.pathConstraints[0].mixX, 1);
    EXPECT_FLOAT_EQ(sk.pathConstraints[0].spacing, 0);
}

TEST(SkeletonPath, ConstraintsApplyInTheirOrderAndOnlyOnAPath) {
    g_YDown = false;
    // Two constraints on "a": the one of the higher order applies last and wins.
    const std::string two = R"(, {"name": "first", "order": -1, "bones": ["a"], "target": "rail", "position": 0.9}]})";
    std::string text = Text(R"("order": 2, "position": 0.3)");
    text.replace(text.rfind("]}"), 2, two);
    std::string error;
    auto d = Read(text, &error);
    ASSERT_NE(d, nullptr) << error;
    ASSERT_EQ(d->pathConstraints.size(), 2u);
    EXPECT_EQ(d->pathConstraints[0]->name, "first");
    Skeleton sk(d.get());
    sk.UpdateWorldTransform();
    EXPECT_NEAR(sk.bones[1]->worldX, 30, 1e-3);
    // A slot that shows no path leaves the bones alone; a point attachment is no path.
    sk.slots[0]->SetAttachment(nullptr, 0);
    sk.UpdateWorldTransform();
    EXPECT_NEAR(sk.bones[1]->worldX, 0, 1e-6);
    EXPECT_NEAR(sk.bones[1]->worldY, 20, 1e-6);
    auto p = Read(Text(R"("position": 0.5)", R"({"type": "point", "x": 3})"), &error);
    ASSERT_NE(p, nullptr) << error;
    const Attachment* point = p->defaultSkin->GetAttachment(0, "line");
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->kind, kAttachment_Point);
    Skeleton onPoint(p.get());
    onPoint.UpdateWorldTransform();
    EXPECT_NEAR(onPoint.bones[1]->worldY, 20, 1e-6);
}

TEST(SkeletonPath, ReportsWhatItCannotRead) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {Text(R"("bones": ["nobody"])"), "Path bone not found: nobody"},
        {Text(R"("target": "gone")"), "Path target slot not found: gone"},
        {Text("", kLine, R"(, "animations": {"x": {"path": {"other": {"position": []}}}})"),
         "Path constraint not found: other"},
        {Text("", R"({"type": "spring"})"), "Unknown attachment type: spring"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}], "path": [{"target": "s"}]})",
         "path constraint without a name"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(Read(c.text, &error), nullptr) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

} // namespace

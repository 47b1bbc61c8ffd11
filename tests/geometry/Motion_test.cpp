/*
 * Checks how instances move and animate: the coupling of hspeed and vspeed with direction and
 * speed, friction and gravity, path following, and image_index for plain and sequence sprites. The
 * tests write instance fields directly, call an Instance_ function and compare the fields it
 * leaves behind. A direct write to one pair of speed fields does not update the other, so several
 * tests run the matching Compute function before they move the instance. Angles are in degrees and
 * turn anticlockwise on screen while y grows downwards, which makes 270 the direction of positive
 * y.
 */
#include <cmath>

#include "sequences/SequenceModel.h"
#include "tests/geometry/GeometryFixture.h"

namespace {

// Input velocity first, then the direction and speed expected from it.
struct CouplingCase {
    float h, v;
    float direction, speed;
};

TEST_F(GeometryTest, DirectionAndSpeedFromHVSpeed) {
    // For (-3, -4) the motion is left and up: the angle is 180 - 53.13 = 126.87 and the length is
    // sqrt(9 + 16) = 5.
    const CouplingCase cases[] = {
        {0, 3, 270, 3}, {-1, 0, 180, 1}, {1, -1, 45, std::sqrt(2.0f)}, {2, 0, 0, 2}, {1, 1, 315, std::sqrt(2.0f)},
        {-3, -4, 126.869896f, 5},
    };
    for (const CouplingCase& c : cases) {
        CInstance* i = Make(0, 0);
        i->hspeed = c.h;
        i->vspeed = c.v;
        Instance_ComputeDirectionSpeed(i);
        EXPECT_NEAR(i->direction, c.direction, 1e-4) << c.h << "," << c.v;
        EXPECT_NEAR(i->speed, c.speed, 1e-5) << c.h << "," << c.v;
        EXPECT_TRUE(i->instanceFlags & kInstanceFlag_BBoxDirty);
    }
    // Both zero: the direction stays, the speed becomes 0.
    CInstance* i = Make(0, 0);
    // A zero vector has no angle, so the old 33 must survive, while the stale speed of 4 must not.
    i->direction = 33;
    i->speed = 4;
    Instance_ComputeDirectionSpeed(i);
    EXPECT_EQ(i->direction, 33.0f);
    EXPECT_EQ(i->speed, 0.0f);
}

TEST_F(GeometryTest, HVSpeedFromDirectionSnapsNearWholeValues) {
    CInstance* i = Make(0, 0);
    i->speed = 2;
    // The exact comparisons below rely on the snapping, since a floating-point cosine of 90
    // degrees is tiny but not zero.
    Instance_SetDirection(i, 90);
    EXPECT_EQ(i->hspeed, 0.0f) << "cos(90) x 2 is snapped to 0";
    EXPECT_EQ(i->vspeed, -2.0f);
    // Directions are brought into the range from 0 up to 360: -90 + 360 = 270, and two full turns
    // of 720 give 0.
    Instance_SetDirection(i, -90);
    EXPECT_EQ(i->direction, 270.0f);
    EXPECT_EQ(i->vspeed, 2.0f);
    Instance_SetDirection(i, 720);
    EXPECT_EQ(i->direction, 0.0f);
    EXPECT_EQ(i->hspeed, 2.0f);
}

TEST_F(GeometryTest, MotionAddToARestingInstance) {
    CInstance* i = Make(0, 0);
    Instance_AddMotion(i, 0, 3);
    EXPECT_EQ(i->hspeed, 3.0f);
    EXPECT_EQ(i->vspeed, 0.0f);
    EXPECT_EQ(i->direction, 0.0f);
    EXPECT_EQ(i->speed, 3.0f);
    // Motions add as vectors: 3 to the right plus 4 upwards is (3, -4), so the length is 5 and the
    // angle atan(4 / 3) = 53.13.
    Instance_AddMotion(i, 90, 4);
    EXPECT_NEAR(i->speed, 5.0f, 1e-6);
    EXPECT_NEAR(i->direction, 53.130102f, 1e-4);
}

// Friction 1 against speed 3.5 to the right: 2.5, 1.5, 0.5, then 0 (crossing zero stops), never negative.
TEST_F(GeometryTest, FrictionSlowsToAStop) {
    CInstance* i = Make(0, 0);
    i->speed = 3.5f;
    // Derives hspeed from the speed just written, so that both pairs agree before the first move.
    Instance_ComputeHVSpeed(i);
    i->friction = 1;
    // Friction acts before the position changes, so the first move covers 2.5 and not 3.5; the
    // sums are 2.5, 2.5 + 1.5 = 4 and 4 + 0.5 = 4.5.
    const float xs[] = {2.5f, 4.0f, 4.5f, 4.5f, 4.5f};
    for (float expected : xs) {
        Instance_Move(i, g_EventPassCounter);
        EXPECT_FLOAT_EQ(i->x, expected);
    }
    EXPECT_EQ(i->speed, 0.0f);
}

// Gravity 0.5 downwards from rest: vspeed 0.5, 1, 1.5; y 0.5, 1.5, 3; direction 270.
TEST_F(GeometryTest, GravityAccelerates) {
    CInstance* i = Make(10, 0);
    i->gravity = 0.5f;
    i->gravity_direction = 270;
    const float ys[] = {0.5f, 1.5f, 3.0f};
    for (int step = 0; step < 3; ++step) {
        Instance_Move(i, g_EventPassCounter);
        EXPECT_FLOAT_EQ(i->vspeed, 0.5f * (step + 1));
        EXPECT_FLOAT_EQ(i->y, ys[step]);
    }
    EXPECT_EQ(i->x, 10.0f);
    EXPECT_EQ(i->direction, 270.0f);
    // With a horizontal start speed the two combine: speed 1 to the right, gravity 1 down.
    CInstance* j = Make(0, 0);
    j->hspeed = 1;
    Instance_ComputeDirectionSpeed(j);
    // No gravity_direction is set on this instance, so the expected downward pull also pins the
    // default.
    j->gravity = 1;
    Instance_Move(j, g_EventPassCounter);
    EXPECT_FLOAT_EQ(j->x, 1);
    EXPECT_FLOAT_EQ(j->y, 1);
    EXPECT_NEAR(j->direction, 315, 1e-4);
    EXPECT_NEAR(j->speed, std::sqrt(2.0f), 1e-6);
}

// A straight path from (0, 0) to (100, 0), 100 pixels long.
class PathTest : public GeometryTest {
  protected:
    // Appends the path to the global table and returns its index, which stays correct whatever the
    // table already holds.
    int32_t AddPath() {
        auto* p = new CPath;
        p->points = {{0, 0, 100}, {100, 0, 100}};
        p->closed = false;
        p->Compute();
        g_PathTable.items.push_back(p);
        return static_cast<int32_t>(g_PathTable.items.size() - 1);
    }
};

TEST_F(PathTest, EndActions) {
    const int32_t path = AddPath();
    // At speed 50 the 100 pixel path takes two steps, and the row gives the record after the
    // second. Action 0 stops, 1 restarts, 2 continues and 3 reverses the speed; the unknown action
    // 7 ends like 0.
    struct {
        int32_t action;
        float position, speed;
        int32_t index;
    } expect[] = {{0, 1, 50, -1}, {1, 0, 50, path}, {2, 0, 50, path}, {3, 1, -50, path}, {7, 1, 50, -1}};
    for (const auto& e : expect) {
        CInstance* i = Make(10, 20);
        Instance_PathStart(i, path, 50, 1, 0, true, e.action);
        // The result is true only on the step that reaches the end. Halfway along, the relative
        // start at x 10 gives 10 + 0.5 x 100 = 60.
        EXPECT_FALSE(Instance_PathMotion(i));
        EXPECT_FLOAT_EQ(i->pathRecord->pathPosition, 0.5f);
        EXPECT_FLOAT_EQ(i->x, 60);
        EXPECT_TRUE(Instance_PathMotion(i)) << "action " << e.action;
        EXPECT_FLOAT_EQ(i->pathRecord->pathPosition, e.position) << "action " << e.action;
        EXPECT_FLOAT_EQ(i->pathRecord->pathSpeed, e.speed) << "action " << e.action;
        EXPECT_EQ(i->pathRecord->pathIndex, e.index) << "action " << e.action;
        EXPECT_EQ(i->speed, 0.0f) << "the path moves the instance, its own speed is 0";
    }
}

TEST_F(PathTest, ContinueMovesTheOrigin) {
    const int32_t path = AddPath();
    CInstance* i = Make(0, 0);
    Instance_PathStart(i, path, 100, 1, 0, true, 2);
    EXPECT_TRUE(Instance_PathMotion(i));
    EXPECT_FLOAT_EQ(i->pathRecord->pathOriginX, 100);
    EXPECT_FLOAT_EQ(i->x, 100) << "position 0 of the moved path";
    // Speed 100 covers the whole path in one step, so this step ends a second lap and shifts the
    // origin by another 100.
    Instance_PathMotion(i);
    EXPECT_FLOAT_EQ(i->x, 200);
}

TEST_F(PathTest, AbsoluteStartScaleAndOrientation) {
    const int32_t path = AddPath();
    CInstance* i = Make(40, 40);
    Instance_PathStart(i, path, 50, 2, 90, false, 0);
    EXPECT_EQ(i->x, 0.0f) << "an absolute path starts at its first point";
    EXPECT_EQ(i->y, 0.0f);
    // Scale 2 halves the progress per step; orientation 90 turns +x into -y on screen.
    Instance_PathMotion(i);
    // Progress is 50 / (100 x 2) = 0.25; that point lies 25 along the path, and scale 2 makes it
    // 50 pixels, turned upwards to y -50.
    EXPECT_FLOAT_EQ(i->pathRecord->pathPosition, 0.25f);
    EXPECT_NEAR(i->x, 0, 1e-4);
    EXPECT_NEAR(i->y, -50, 1e-4);
}

TEST_F(PathTest, InvalidPathsStopTheRecord) {
    const int32_t path = AddPath();
    CInstance* i = Make(0, 0);
    Instance_PathStart(i, 9, 5, 1, 0, true, 0);
    EXPECT_EQ(i->pathRecord->pathIndex, -1);
    Instance_PathStart(i, path, 5, -1, 0, true, 0);
    EXPECT_EQ(i->pathRecord->pathIndex, -1) << "a negative scale stops the path";
    EXPECT_FALSE(Instance_PathMotion(i));
    auto* empty = new CPath;
    g_PathTable.items.push_back(empty);
    // The empty path was pushed straight after the valid one, hence path + 1.
    Instance_PathStart(i, path + 1, 5, 1, 0, true, 0);
    EXPECT_EQ(i->pathRecord->pathIndex, -1) << "a path of length 0";
}

TEST_F(GeometryTest, AnimationWrapsAndCountsWraps) {
    const int32_t s = AddSprite(8, 8, 0, 0, 0, 4);
    Sprite(s)->speedType = 1;
    Sprite(s)->speed = 1;
    CInstance* i = Make(0, 0, s);
    i->image_speed = 1.5f;
    // With 4 frames, 3 + 1.5 = 4.5 wraps to 0.5 and 3.5 + 1.5 = 5 wraps to 1.
    const float frames[] = {1.5f, 3.0f, 0.5f, 2.0f, 3.5f, 1.0f};
    for (float f : frames) {
        Instance_Animate(i);
        EXPECT_FLOAT_EQ(i->image_index, f);
    }
    // Two forward wraps add 4 frames each. The backward step below goes from 1 to -1, wraps to 3
    // and takes 4 off again.
    EXPECT_FLOAT_EQ(i->pendingFrameOffset, 8);
    i->image_speed = -2;
    Instance_Animate(i);
    EXPECT_FLOAT_EQ(i->image_index, 3);
    EXPECT_FLOAT_EQ(i->pendingFrameOffset, 4);
}

// A sprite whose frames are a sequence: image_index follows the frames track at the head, which the sequence's speed
// moves (two sequence frames per step here); ping-pong turns the head round at each end, the end itself holding
// the last image; an image_index set by the game moves the head to where that image begins.
TEST_F(GeometryTest, ASequenceSpriteFollowsItsFramesTrack) {
    const int32_t s = AddSprite(8, 8, 0, 0, 0, 4);
    auto* q = new Sequence;
    GCRoots_Add(q);
    q->loopmode = 2;
    q->length = 8;
    q->playbackSpeed = 2;
    q->playbackSpeedType = 1;
    auto* frames = new SeqTrack;
    frames->type = kTrack_SpriteFrames;
    // Image k begins at sequence frame 2k, so the four keyframes start at 0, 2, 4 and 6.
    for (int k = 0; k < 4; ++k) {
        std::vector<SeqKeyframeData*> d{new SeqKeyframeData};
        d[0]->index = k;
        frames->store.AddKeyframe(2.0f * float(k), 2, false, d);
    }
    q->tracks.push_back(frames);
    Sprite(s)->sequence = q;
    CInstance* i = Make(0, 0, s);
    i->image_speed = 1;
    const float heads[] = {2, 4, 6, 8, 6, 4, 2, 0, 2};
    // Image 3 appears three times running, for heads 6, 8 and 6 again.
    const float images[] = {1, 2, 3, 3, 3, 2, 1, 0, 1};
    for (size_t n = 0; n < 9; ++n) {
        Instance_Animate(i);
        EXPECT_FLOAT_EQ(i->sequenceHeadPosition, heads[n]) << n;
        EXPECT_FLOAT_EQ(i->image_index, images[n]) << n;
    }
    EXPECT_FLOAT_EQ(i->sequenceHeadDirection, 1);
    i->image_index = 2;  // image 2 begins at frame 4; the step then moves on to 6
    Instance_Animate(i);
    EXPECT_FLOAT_EQ(i->sequenceHeadPosition, 6);
    EXPECT_FLOAT_EQ(i->image_index, 3);
    q->loopmode = 0;  // played once: the head stops at the end and the last image stays
    // The second pass proves that the head stays at 8 and does not turn back to 6 as ping-pong
    // would.
    for (int n = 0; n < 2; ++n) {
        Instance_Animate(i);
        EXPECT_FLOAT_EQ(i->sequenceHeadPosition, 8);
        EXPECT_FLOAT_EQ(i->image_index, 3);
    }
}

}  // namespace

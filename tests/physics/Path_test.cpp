// Paths: the straight and smooth polylines, position lookup by fraction of length, the table's ids, and the PATH
// chunk reader against files of the writer (and records that do not fit).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "physics/CPath.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/PathChunkWriter.h"

namespace {

// Sets the fields directly, so the polyline does not exist until Compute() runs last, after
// points, kind, closed and precision are all in place. The InsertPoint route, by contrast, needs
// no Compute() from the caller, which is why the append test uses this helper as its reference
// result.
CPath Make(std::vector<PathPoint> points, int32_t kind, bool closed, int32_t precision = 4) {
    CPath p;
    p.points = std::move(points);
    p.kind = kind;
    p.closed = closed;
    p.precision = precision;
    p.Compute();
    return p;
}

struct Pos {
    float x, y, speed;
};
// t is a fraction of the path's whole length, not a point index: on a path 400 long, 0.125 is the
// place 50 along it.
Pos At(const CPath& p, float t) {
    Pos r{};
    p.GetPosition(t, &r.x, &r.y, &r.speed);
    return r;
}

class PathTest : public ::testing::Test {
  protected:
    // The path table is global and ids count up from 0, so tests that expect ids 0, 1, 2 need it
    // emptied after whichever test ran before.
    void TearDown() override { Path_FreeAll(); }
};

TEST_F(PathTest, OpenSmoothThreePointPathAtPrecisionFourHasSeventeenVertices) {
    const CPath p = Make({{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, kPathKind_Smooth, false);
    // One inner point gives one curve piece. Precision 4 puts 2^4 - 1 = 15 vertices on it, and the
    // path's two end points make 17.
    ASSERT_EQ(p.computed.size(), 17u);
    EXPECT_EQ(p.computed[0].x, 0);
    EXPECT_EQ(p.computed[0].y, 0);
    // The piece is a quadratic curve from the midpoint (50, 0) to the midpoint (100, 50) with
    // (100, 0) as control point, sampled at i/16. At 1/16, x = (225 * 50 + 30 * 100 + 100) / 256 =
    // 56.0546875 and y = 50 / 256. The midpoints themselves are not vertices.
    EXPECT_FLOAT_EQ(p.computed[1].x, 56.0546875f);
    EXPECT_FLOAT_EQ(p.computed[1].y, 0.1953125f);
    EXPECT_FLOAT_EQ(p.computed[8].x, 87.5f);
    EXPECT_FLOAT_EQ(p.computed[8].y, 12.5f);
    EXPECT_FLOAT_EQ(p.computed[15].x, 99.8046875f);
    EXPECT_FLOAT_EQ(p.computed[15].y, 43.9453125f);
    EXPECT_EQ(p.computed[16].x, 100);
    EXPECT_EQ(p.computed[16].y, 100);
    // Each vertex carries the distance from the start, so the lengths must grow strictly here and
    // the last one is the length of the path.
    for (size_t i = 1; i < p.computed.size(); ++i) EXPECT_GT(p.computed[i].length, p.computed[i - 1].length);
    EXPECT_FLOAT_EQ(p.length, p.computed[16].length);
}

TEST_F(PathTest, StraightAndDegenerateShapes) {
    const CPath square = Make({{0, 0, 100}, {100, 0, 50}, {100, 100, 100}, {0, 100, 100}}, kPathKind_Straight, true);
    // Closing repeats the first point as a fifth vertex, which adds the fourth side to the length.
    ASSERT_EQ(square.computed.size(), 5u);
    EXPECT_FLOAT_EQ(square.length, 400);
    EXPECT_FLOAT_EQ(At(square, 0.5f).x, 100);
    EXPECT_FLOAT_EQ(At(square, 0.5f).y, 100);
    EXPECT_FLOAT_EQ(At(square, 1).x, 0) << "t = 1 gives the first point again";
    // 0.125 of 400 is 50, halfway along the first side, whose ends have speeds 100 and 50: 75.
    EXPECT_FLOAT_EQ(At(square, 0.125f).speed, 75) << "speed blended along the span";
    // Fractions outside 0 to 1 are clamped to the nearer end; a closed path does not wrap around.
    EXPECT_FLOAT_EQ(At(square, -3).x, At(square, 0).x);
    EXPECT_FLOAT_EQ(At(square, 7).y, At(square, 1).y);

    const CPath empty = Make({}, kPathKind_Straight, true);
    const Pos e = At(empty, 0.3f);
    EXPECT_EQ(e.x, 0);
    EXPECT_EQ(e.speed, 100);
    // Starting from 1 shows that GetCentre writes 0 for an empty path rather than leaving its
    // outputs untouched.
    float cx = 1, cy = 1;
    empty.GetCentre(&cx, &cy);
    EXPECT_EQ(cx, 0);

    const CPath one = Make({{7, 9, 30}}, kPathKind_Straight, true);
    EXPECT_EQ(one.computed.size(), 2u);
    // Two vertices at the same place give a total length of 0, so a lookup at any fraction has to
    // return the point without dividing by that length.
    EXPECT_EQ(one.length, 0);
    EXPECT_EQ(At(one, 0.6f).x, 7);

    // A zero-length span in the middle is never divided by.
    const CPath stutter = Make({{0, 0, 100}, {10, 0, 100}, {10, 0, 100}, {20, 0, 100}}, kPathKind_Straight, false);
    // The spans are 10, 0 and 10 long, so half of the total 20 falls exactly on the empty one.
    EXPECT_FLOAT_EQ(At(stutter, 0.5f).x, 10);

    // 2^0 - 1 = 0 curve vertices leave just the two end points.
    EXPECT_EQ(Make({{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, kPathKind_Smooth, false, 0).computed.size(), 2u);
    EXPECT_EQ(Make({{5, 5, 100}}, kPathKind_Smooth, false).computed.size(), 2u);
    // A closed smooth path of precision 0 has no curve vertex to close on.
    EXPECT_TRUE(Make({{0, 0, 100}, {100, 0, 100}, {50, 80, 100}}, kPathKind_Smooth, true, 0).computed.empty());
    // A deep precision from game data is bounded: at most 2^8 - 1 vertices a piece.
    EXPECT_LE(Make({{0, 0, 100}, {1e30f, 0, 100}, {1e30f, 1e30f, 100}}, kPathKind_Smooth, false, 1000000)
                  .computed.size(),
              257u);
}

TEST_F(PathTest, EditsKeepThePolylineCurrent) {
    CPath p = Make({}, kPathKind_Straight, false);
    p.InsertPoint(0, 0, 0, 100);
    p.InsertPoint(1, 10, 0, 100);
    p.InsertPoint(5, 99, 99, 100);  // out of range: ignored
    EXPECT_EQ(p.PointCount(), 2);
    EXPECT_FLOAT_EQ(p.length, 10);
    // An insert before the end reorders the path to (0, 0), (0, 10), (10, 0), so the length is 10
    // plus the diagonal, the square root of 200.
    p.InsertPoint(1, 0, 10, 100);
    EXPECT_FLOAT_EQ(p.length, 10 + std::sqrt(200.0f));
    p.Reverse();
    EXPECT_EQ(p.points[0].x, 10);
    // Shift has to move the computed vertices too: the first point, 10 after the reversal, is read
    // back as 15 from the polyline.
    p.Shift(5, 5);
    EXPECT_EQ(p.computed[0].x, 15);
    // Index -1 is ignored, while 2 removes the last of three points. That leaves (15, 5) and (5,
    // 15), whose centre is (10, 10).
    p.DeletePoint(-1);
    p.DeletePoint(2);
    EXPECT_EQ(p.PointCount(), 2);
    float cx, cy;
    p.GetCentre(&cx, &cy);
    EXPECT_FLOAT_EQ(cx, 10);
    EXPECT_FLOAT_EQ(cy, 10);
}

TEST_F(PathTest, AppendingPointByPointGivesThePolylineOfTheWholePath) {
    // Irregular legs, a repeated point and a far one, so that the summed lengths round as they would.
    const std::vector<PathPoint> pts = {{3.1f, 7.7f, 100}, {10.3f, -2.9f, 50}, {10.3f, -2.9f, 70},
                                        {1e6f, 3.3f, 100}, {-12.25f, 0.1f, 20}, {5, 5, 100}};
    struct {
        int32_t kind;
        bool closed;
    } cases[] = {{kPathKind_Straight, false}, {kPathKind_Straight, true}, {kPathKind_Smooth, false}, {5, false}};
    // Kind 5 is neither of the named kinds; appending and computing as a whole must still treat it
    // alike.
    for (const auto& c : cases) {
        const CPath whole = Make(pts, c.kind, c.closed);
        CPath built = Make({}, c.kind, c.closed);
        // An index equal to the point count is valid and appends; a larger one is ignored.
        for (const PathPoint& q : pts) built.InsertPoint(built.PointCount(), q.x, q.y, q.speed);
        ASSERT_EQ(built.computed.size(), whole.computed.size()) << c.kind << " " << c.closed;
        for (size_t i = 0; i < whole.computed.size(); ++i) {
            EXPECT_EQ(built.computed[i].x, whole.computed[i].x) << i;
            EXPECT_EQ(built.computed[i].y, whole.computed[i].y) << i;
            EXPECT_EQ(built.computed[i].speed, whole.computed[i].speed) << i;
            // Compared exactly, not within a tolerance: appending must add up the lengths in the
            // same order as a full computation, or the rounding around the point at 1e6 would
            // differ.
            EXPECT_EQ(built.computed[i].length, whole.computed[i].length) << i;
        }
        EXPECT_EQ(built.length, whole.length) << c.kind << " " << c.closed;
        // Emptied and built again, the path starts from length 0; a point inserted before the end recomputes.
        built.Clear();
        built.InsertPoint(0, 4, 4, 100);
        EXPECT_EQ(built.length, 0);
        EXPECT_EQ(built.computed.size(), Make({{4, 4, 100}}, c.kind, c.closed).computed.size());
        built.InsertPoint(1, 7, 8, 100);
        built.InsertPoint(1, 4, 8, 100);
        const CPath again = Make({{4, 4, 100}, {4, 8, 100}, {7, 8, 100}}, c.kind, c.closed);
        EXPECT_EQ(built.length, again.length) << c.kind << " " << c.closed;
        EXPECT_EQ(built.computed.size(), again.computed.size()) << c.kind << " " << c.closed;
    }
}

TEST_F(PathTest, TableIdsAreNeverReused) {
    const int32_t a = Path_Add(), b = Path_Add();
    EXPECT_EQ(a, 0);
    EXPECT_STREQ(Path_GetName(b), "__newpath1");
    EXPECT_TRUE(Path_Data(a)->closed);
    EXPECT_EQ(Path_Data(a)->precision, 4);
    Path_Data(a)->InsertPoint(0, 3, 4, 100);
    // Deleting empties the slot but keeps it in the table, so an old id reads as missing and
    // cannot come to mean another path.
    Path_Delete(a);
    EXPECT_EQ(Path_Data(a), nullptr);
    EXPECT_STREQ(Path_GetName(a), "<undefined>");
    EXPECT_EQ(Path_Duplicate(a), -1);
    EXPECT_EQ(Path_Duplicate(99), -1);
    EXPECT_EQ(Path_Add(), 2) << "a new path takes a new slot";
    Path_Data(b)->InsertPoint(0, 1, 2, 100);
    const int32_t c = Path_Duplicate(b);
    EXPECT_EQ(c, 3);
    // The copy takes its points from the source, but its name from its own new id.
    EXPECT_STREQ(Path_GetName(c), "__newpath3");
    EXPECT_EQ(Path_Data(c)->points[0].y, 2);
}

TEST_F(PathTest, ChunkReaderBuildsTheTableAndRefusesRecordsThatDoNotFit) {
    PathSpec square;
    square.name = "pth_square";
    // Any nonzero value in the file counts as closed, hence 7 and not 1.
    square.closed = 7;
    square.points = {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}};
    PathSpec hole;
    // An absent record still takes id 1 with no data, so the record after it keeps id 2.
    hole.present = false;
    PathSpec unnamed;
    unnamed.kind = 1;
    unnamed.precision = 2;
    unnamed.points = {{5, 5, 100}, {50, 5, 100}, {50, 50, 100}};
    GameDataWriter w;
    PathChunk_Add(w, {square, hole, unnamed});
    std::vector<uint8_t> file = w.Build();
    // The chunk's body: found by its tag.
    size_t at = 0;
    for (; at + 8 <= file.size(); ++at)
        if (std::memcmp(&file[at], "PATH", 4) == 0) break;
    // Without a match the loop ends past this bound, so this stops the test before the size bytes
    // are read out of range.
    ASSERT_LT(at + 8, file.size());
    // The size is little-endian. The top byte is widened to unsigned first, since shifting it by
    // 24 as an int could reach the sign bit.
    const uint32_t size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | uint32_t(file[at + 7]) << 24;
    std::string error;
    ASSERT_TRUE(Path_LoadChunk(file.data(), file.size(), &file[at + 8], size, &error)) << error;
    ASSERT_EQ(g_PathTable.items.size(), 3u);
    EXPECT_STREQ(Path_GetName(0), "pth_square");
    EXPECT_TRUE(Path_Data(0)->closed);
    EXPECT_FLOAT_EQ(Path_Data(0)->length, 400);
    EXPECT_EQ(Path_Data(1), nullptr);
    EXPECT_STREQ(Path_GetName(2), "");
    EXPECT_EQ(Path_Data(2)->kind, 1);
    EXPECT_EQ(Path_Data(2)->precision, 2);

    // A point count that runs past the file is refused and leaves no table behind.
    PathSpec huge = square;
    huge.pointCountOverride = 0x10000000;
    GameDataWriter w2;
    // A good record comes first, so the refusal happens with part of the table already read.
    PathChunk_Add(w2, {square, huge});
    std::vector<uint8_t> bad = w2.Build();
    for (at = 0; at + 8 <= bad.size(); ++at)
        if (std::memcmp(&bad[at], "PATH", 4) == 0) break;
    const uint32_t badSize = bad[at + 4] | bad[at + 5] << 8 | bad[at + 6] << 16 | uint32_t(bad[at + 7]) << 24;
    EXPECT_FALSE(Path_LoadChunk(bad.data(), bad.size(), &bad[at + 8], badSize, &error));
    EXPECT_NE(error.find("PATH"), std::string::npos);
    // Neither the good first record nor the three entries of the earlier successful load remain
    // after a failure.
    EXPECT_TRUE(g_PathTable.items.empty());
    // A count larger than the chunk.
    const uint8_t tooMany[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(Path_LoadChunk(tooMany, sizeof tooMany, tooMany, sizeof tooMany, &error));
}

}  // namespace

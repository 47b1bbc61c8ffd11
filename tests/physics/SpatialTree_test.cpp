// The spatial tree against a brute-force scan over random inserts, moves and removals, with its structural
// invariants checked after every operation; the split and removal rules on small trees; the line test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "physics/SpatialTree.h"
#include "tests/physics/SpatialTreeReference.h"

namespace {

// Entries are identified by pointer only: small integers stand for instances.
CInstance* Id(uintptr_t n) { return reinterpret_cast<CInstance*>(n * 16); }

bool Contains(const SpatialBox& outer, const SpatialBox& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// Levels count down by one, every node but the root holds 2..6 entries, every internal box covers its child,
// and the leaves hold each instance once. Returns the number of leaf entries.
int32_t CheckNode(const SpatialTreeNode* node, bool isRoot, std::set<CInstance*>* seen, std::string* fault) {
    if (node->count > kSpatialTreeMaxEntries || (!isRoot && node->count < kSpatialTreeMinEntries))
        *fault = "node of " + std::to_string(node->count) + " entries";
    if (node->level == 0) {
        for (int32_t i = 0; i < node->count; ++i)
            if (!seen->insert(node->Instance(i)).second) *fault = "instance held twice";
        return node->count;
    }
    int32_t leaves = 0;
    for (int32_t i = 0; i < node->count; ++i) {
        const SpatialTreeNode* child = node->Child(i);
        if (child->level != node->level - 1) *fault = "level gap";
        if (!Contains(node->Box(i), SpatialTree::NodeCover(child))) *fault = "box does not cover its child";
        leaves += CheckNode(child, false, seen, fault);
    }
    return leaves;
}

std::set<CInstance*> SearchAll(SpatialTree& tree, const SpatialBox& rect) {
    std::set<CInstance*> found;
    tree.Search(
        rect,
        [](CInstance* i, void* ctx) {
            static_cast<std::set<CInstance*>*>(ctx)->insert(i);
            return true;
        },
        &found);
    return found;
}

SpatialBox RandomBox(std::mt19937& rng) {
    std::uniform_real_distribution<float> pos(0, 1000), size(0, 40);
    const float l = pos(rng), t = pos(rng);
    return {l, t, l + size(rng), t + size(rng)};
}

TEST(SpatialTree, RandomOperationsMatchABruteForceScan) {
    std::mt19937 rng(43);
    SpatialTree tree;
    std::map<CInstance*, SpatialBox> boxes;
    uintptr_t next = 1;
    for (int op = 0; op < 10000; ++op) {
        // Half inserts, a quarter moves, a quarter removals: the tree grows to a few thousand entries.
        const int r = int(rng() % 4);
        const int kind = boxes.empty() || r < 2 ? 0 : r - 1;
        if (kind == 0) {
            CInstance* inst = Id(next++);
            boxes[inst] = RandomBox(rng);
            tree.Insert(SpatialTreeEntry{boxes[inst], nullptr, inst}, 0);
        } else {
            auto it = boxes.begin();
            std::advance(it, long(rng() % boxes.size()));
            // Removal finds the entry by its pointer under boxes overlapping the one given.
            ASSERT_FALSE(tree.Remove(it->second, it->first)) << "op " << op;
            if (kind == 1) {
                it->second = RandomBox(rng);  // a move: out with the old box, in with the new
                tree.Insert(SpatialTreeEntry{it->second, nullptr, it->first}, 0);
            } else {
                boxes.erase(it);
            }
        }
        std::set<CInstance*> seen;
        std::string fault;
        const int32_t leaves = CheckNode(tree.Root(), true, &seen, &fault);
        ASSERT_EQ(fault, "") << "op " << op;
        ASSERT_EQ(size_t(leaves), boxes.size()) << "op " << op;
        const SpatialBox q = RandomBox(rng);
        std::set<CInstance*> expected;
        for (const auto& [inst, box] : boxes)
            if (SpatialBox_Overlaps(box, q)) expected.insert(inst);
        ASSERT_EQ(SearchAll(tree, q), expected) << "op " << op;
    }
    EXPECT_GT(tree.Root()->level, 1) << "the tree grew several levels";
    EXPECT_TRUE(tree.Remove({0, 0, 1, 1}, Id(999999))) << "an absent instance is reported not found";
}

TEST(SpatialTree, SevenEntriesSplitTheRootBySeedAndGrowth) {
    SpatialTree tree;
    // Two clusters far apart: the seeds are one of each, and the growth rule keeps the clusters together.
    const SpatialBox boxes[7] = {{0, 0, 1, 1},       {2, 0, 3, 1},       {100, 100, 101, 101}, {0, 2, 1, 3},
                                 {102, 100, 103, 101}, {100, 102, 101, 103}, {2, 2, 3, 3}};
    for (uintptr_t i = 0; i < 6; ++i) EXPECT_FALSE(tree.Insert(SpatialTreeEntry{boxes[i], nullptr, Id(i + 1)}, 0));
    EXPECT_TRUE(tree.Insert(SpatialTreeEntry{boxes[6], nullptr, Id(7)}, 0)) << "the seventh splits the root";
    const SpatialTreeNode* root = tree.Root();
    ASSERT_EQ(root->level, 1);
    ASSERT_EQ(root->count, 2);
    std::set<CInstance*> a, b;
    for (int32_t i = 0; i < root->Child(0)->count; ++i) a.insert(root->Child(0)->Instance(i));
    for (int32_t i = 0; i < root->Child(1)->count; ++i) b.insert(root->Child(1)->Instance(i));
    // Seeds: the pair wasting most area is a near and a far box, the first such pair in scan order (0 and 4).
    EXPECT_EQ(a, (std::set<CInstance*>{Id(1), Id(2), Id(4), Id(7)}));
    EXPECT_EQ(b, (std::set<CInstance*>{Id(3), Id(5), Id(6)}));
}

TEST(SpatialTree, AnUnderfullLeafIsReinsertedAndASingleChildRootReplaced) {
    SpatialTree tree;
    const SpatialBox boxes[7] = {{0, 0, 1, 1},       {2, 0, 3, 1},       {100, 100, 101, 101}, {0, 2, 1, 3},
                                 {102, 100, 103, 101}, {100, 102, 101, 103}, {2, 2, 3, 3}};
    for (uintptr_t i = 0; i < 7; ++i) tree.Insert(SpatialTreeEntry{boxes[i], nullptr, Id(i + 1)}, 0);
    ASSERT_EQ(tree.Root()->level, 1);
    // The far leaf holds 3, 5, 6: two removals leave it with one entry, which goes back through the root.
    EXPECT_FALSE(tree.Remove(boxes[2], Id(3)));
    EXPECT_EQ(tree.Root()->level, 1);
    EXPECT_FALSE(tree.Remove(boxes[4], Id(5)));
    std::set<CInstance*> seen;
    std::string fault;
    EXPECT_EQ(CheckNode(tree.Root(), true, &seen, &fault), 5);
    EXPECT_EQ(fault, "");
    EXPECT_EQ(tree.Root()->level, 0) << "the root left with one child is replaced by it";
    EXPECT_EQ(SearchAll(tree, {99, 99, 104, 104}), (std::set<CInstance*>{Id(6)}));
}

// The tree keeps each instance's leaf and each node's parent to remove entries without a descent; it must still
// build the very nodes the plain rules build (which instance a query meets first follows from them). Two runs of
// inserts, moves, removals and removals under a box that misses: boxes of random sizes anywhere, and equal boxes
// on whole pixels making small moves (ties in every choice), compared node for node with the plain form.
TEST(SpatialTree, BuildsTheSameNodesAsThePlainRules) {
    // Runs 2 and 3 repeat runs 0 and 1 with the leaves kept by the instances' keys rather than a pointer hash.
    for (int run = 0; run < 4; ++run) {
        std::mt19937 rng(7 + run % 2);
        SpatialTree tree(run < 2 ? nullptr : SpatialTreeKeyOf([](const CInstance* i) {
            return int32_t(reinterpret_cast<uintptr_t>(i) / 16);
        }));
        ReferenceSpatialTree reference;
        std::map<CInstance*, SpatialBox> boxes;
        uintptr_t next = 1;
        auto newBox = [&](const SpatialBox* from) {
            if (run % 2 == 0) return RandomBox(rng);
            const float x = from ? from->left + float(int(rng() % 5) - 2) : float(rng() % 400);
            const float y = from ? from->top + float(int(rng() % 5) - 2) : float(rng() % 400);
            return SpatialBox{x, y, x + 15, y + 15};
        };
        for (int op = 0; op < 8000; ++op) {
            const int r = int(rng() % 8);
            if (boxes.empty() || r < 3 || (op < 1500 && r < 6)) {
                CInstance* inst = Id(next++);
                boxes[inst] = newBox(nullptr);
                tree.Insert(SpatialTreeEntry{boxes[inst], nullptr, inst}, 0);
                reference.Insert(SpatialTreeEntry{boxes[inst], nullptr, inst}, 0);
            } else {
                auto it = boxes.begin();
                std::advance(it, long(rng() % boxes.size()));
                // A box that misses reaches the entry only in a root that is a leaf.
                bool removed = false;
                if (r == 7) {
                    const SpatialBox away{-500, -500, -490, -490};
                    removed = !tree.Remove(away, it->first);
                    ASSERT_EQ(!removed, reference.Remove(away, it->first)) << "op " << op;
                    ASSERT_EQ(removed, tree.Root()->level == 0 && removed) << "op " << op;
                }
                if (!removed) {
                    ASSERT_FALSE(tree.Remove(it->second, it->first)) << "op " << op;
                    ASSERT_FALSE(reference.Remove(it->second, it->first)) << "op " << op;
                }
                if (r >= 5) {
                    it->second = newBox(&it->second);
                    tree.Insert(SpatialTreeEntry{it->second, nullptr, it->first}, 0);
                    reference.Insert(SpatialTreeEntry{it->second, nullptr, it->first}, 0);
                } else {
                    boxes.erase(it);
                }
            }
            if (op < 2000 || op % 16 == 0) {
                std::vector<double> mine;
                ReferenceSpatialTree::DumpNode(tree.Root(), &mine);
                ASSERT_EQ(mine, reference.Dump()) << "run " << run << ", op " << op;
            }
        }
        EXPECT_GT(tree.Root()->level, 2);
    }
}

TEST(SpatialTree, BoxesThatShareAnEdgeOverlapAndASearchCanStop) {
    SpatialTree tree;
    tree.Insert(SpatialTreeEntry{{0, 0, 10, 10}, nullptr, Id(1)}, 0);
    tree.Insert(SpatialTreeEntry{{10, 0, 20, 10}, nullptr, Id(2)}, 0);
    EXPECT_EQ(SearchAll(tree, {10, 10, 10, 10}).size(), 2u);
    EXPECT_EQ(tree.Search({10.001f, 0, 30, 5}, nullptr, nullptr), 1);
    int32_t calls = 0;
    tree.Search(
        {0, 0, 30, 30},
        [](CInstance*, void* c) {
            ++*static_cast<int32_t*>(c);
            return false;
        },
        &calls);
    EXPECT_EQ(calls, 1) << "a false result ends the whole search";
}

TEST(SpatialTree, LineTouchesBoxWithTheRightAndBottomEdgesOneUnitFurther) {
    const SpatialBox box{10, 10, 20, 20};
    struct Case {
        float x0, y0, dx, dy;
        bool touches;
    } cases[] = {
        {0, 15, 30, 0, true},     // straight through
        {0, 0, 5, 5, false},      // ends before the box
        {20.5f, 15, 10, 0, true},  // starting inside the extra unit right of the box
        {21, 15, 10, 0, false},    // past it
        {0, 20.5f, 30, 0, true},  // inside the extra unit below
        {0, 21, 30, 0, false},
        {0, 0, 30, 30, true},     // the diagonal
        {0, 9, 30, -9, false},    // above, falling away
        {0, 30, 30, -5, false},   // below, rising too little
    };
    for (const Case& c : cases)
        EXPECT_EQ(Collision_LineTouchesBox(c.x0, c.y0, c.dx, c.dy, box), c.touches)
            << c.x0 << "," << c.y0 << " +" << c.dx << "," << c.dy;
}

}  // namespace

namespace {

TEST(SpatialTree, BoxesOfInfiniteOrUndefinedExtentDoNotFault) {
    SpatialTree tree;
    const float inf = INFINITY, nan = NAN;
    for (uintptr_t i = 1; i <= 40; ++i) {
        const SpatialBox b = i % 3 == 0   ? SpatialBox{-inf, 0, inf, 1}
                             : i % 3 == 1 ? SpatialBox{nan, nan, nan, nan}
                                          : SpatialBox{float(i), float(i), float(i) + 1, float(i) + 1};
        tree.Insert(SpatialTreeEntry{b, nullptr, Id(i)}, 0);
    }
    // The collision module keeps such boxes out of its trees; the tree itself only has to stay whole.
    std::set<CInstance*> seen;
    std::string fault;
    EXPECT_EQ(CheckNode(tree.Root(), true, &seen, &fault), 40);
    tree.Search({0, 0, 100, 100}, nullptr, nullptr);
}

}  // namespace

// UI layout: the layout kit laying out a panel tree of 20 rows of 50 growing items (padding, gaps, stretch) against
// a plain loop that computes the same boxes for that one fixed shape directly (figures per node, in one run).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/RatioReporter.h"
#include "ui/FlexLayout.h"

namespace {

// Lays out one fixed tree shape twice, once through the flex nodes and once with plain arithmetic,
// and prints the ratio. Both sides use these constants and count 1 + 20 + 1000 = 1021 boxes per
// iteration as items, so a change of shape here reaches both. The padding, gap and growth rules
// are written out separately in MakeTree and BM_PeerLayout and must be kept alike.
constexpr int kRows = 20, kItems = 50;
constexpr float kWidth = 1920, kHeight = 1080, kPad = 4, kGap = 2;

FlexNode* MakeTree() {
    // Built on the first call and kept for the whole process, so building the tree is outside the
    // timed loop.
    static FlexNode* root = [] {
        FlexNode* r = FlexNode_New();
        r->SetEdge(&FlexStyle::padding, kFlexEdge_All, kPad, kFlexUnit_Point);
        for (int i = 0; i < kRows; ++i) {
            FlexNode* row = FlexNode_New();
            row->SetEnum(&FlexStyle::flexDirection, kFlexFlow_Row);
            row->SetNumber(&FlexStyle::flexGrow, 1);
            row->SetGap(kFlexGutter_Column, kGap);
            for (int k = 0; k < kItems; ++k) {
                FlexNode* item = FlexNode_New();
                // Growth factors repeat 1, 2, 3 along the row; over 50 items they add up to 99.
                item->SetNumber(&FlexStyle::flexGrow, float(1 + k % 3));
                item->SetLength(&FlexStyle::minWidth, 4, kFlexUnit_Point);
                row->InsertChild(item, row->ChildCount());
            }
            r->InsertChild(row, r->ChildCount());
        }
        return r;
    }();
    return root;
}

void BM_FlexLayout(benchmark::State& state) {
    FlexNode* root = MakeTree();
    for (auto _ : state) {
        FlexNode_CalculateLayout(root, kWidth, kHeight, kFlexDirection_LTR);
        benchmark::DoNotOptimize(root->Child(kRows - 1)->Child(kItems - 1)->layout.left);
    }
    state.SetItemsProcessed(state.iterations() * (1 + kRows + kRows * kItems));
}
BENCHMARK(BM_FlexLayout)->Unit(benchmark::kMicrosecond);

struct Box {
    float x, y, w, h;
};

void BM_PeerLayout(benchmark::State& state) {
    std::vector<Box> boxes(size_t(1 + kRows + kRows * kItems));
    float grow[kItems];
    float growSum = 0;
    for (int k = 0; k < kItems; ++k) growSum += grow[k] = float(1 + k % 3);
    for (auto _ : state) {
        boxes[0] = {0, 0, kWidth, kHeight};
        const float innerW = kWidth - 2 * kPad, rowH = (kHeight - 2 * kPad) / kRows;
        size_t b = 1;
        for (int i = 0; i < kRows; ++i) {
            const float y = kPad + rowH * float(i);
            boxes[b++] = {kPad, y, innerW, rowH};
            // The 49 gaps come off first: 1912 - 98 = 1814 units to share. An item of factor 1
            // gets 1814 / 99, about 18.3, so the minimum of 4 does not take effect at these sizes.
            const float free = innerW - kGap * (kItems - 1);
            float x = 0;
            for (int k = 0; k < kItems; ++k) {
                const float w = free * grow[k] / growSum;
                // Item positions are relative to their row, which is why x restarts at 0 in each
                // row and y is 0.
                boxes[b++] = {x, 0, w < 4 ? 4 : w, rowH};
                x += w + kGap;
            }
        }
        benchmark::DoNotOptimize(boxes.back().x);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(boxes.size()));
}
BENCHMARK(BM_PeerLayout)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    reporter.PrintRatio("layout", "BM_FlexLayout", "BM_PeerLayout");
    return 0;
}

/*
 * Computes the position and size of the nodes in a flex tree, and holds the operations that edit
 * such a tree. FlexNode_CalculateLayout turns the root's style and the available space into sizes
 * with modes, starts a new cache generation, runs LayoutImpl down the tree and rounds the result
 * last. LayoutImpl works in two manners: measuring returns a size and leaves the layout fields
 * alone, while performing writes them. A container measures children where it needs their content
 * size, settles its own size, then performs each displayed child at its final size. Edits raise
 * the dirty flag up the owner chain, and rounding clears it.
 */
#include "ui/FlexLayout.h"

#include <algorithm>
#include <limits>

// The engine follows the flex-box model in one pass per container: flex base sizes of the items, line breaking,
// resolution of the flexible lengths (growing and shrinking with min/max freezing), cross sizes and stretching,
// alignment of lines and items, then absolute children; each item is then laid out inside its final size. Sizes
// are computed in floats and rounded to whole units once the whole tree is done.

namespace {

// NAN stands for "no value" in lengths, sizes and limits. Comparisons with it are false, so code
// that must tell an unset value from a real one has to ask here first.
bool Defined(float v) { return !std::isnan(v); }

// Gives NAN for auto and undefined lengths, and for a percentage whose owner size is itself
// unknown; 50 percent of 300 gives 150. Callers take NAN as the signal to try their next source
// for the value.
float Resolve(const FlexLength& l, float ownerSize) {
    if (l.unit == kFlexUnit_Point) return l.value;
    if (l.unit == kFlexUnit_Percent) return Defined(ownerSize) ? l.value * ownerSize / 100.0f : NAN;
    return NAN;
}

// A NAN limit is skipped. The minimum is applied last and so wins over a smaller maximum: 100 with
// a minimum of 80 and a maximum of 60 first drops to 60, then rises to 80.
float Clamp(float v, float lo, float hi) {
    if (Defined(hi) && v > hi) v = hi;
    if (Defined(lo) && v < lo) v = lo;
    return v;
}

// The length of a physical edge (left 0, top 1, right 2, bottom 3): the edge's own value, then start or end for
// the horizontal edges, then horizontal or vertical, then all.
const FlexLength& EdgeLength(const FlexLength* arr, int physical, uint8_t dir) {
    // Static because the function returns a reference, which has to stay valid after the call.
    static const FlexLength kNone;
    // Auto counts as set here, so an auto value on one edge stops the search before the broader
    // entries are looked at.
    if (arr[physical].unit != kFlexUnit_Undefined) return arr[physical];
    if (physical == kFlexEdge_Left || physical == kFlexEdge_Right) {
        // Left is the start side unless the direction is right-to-left; right is the start side
        // only then. In RTL, left therefore reads the end entry.
        const bool startSide = (physical == kFlexEdge_Left) == (dir != kFlexDirection_RTL);
        const FlexLength& se = arr[startSide ? kFlexEdge_Start : kFlexEdge_End];
        if (se.unit != kFlexUnit_Undefined) return se;
        if (arr[kFlexEdge_Horizontal].unit != kFlexUnit_Undefined) return arr[kFlexEdge_Horizontal];
    } else if (arr[kFlexEdge_Vertical].unit != kFlexUnit_Undefined) {
        return arr[kFlexEdge_Vertical];
    }
    if (arr[kFlexEdge_All].unit != kFlexUnit_Undefined) return arr[kFlexEdge_All];
    return kNone;
}

// Callers pass a width for all four edges, so percentages on top and bottom also resolve against
// the width. Auto and unset edges count as 0; EdgeAuto tells auto apart where that matters.
float EdgeValue(const FlexLength* arr, int physical, uint8_t dir, float ownerWidth) {
    const float v = Resolve(EdgeLength(arr, physical, dir), ownerWidth);
    return Defined(v) ? v : 0.0f;
}

bool EdgeAuto(const FlexLength* arr, int physical, uint8_t dir) {
    return EdgeLength(arr, physical, dir).unit == kFlexUnit_Auto;
}

// Only point lengths make a gap; a percentage gives 0. The gutter's own entry comes before the one
// for all gutters.
float Gap(const FlexStyle& s, uint8_t gutter) {
    const FlexLength& g = s.gap[gutter].unit != kFlexUnit_Undefined ? s.gap[gutter] : s.gap[kFlexGutter_All];
    return g.unit == kFlexUnit_Point && Defined(g.value) ? g.value : 0.0f;
}

bool IsRow(uint8_t flow) { return flow == kFlexFlow_Row || flow == kFlexFlow_RowReverse; }

uint8_t AlignOf(const FlexNode* owner, const FlexNode* child) {
    return child->style.alignSelf == kFlexAlign_Auto ? owner->style.alignItems : child->style.alignSelf;
}

// A positive flex stands for a basis of 0, so the whole line is shared out by the grow factors
// rather than just what the contents leave over. LayoutUncached asks for this only when flexBasis
// gives no value.
float ResolvedBasisFlex(const FlexStyle& s) {
    if (Defined(s.flex) && s.flex > 0) return 0.0f;
    return NAN;
}

// Clears a hidden subtree down to its leaves, so that no position or size of an earlier layout
// stays readable in it.
void ZeroTree(FlexNode* n) {
    n->layout = FlexComputed();
    n->layout.width = n->layout.height = 0;
    for (FlexNode* c : n->children) ZeroTree(c);
}

// Working data of one in-flow child, in flow terms: main and cross instead of x and y, leading and
// trailing instead of physical edges. The conversion to left and top happens once, near the end of
// LayoutUncached.
struct Item {
    FlexNode* n;
    // base is the size before growing or shrinking, already held within the limits; size is the
    // main size after it; cross may still be raised or lowered by stretching.
    float base, size, cross;
    // An auto margin is stored as 0 here and marked in the flags below, so sums of margins need no
    // special case.
    float marginMain[2], marginCross[2];  // leading, trailing in flow order
    bool autoMain[2], autoCross[2];
    // Limits are NAN when unset. pbMain and pbCross are the item's own padding plus border, below
    // which its size may not fall.
    float minMain, maxMain, minCross, maxCross, pbMain, pbCross;
    bool frozen;
    size_t line;
    // Both are measured from the container's border-box edge on the leading side, not from the
    // left or top.
    float mainPos, crossPos;
};

// A run of consecutive items, first up to first + count. offset is counted from the leading cross
// edge of the container's content box.
struct Line {
    size_t first, count;
    float cross, offset;
};

FlexSize LayoutImpl(FlexNode* n, float w, int32_t wm, float h, int32_t hm, float ownerW, float ownerH,
                    uint8_t parentDir, bool perform);

// Size of a node's border box within the modes, bounded by its own minimum and maximum (resolved against its
// containing block) and by its padding and border.
float Bound(float v, const FlexLength& mn, const FlexLength& mx, float owner, float pb) {
    v = Clamp(v, Resolve(mn, owner), Resolve(mx, owner));
    // Padding and border come last and win even over a maximum: with 30 of them and a maximum of
    // 20, the result is 30.
    return std::max(v, pb);
}

// Stamps the cached measurements. Raising it once per calculation makes all older entries miss,
// without a walk through the tree to clear them.
uint32_t g_LayoutGeneration = 0;

// Treats two NANs as equal; with plain == a measurement under an undefined size would never be
// found in the cache again.
bool Same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

FlexSize LayoutUncached(FlexNode* n, float w, int32_t wm, float h, int32_t hm, float ownerW, float ownerH,
                        uint8_t parentDir, bool perform);

// Serves measurements from a small ring in the node, keyed by every argument that can affect the
// size. Without it, nested containers would measure the same subtree again at each level.
// Performing bypasses the ring because it must write the layout fields, which a cached size cannot
// do.
FlexSize LayoutImpl(FlexNode* n, float w, int32_t wm, float h, int32_t hm, float ownerW, float ownerH,
                    uint8_t parentDir, bool perform) {
    if (perform) return LayoutUncached(n, w, wm, h, hm, ownerW, ownerH, parentDir, true);
    for (const FlexNode::MeasureEntry& e : n->measured)
        if (e.generation == g_LayoutGeneration && e.wm == wm && e.hm == hm && e.dir == parentDir && Same(e.w, w) &&
            Same(e.h, h) && Same(e.ownerW, ownerW) && Same(e.ownerH, ownerH))
            return e.size;
    const FlexSize size = LayoutUncached(n, w, wm, h, hm, ownerW, ownerH, parentDir, false);
    FlexNode::MeasureEntry& e = n->measured[n->measuredNext];
    // The index wraps after 15, so the oldest entry is the one overwritten next.
    n->measuredNext = uint8_t((n->measuredNext + 1) % 16);
    e = FlexNode::MeasureEntry{g_LayoutGeneration, w, h, ownerW, ownerH, wm, hm, parentDir, size};
    return size;
}

// w and h are border-box sizes read according to their modes, and NAN where the mode is undefined.
// ownerW and ownerH are the containing block, used for percentages and the node's own limits.
// Returns the border-box size. With perform false no layout field of the node or its descendants
// changes; only the measurement rings do.
FlexSize LayoutUncached(FlexNode* n, float w, int32_t wm, float h, int32_t hm, float ownerW, float ownerH,
                        uint8_t parentDir, bool perform) {
    const FlexStyle& s = n->style;
    const uint8_t dir = s.direction == kFlexDirection_Inherit ? parentDir : s.direction;
    float pad[4], bor[4];
    for (int e = 0; e < 4; ++e) {
        // Negative padding or border is treated as 0, so the inner size cannot grow past the outer
        // one.
        pad[e] = std::max(0.0f, EdgeValue(s.padding, e, dir, ownerW));
        bor[e] = std::max(0.0f, EdgeValue(s.border, e, dir, ownerW));
    }
    const float pbW = pad[0] + pad[2] + bor[0] + bor[2];
    const float pbH = pad[1] + pad[3] + bor[1] + bor[3];
    if (perform) {
        n->layout.direction = dir;
        for (int e = 0; e < 4; ++e) {
            n->layout.padding[e] = pad[e];
            n->layout.border[e] = bor[e];
        }
        // Has to be reset before the lines are placed, since placing them only ever raises it.
        n->layout.hadOverflow = false;
    }
    // Every way out passes through here, so the node's own limits hold even for a size given as
    // exact: 100 exactly with a maximum of 80 ends as 80.
    auto finish = [&](float fw, float fh) {
        fw = Bound(fw, s.minWidth, s.maxWidth, ownerW, pbW);
        fh = Bound(fh, s.minHeight, s.maxHeight, ownerH, pbH);
        if (perform) {
            n->layout.width = fw;
            n->layout.height = fh;
        }
        return FlexSize{fw, fh};
    };
    // Settles content against the given size. Content of 120 with 100 given becomes 100 when exact
    // or at most, and stays 120 when undefined; content of 60 becomes 100, 60 and 60.
    auto fit = [](float content, float given, int32_t mode) {
        if (mode == kFlexMeasure_Exactly) return given;
        if (mode == kFlexMeasure_AtMost) return std::min(content, given);
        return content;
    };

    // Leaves with a measure function do not enter the flex steps. When both sizes are exact the
    // function is not called at all, as its answer could not change the result.
    if (n->measure && n->children.empty()) {
        if (wm == kFlexMeasure_Exactly && hm == kFlexMeasure_Exactly) return finish(w, h);
        // The measure function sees and returns content-box sizes, so padding and border are taken
        // off before the call and added back to its answer.
        const float iw = wm == kFlexMeasure_Undefined ? NAN : std::max(0.0f, w - pbW);
        const float ih = hm == kFlexMeasure_Undefined ? NAN : std::max(0.0f, h - pbH);
        const FlexSize m = n->measure(n, iw, wm, ih, hm);
        return finish(fit(m.width + pbW, w, wm), fit(m.height + pbH, h, hm));
    }

    const bool row = IsRow(s.flexDirection);
    // Main-axis direction in flow terms: reversed by *-reverse, and a row also by right-to-left.
    const bool mainReverse = (s.flexDirection == kFlexFlow_RowReverse || s.flexDirection == kFlexFlow_ColumnReverse) !=
                             (row && dir == kFlexDirection_RTL);
    // Lines start at the far side for wrap-reverse, and also for a column in right-to-left, where
    // they begin at the right. Both together cancel out.
    const bool crossReverse = (s.flexWrap == kFlexWrap_WrapReverse) != (!row && dir == kFlexDirection_RTL);
    const float availInnerW = wm == kFlexMeasure_Undefined ? NAN : std::max(0.0f, w - pbW);
    const float availInnerH = hm == kFlexMeasure_Undefined ? NAN : std::max(0.0f, h - pbH);
    const float availMain = row ? availInnerW : availInnerH, availCross = row ? availInnerH : availInnerW;
    const int32_t mainMode = row ? wm : hm, crossMode = row ? hm : wm;
    const float pbMain = row ? pbW : pbH, pbCross = row ? pbH : pbW;
    // A row puts the column gutter between its items and the row gutter between its lines; a
    // column container does the reverse.
    const float gapMain = Gap(s, row ? kFlexGutter_Column : kFlexGutter_Row);
    const float gapCross = Gap(s, row ? kFlexGutter_Row : kFlexGutter_Column);
    // Physical edges of the flow's leading and trailing sides.
    const int mainStartEdge = row ? (mainReverse ? 2 : 0) : (mainReverse ? 3 : 1);
    // Edges are numbered left 0, top 1, right 2, bottom 3. A plain row in right-to-left is
    // reversed, so it starts at edge 2 and ends at edge 0.
    const int mainEndEdge = row ? (mainReverse ? 0 : 2) : (mainReverse ? 1 : 3);
    const int crossStartEdge = row ? (crossReverse ? 3 : 1) : (crossReverse ? 2 : 0);
    const int crossEndEdge = row ? (crossReverse ? 1 : 3) : (crossReverse ? 0 : 2);

    std::vector<Item> items;
    std::vector<FlexNode*> absolutes;
    // Splits the children: hidden ones get no space, absolute ones are kept aside until the
    // container's size is known, and the rest become items in child order.
    for (FlexNode* c : n->children) {
        if (c->style.display == kFlexDisplay_None) {
            if (perform) ZeroTree(c);
            continue;
        }
        if (c->style.positionType == kFlexPosition_Absolute) {
            absolutes.push_back(c);
            continue;
        }
        const FlexStyle& cs = c->style;
        const uint8_t cdir = cs.direction == kFlexDirection_Inherit ? dir : cs.direction;
        Item it{};
        it.n = c;
        // The three arrays run in step, so entry k of the flow-ordered margins and flags is filled
        // from physical edge edges[k].
        const int edges[4] = {mainStartEdge, mainEndEdge, crossStartEdge, crossEndEdge};
        float* outs[4] = {&it.marginMain[0], &it.marginMain[1], &it.marginCross[0], &it.marginCross[1]};
        bool* autos[4] = {&it.autoMain[0], &it.autoMain[1], &it.autoCross[0], &it.autoCross[1]};
        for (int k = 0; k < 4; ++k) {
            *outs[k] = EdgeValue(cs.margin, edges[k], cdir, availInnerW);
            *autos[k] = EdgeAuto(cs.margin, edges[k], cdir);
        }
        float cpad = 0, cpadCross = 0;
        // Even edge numbers are left and right, which add to the main axis of a row; in a column
        // they add to the cross axis.
        for (int e = 0; e < 4; ++e) {
            const float v = std::max(0.0f, EdgeValue(cs.padding, e, cdir, availInnerW)) +
                            std::max(0.0f, EdgeValue(cs.border, e, cdir, availInnerW));
            ((e % 2 == 0) == row ? cpad : cpadCross) += v;
        }
        it.pbMain = cpad;
        it.pbCross = cpadCross;
        const FlexLength& mainLen = row ? cs.width : cs.height;
        const FlexLength& crossLen = row ? cs.height : cs.width;
        it.minMain = Resolve(row ? cs.minWidth : cs.minHeight, availMain);
        it.maxMain = Resolve(row ? cs.maxWidth : cs.maxHeight, availMain);
        it.minCross = Resolve(row ? cs.minHeight : cs.minWidth, availCross);
        it.maxCross = Resolve(row ? cs.maxHeight : cs.maxWidth, availCross);
        // The basis comes from the first source with a value: flexBasis, then 0 for a positive
        // flex, then the style's main size, then aspect ratio with a known cross size, then the
        // content. In a row, a height of 50 with a ratio of 2 gives a basis of 100.
        float basis = Resolve(cs.flexBasis, availMain);
        if (!Defined(basis)) basis = ResolvedBasisFlex(cs);
        if (!Defined(basis)) basis = Resolve(mainLen, availMain);
        const float crossStyle = Resolve(crossLen, availCross);
        if (!Defined(basis) && Defined(cs.aspectRatio) && cs.aspectRatio > 0 && Defined(crossStyle))
            basis = row ? crossStyle * cs.aspectRatio : crossStyle / cs.aspectRatio;
        if (!Defined(basis)) {
            // Content size: the main axis unconstrained, the cross axis as the item will get it.
            float cw = NAN, ch = NAN;
            int32_t cwm = kFlexMeasure_Undefined, chm = kFlexMeasure_Undefined;
            float crossGiven = NAN;
            int32_t crossGivenMode = kFlexMeasure_Undefined;
            const float crossMargins = it.marginCross[0] + it.marginCross[1];
            if (Defined(crossStyle)) {
                crossGiven = crossStyle;
                crossGivenMode = kFlexMeasure_Exactly;
            } else if (Defined(availCross)) {
                crossGiven = std::max(0.0f, availCross - crossMargins);
                // The cross size is exact only if stretching will really fix it: the container's
                // cross size must be exact and neither cross margin auto. Otherwise the available
                // space is merely an upper bound.
                crossGivenMode = AlignOf(n, c) == kFlexAlign_Stretch && crossMode == kFlexMeasure_Exactly &&
                                         !it.autoCross[0] && !it.autoCross[1]
                                     ? kFlexMeasure_Exactly
                                     : kFlexMeasure_AtMost;
            }
            // The limits are applied before measuring because the content's main size can depend
            // on the cross size it is given.
            if (Defined(crossGiven)) crossGiven = Clamp(crossGiven, it.minCross, it.maxCross);
            if (row) {
                ch = crossGiven;
                chm = crossGivenMode;
            } else {
                cw = crossGiven;
                cwm = crossGivenMode;
            }
            const FlexSize sz = LayoutImpl(c, cw, cwm, ch, chm, availInnerW, availInnerH, dir, false);
            basis = row ? sz.width : sz.height;
        }
        // Limits apply to the base already, so line breaking below works with sizes the items can
        // really have.
        it.base = std::max(Clamp(basis, it.minMain, it.maxMain), it.pbMain);
        it.size = it.base;
        items.push_back(it);
    }

    // Lines.
    std::vector<Line> lines;
    {
        size_t first = 0;
        float used = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            const float outer = items[i].base + items[i].marginMain[0] + items[i].marginMain[1];
            const size_t count = i - first;
            // The count check keeps an item that is too long by itself from closing an empty line;
            // it gets a line of its own instead. With 100 available, a gap of 10 and three items
            // of 40, two items use 90, the third would bring it to 140, and so it opens a second
            // line.
            if (s.flexWrap != kFlexWrap_NoWrap && Defined(availMain) && count > 0 &&
                used + gapMain + outer > availMain) {
                lines.push_back({first, count, 0, 0});
                first = i;
                used = 0;
            }
            // The first item of a line adds no gap, and this also holds right after a break,
            // because first has just been moved to i.
            used += (i > first ? gapMain : 0) + outer;
        }
        // Closes the last line. Without items there are no lines, so each line holds at least one
        // item and the unsigned count - 1 in later steps cannot wrap.
        if (!items.empty()) lines.push_back({first, items.size() - first, 0, 0});
    }

    // Flexible lengths per line.
    float contentMain = 0;
    for (size_t li = 0; li < lines.size(); ++li) {
        Line& L = lines[li];
        float used = gapMain * float(L.count - 1);
        for (size_t i = L.first; i < L.first + L.count; ++i) {
            items[i].line = li;
            used += items[i].base + items[i].marginMain[0] + items[i].marginMain[1];
        }
        float free = Defined(availMain) ? availMain - used : 0.0f;
        if (mainMode != kFlexMeasure_Exactly && free > 0) free = 0;  // a container sized by content does not grow
        // Growing or shrinking is decided once per line and kept for all passes, even as items
        // freeze.
        const bool growing = free > 0;
        for (size_t i = L.first; i < L.first + L.count; ++i) {
            Item& it = items[i];
            // Shrinking is weighted by the base size so that larger items give up more. With 240
            // available and bases of 200 and 100 at shrink 1, the missing 60 is split 40 and 20,
            // leaving 160 and 80.
            const float factor = growing ? FlexNode_ResolvedGrow(it.n) : FlexNode_ResolvedShrink(it.n) * it.base;
            it.frozen = free == 0 || factor <= 0;
            it.size = it.base;
        }
        // Each pass shares out the space among the unfrozen items, then freezes those that hit a
        // limit. A pass with a nonzero violation freezes at least one item, so the bound of count
        // + 1 passes is enough.
        for (size_t pass = 0; pass <= L.count; ++pass) {
            // Counted afresh in each pass: frozen items take their final size, the others their
            // base, so space refused by a limited item goes to the rest.
            float remaining = Defined(availMain) ? availMain - gapMain * float(L.count - 1) : 0.0f;
            float factors = 0;
            bool any = false;
            for (size_t i = L.first; i < L.first + L.count; ++i) {
                Item& it = items[i];
                remaining -= (it.frozen ? it.size : it.base) + it.marginMain[0] + it.marginMain[1];
                if (!it.frozen) {
                    any = true;
                    factors += growing ? FlexNode_ResolvedGrow(it.n) : FlexNode_ResolvedShrink(it.n) * it.base;
                }
            }
            if (!any || factors <= 0) break;
            if (mainMode != kFlexMeasure_Exactly && remaining > 0) remaining = 0;
            // The sum of what the limits added or removed. Above 0 only items raised by a minimum
            // freeze, below 0 only those cut by a maximum, and at 0 the line is done. With 300
            // available and two items of base 0 and grow 1, the first limited to 100, the targets
            // are 150 each and the violation is -50; the first freezes at 100 and the next pass
            // gives the second 200.
            float violation = 0;
            for (size_t i = L.first; i < L.first + L.count; ++i) {
                Item& it = items[i];
                if (it.frozen) continue;
                const float factor = growing ? FlexNode_ResolvedGrow(it.n) : FlexNode_ResolvedShrink(it.n) * it.base;
                const float target = it.base + remaining * factor / factors;
                const float clamped = std::max(Clamp(target, it.minMain, it.maxMain), it.pbMain);
                it.size = clamped;
                violation += clamped - target;
            }
            for (size_t i = L.first; i < L.first + L.count; ++i) {
                Item& it = items[i];
                if (it.frozen) continue;
                const float factor = growing ? FlexNode_ResolvedGrow(it.n) : FlexNode_ResolvedShrink(it.n) * it.base;
                // Must be the same formula as in the loop above; comparing it with the clamped
                // size is how a limited item is recognised.
                const float target = it.base + remaining * factor / factors;
                if (violation == 0 || (violation > 0 && it.size > target) || (violation < 0 && it.size < target))
                    it.frozen = true;
            }
            if (violation == 0) break;
        }
        float lineMain = gapMain * float(L.count - 1);
        for (size_t i = L.first; i < L.first + L.count; ++i)
            lineMain += items[i].size + items[i].marginMain[0] + items[i].marginMain[1];
        contentMain = std::max(contentMain, lineMain);
    }

    // The container's main size.
    const float givenMain = row ? w : h;
    // contentMain is the longest line, so a container with an at-most size closes around its
    // content: 120 of content under a limit of 200 gives 120.
    float mainSize = fit(contentMain + pbMain, givenMain, mainMode);
    mainSize = row ? Bound(mainSize, s.minWidth, s.maxWidth, ownerW, pbW)
                   : Bound(mainSize, s.minHeight, s.maxHeight, ownerH, pbH);
    const float innerMain = mainSize - pbMain;

    // Cross sizes of the items and of the lines.
    for (Item& it : items) {
        const FlexStyle& cs = it.n->style;
        const float crossStyle = Resolve(row ? cs.height : cs.width, availCross);
        if (Defined(crossStyle)) {
            it.cross = crossStyle;
        } else if (Defined(cs.aspectRatio) && cs.aspectRatio > 0) {
            it.cross = row ? it.size / cs.aspectRatio : it.size * cs.aspectRatio;
        } else {
            float cw, ch;
            int32_t cwm, chm;
            const float crossMargins = it.marginCross[0] + it.marginCross[1];
            const float given = Defined(availCross) ? std::max(0.0f, availCross - crossMargins) : NAN;
            // Only an upper bound even for stretched items, because stretching has to wait until
            // the cross size of the line is known.
            const int32_t givenMode = Defined(given) ? kFlexMeasure_AtMost : kFlexMeasure_Undefined;
            if (row) {
                cw = it.size;
                cwm = kFlexMeasure_Exactly;
                ch = given;
                chm = givenMode;
            } else {
                ch = it.size;
                chm = kFlexMeasure_Exactly;
                cw = given;
                cwm = givenMode;
            }
            const FlexSize sz = LayoutImpl(it.n, cw, cwm, ch, chm, availInnerW, availInnerH, dir, false);
            it.cross = row ? sz.height : sz.width;
        }
        it.cross = std::max(Clamp(it.cross, it.minCross, it.maxCross), it.pbCross);
    }
    float linesCross = 0;
    for (Line& L : lines) {
        for (size_t i = L.first; i < L.first + L.count; ++i)
            L.cross = std::max(L.cross, items[i].cross + items[i].marginCross[0] + items[i].marginCross[1]);
        linesCross += L.cross;
    }
    if (!lines.empty()) linesCross += gapCross * float(lines.size() - 1);
    // A single unwrapped line fills a container of exact cross size, so stretching and aligning
    // refer to the container rather than to the largest item. An item of 20 centred in 100 then
    // sits at 40 instead of 0.
    if (s.flexWrap == kFlexWrap_NoWrap && lines.size() == 1 && crossMode == kFlexMeasure_Exactly) {
        lines[0].cross = availCross;
        linesCross = availCross;
    }
    const float givenCross = row ? h : w;
    float crossSize = fit(linesCross + pbCross, givenCross, crossMode);
    crossSize = row ? Bound(crossSize, s.minHeight, s.maxHeight, ownerH, pbH)
                    : Bound(crossSize, s.minWidth, s.maxWidth, ownerW, pbW);
    const float innerCross = crossSize - pbCross;

    // Measuring ends here. Everything below places children and writes layout fields, so it must
    // not run for a mere size query.
    if (!perform) return finish(row ? mainSize : crossSize, row ? crossSize : mainSize);

    // Lines along the cross axis.
    {
        // May be negative when the lines overflow. Centring then spills over both sides, while
        // space-between falls back to the leading edge.
        float free = innerCross - linesCross;
        float lead = 0, between = 0;
        const size_t k = lines.size();
        // An unwrapped container ignores alignContent and its line stays at offset 0.
        if (s.flexWrap != kFlexWrap_NoWrap && k > 0) {
            switch (s.alignContent) {
                case kFlexAlign_Center: lead = free / 2; break;
                case kFlexAlign_FlexEnd: lead = free; break;
                case kFlexAlign_Stretch:
                    // Enlarges the lines themselves, and must come before the items are placed, as
                    // they stretch and align within L.cross.
                    if (free > 0)
                        for (Line& L : lines) L.cross += free / float(k);
                    break;
                case kFlexAlign_SpaceBetween:
                    if (k > 1 && free > 0) between = free / float(k - 1);
                    break;
                case kFlexAlign_SpaceAround:
                    if (free > 0) {
                        // Half a share goes before the first line: 60 free over three lines gives
                        // 20 between them and 10 at each end.
                        between = free / float(k);
                        lead = between / 2;
                    } else {
                        lead = free / 2;
                    }
                    break;
                case kFlexAlign_SpaceEvenly:
                    if (free > 0) {
                        // The ends get a full share too: 60 free over three lines makes four
                        // spaces of 15.
                        between = free / float(k + 1);
                        lead = between;
                    } else {
                        lead = free / 2;
                    }
                    break;
                default: break;
            }
        }
        float pos = lead;
        for (Line& L : lines) {
            L.offset = pos;
            pos += L.cross + gapCross + between;
        }
    }

    // Indexed by physical edge, so that looking it up with a start edge finds the leading side
    // under any reversal.
    const float padBorStart[4] = {pad[0] + bor[0], pad[1] + bor[1], pad[2] + bor[2], pad[3] + bor[3]};
    for (Line& L : lines) {
        // Main axis: auto margins first, then justify-content.
        float used = gapMain * float(L.count - 1);
        int autos = 0;
        for (size_t i = L.first; i < L.first + L.count; ++i) {
            used += items[i].size + items[i].marginMain[0] + items[i].marginMain[1];
            autos += int(items[i].autoMain[0]) + int(items[i].autoMain[1]);
        }
        float free = innerMain - used;
        if (free < 0) n->layout.hadOverflow = true;
        float autoShare = 0;
        // Auto margins take all the free space, which leaves none for justify-content. When the
        // line overflows they stay 0 and justify-content applies.
        if (free > 0 && autos > 0) {
            autoShare = free / float(autos);
            free = 0;
        }
        float lead = 0, between = 0;
        const float count = float(L.count);
        switch (s.justifyContent) {
            case kFlexJustify_Center: lead = free / 2; break;
            case kFlexJustify_FlexEnd: lead = free; break;
            case kFlexJustify_SpaceBetween:
                if (L.count > 1 && free > 0) between = free / (count - 1);
                break;
            case kFlexJustify_SpaceAround:
                if (free > 0) {
                    between = free / count;
                    lead = between / 2;
                } else {
                    lead = free / 2;
                }
                break;
            case kFlexJustify_SpaceEvenly:
                if (free > 0) {
                    between = free / (count + 1);
                    lead = between;
                } else {
                    lead = free / 2;
                }
                break;
            default: break;
        }
        float pos = padBorStart[mainStartEdge] + lead;
        for (size_t i = L.first; i < L.first + L.count; ++i) {
            Item& it = items[i];
            // The leading margin is added before the position is noted; the size, trailing margin,
            // gap and spacing follow it and move only the next item.
            pos += it.marginMain[0] + (it.autoMain[0] ? autoShare : 0);
            it.mainPos = pos;
            pos += it.size + it.marginMain[1] + (it.autoMain[1] ? autoShare : 0) + gapMain + between;
            // Cross axis: stretch, auto margins, then align-self.
            const uint8_t align = AlignOf(n, it.n);
            const FlexStyle& cs = it.n->style;
            // A percentage that cannot be resolved counts as unset here, just as it did when the
            // cross size was measured.
            const bool crossAuto = (row ? cs.height : cs.width).unit == kFlexUnit_Auto ||
                                   (row ? cs.height : cs.width).unit == kFlexUnit_Undefined ||
                                   !Defined(Resolve(row ? cs.height : cs.width, availCross));
            // Stretching replaces the measured cross size. An auto cross margin, a cross size from
            // the style or an aspect ratio prevents it, and the item's own limits still apply.
            if (align == kFlexAlign_Stretch && crossAuto && !it.autoCross[0] && !it.autoCross[1] &&
                !(Defined(cs.aspectRatio) && cs.aspectRatio > 0))
                it.cross = std::max(
                    Clamp(L.cross - it.marginCross[0] - it.marginCross[1], it.minCross, it.maxCross), it.pbCross);
            // Taken after stretching. It can be negative: centring then overflows evenly on both
            // sides, whereas auto margins clamp it to 0 and keep the item at the leading side.
            const float spare = L.cross - it.cross - it.marginCross[0] - it.marginCross[1];
            float off = 0;
            // Auto on both sides centres the item, a leading one alone pushes it to the far side,
            // and a trailing one alone leaves it where it is.
            if (it.autoCross[0] || it.autoCross[1]) {
                if (it.autoCross[0] && it.autoCross[1]) off = std::max(0.0f, spare) / 2;
                else if (it.autoCross[0]) off = std::max(0.0f, spare);
            } else if (align == kFlexAlign_Center) {
                off = spare / 2;
            } else if (align == kFlexAlign_FlexEnd) {
                off = spare;
            }
            it.crossPos = padBorStart[crossStartEdge] + L.offset + it.marginCross[0] + off;
        }
    }
    (void)mainEndEdge;
    (void)crossEndEdge;

    const float width = row ? mainSize : crossSize, height = row ? crossSize : mainSize;
    const float innerW = width - pbW, innerH = height - pbH;
    for (Item& it : items) {
        const bool physMainRev = row ? (mainStartEdge == 2) : (mainStartEdge == 3);
        const bool physCrossRev = row ? (crossStartEdge == 3) : (crossStartEdge == 2);
        // Mirrors a position counted from the right or bottom into one from the left or top. In a
        // main size of 300, an item of size 50 at 10 from the right gets 300 - 10 - 50 = 240.
        float mainPhys = physMainRev ? mainSize - it.mainPos - it.size : it.mainPos;
        float crossPhys = physCrossRev ? crossSize - it.crossPos - it.cross : it.crossPos;
        float x = row ? mainPhys : crossPhys, y = row ? crossPhys : mainPhys;
        const float cw = row ? it.size : it.cross, ch = row ? it.cross : it.size;
        const FlexStyle& cs = it.n->style;
        // The shift is applied after the flow is settled, so siblings do not move. Left wins over
        // right and top over bottom; a right or bottom inset moves the other way.
        if (cs.positionType == kFlexPosition_Relative) {
            const uint8_t cdir = cs.direction == kFlexDirection_Inherit ? dir : cs.direction;
            const float l = Resolve(EdgeLength(cs.position, 0, cdir), innerW);
            const float r = Resolve(EdgeLength(cs.position, 2, cdir), innerW);
            const float t = Resolve(EdgeLength(cs.position, 1, cdir), innerH);
            const float b = Resolve(EdgeLength(cs.position, 3, cdir), innerH);
            x += Defined(l) ? l : Defined(r) ? -r : 0.0f;
            y += Defined(t) ? t : Defined(b) ? -b : 0.0f;
        }
        it.n->layout.left = x;
        it.n->layout.top = y;
        // Maps the flow-ordered margins back to physical edges. Auto margins are reported as 0,
        // without the space they took up.
        for (int e = 0; e < 4; ++e) {
            const int edges[4] = {mainStartEdge, mainEndEdge, crossStartEdge, crossEndEdge};
            const float vals[4] = {it.marginMain[0], it.marginMain[1], it.marginCross[0], it.marginCross[1]};
            for (int k = 0; k < 4; ++k)
                if (edges[k] == e) it.n->layout.margin[e] = vals[k];
        }
        // The one performing call for this item. Both sizes are exact, and its descendants are
        // placed in the course of it.
        LayoutImpl(it.n, cw, kFlexMeasure_Exactly, ch, kFlexMeasure_Exactly, innerW, innerH, dir, true);
    }

    // Absolute children: inset from the padding box, sized by their style, their insets or their content.
    const float boxW = width - bor[0] - bor[2], boxH = height - bor[1] - bor[3];
    for (FlexNode* c : absolutes) {
        const FlexStyle& cs = c->style;
        const uint8_t cdir = cs.direction == kFlexDirection_Inherit ? dir : cs.direction;
        float m[4];
        for (int e = 0; e < 4; ++e) {
            m[e] = EdgeValue(cs.margin, e, cdir, boxW);
            c->layout.margin[e] = m[e];
        }
        const float l = Resolve(EdgeLength(cs.position, 0, cdir), boxW);
        const float r = Resolve(EdgeLength(cs.position, 2, cdir), boxW);
        const float t = Resolve(EdgeLength(cs.position, 1, cdir), boxH);
        const float b = Resolve(EdgeLength(cs.position, 3, cdir), boxH);
        float cw = Resolve(cs.width, boxW), ch = Resolve(cs.height, boxH);
        // Two opposite insets fix a size the style leaves open: in a box of 200 with left 10,
        // right 20 and no margins, the child gets 170.
        if (!Defined(cw) && Defined(l) && Defined(r)) cw = boxW - l - r - m[0] - m[2];
        if (!Defined(ch) && Defined(t) && Defined(b)) ch = boxH - t - b - m[1] - m[3];
        if (Defined(cs.aspectRatio) && cs.aspectRatio > 0) {
            if (Defined(cw) && !Defined(ch)) ch = cw / cs.aspectRatio;
            else if (Defined(ch) && !Defined(cw)) cw = ch * cs.aspectRatio;
        }
        if (!Defined(cw) || !Defined(ch)) {
            // A side that is known is passed as exact and the other left unconstrained, so the
            // content may come out larger than the box.
            const FlexSize sz = LayoutImpl(c, cw, Defined(cw) ? kFlexMeasure_Exactly : kFlexMeasure_Undefined, ch,
                                           Defined(ch) ? kFlexMeasure_Exactly : kFlexMeasure_Undefined, boxW, boxH,
                                           dir, false);
            cw = sz.width;
            ch = sz.height;
        }
        cw = std::max(Clamp(cw, Resolve(cs.minWidth, boxW), Resolve(cs.maxWidth, boxW)), 0.0f);
        ch = std::max(Clamp(ch, Resolve(cs.minHeight, boxH), Resolve(cs.maxHeight, boxH)), 0.0f);
        // Without insets the child sits where justify-content and align-items put a lone item.
        auto place = [](float start, float end, float size, float spare, uint8_t mode, bool isJustify) {
            // Justify and align values come from different enumerations, so the flag decides which
            // set the mode is compared with. Other modes, stretching and spacing among them, place
            // the child at the start.
            if (isJustify) {
                if (mode == kFlexJustify_Center) return start + spare / 2;
                if (mode == kFlexJustify_FlexEnd) return start + spare;
            } else {
                if (mode == kFlexAlign_Center) return start + spare / 2;
                if (mode == kFlexAlign_FlexEnd) return start + spare;
            }
            (void)end;
            (void)size;
            return start;
        };
        float x, y;
        // Insets count from inside the border, and left wins over right. With a width of 200, a
        // right border of 2, right 10, no margin and a child of 50, x is 200 - 2 - 10 - 50 = 138.
        if (Defined(l)) x = bor[0] + l + m[0];
        else if (Defined(r)) x = width - bor[2] - r - m[2] - cw;
        else {
            // Without insets the child is placed within the content box, so padding counts here
            // although it does not for insets.
            const float spare = innerW - cw - m[0] - m[2];
            x = place(padBorStart[0] + m[0], 0, cw, spare, row ? s.justifyContent : AlignOf(n, c), row);
        }
        if (Defined(t)) y = bor[1] + t + m[1];
        else if (Defined(b)) y = height - bor[3] - b - m[3] - ch;
        else {
            const float spare = innerH - ch - m[1] - m[3];
            y = place(padBorStart[1] + m[1], 0, ch, spare, row ? AlignOf(n, c) : s.justifyContent, !row);
        }
        c->layout.left = x;
        c->layout.top = y;
        LayoutImpl(c, cw, kFlexMeasure_Exactly, ch, kFlexMeasure_Exactly, boxW, boxH, dir, true);
    }
    return finish(width, height);
}

// Whole-unit rounding: positions round on their own, sizes as the difference of the rounded absolute edges, so
// that adjacent boxes stay adjacent.
void RoundTree(FlexNode* n, double absX, double absY) {
    FlexComputed& c = n->layout;
    // The unrounded offsets are saved before the fields are overwritten, because sizes and
    // descendants need exact absolute positions; otherwise rounding errors would add up with
    // depth.
    const double l = c.left, t = c.top, ax = absX + l, ay = absY + t;
    c.left = float(std::round(l));
    c.top = float(std::round(t));
    // A box at 33.3 with width 33.3 has edges that round to 33 and 67, so its width becomes 34; a
    // neighbour from 66.6 to 100 gets 33, and no gap opens between them.
    c.width = float(std::round(ax + c.width) - std::round(ax));
    c.height = float(std::round(ay + c.height) - std::round(ay));
    for (FlexNode* ch : n->children) {
        RoundTree(ch, ax, ay);
        // Needs the rounded sizes of both parent and child, hence after the parent's own rounding
        // and after the call for the child.
        ch->layout.right = c.width - ch->layout.left - ch->layout.width;
        ch->layout.bottom = c.height - ch->layout.top - ch->layout.height;
    }
    n->dirty = false;
}

// Goes up to the root, so that a change deep in the tree can be seen on every node above it.
void MarkOwnersDirty(FlexNode* n) {
    for (; n; n = n->owner) n->dirty = true;
}

} // namespace

FlexNode* FlexNode_New() { return new FlexNode(); }

// Frees this node alone. It first leaves its owner, so that no list keeps a dead pointer, and its
// children become roots that the caller still has to free. Null is ignored.
void FlexNode_Free(FlexNode* node) {
    if (!node) return;
    if (node->owner) node->owner->RemoveChild(node);
    for (FlexNode* c : node->children) c->owner = nullptr;
    delete node;
}

// The tree only links nodes and does not take over their lifetime. Both checks throw before
// anything is changed, and an index past the end appends.
void FlexNode::InsertChild(FlexNode* child, size_t index) {
    if (child->owner) throw FlexError("Child already has a owner, it must be removed first.");
    if (measure) throw FlexError("Cannot add child: Nodes with measure functions cannot have children.");
    if (index > children.size()) index = children.size();
    children.insert(children.begin() + std::ptrdiff_t(index), child);
    child->owner = this;
    MarkOwnersDirty(this);
}

// Does nothing for a node that is not a child here. A removed child loses its computed layout but
// keeps its style and its own children.
void FlexNode::RemoveChild(FlexNode* child) {
    auto it = std::find(children.begin(), children.end(), child);
    if (it == children.end()) return;
    children.erase(it);
    child->owner = nullptr;
    child->layout = FlexComputed();
    MarkOwnersDirty(this);
}

void FlexNode::RemoveAllChildren() {
    for (FlexNode* c : children) {
        c->owner = nullptr;
        c->layout = FlexComputed();
    }
    children.clear();
    MarkOwnersDirty(this);
}

// Together with the check in InsertChild this keeps measure functions and children apart, which
// the leaf case in LayoutUncached relies on. A null function is accepted even on a node with
// children.
void FlexNode::SetMeasureFunc(FlexMeasureFunc f) {
    if (f && !children.empty())
        throw FlexError("Cannot set measure function: Nodes with measure functions cannot have children.");
    measure = f;
}

// For content that only the measure function knows about; style and child changes already mark the
// tree themselves. Other nodes throw.
void FlexNode::MarkDirty() {
    if (!measure || !children.empty())
        throw FlexError("Only leaf nodes with custom measure functions should manually mark themselves as dirty");
    MarkOwnersDirty(this);
}

void FlexNode::MarkDirtyAndPropagate() { MarkOwnersDirty(this); }

// Serves the byte-sized style fields through a member pointer. Setting the value already held
// leaves the tree clean.
void FlexNode::SetEnum(uint8_t FlexStyle::*field, uint8_t value) {
    if (style.*field == value) return;
    style.*field = value;
    MarkOwnersDirty(this);
}

void FlexNode::SetNumber(float FlexStyle::*field, float value) {
    float& f = style.*field;
    // NAN over NAN counts as no change, though == would call the two different; clearing an unset
    // number therefore does not dirty the tree.
    if (f == value || (std::isnan(f) && std::isnan(value))) return;
    f = value;
    MarkOwnersDirty(this);
}

namespace {
// Keeps stored lengths in one form: auto and undefined carry NAN, and a point or percent value
// that is infinite or NAN becomes undefined. Returns whether the length changed, which decides if
// the setters mark the tree.
bool AssignLength(FlexLength& l, float value, uint8_t unit) {
    FlexLength n{value, unit};
    if (unit == kFlexUnit_Auto || unit == kFlexUnit_Undefined) n.value = NAN;
    else if (!std::isfinite(value)) n = FlexLength{NAN, kFlexUnit_Undefined};
    const bool same = n.unit == l.unit && (n.value == l.value || (std::isnan(n.value) && std::isnan(l.value)));
    l = n;
    return !same;
}
} // namespace

void FlexNode::SetLength(FlexLength FlexStyle::*field, float value, uint8_t unit) {
    if (AssignLength(style.*field, value, unit)) MarkOwnersDirty(this);
}

void FlexNode::SetEdge(FlexLength (FlexStyle::*field)[kFlexEdgeCount], uint8_t edge, float value, uint8_t unit) {
    if (edge >= kFlexEdgeCount) return;
    if (AssignLength((style.*field)[edge], value, unit)) MarkOwnersDirty(this);
}

// Stores points only, matching what Gap reads. A NAN makes the entry undefined, so the gutter
// falls back to the one for all.
void FlexNode::SetGap(uint8_t gutter, float points) {
    if (gutter >= kFlexGutterCount) return;
    if (AssignLength(style.gap[gutter], points, kFlexUnit_Point)) MarkOwnersDirty(this);
}

// An explicit flexGrow wins, even when 0; otherwise a positive flex serves as the factor. With
// flex 2 alone an item grows by 2, has a basis of 0 and does not shrink.
float FlexNode_ResolvedGrow(const FlexNode* node) {
    const FlexStyle& s = node->style;
    if (Defined(s.flexGrow)) return s.flexGrow;
    if (Defined(s.flex) && s.flex > 0) return s.flex;
    return 0.0f;
}

// Here a negative flex is the fallback, with its sign turned: flex -1 alone means shrink 1, no
// growth, and a basis from the style or the content.
float FlexNode_ResolvedShrink(const FlexNode* node) {
    const FlexStyle& s = node->style;
    if (Defined(s.flexShrink)) return s.flexShrink;
    if (Defined(s.flex) && s.flex < 0) return -s.flex;
    return 0.0f;
}

// Lays out the whole tree under root; a null root is ignored. A NAN available size means
// unlimited, and the root is then sized by its content unless its style sets a size or maximum.
void FlexNode_CalculateLayout(FlexNode* root, float availableWidth, float availableHeight, uint8_t direction) {
    if (!root) return;
    // The root has no parent to inherit from, so inherit becomes left-to-right.
    const uint8_t dir = direction == kFlexDirection_Inherit ? uint8_t(kFlexDirection_LTR) : direction;
    const FlexStyle& s = root->style;
    // The root is as large as its style says, else at most its maximum, else the available size.
    auto mode = [](const FlexLength& len, const FlexLength& mx, float avail, float* out) {
        const float v = Resolve(len, avail);
        if (Defined(v)) {
            *out = v;
            return kFlexMeasure_Exactly;
        }
        const float m = Resolve(mx, avail);
        if (Defined(m)) {
            *out = m;
            return kFlexMeasure_AtMost;
        }
        *out = avail;
        return Defined(avail) ? kFlexMeasure_Exactly : kFlexMeasure_Undefined;
    };
    float w, h;
    const int32_t wm = mode(s.width, s.maxWidth, availableWidth, &w);
    const int32_t hm = mode(s.height, s.maxHeight, availableHeight, &h);
    float m[4];
    for (int e = 0; e < 4; ++e) {
        m[e] = EdgeValue(s.margin, e, s.direction == kFlexDirection_Inherit ? dir : s.direction, availableWidth);
        root->layout.margin[e] = m[e];
    }
    // Margins are taken only from a size that came from the available space; one set in the style
    // stays as it is. With 400 available and margins of 10 on both sides, the root gets 380.
    if (wm == kFlexMeasure_Exactly && !Defined(Resolve(s.width, availableWidth))) w -= m[0] + m[2];
    if (hm == kFlexMeasure_Exactly && !Defined(Resolve(s.height, availableHeight))) h -= m[1] + m[3];
    if (++g_LayoutGeneration == 0) ++g_LayoutGeneration;  // generation 0 marks an empty entry
    LayoutImpl(root, w, wm, h, hm, availableWidth, availableHeight, dir, true);
    // The root has no container to place it, so its margins and its left and top insets are
    // applied here, before rounding, which needs the final position.
    root->layout.left = m[0];
    root->layout.top = m[1];
    if (s.positionType != kFlexPosition_Static) {
        const float l = Resolve(EdgeLength(s.position, 0, dir), availableWidth);
        const float t = Resolve(EdgeLength(s.position, 1, dir), availableHeight);
        if (Defined(l)) root->layout.left += l;
        if (Defined(t)) root->layout.top += t;
    }
    RoundTree(root, 0, 0);
    // Derived after rounding, so that left, width and right add up to the available width. With no
    // available size the far edge is reported as 0.
    root->layout.right = Defined(availableWidth) ? availableWidth - root->layout.left - root->layout.width : 0;
    root->layout.bottom = Defined(availableHeight) ? availableHeight - root->layout.top - root->layout.height : 0;
}

#pragma once
// The R-tree of instance bounding boxes: nodes of at most six entries (two at least, but the root), quadratic
// splits, and removal that re-inserts the entries of a node left with fewer than two. Leaves hold instances,
// internal nodes their children; every box is orderly (left <= right, top <= bottom) and boxes that only touch
// overlap.
//
//   SpatialTree tree;
//   tree.Insert(SpatialTreeEntry{l, t, r, b, nullptr, inst}, 0);
//   tree.Search(SpatialBox{0, 0, 64, 64}, [](CInstance* i, void*) { return true; }, nullptr);
//   tree.ForEachOverlap(SpatialBox{0, 0, 64, 64}, [&](CInstance* i) { return true; });   // inlined visitor
//   tree.Remove(SpatialBox{l, t, r, b}, inst);   // false when found and removed
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;
struct SpatialTreeNode;

struct SpatialBox {
    float left, top, right, bottom;
};

inline bool SpatialBox_Overlaps(const SpatialBox& a, const SpatialBox& b) {
    // Bitwise, so that the four tests need no branches.
    return !((a.left > b.right) | (b.left > a.right) | (a.top > b.bottom) | (b.top > a.bottom));
}

struct SpatialTreeEntry {
    SpatialBox box;
    SpatialTreeNode* child;  // internal nodes
    CInstance* instance;     // leaves
};

constexpr int32_t kSpatialTreeMaxEntries = 6;
constexpr int32_t kSpatialTreeMinEntries = 2;

// The boxes of a node are kept by edge (all lefts, then all tops, ...), so that the tests of one box against
// every entry are a few four-wide operations. Entries are used from slot 0 up without gaps; the lanes past count
// hold whatever was there and are masked out by every reader. A load of lanes 4..7 of an edge reads two lanes of
// the next edge (or of the items after the last one), which stay inside the node.
struct SpatialTreeNode {
    float left[kSpatialTreeMaxEntries];
    float top[kSpatialTreeMaxEntries];
    float right[kSpatialTreeMaxEntries];
    float bottom[kSpatialTreeMaxEntries];
    union Item {
        SpatialTreeNode* child;  // internal nodes
        CInstance* instance;     // leaves
    } items[kSpatialTreeMaxEntries];
    SpatialTreeNode* parent;  // null for the root and for a detached node
    int32_t count;
    int32_t level;  // 0 for a leaf
    int32_t slot;   // the entry of the parent that holds this node

    SpatialBox Box(int32_t i) const { return {left[i], top[i], right[i], bottom[i]}; }
    void SetBox(int32_t i, const SpatialBox& b) {
        left[i] = b.left;
        top[i] = b.top;
        right[i] = b.right;
        bottom[i] = b.bottom;
    }
    SpatialTreeNode* Child(int32_t i) const { return items[i].child; }
    CInstance* Instance(int32_t i) const { return items[i].instance; }
    SpatialTreeEntry Entry(int32_t i) const {
        return {Box(i), level > 0 ? items[i].child : nullptr, level > 0 ? nullptr : items[i].instance};
    }
    // Bit i set when entry i's box overlaps q (SpatialBox_Overlaps), for the used entries.
    uint32_t OverlapMask(const SpatialBox& q) const { return OverlapMask(SpatialQuery(q)); }
    // The query box with each edge in all four lanes, made once for a whole search.
    struct SpatialQuery {
        __m128 left, top, right, bottom;
        explicit SpatialQuery(const SpatialBox& q)
            : left(_mm_set1_ps(q.left)), top(_mm_set1_ps(q.top)), right(_mm_set1_ps(q.right)),
              bottom(_mm_set1_ps(q.bottom)) {}
    };
    uint32_t OverlapMask(const SpatialQuery& q) const {
        auto miss = [&](int32_t at) {
            const __m128 l = _mm_loadu_ps(left + at), t = _mm_loadu_ps(top + at), r = _mm_loadu_ps(right + at),
                         b = _mm_loadu_ps(bottom + at);
            return _mm_movemask_ps(_mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(l, q.right), _mm_cmpgt_ps(q.left, r)),
                                             _mm_or_ps(_mm_cmpgt_ps(t, q.bottom), _mm_cmpgt_ps(q.top, b))));
        };
        const uint32_t misses = uint32_t(miss(0)) | (uint32_t(miss(4)) << 4);
        return ~misses & ((1u << count) - 1);
    }
};
static_assert(offsetof(SpatialTreeNode, bottom) + 8 * sizeof(float) <= sizeof(SpatialTreeNode),
              "four-wide loads of the last edge stay inside the node");

// Gives an instance a small number of its own (or -1) by which a tree can keep its leaf in a flat table.
using SpatialTreeKeyOf = int32_t (*)(const CInstance* instance);

// The leaf that holds each instance's entry: a flat table by the instance's key when the tree has a key function
// and the instance a key; otherwise open addressing over instance pointers (null is never a key), linear probing,
// deletion by shifting the probe run back. No step allocates once the tables have grown.
class SpatialTreeLeafMap {
  public:
    explicit SpatialTreeLeafMap(SpatialTreeKeyOf keyOf) : keyOf_(keyOf) {}
    SpatialTreeLeafMap(const SpatialTreeLeafMap&) = delete;
    SpatialTreeLeafMap& operator=(const SpatialTreeLeafMap&) = delete;
    SpatialTreeNode* Find(const CInstance* instance) const;
    void Set(CInstance* instance, SpatialTreeNode* leaf);
    void Erase(const CInstance* instance);

  private:
    struct Slot {
        CInstance* key;
        SpatialTreeNode* leaf;
    };
    size_t Home(const CInstance* instance) const;
    void Grow();
    SpatialTreeKeyOf keyOf_;
    std::vector<SpatialTreeNode*> byKey_;
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// Nodes in blocks of 1,024 with a free list; blocks go back only with the pool.
class SpatialTreeNodePool {
  public:
    static constexpr int32_t kBlockNodes = 1024;
    SpatialTreeNodePool() = default;
    ~SpatialTreeNodePool();
    SpatialTreeNodePool(const SpatialTreeNodePool&) = delete;
    SpatialTreeNodePool& operator=(const SpatialTreeNodePool&) = delete;
    // A node with no entries and level -1.
    SpatialTreeNode* Allocate();
    void Release(SpatialTreeNode* node);

  private:
    std::vector<SpatialTreeNode*> blocks_;
    int32_t usedInLast_ = kBlockNodes;
    SpatialTreeNode* free_ = nullptr;
};

// Called with each leaf entry met; false ends the whole search.
using SpatialTreeCallback = bool (*)(CInstance* instance, void* context);

class SpatialTree {
  public:
    // With keyOf, instances that have a key find their leaf through a flat table rather than a hash of pointers.
    explicit SpatialTree(SpatialTreeKeyOf keyOf = nullptr);
    virtual ~SpatialTree();
    SpatialTree(const SpatialTree&) = delete;
    SpatialTree& operator=(const SpatialTree&) = delete;

    // Inserts an entry at a level (0: an instance; above: a child node of that level minus one). True when the
    // root was split.
    bool Insert(const SpatialTreeEntry& entry, int32_t level);
    // False when the instance's entry was found (under boxes overlapping box) and removed, true when not found.
    bool Remove(const SpatialBox& box, CInstance* instance);
    // Hands every leaf entry overlapping rect to the callback (null: only counts), depth first in slot order;
    // the number of overlapping leaf entries met.
    int32_t Search(const SpatialBox& rect, SpatialTreeCallback callback, void* context);
    // The same walk with a visitor called as visit(instance) -> bool, inlined into the walk.
    template <typename Visit>
    int32_t ForEachOverlap(const SpatialBox& rect, Visit&& visit);
    // The line form: descends into boxes the line from (x0, y0) over (dx, dy), dx >= 0, touches.
    int32_t SearchLine(float x0, float y0, float dx, float dy, SpatialTreeCallback callback, void* context);
    static SpatialBox NodeCover(const SpatialTreeNode* node);

    SpatialTreeNode* Root() const { return root_; }
    uint8_t searching = 0;

  private:
    // Deep enough for any tree the pool can hold: each level at least doubles the entries below it.
    static constexpr int32_t kMaxDepth = 64;

    // Records where the node's entry at slot now lives: its child's parent and slot, or its instance's leaf.
    void Adopt(SpatialTreeNode* node, int32_t slot);
    // Takes the entry at slot out of the node by moving the last entry into its place.
    void RemoveSlot(SpatialTreeNode* node, int32_t slot);
    void Put(SpatialTreeNode* node, int32_t slot, const SpatialTreeEntry& entry);
    // Appends the entry or, in a full node, splits it; the new node of a split, else null.
    SpatialTreeNode* AddEntry(SpatialTreeNode* node, const SpatialTreeEntry& entry);
    SpatialTreeNode* SplitNode(SpatialTreeNode* node, const SpatialTreeEntry& entry);
    bool RemoveRec(SpatialTreeNode* node, const SpatialBox& box, CInstance* instance,
                   std::vector<SpatialTreeNode*>* queue, bool containing);
    bool SearchLineRec(const SpatialTreeNode* node, float x0, float y0, float dx, float dy,
                       SpatialTreeCallback callback, void* context, int32_t* count);

    SpatialTreeNodePool pool_;
    SpatialTreeNode* root_;
    SpatialTreeLeafMap leaves_;
    std::vector<SpatialTreeNode*> reinsert_;  // detached nodes of a removal, storage kept between removals
};

template <typename Visit>
int32_t SpatialTree::ForEachOverlap(const SpatialBox& rect, Visit&& visit) {
    searching = 1;
    int32_t count = 0;
    // Depth first in slot order: the overlapping children of a node are pushed last slot first.
    const SpatialTreeNode::SpatialQuery query(rect);
    const SpatialTreeNode* stack[kMaxDepth * kSpatialTreeMaxEntries];
    int32_t depth = 0;
    stack[depth++] = root_;
    while (depth > 0) {
        const SpatialTreeNode* node = stack[--depth];
        uint32_t hits = node->OverlapMask(query);
        if (node->level > 0) {
            while (hits != 0) {
                const int32_t i = 31 - __builtin_clz(hits);
                hits &= ~(1u << i);
                __builtin_prefetch(node->items[i].child);
                stack[depth++] = node->items[i].child;
            }
            continue;
        }
        for (; hits != 0; hits &= hits - 1) {
            ++count;
            if (!visit(node->items[__builtin_ctz(hits)].instance)) {
                searching = 0;
                return count;
            }
        }
    }
    searching = 0;
    return count;
}

// Whether the line from (x0, y0) over (dx, dy), dx >= 0, touches the box; the right and bottom edges reach one unit
// further than stored.
bool Collision_LineTouchesBox(float x0, float y0, float dx, float dy, const SpatialBox& box);

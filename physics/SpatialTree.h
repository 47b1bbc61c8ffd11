#pragma once
// The R-tree of instance bounding boxes: nodes of at most six entries (two at least, but the root), quadratic
// splits, and removal that re-inserts the entries of a node left with fewer than two. Leaves hold instances,
// internal nodes their children; every box is orderly (left <= right, top <= bottom) and boxes that only touch
// overlap.
//
//   SpatialTree tree;
//   tree.Insert(SpatialTreeEntry{l, t, r, b, nullptr, inst}, 0);
//   tree.Search(SpatialBox{0, 0, 64, 64}, [](CInstance* i, void*) { return true; }, nullptr);
//   tree.Remove(SpatialBox{l, t, r, b}, inst);   // false when found and removed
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

struct SpatialTreeNode {
    int32_t count;
    int32_t level;            // 0 for a leaf
    SpatialTreeNode* parent;  // null for the root and for a detached node
    int32_t slot;             // the entry of the parent that holds this node
    SpatialTreeEntry entries[kSpatialTreeMaxEntries];
};

// The leaf that holds each instance's entry: open addressing over instance pointers (null is never a key),
// linear probing, deletion by shifting the probe run back, so that no step allocates once the table has grown.
class SpatialTreeLeafMap {
  public:
    SpatialTreeLeafMap() = default;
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
    SpatialTree();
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
    // The line form: descends into boxes the line from (x0, y0) over (dx, dy), dx >= 0, touches.
    int32_t SearchLine(float x0, float y0, float dx, float dy, SpatialTreeCallback callback, void* context);
    static SpatialBox NodeCover(const SpatialTreeNode* node);

    SpatialTreeNode* Root() const { return root_; }
    uint8_t searching = 0;

  private:
    // Records where the node's entry at slot now lives: its child's parent and slot, or its instance's leaf.
    void Adopt(SpatialTreeNode* node, int32_t slot);
    // Takes the entry at slot out of the node by moving the last entry into its place.
    void RemoveSlot(SpatialTreeNode* node, int32_t slot);
    bool InsertRec(SpatialTreeNode* node, const SpatialTreeEntry& entry, int32_t level, SpatialTreeNode** split);
    bool AddEntry(SpatialTreeNode* node, const SpatialTreeEntry& entry, SpatialTreeNode** split);
    void SplitNode(SpatialTreeNode* node, const SpatialTreeEntry& entry, SpatialTreeNode** split);
    bool RemoveRec(SpatialTreeNode* node, const SpatialBox& box, CInstance* instance,
                   std::vector<SpatialTreeNode*>* queue, bool containing);
    bool SearchRec(const SpatialTreeNode* node, const SpatialBox& rect, SpatialTreeCallback callback, void* context,
                   int32_t* count);
    bool SearchLineRec(const SpatialTreeNode* node, float x0, float y0, float dx, float dy,
                       SpatialTreeCallback callback, void* context, int32_t* count);

    SpatialTreeNodePool pool_;
    SpatialTreeNode* root_;
    SpatialTreeLeafMap leaves_;
    std::vector<SpatialTreeNode*> reinsert_;  // detached nodes of a removal, storage kept between removals
};

// Whether the line from (x0, y0) over (dx, dy), dx >= 0, touches the box; the right and bottom edges reach one unit
// further than stored.
bool Collision_LineTouchesBox(float x0, float y0, float dx, float dy, const SpatialBox& box);

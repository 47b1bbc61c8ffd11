/*
 * Keeps instance boxes in a tree whose leaves all lie at level 0, and writes it out as numbers so
 * that two trees can be compared. An insertion descends by least growth to the wanted level, and a
 * full node splits on the way back up, which can end in a new root. A removal shrinks or detaches
 * nodes on its way back, then sends the entries of detached nodes through insertion again. Slot
 * order is part of the result, since ties in later choices depend on it.
 */
#pragma once
// The tree rules in their plainest form, for tests: the same capacity, minimum fill, branch choice, quadratic split
// and removal (a descent into every entry overlapping the given box, the detached nodes re-inserted afterwards) as
// physics/SpatialTree, over nodes of its own, with nothing kept beside the nodes. The player's tree must build the
// same nodes, entry for entry and slot for slot, from the same operations.
#include <cstdint>
#include <memory>
#include <vector>

#include "physics/SpatialTree.h"

class ReferenceSpatialTree {
  public:
    struct Node {
        // 0 for a leaf, whose entries carry instances; one more for each step towards the root.
        int32_t level = 0;
        std::vector<SpatialTreeEntry> entries;        // child pointers point at Node, cast
    };

    ReferenceSpatialTree() { root_ = New(0); }

    // The level is that of the node to receive the entry: 0 for an instance, higher when a
    // detached inner node's children are put back.
    void Insert(const SpatialTreeEntry& entry, int32_t level) {
        Node* split = nullptr;
        if (!InsertRec(root_, entry, level, &split)) return;
        // The old root and its new sibling share a level, so a root one level above them keeps all
        // leaves at the same depth.
        Node* root = New(root_->level + 1);
        root->entries.push_back({Cover(root_), AsChild(root_), nullptr});
        root->entries.push_back({Cover(split), AsChild(split), nullptr});
        root_ = root;
    }

    // Returns true when the instance was not found, false once it is removed.
    bool Remove(const SpatialBox& box, CInstance* instance) {
        std::vector<Node*> queue;
        if (!RemoveRec(root_, box, instance, &queue)) return true;
        // Deeper nodes were queued first, so taking from the back re-inserts the highest level
        // first. Another order could build different nodes.
        while (!queue.empty()) {
            Node* node = queue.back();
            queue.pop_back();
            for (const SpatialTreeEntry& e : node->entries) Insert(e, node->level);
        }
        // Must wait until the queue is empty: lowering the root earlier could leave it below the
        // level at which a queued entry belongs.
        if (root_->level > 0 && root_->entries.size() == 1) root_ = Of(root_->entries[0].child);
        return false;
    }

    // The tree as a flat list, depth first in slot order: per node its level and count, then per entry its box
    // and (leaves) its instance.
    std::vector<double> Dump() const {
        std::vector<double> out;
        DumpRec(root_, &out);
        return out;
    }
    // Writes the same sequence as DumpRec, so the two lists can be compared directly. Any change
    // to one layout must be made in both.
    static void DumpNode(const SpatialTreeNode* node, std::vector<double>* out) {
        out->push_back(node->level);
        out->push_back(node->count);
        for (int32_t i = 0; i < node->count; ++i) {
            const SpatialBox b = node->Box(i);
            out->insert(out->end(), {b.left, b.top, b.right, b.bottom});
            if (node->level == 0) out->push_back(double(reinterpret_cast<uintptr_t>(node->Instance(i))));
        }
        if (node->level > 0)
            for (int32_t i = 0; i < node->count; ++i) DumpNode(node->Child(i), out);
    }

  private:
    static float Area(const SpatialBox& b) { return (b.right - b.left) * (b.bottom - b.top); }
    // A comparison with NaN is false and takes b's value, so the argument order matters for such
    // boxes.
    static SpatialBox Union(const SpatialBox& a, const SpatialBox& b) {
        return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
    }
    // The cast pointer is only a token to store in an entry; it must go back through Of before
    // use, because a Node is not laid out as a SpatialTreeNode.
    static SpatialTreeNode* AsChild(Node* n) { return reinterpret_cast<SpatialTreeNode*>(n); }
    static Node* Of(SpatialTreeNode* c) { return reinterpret_cast<Node*>(c); }
    static SpatialBox Cover(const Node* n) {
        if (n->entries.empty()) return {0, 0, 0, 0};
        // Starting from the first box keeps the origin out: {5,5,6,6} and {8,5,9,6} give
        // {5,5,9,6}.
        SpatialBox c = n->entries[0].box;
        for (size_t i = 1; i < n->entries.size(); ++i) c = Union(c, n->entries[i].box);
        return c;
    }
    Node* New(int32_t level) {
        nodes_.push_back(std::make_unique<Node>());
        nodes_.back()->level = level;
        return nodes_.back().get();
    }

    // Returns true when this node was split, with the new sibling in split for the caller to link
    // in.
    bool InsertRec(Node* node, const SpatialTreeEntry& entry, int32_t level, Node** split) {
        if (node->level <= level) return Add(node, entry, split);
        int32_t best = 0;
        float bestGrowth = 0, bestArea = 0;
        for (int32_t i = 0; i < int32_t(node->entries.size()); ++i) {
            const SpatialBox& b = node->entries[size_t(i)].box;
            const float area = Area(b), growth = Area(Union(b, entry.box)) - area;
            // Equal growth goes to the smaller box, and equal area to the lowest slot. The test
            // for slot 0 sets the first candidate.
            if (i == 0 || growth < bestGrowth || (growth == bestGrowth && area < bestArea)) {
                best = i;
                bestGrowth = growth;
                bestArea = area;
            }
        }
        SpatialTreeEntry& chosen = node->entries[size_t(best)];
        Node* child = Of(chosen.child);
        Node* childSplit = nullptr;
        if (!InsertRec(child, entry, level, &childSplit)) {
            chosen.box = Union(chosen.box, entry.box);
            return false;
        }
        // The split moved some entries away, so the box is recomputed rather than widened. This
        // comes before Add, which may copy this entry into another node.
        chosen.box = Cover(child);
        return Add(node, {Cover(childSplit), AsChild(childSplit), nullptr}, split);
    }

    bool Add(Node* node, const SpatialTreeEntry& entry, Node** split) {
        if (node->entries.size() < size_t(kSpatialTreeMaxEntries)) {
            node->entries.push_back(entry);
            return false;
        }
        constexpr int32_t kTotal = kSpatialTreeMaxEntries + 1, kMaxGroup = kTotal - kSpatialTreeMinEntries;
        std::vector<SpatialTreeEntry> buffer = node->entries;
        buffer.push_back(entry);
        SpatialBox cover = buffer[0].box;
        for (int32_t i = 1; i < kTotal; ++i) cover = Union(cover, buffer[size_t(i)].box);
        int32_t group[kTotal];
        for (int32_t& g : group) g = -1;
        int32_t seedA = 0, seedB = 1;
        // Waste cannot fall below minus the covering area. If rounding or NaN defeats every
        // comparison, seeds 0 and 1 still stand as a distinct pair.
        float worst = -Area(cover) - 1;
        for (int32_t a = 0; a < kTotal - 1; ++a)
            for (int32_t b = a + 1; b < kTotal; ++b) {
                // For {0,0,1,1} and {102,100,103,101} the union is 103 by 101, so the waste is
                // 10403 - 1 - 1 = 10401. A later pair with equal waste does not replace the first.
                const float waste = Area(Union(buffer[size_t(a)].box, buffer[size_t(b)].box)) -
                                    Area(buffer[size_t(a)].box) - Area(buffer[size_t(b)].box);
                if (waste > worst) {
                    worst = waste;
                    seedA = a;
                    seedB = b;
                }
            }
        int32_t counts[2] = {1, 1};
        SpatialBox covers[2] = {buffer[size_t(seedA)].box, buffer[size_t(seedB)].box};
        float areas[2] = {Area(covers[0]), Area(covers[1])};
        group[seedA] = 0;
        group[seedB] = 1;
        // Stops early once a group is so large that the other needs all remaining entries to reach
        // the minimum: with 2 to 6 entries per node, at 5 of the 7.
        while (counts[0] + counts[1] < kTotal && counts[0] < kMaxGroup && counts[1] < kMaxGroup) {
            int32_t best = -1, bestGroup = 0;
            float bestDiff = -1;
            for (int32_t i = 0; i < kTotal; ++i) {
                if (group[i] >= 0) continue;
                // Positive when group 0 grows less. With the seeds above, {2,0,3,1} grows group 0
                // by 2 and group 1 by 10200, so it counts for group 0 with 10198.
                float diff = (Area(Union(covers[1], buffer[size_t(i)].box)) - areas[1]) -
                             (Area(Union(covers[0], buffer[size_t(i)].box)) - areas[0]);
                int32_t g = 0;
                if (diff < 0) {
                    g = 1;
                    diff = -diff;
                }
                if (diff > bestDiff || (diff == bestDiff && best >= 0 && counts[g] < counts[bestGroup])) {
                    best = i;
                    bestGroup = g;
                    bestDiff = diff;
                }
            }
            // Reached when NaN differences lose every comparison; taking the first unassigned
            // entry guarantees that the loop advances.
            if (best < 0) {
                for (best = 0; group[best] >= 0; ++best) {
                }
                bestGroup = counts[0] <= counts[1] ? 0 : 1;
            }
            group[best] = bestGroup;
            covers[bestGroup] = Union(covers[bestGroup], buffer[size_t(best)].box);
            areas[bestGroup] = Area(covers[bestGroup]);
            ++counts[bestGroup];
        }
        if (counts[0] + counts[1] < kTotal) {
            const int32_t rest = counts[0] >= kMaxGroup ? 1 : 0;
            for (int32_t i = 0; i < kTotal; ++i)
                if (group[i] < 0) group[i] = rest;
        }
        Node* other = New(node->level);
        node->entries.clear();
        // Group 0 stays in the old node, so the parent's pointer remains valid. Both halves keep
        // buffer order, not the order of assignment.
        for (int32_t i = 0; i < kTotal; ++i) (group[i] == 0 ? node : other)->entries.push_back(buffer[size_t(i)]);
        *split = other;
        return true;
    }

    // The last entry fills the gap, so the order changes: removing slot 1 of A, B, C, D leaves A,
    // D, C.
    static void Take(Node* node, size_t i) {
        node->entries[i] = node->entries.back();
        node->entries.pop_back();
    }

    bool RemoveRec(Node* node, const SpatialBox& box, CInstance* instance, std::vector<Node*>* queue) {
        // A leaf matches by instance alone. The box only steers the descent, so a root that is a
        // leaf finds the instance under any box.
        if (node->level == 0) {
            for (size_t i = 0; i < node->entries.size(); ++i)
                if (node->entries[i].instance == instance) {
                    Take(node, i);
                    return true;
                }
            return false;
        }
        for (size_t i = 0; i < node->entries.size(); ++i) {
            if (!SpatialBox_Overlaps(node->entries[i].box, box)) continue;
            Node* child = Of(node->entries[i].child);
            if (!RemoveRec(child, box, instance, queue)) continue;
            // The child pointer was taken before Take overwrites the slot. The detached child
            // keeps its entries for Remove to re-insert.
            if (child->entries.size() < size_t(kSpatialTreeMinEntries)) {
                Take(node, i);
                queue->push_back(child);
            } else {
                node->entries[i].box = Cover(child);
            }
            return true;
        }
        return false;
    }

    void DumpRec(const Node* node, std::vector<double>* out) const {
        out->push_back(node->level);
        out->push_back(double(node->entries.size()));
        for (const SpatialTreeEntry& e : node->entries) {
            out->insert(out->end(), {e.box.left, e.box.top, e.box.right, e.box.bottom});
            if (node->level == 0) out->push_back(double(reinterpret_cast<uintptr_t>(e.instance)));
        }
        if (node->level > 0)
            for (const SpatialTreeEntry& e : node->entries) DumpRec(Of(e.child), out);
    }

    // Owns every node until the tree is destroyed, including detached ones and replaced roots.
    // Growth of the vector moves only the owning pointers, so raw Node pointers stay valid.
    std::vector<std::unique_ptr<Node>> nodes_;
    Node* root_;
};

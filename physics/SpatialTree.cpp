#include "physics/SpatialTree.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/MemoryManager.h"

namespace {

inline float Area(const SpatialBox& b) { return (b.right - b.left) * (b.bottom - b.top); }

inline SpatialBox Union(const SpatialBox& a, const SpatialBox& b) {
    return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top, a.right > b.right ? a.right : b.right,
            a.bottom > b.bottom ? a.bottom : b.bottom};
}

// The scalar choice: strict comparisons in slot order, as the rules state them.
int32_t PickBranchInOrder(const SpatialTreeNode* node, const SpatialBox& box) {
    int32_t best = 0;
    float bestGrowth = 0, bestArea = 0;
    for (int32_t i = 0; i < node->count; ++i) {
        const SpatialBox b = node->Box(i);
        const float area = Area(b), growth = Area(Union(b, box)) - area;
        if (i == 0 || growth < bestGrowth || (growth == bestGrowth && area < bestArea)) {
            best = i;
            bestGrowth = growth;
            bestArea = area;
        }
    }
    return best;
}

inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

inline __m128 HorizontalMin(__m128 v) {
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
}

// The lanes of a node's used entries, by count.
alignas(16) const int32_t kUsedLanes[kSpatialTreeMaxEntries + 1][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},   {-1, 0, 0, 0, 0, 0, 0, 0},     {-1, -1, 0, 0, 0, 0, 0, 0},
    {-1, -1, -1, 0, 0, 0, 0, 0}, {-1, -1, -1, -1, 0, 0, 0, 0},   {-1, -1, -1, -1, -1, 0, 0, 0},
    {-1, -1, -1, -1, -1, -1, 0, 0}};

// The child whose box grows least to take the box; then the smaller box; then the lower slot. The strict
// comparisons in slot order pick the first entry of least (growth, area), so the growths and areas of all
// entries are computed four at a time, exactly as the scalar form computes each (the union takes each lower edge
// by a < b ? a : b and each upper edge by a > b ? a : b, as minps and maxps do), and the least pair is found by
// two minimum reductions. A growth or area that is not a number compares with nothing, which only the scalar
// form orders as the rules do.
int32_t PickBranch(const SpatialTreeNode* node, const SpatialBox& box) {
    if (node->count <= 1) return 0;
    const __m128 ql = _mm_set1_ps(box.left), qt = _mm_set1_ps(box.top), qr = _mm_set1_ps(box.right),
                 qb = _mm_set1_ps(box.bottom);
    __m128 growth[2], area[2], valid[2];
    for (int32_t k = 0; k < 2; ++k) {
        valid[k] = _mm_load_ps(reinterpret_cast<const float*>(kUsedLanes[node->count]) + 4 * k);
        const __m128 l = _mm_loadu_ps(node->left + 4 * k), t = _mm_loadu_ps(node->top + 4 * k),
                     r = _mm_loadu_ps(node->right + 4 * k), b = _mm_loadu_ps(node->bottom + 4 * k);
        area[k] = _mm_mul_ps(_mm_sub_ps(r, l), _mm_sub_ps(b, t));
        const __m128 unionArea = _mm_mul_ps(_mm_sub_ps(_mm_max_ps(r, qr), _mm_min_ps(l, ql)),
                                            _mm_sub_ps(_mm_max_ps(b, qb), _mm_min_ps(t, qt)));
        growth[k] = _mm_sub_ps(unionArea, area[k]);
    }
    const int nan = _mm_movemask_ps(_mm_and_ps(_mm_cmpunord_ps(growth[0], area[0]), valid[0])) |
                    _mm_movemask_ps(_mm_and_ps(_mm_cmpunord_ps(growth[1], area[1]), valid[1]));
    if (nan != 0) return PickBranchInOrder(node, box);
    const __m128 inf = _mm_set1_ps(__builtin_inff());
    const __m128 leastGrowth =
        HorizontalMin(_mm_min_ps(Select(valid[0], growth[0], inf), Select(valid[1], growth[1], inf)));
    const __m128 tied0 = _mm_and_ps(_mm_cmpeq_ps(growth[0], leastGrowth), valid[0]);
    const __m128 tied1 = _mm_and_ps(_mm_cmpeq_ps(growth[1], leastGrowth), valid[1]);
    // One entry of least growth is the choice; the areas decide only among several.
    const unsigned tied = unsigned(_mm_movemask_ps(tied0) | (_mm_movemask_ps(tied1) << 4));
    if ((tied & (tied - 1)) == 0) return __builtin_ctz(tied);
    const __m128 leastArea = HorizontalMin(_mm_min_ps(Select(tied0, area[0], inf), Select(tied1, area[1], inf)));
    const int best = _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(area[0], leastArea), tied0)) |
                     (_mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(area[1], leastArea), tied1)) << 4);
    return __builtin_ctz(unsigned(best));
}

}  // namespace

// ---- node pool ----

SpatialTreeNodePool::~SpatialTreeNodePool() {
    for (SpatialTreeNode* block : blocks_) MemoryManager::Free(block);
}

SpatialTreeNode* SpatialTreeNodePool::Allocate() {
    SpatialTreeNode* node;
    if (free_ != nullptr) {
        node = free_;
        std::memcpy(&free_, node, sizeof free_);  // a released node's first bytes hold the next free node
    } else {
        if (usedInLast_ == kBlockNodes) {
            blocks_.push_back(static_cast<SpatialTreeNode*>(
                MemoryManager::AllocChecked(sizeof(SpatialTreeNode) * kBlockNodes, __FILE__, __LINE__, false)));
            usedInLast_ = 0;
        }
        node = blocks_.back() + usedInLast_++;
    }
    node->count = 0;
    node->level = -1;
    node->parent = nullptr;
    return node;
}

void SpatialTreeNodePool::Release(SpatialTreeNode* node) {
    std::memcpy(node, &free_, sizeof free_);
    free_ = node;
}

// ---- leaf map ----

size_t SpatialTreeLeafMap::Home(const CInstance* instance) const {
    const uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(instance)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & (slots_.size() - 1);
}

SpatialTreeNode* SpatialTreeLeafMap::Find(const CInstance* instance) const {
    if (instance == nullptr) return nullptr;
    if (keyOf_ != nullptr) {
        const int32_t key = keyOf_(instance);
        if (key >= 0) return size_t(key) < byKey_.size() ? byKey_[size_t(key)] : nullptr;
    }
    if (slots_.empty()) return nullptr;
    for (size_t i = Home(instance);; i = (i + 1) & (slots_.size() - 1)) {
        if (slots_[i].key == instance) return slots_[i].leaf;
        if (slots_[i].key == nullptr) return nullptr;
    }
}

void SpatialTreeLeafMap::Set(CInstance* instance, SpatialTreeNode* leaf) {
    if (instance == nullptr) return;
    if (keyOf_ != nullptr) {
        const int32_t key = keyOf_(instance);
        if (key >= 0) {
            if (size_t(key) >= byKey_.size()) byKey_.resize(std::max(size_t(key) + 1, byKey_.size() * 2), nullptr);
            byKey_[size_t(key)] = leaf;
            return;
        }
    }
    if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
    for (size_t i = Home(instance);; i = (i + 1) & (slots_.size() - 1)) {
        if (slots_[i].key == instance) {
            slots_[i].leaf = leaf;
            return;
        }
        if (slots_[i].key == nullptr) {
            slots_[i] = {instance, leaf};
            ++used_;
            return;
        }
    }
}

void SpatialTreeLeafMap::Erase(const CInstance* instance) {
    if (instance == nullptr) return;
    if (keyOf_ != nullptr) {
        const int32_t key = keyOf_(instance);
        if (key >= 0) {
            if (size_t(key) < byKey_.size()) byKey_[size_t(key)] = nullptr;
            return;
        }
    }
    if (slots_.empty()) return;
    const size_t mask = slots_.size() - 1;
    size_t i = Home(instance);
    while (slots_[i].key != instance) {
        if (slots_[i].key == nullptr) return;
        i = (i + 1) & mask;
    }
    // Each later key of the probe run that may not stay behind the hole moves into it.
    for (size_t j = (i + 1) & mask; slots_[j].key != nullptr; j = (j + 1) & mask) {
        const size_t home = Home(slots_[j].key);
        if (((j - home) & mask) >= ((j - i) & mask)) {
            slots_[i] = slots_[j];
            i = j;
        }
    }
    slots_[i] = {nullptr, nullptr};
    --used_;
}

void SpatialTreeLeafMap::Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{nullptr, nullptr});
    used_ = 0;
    for (const Slot& s : old)
        if (s.key != nullptr) Set(s.key, s.leaf);
}

// ---- tree ----

SpatialTree::SpatialTree(SpatialTreeKeyOf keyOf) : leaves_(keyOf) {
    root_ = pool_.Allocate();
    root_->level = 0;
}

SpatialTree::~SpatialTree() = default;

SpatialBox SpatialTree::NodeCover(const SpatialTreeNode* node) {
    if (node->count <= 0) return {0, 0, 0, 0};
    SpatialBox cover = node->Box(0);
    for (int32_t i = 1; i < node->count; ++i) cover = Union(cover, node->Box(i));
    return cover;
}

void SpatialTree::Adopt(SpatialTreeNode* node, int32_t slot) {
    if (node->level > 0) {
        SpatialTreeNode* child = node->items[slot].child;
        child->parent = node;
        child->slot = slot;
    } else {
        leaves_.Set(node->items[slot].instance, node);
    }
}

void SpatialTree::Put(SpatialTreeNode* node, int32_t slot, const SpatialTreeEntry& entry) {
    node->SetBox(slot, entry.box);
    if (node->level > 0)
        node->items[slot].child = entry.child;
    else
        node->items[slot].instance = entry.instance;
}

void SpatialTree::RemoveSlot(SpatialTreeNode* node, int32_t slot) {
    const int32_t last = --node->count;
    if (slot == last) return;
    node->left[slot] = node->left[last];
    node->top[slot] = node->top[last];
    node->right[slot] = node->right[last];
    node->bottom[slot] = node->bottom[last];
    node->items[slot] = node->items[last];
    if (node->level > 0) node->items[slot].child->slot = slot;
}

bool SpatialTree::Insert(const SpatialTreeEntry& entry, int32_t level) {
    // Down to the target level by the branch choice, remembering the way.
    SpatialTreeNode* path[kMaxDepth];
    int32_t slots[kMaxDepth];
    int32_t depth = 0;
    SpatialTreeNode* node = root_;
    while (node->level > level) {
        const int32_t i = PickBranch(node, entry.box);
        path[depth] = node;
        slots[depth++] = i;
        node = node->items[i].child;
        __builtin_prefetch(node);
        __builtin_prefetch(reinterpret_cast<const char*>(node) + 64);
        __builtin_prefetch(reinterpret_cast<const char*>(node) + 128);
    }
    SpatialTreeNode* split = AddEntry(node, entry);
    // Back up: above an unsplit child each entry on the way widens to take the box; above a split one it becomes
    // the old child's cover and the new node joins the parent, which may split in turn.
    while (depth > 0) {
        SpatialTreeNode* parent = path[--depth];
        const int32_t i = slots[depth];
        if (split == nullptr) {
            parent->SetBox(i, Union(parent->Box(i), entry.box));
            while (depth > 0) {
                SpatialTreeNode* above = path[--depth];
                above->SetBox(slots[depth], Union(above->Box(slots[depth]), entry.box));
            }
            return false;
        }
        parent->SetBox(i, NodeCover(node));
        split = AddEntry(parent, SpatialTreeEntry{NodeCover(split), split, nullptr});
        node = parent;
    }
    if (split == nullptr) return false;
    SpatialTreeNode* root = pool_.Allocate();
    root->level = root_->level + 1;
    Put(root, 0, SpatialTreeEntry{NodeCover(root_), root_, nullptr});
    Put(root, 1, SpatialTreeEntry{NodeCover(split), split, nullptr});
    root->count = 2;
    root_->parent = root;
    root_->slot = 0;
    split->parent = root;
    split->slot = 1;
    root_ = root;
    return true;
}

SpatialTreeNode* SpatialTree::AddEntry(SpatialTreeNode* node, const SpatialTreeEntry& entry) {
    if (node->count < kSpatialTreeMaxEntries) {
        Put(node, node->count++, entry);
        Adopt(node, node->count - 1);
        return nullptr;
    }
    return SplitNode(node, entry);
}

// Quadratic split of the six entries and the new one: the pair wasting most area seeds the groups, then the
// entry with the strongest preference goes next, until one group has all it may hold. The areas of all pairs
// with one entry, and of both groups' covers widened by each entry, are computed four at a time (with the same
// operations, in the same order, as the scalar forms); the choices among them are made in the rules' order.
SpatialTreeNode* SpatialTree::SplitNode(SpatialTreeNode* node, const SpatialTreeEntry& entry) {
    constexpr int32_t kTotal = kSpatialTreeMaxEntries + 1;
    constexpr int32_t kMaxGroup = kTotal - kSpatialTreeMinEntries;
    alignas(16) float l[8], t[8], r[8], b[8], area[8], scratch[8];
    SpatialTreeNode::Item items[kTotal];
    for (int32_t i = 0; i < kSpatialTreeMaxEntries; ++i) {
        l[i] = node->left[i];
        t[i] = node->top[i];
        r[i] = node->right[i];
        b[i] = node->bottom[i];
        items[i] = node->items[i];
    }
    l[6] = entry.box.left, t[6] = entry.box.top, r[6] = entry.box.right, b[6] = entry.box.bottom;
    l[7] = t[7] = r[7] = b[7] = 0;
    if (node->level > 0)
        items[6].child = entry.child;
    else
        items[6].instance = entry.instance;
    auto box = [&](int32_t i) { return SpatialBox{l[i], t[i], r[i], b[i]}; };
    // For the box q and each lane: the area of q's union with the lane's box (q's edge first, as Union takes it).
    auto unionAreas = [&](const SpatialBox& q, int32_t at) {
        const __m128 L = _mm_load_ps(l + at), T = _mm_load_ps(t + at), R = _mm_load_ps(r + at),
                     B = _mm_load_ps(b + at);
        return _mm_mul_ps(_mm_sub_ps(_mm_max_ps(_mm_set1_ps(q.right), R), _mm_min_ps(_mm_set1_ps(q.left), L)),
                          _mm_sub_ps(_mm_max_ps(_mm_set1_ps(q.bottom), B), _mm_min_ps(_mm_set1_ps(q.top), T)));
    };
    for (int32_t at = 0; at < 8; at += 4)
        _mm_store_ps(area + at, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(r + at), _mm_load_ps(l + at)),
                                           _mm_sub_ps(_mm_load_ps(b + at), _mm_load_ps(t + at))));
    SpatialBox cover = box(0);
    for (int32_t i = 1; i < kTotal; ++i) cover = Union(cover, box(i));

    int32_t group[kTotal];
    for (int32_t& g : group) g = -1;
    int32_t seedA = 0, seedB = 1;
    float worst = -Area(cover) - 1;
    for (int32_t a = 0; a < kTotal - 1; ++a) {
        const SpatialBox q = box(a);
        const __m128 qa = _mm_set1_ps(area[a]);
        for (int32_t at = 0; at < 8; at += 4)
            _mm_store_ps(scratch + at, _mm_sub_ps(_mm_sub_ps(unionAreas(q, at), qa), _mm_load_ps(area + at)));
        for (int32_t other = a + 1; other < kTotal; ++other)
            if (scratch[other] > worst) {
                worst = scratch[other];
                seedA = a;
                seedB = other;
            }
    }
    int32_t counts[2] = {1, 1};
    SpatialBox covers[2] = {box(seedA), box(seedB)};
    float areas[2] = {area[seedA], area[seedB]};
    group[seedA] = 0;
    group[seedB] = 1;

    while (counts[0] + counts[1] < kTotal && counts[0] < kMaxGroup && counts[1] < kMaxGroup) {
        // scratch: growth1 - growth0 of each entry.
        const __m128 a0 = _mm_set1_ps(areas[0]), a1 = _mm_set1_ps(areas[1]);
        for (int32_t at = 0; at < 8; at += 4)
            _mm_store_ps(scratch + at, _mm_sub_ps(_mm_sub_ps(unionAreas(covers[1], at), a1),
                                                  _mm_sub_ps(unionAreas(covers[0], at), a0)));
        int32_t best = -1, bestGroup = 0;
        float bestDiff = -1;
        for (int32_t i = 0; i < kTotal; ++i) {
            if (group[i] >= 0) continue;
            float diff = scratch[i];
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
        if (best < 0) {
            // Areas that are not numbers (boxes of infinite extent) compare with nothing: the first entry left
            // goes to the smaller group.
            for (best = 0; group[best] >= 0; ++best) {
            }
            bestGroup = counts[0] <= counts[1] ? 0 : 1;
        }
        group[best] = bestGroup;
        covers[bestGroup] = Union(covers[bestGroup], box(best));
        areas[bestGroup] = Area(covers[bestGroup]);
        ++counts[bestGroup];
    }
    if (counts[0] + counts[1] < kTotal) {
        const int32_t rest = counts[0] >= kMaxGroup ? 1 : 0;
        for (int32_t i = 0; i < kTotal; ++i)
            if (group[i] < 0) group[i] = rest;
    }

    SpatialTreeNode* other = pool_.Allocate();
    other->level = node->level;
    node->count = 0;
    for (int32_t i = 0; i < kTotal; ++i) {
        SpatialTreeNode* into = group[i] == 0 ? node : other;
        const int32_t slot = into->count++;
        into->SetBox(slot, box(i));
        into->items[slot] = items[i];
        // An instance that stays in its leaf keeps its leaf map entry.
        if (into->level > 0 || into != node || i == kSpatialTreeMaxEntries) Adopt(into, slot);
    }
    return other;
}

bool SpatialTree::Remove(const SpatialBox& box, CInstance* instance) {
    reinsert_.clear();
    SpatialTreeNode* leaf = leaves_.Find(instance);
    if (leaf != nullptr) {
        // The instance lives in one leaf only, so the descent into entries overlapping the box reaches it exactly
        // when every entry on the leaf's path overlaps the box; the walk back up from the leaf then does what the
        // descent does on its way back.
        int32_t at = 0;
        while (at < leaf->count && leaf->items[at].instance != instance) ++at;
        if (at == leaf->count) return true;
        // Every entry box on the way is the cover of the node below it, so an orderly box equal to the entry's
        // own overlaps them all (the usual case: the box the instance was inserted with).
        const SpatialBox stored = leaf->Box(at);
        const bool own = std::memcmp(&stored, &box, sizeof box) == 0 && box.left <= box.right && box.top <= box.bottom;
        if (!own)
            for (const SpatialTreeNode* node = leaf; node->parent != nullptr; node = node->parent)
                if (!SpatialBox_Overlaps(node->parent->Box(node->slot), box)) return true;
        RemoveSlot(leaf, at);
        leaves_.Erase(instance);
        for (SpatialTreeNode* child = leaf; child->parent != nullptr;) {
            SpatialTreeNode* parent = child->parent;
            if (child->count < kSpatialTreeMinEntries) {
                RemoveSlot(parent, child->slot);
                child->parent = nullptr;
                reinsert_.push_back(child);
            } else {
                // Every entry box is its child's cover; when this one comes out the same, so do all above it.
                const SpatialBox cover = NodeCover(child);
                const SpatialBox stored = parent->Box(child->slot);
                if (std::memcmp(&cover, &stored, sizeof cover) == 0) break;
                parent->SetBox(child->slot, cover);
            }
            child = parent;
        }
    } else if (instance != nullptr ||
               (!RemoveRec(root_, box, instance, &reinsert_, true) &&
                !RemoveRec(root_, box, instance, &reinsert_, false))) {
        return true;
    }
    // Most recently detached first, each entry back at its node's own level.
    while (!reinsert_.empty()) {
        SpatialTreeNode* node = reinsert_.back();
        reinsert_.pop_back();
        for (int32_t i = 0; i < node->count; ++i) Insert(node->Entry(i), node->level);
        pool_.Release(node);
    }
    if (root_->level > 0 && root_->count == 1) {
        SpatialTreeNode* old = root_;
        root_ = old->items[0].child;
        root_->parent = nullptr;
        pool_.Release(old);
    }
    return false;
}

// The descent for entries without an instance (not kept in the leaf map). Every ancestor entry of a leaf entry
// covers its box, so when the box given is the stored one only entries containing it need be entered; the walk
// that merely overlaps finds the same leaf by the same path.
bool SpatialTree::RemoveRec(SpatialTreeNode* node, const SpatialBox& box, CInstance* instance,
                            std::vector<SpatialTreeNode*>* queue, bool containing) {
    if (node->level == 0) {
        for (int32_t i = 0; i < node->count; ++i)
            if (node->items[i].instance == instance) {
                RemoveSlot(node, i);
                return true;
            }
        return false;
    }
    for (int32_t i = 0; i < node->count; ++i) {
        const SpatialBox e = node->Box(i);
        if (containing ? !(e.left <= box.left && e.top <= box.top && e.right >= box.right && e.bottom >= box.bottom)
                       : !SpatialBox_Overlaps(e, box))
            continue;
        SpatialTreeNode* child = node->items[i].child;
        if (!RemoveRec(child, box, instance, queue, containing)) continue;
        if (child->count < kSpatialTreeMinEntries) {
            RemoveSlot(node, i);
            child->parent = nullptr;
            queue->push_back(child);
        } else {
            node->SetBox(i, NodeCover(child));
        }
        return true;
    }
    return false;
}

int32_t SpatialTree::Search(const SpatialBox& rect, SpatialTreeCallback callback, void* context) {
    if (callback == nullptr) return ForEachOverlap(rect, [](CInstance*) { return true; });
    return ForEachOverlap(rect, [&](CInstance* instance) { return callback(instance, context); });
}

int32_t SpatialTree::SearchLine(float x0, float y0, float dx, float dy, SpatialTreeCallback callback,
                                void* context) {
    searching = 1;
    int32_t count = 0;
    SearchLineRec(root_, x0, y0, dx, dy, callback, context, &count);
    searching = 0;
    return count;
}

bool SpatialTree::SearchLineRec(const SpatialTreeNode* node, float x0, float y0, float dx, float dy,
                                SpatialTreeCallback callback, void* context, int32_t* count) {
    for (int32_t i = 0; i < node->count; ++i) {
        if (!Collision_LineTouchesBox(x0, y0, dx, dy, node->Box(i))) continue;
        if (node->level > 0) {
            if (!SearchLineRec(node->items[i].child, x0, y0, dx, dy, callback, context, count)) return false;
        } else {
            ++*count;
            if (callback && !callback(node->items[i].instance, context)) return false;
        }
    }
    return true;
}

bool Collision_LineTouchesBox(float x0, float y0, float dx, float dy, const SpatialBox& box) {
    const float x1 = x0 + dx, y1 = y0 + dy;
    const float l = box.left, t = box.top, r = box.right, b = box.bottom;
    if (x0 >= r + 1 || l > x1 || std::fmin(y0, y1) >= b + 1 || t > std::fmax(y0, y1)) return false;
    float xa = x0, ya = y0;
    if (l > x0) {
        ya = y0 + (l - x0) * (y1 - y0) / (x1 - x0);
        xa = l;
    }
    float yb = y1;
    if (x1 > r) yb = y1 + (r - x1) * (y1 - ya) / (x1 - xa);
    if (ya < t && yb < t) return false;
    if (ya >= b + 1 && yb >= b + 1) return false;
    return true;
}

#include "physics/SpatialTree.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "core/MemoryManager.h"

namespace {

inline float Area(const SpatialBox& b) { return (b.right - b.left) * (b.bottom - b.top); }

inline SpatialBox Union(const SpatialBox& a, const SpatialBox& b) {
    return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top, a.right > b.right ? a.right : b.right,
            a.bottom > b.bottom ? a.bottom : b.bottom};
}

static_assert(sizeof(SpatialBox) == 16, "a box is four floats: left, top, right, bottom");

inline __m128 LoadBox(const SpatialBox& b) { return _mm_loadu_ps(&b.left); }

// The area of the box and of its union with q, as the scalar forms compute them: the union takes each lower edge
// by a < b ? a : b and each upper edge by a > b ? a : b (as minps and maxps do), the area is (right - left) times
// (bottom - top).
inline void AreaAndUnionArea(__m128 e, __m128 q, float* area, float* unionArea) {
    const __m128 u = _mm_shuffle_ps(_mm_min_ps(e, q), _mm_max_ps(e, q), _MM_SHUFFLE(3, 2, 1, 0));
    const __m128 d = _mm_sub_ps(_mm_shuffle_ps(e, u, _MM_SHUFFLE(3, 2, 3, 2)), _mm_shuffle_ps(e, u, _MM_SHUFFLE(1, 0, 1, 0)));
    const __m128 p = _mm_mul_ps(d, _mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 3, 0, 1)));
    *area = _mm_cvtss_f32(p);
    *unionArea = _mm_cvtss_f32(_mm_movehl_ps(p, p));
}

// The child whose box grows least to take the box; then the smaller box; then the lower slot. The comparisons
// are strict and select without branches.
int32_t PickBranch(const SpatialTreeNode* node, const SpatialBox& box) {
    const __m128 q = LoadBox(box);
    int32_t best = 0;
    float bestArea, unionArea;
    AreaAndUnionArea(LoadBox(node->entries[0].box), q, &bestArea, &unionArea);
    float bestGrowth = unionArea - bestArea;
    for (int32_t i = 1; i < node->count; ++i) {
        float area;
        AreaAndUnionArea(LoadBox(node->entries[i].box), q, &area, &unionArea);
        const float growth = unionArea - area;
        const bool better = (growth < bestGrowth) | ((growth == bestGrowth) & (area < bestArea));
        best = better ? i : best;
        bestGrowth = better ? growth : bestGrowth;
        bestArea = better ? area : bestArea;
    }
    return best;
}

// Whether the boxes overlap, as SpatialBox_Overlaps: none of e.left > q.right, e.top > q.bottom, q.left > e.right,
// q.top > e.bottom holds.
inline bool Overlaps(__m128 e, __m128 q) {
    return _mm_movemask_ps(_mm_cmpgt_ps(_mm_movelh_ps(e, q), _mm_movehl_ps(e, q))) == 0;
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
    if (slots_.empty() || instance == nullptr) return nullptr;
    for (size_t i = Home(instance);; i = (i + 1) & (slots_.size() - 1)) {
        if (slots_[i].key == instance) return slots_[i].leaf;
        if (slots_[i].key == nullptr) return nullptr;
    }
}

void SpatialTreeLeafMap::Set(CInstance* instance, SpatialTreeNode* leaf) {
    if (instance == nullptr) return;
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
    if (slots_.empty() || instance == nullptr) return;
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

SpatialTree::SpatialTree() {
    root_ = pool_.Allocate();
    root_->level = 0;
}

SpatialTree::~SpatialTree() = default;

SpatialBox SpatialTree::NodeCover(const SpatialTreeNode* node) {
    if (node->count <= 0) return {0, 0, 0, 0};
    SpatialBox cover = node->entries[0].box;
    for (int32_t i = 1; i < node->count; ++i) cover = Union(cover, node->entries[i].box);
    return cover;
}

void SpatialTree::Adopt(SpatialTreeNode* node, int32_t slot) {
    const SpatialTreeEntry& entry = node->entries[slot];
    if (node->level > 0) {
        entry.child->parent = node;
        entry.child->slot = slot;
    } else {
        leaves_.Set(entry.instance, node);
    }
}

void SpatialTree::RemoveSlot(SpatialTreeNode* node, int32_t slot) {
    node->entries[slot] = node->entries[--node->count];
    if (node->level > 0 && slot < node->count) node->entries[slot].child->slot = slot;
}

bool SpatialTree::Insert(const SpatialTreeEntry& entry, int32_t level) {
    SpatialTreeNode* split = nullptr;
    if (!InsertRec(root_, entry, level, &split)) return false;
    SpatialTreeNode* root = pool_.Allocate();
    root->level = root_->level + 1;
    root->entries[0] = {NodeCover(root_), root_, nullptr};
    root->entries[1] = {NodeCover(split), split, nullptr};
    root->count = 2;
    root_->parent = root;
    root_->slot = 0;
    split->parent = root;
    split->slot = 1;
    root_ = root;
    return true;
}

bool SpatialTree::InsertRec(SpatialTreeNode* node, const SpatialTreeEntry& entry, int32_t level,
                            SpatialTreeNode** split) {
    if (node->level <= level) return AddEntry(node, entry, split);
    // The children start arriving while the choice among them is made.
    for (int32_t c = 0; c < node->count; ++c) __builtin_prefetch(node->entries[c].child);
    const int32_t i = PickBranch(node, entry.box);
    __builtin_prefetch(reinterpret_cast<const char*>(node->entries[i].child) + 64);
    __builtin_prefetch(reinterpret_cast<const char*>(node->entries[i].child) + 128);
    SpatialTreeNode* child = node->entries[i].child;
    SpatialTreeNode* childSplit = nullptr;
    if (!InsertRec(child, entry, level, &childSplit)) {
        node->entries[i].box = Union(node->entries[i].box, entry.box);
        return false;
    }
    node->entries[i].box = NodeCover(child);
    return AddEntry(node, SpatialTreeEntry{NodeCover(childSplit), childSplit, nullptr}, split);
}

bool SpatialTree::AddEntry(SpatialTreeNode* node, const SpatialTreeEntry& entry, SpatialTreeNode** split) {
    if (node->count < kSpatialTreeMaxEntries) {
        node->entries[node->count++] = entry;
        Adopt(node, node->count - 1);
        return false;
    }
    SplitNode(node, entry, split);
    return true;
}

// Quadratic split of the six entries and the new one: the pair wasting most area seeds the groups, then the
// entry with the strongest preference goes next, until one group has all it may hold.
void SpatialTree::SplitNode(SpatialTreeNode* node, const SpatialTreeEntry& entry, SpatialTreeNode** split) {
    constexpr int32_t kTotal = kSpatialTreeMaxEntries + 1;
    constexpr int32_t kMaxGroup = kTotal - kSpatialTreeMinEntries;
    SpatialTreeEntry buffer[kTotal];
    for (int32_t i = 0; i < kSpatialTreeMaxEntries; ++i) buffer[i] = node->entries[i];
    buffer[kSpatialTreeMaxEntries] = entry;
    SpatialBox cover = buffer[0].box;
    for (int32_t i = 1; i < kTotal; ++i) cover = Union(cover, buffer[i].box);

    int32_t group[kTotal];
    for (int32_t& g : group) g = -1;
    int32_t seedA = 0, seedB = 1;
    float worst = -Area(cover) - 1;
    for (int32_t a = 0; a < kTotal - 1; ++a)
        for (int32_t b = a + 1; b < kTotal; ++b) {
            const float waste = Area(Union(buffer[a].box, buffer[b].box)) - Area(buffer[a].box) - Area(buffer[b].box);
            if (waste > worst) {
                worst = waste;
                seedA = a;
                seedB = b;
            }
        }
    int32_t counts[2] = {1, 1};
    SpatialBox covers[2] = {buffer[seedA].box, buffer[seedB].box};
    float areas[2] = {Area(covers[0]), Area(covers[1])};
    group[seedA] = 0;
    group[seedB] = 1;

    while (counts[0] + counts[1] < kTotal && counts[0] < kMaxGroup && counts[1] < kMaxGroup) {
        int32_t best = -1, bestGroup = 0;
        float bestDiff = -1;
        for (int32_t i = 0; i < kTotal; ++i) {
            if (group[i] >= 0) continue;
            const float growth0 = Area(Union(covers[0], buffer[i].box)) - areas[0];
            const float growth1 = Area(Union(covers[1], buffer[i].box)) - areas[1];
            float diff = growth1 - growth0;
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
        covers[bestGroup] = Union(covers[bestGroup], buffer[best].box);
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
        into->entries[into->count++] = buffer[i];
        Adopt(into, into->count - 1);
    }
    *split = other;
}

bool SpatialTree::Remove(const SpatialBox& box, CInstance* instance) {
    reinsert_.clear();
    SpatialTreeNode* leaf = leaves_.Find(instance);
    if (leaf != nullptr) {
        // The instance lives in one leaf only, so the descent into entries overlapping the box reaches it exactly
        // when every entry on the leaf's path overlaps the box; the walk back up from the leaf then does what the
        // descent does on its way back.
        for (const SpatialTreeNode* node = leaf; node->parent != nullptr; node = node->parent)
            if (!SpatialBox_Overlaps(node->parent->entries[node->slot].box, box)) return true;
        int32_t at = 0;
        while (leaf->entries[at].instance != instance) ++at;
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
                SpatialBox& stored = parent->entries[child->slot].box;
                if (std::memcmp(&cover, &stored, sizeof cover) == 0) break;
                stored = cover;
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
        for (int32_t i = 0; i < node->count; ++i) Insert(node->entries[i], node->level);
        pool_.Release(node);
    }
    if (root_->level > 0 && root_->count == 1) {
        SpatialTreeNode* old = root_;
        root_ = old->entries[0].child;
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
            if (node->entries[i].instance == instance) {
                RemoveSlot(node, i);
                return true;
            }
        return false;
    }
    for (int32_t i = 0; i < node->count; ++i) {
        const SpatialBox& e = node->entries[i].box;
        if (containing ? !(e.left <= box.left && e.top <= box.top && e.right >= box.right && e.bottom >= box.bottom)
                       : !SpatialBox_Overlaps(e, box))
            continue;
        SpatialTreeNode* child = node->entries[i].child;
        if (!RemoveRec(child, box, instance, queue, containing)) continue;
        if (child->count < kSpatialTreeMinEntries) {
            RemoveSlot(node, i);
            child->parent = nullptr;
            queue->push_back(child);
        } else {
            node->entries[i].box = NodeCover(child);
        }
        return true;
    }
    return false;
}

int32_t SpatialTree::Search(const SpatialBox& rect, SpatialTreeCallback callback, void* context) {
    searching = 1;
    int32_t count = 0;
    SearchRec(root_, rect, callback, context, &count);
    searching = 0;
    return count;
}

bool SpatialTree::SearchRec(const SpatialTreeNode* node, const SpatialBox& rect, SpatialTreeCallback callback,
                            void* context, int32_t* count) {
    // The overlap tests of all entries first, without branches; then the overlapping entries in slot order.
    const __m128 q = LoadBox(rect);
    uint32_t hits = 0;
    for (int32_t i = 0; i < node->count; ++i) hits |= uint32_t(Overlaps(LoadBox(node->entries[i].box), q)) << i;
    // The children to be entered are fetched together rather than one miss after another.
    if (node->level > 0)
        for (uint32_t h = hits; h != 0; h &= h - 1) {
            const char* child = reinterpret_cast<const char*>(node->entries[__builtin_ctz(h)].child);
            __builtin_prefetch(child);
            __builtin_prefetch(child + 64);
            __builtin_prefetch(child + 128);
        }
    for (; hits != 0; hits &= hits - 1) {
        const SpatialTreeEntry& e = node->entries[__builtin_ctz(hits)];
        if (node->level > 0) {
            if (!SearchRec(e.child, rect, callback, context, count)) return false;
        } else {
            ++*count;
            if (callback && !callback(e.instance, context)) return false;
        }
    }
    return true;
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
        const SpatialTreeEntry& e = node->entries[i];
        if (!Collision_LineTouchesBox(x0, y0, dx, dy, e.box)) continue;
        if (node->level > 0) {
            if (!SearchLineRec(e.child, x0, y0, dx, dy, callback, context, count)) return false;
        } else {
            ++*count;
            if (callback && !callback(e.instance, context)) return false;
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

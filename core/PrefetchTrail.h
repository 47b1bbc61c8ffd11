#pragma once
// The entries a walk over a linked list met the last time, in walk order, so that the next walk over the same list
// can fetch the entries a few steps ahead of itself: a walk over a long list otherwise waits on each entry's memory
// in turn. The trail is only a hint: each walk checks it against what it meets and rewrites it where the list
// changed, and a stale entry is only ever fetched, never read.
//
//   trail.Begin();
//   for (Node* n = list.head; n; n = n->next) { trail.Visit(n); ... }
//   trail.End();
#include <cstddef>
#include <cstdint>
#include <vector>

// Span: the bytes of each entry the walk reads, from the address it is given (a constant, so that the fetches of an
// entry are unrolled).
template <uint32_t Span>
class PrefetchTrail {
  public:
    static_assert(Span > 0, "an entry has bytes to fetch");

    void Begin() { position_ = 0; }

    // The walk reached entry p: it is recorded, and the entry kAhead steps further on is fetched.
    [[gnu::always_inline]] void Visit(const void* p) {
        const char* entry = static_cast<const char*>(p);
        if (position_ < entries_.size()) {
            if (entries_[position_] != entry) entries_[position_] = entry;
        } else {
            entries_.push_back(entry);
        }
        ++position_;
        const size_t ahead = position_ + kAhead - 1;
        if (ahead < entries_.size()) {
            const char* q = entries_[ahead];
            for (uint32_t offset = 0; offset < Span; offset += 64) __builtin_prefetch(q + offset);
            __builtin_prefetch(q + Span - 1);
        }
    }

    // The walk went to the list's end: entries past it are no longer in the list.
    void End() {
        if (position_ < entries_.size()) entries_.resize(position_);
    }

  private:
    // Far enough ahead to cover a memory access's latency with the work of a short per-entry step.
    static constexpr size_t kAhead = 12;
    std::vector<const char*> entries_;
    size_t position_ = 0;
};

#include "rooms/layers/LayerWalk.h"

#include <vector>

#include "rooms/CRoom.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"

LayerWalk* LayerWalk::innermost_ = nullptr;

namespace {

// A layer as a walk took it: its record and its id, which tells a record that left the room (or was pooled and
// taken again) from the layer that was taken.
struct TakenLayer {
    CLayer* layer;
    int32_t id;
};

// The layers of every open walk, the innermost walk's last; a walk gives its part back when it closes, so the
// stack keeps the size of the largest room walked and does not grow from frame to frame.
std::vector<TakenLayer> s_taken;

// Layer records that left the room while a walk was open, chained through `next`.
CLayer* s_kept = nullptr;

}  // namespace

LayerWalk::LayerWalk(CRoom* room) : room_(room), base_(s_taken.size()), at_(base_), end_(base_), outer_(innermost_) {
    innermost_ = this;
}

LayerWalk::~LayerWalk() {
    s_taken.resize(base_);
    innermost_ = outer_;
    if (innermost_) return;
    while (CLayer* layer = s_kept) {
        s_kept = layer->next;
        layer->next = nullptr;
        LayerPool_Free(layer);
    }
}

void LayerWalk::TakeLayers() {
    s_taken.resize(base_);
    if (room_)
        for (CLayer* l = room_->layers.tail; l; l = l->prev) s_taken.push_back({l, l->id});
    at_ = base_;
    end_ = s_taken.size();
}

CLayer* LayerWalk::NextLayer() {
    while (at_ < end_) {
        const TakenLayer t = s_taken[at_++];
        if (!t.layer->destroying && Room_FindLayer(room_, t.id) == t.layer) return t.layer;
    }
    return nullptr;
}

bool LayerWalk::KeepLeavingLayer(CLayer* layer) {
    if (!innermost_) return false;
    layer->destroying = 1;
    layer->next = s_kept;
    layer->prev = nullptr;
    s_kept = layer;
    return true;
}

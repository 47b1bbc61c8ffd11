#pragma once
// A walk over the current room's layers during which scripts run: the draw passes, with the layers' begin and end
// scripts, effect methods, camera scripts and Draw events. A script may destroy, move or make layers and elements
// while a walk is open, and the walk stays sound:
// - it visits the layers that were in the room when it took them, from the tail of the list to its head, each once,
//   passing over those that have left the room since: a layer moved meanwhile keeps its turn, one made meanwhile
//   waits, and both are walked where they now stand from the next walk on;
// - within a layer it takes the next element before it draws one; when that next element leaves the list
//   (destroyed, moved to another layer or to another place in the list), the walk goes on with the element that
//   followed it, so it never follows a record that went back to its pool or into another list;
// - a layer record that leaves the room while a walk is open keeps its fields, marked destroying, until the
//   outermost walk closes, so that the walk standing on it can close its hooks; only then is it pooled.
// Walks nest; each closes when it goes out of scope.
#include <cstddef>
#include <cstdint>

#include "rooms/layers/CLayer.h"

class CRoom;

class LayerWalk {
  public:
    explicit LayerWalk(CRoom* room);
    ~LayerWalk();
    LayerWalk(const LayerWalk&) = delete;
    LayerWalk& operator=(const LayerWalk&) = delete;

    // Takes the room's layers as they stand now, to be given out by NextLayer from the tail to the head.
    void TakeLayers();
    // The next taken layer that is still in the room; null at the end.
    CLayer* NextLayer();

    // Starts walking the elements of a list from `first`.
    void StartElements(CLayerElement* first) { nextElement_ = first; }
    // The element to draw next, null at the end; the one after it is taken now.
    CLayerElement* NextElement() {
        CLayerElement* e = nextElement_;
        if (e) nextElement_ = e->next;
        return e;
    }

    // Called by the element list before an element leaves it: every open walk about to go to it goes past it.
    static void ElementLeaving(const CLayerElement* e) {
        for (LayerWalk* w = innermost_; w; w = w->outer_)
            if (w->nextElement_ == e) w->nextElement_ = e->next;
    }
    // Keeps a layer record that leaves the room until the outermost walk closes; false when no walk is open (the
    // caller pools it at once).
    static bool KeepLeavingLayer(CLayer* layer);

  private:
    CRoom* room_;
    size_t base_, at_, end_;  // this walk's layers in the shared stack of taken layers: [base_, end_), next at_
    CLayerElement* nextElement_ = nullptr;
    LayerWalk* outer_;
    static LayerWalk* innermost_;
};

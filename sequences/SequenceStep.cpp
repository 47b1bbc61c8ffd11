#include "sequences/SequenceStep.h"

#include "rooms/CRoom.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerOperations.h"
#include "sequences/SequencePlayer.h"

// Sequence event functions are not bound yet: there is nothing to call.
void SequenceInstance_RunSubEvent(int32_t, int32_t) {}
void Sequence_ClearMessages() {}

void SequenceInstance_Update(CRoom* room, int32_t elementId) {
    CLayerElement* e = Room_FindElement(room, elementId, nullptr);
    if (!e || e->kind != kLayerElement_Sequence) return;
    auto* s = static_cast<CLayerSequenceElement*>(e);
    SequenceInstance_UpdateElement(s, false);
}

void Sequence_DispatchBroadcastMessages() {}
void Sequence_DispatchMoments() {}
void Sprite_DispatchBroadcastMessages() {}

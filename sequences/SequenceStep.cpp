#include "sequences/SequenceStep.h"

#include <vector>

#include "ds/DSMap.h"
#include "rooms/CRoom.h"
#include "sequences/Sequence.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerOperations.h"
#include "sequences/SequencePlayer.h"
#include "sequences/SpriteSequence.h"

void SequenceInstance_RunKind(SequenceInstance* si, int32_t kind);
void SequenceInstance_CallMoment(SeqKeyframe* k, SequenceInstance* si);

void SequenceInstance_RunSubEvent(int32_t type, int32_t number) {
    int32_t kind = -1;
    if (type == 3 && number >= 0 && number <= 2) kind = number == 0 ? 3 : number == 1 ? 4 : 5;
    if (type == 7 && (number == 75 || number == 76)) kind = number == 75 ? 6 : 7;
    CRoom* room = Room_Current();
    if (kind < 0 || !room) return;
    // A function may change the room's element list: walk a copy.
    std::vector<int32_t> ids(room->sequenceElementIds.items, room->sequenceElementIds.items + room->sequenceElementIds.count);
    for (int32_t id : ids) {
        CLayerElement* e = Room_FindElement(room, id, nullptr);
        if (!e || e->kind != kLayerElement_Sequence) continue;
        SequenceInstance* si = SequenceInstance_Get(static_cast<CLayerSequenceElement*>(e)->instanceIndex);
        if (!si || !Sequence_Get(si->state.sequence) || si->state.paused || si->state.finished) continue;
        SequenceInstance_RunKind(si, kind);
    }
}

void Sequence_ClearMessages() {
    g_SequenceMoments.clear();
    g_SequenceMessages.clear();
}

void SequenceInstance_Update(CRoom* room, int32_t elementId) {
    CLayerElement* e = Room_FindElement(room, elementId, nullptr);
    if (!e || e->kind != kLayerElement_Sequence) return;
    auto* s = static_cast<CLayerSequenceElement*>(e);
    SequenceInstance_UpdateElement(s, false);
}

namespace {
// Sends every message of each queued keyframe, in order, as an asynchronous event of that type.
void DispatchMessages(std::vector<SeqQueuedMessage>& pending, const char* eventType) {
    // A handler may queue more: take the queue first.
    std::vector<SeqQueuedMessage> queue;
    queue.swap(pending);
    for (const SeqQueuedMessage& q : queue) {
        SeqKeyframeData* d = q.keyframe ? q.keyframe->FirstChannel() : nullptr;
        if (!d) continue;
        // A handler may replace the keyframe's messages: they are read afresh for each one.
        for (size_t i = 0; i < d->messages.size(); ++i) {
            const char* message = d->messages[i];
            const int32_t map = DSMap_CreateFromValues(3, "event_type", 0.0, eventType, "element_id",
                                                       double(q.elementId), nullptr, "message", 0.0,
                                                       message ? message : "");
            const uint64_t serial = DSMap_Serial(map);
            if (g_SequenceHooks.deliverBroadcast) g_SequenceHooks.deliverBroadcast(map);
            DSMap_DestroyIfSame(map, serial);
        }
    }
}
}  // namespace

void Sequence_DispatchBroadcastMessages() { DispatchMessages(g_SequenceMessages, "sequence event"); }
void Sequence_DispatchMoments() {
    // Moments may queue or clear more: take the queue first.
    std::vector<SeqQueuedMoment> queue;
    queue.swap(g_SequenceMoments);
    for (const SeqQueuedMoment& m : queue)
        if (m.keyframe && m.instance) SequenceInstance_CallMoment(m.keyframe, m.instance);
}
void Sprite_DispatchBroadcastMessages() { DispatchMessages(g_SpriteSequenceMessages, "sprite event"); }

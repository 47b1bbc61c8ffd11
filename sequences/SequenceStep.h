#pragma once
// The per-step work of sequences and sprite sequences: their event functions, the update of the room's sequence
// elements, and the delivery of broadcast messages and moments.
#include <cstdint>

class CRoom;

// Calls the event functions of the current room's sequences for (event type, event number).
void SequenceInstance_RunSubEvent(int32_t type, int32_t number);
// Empties the collected broadcast messages and moments of the sequences.
void Sequence_ClearMessages();
// Updates the sequence element with that id in the room.
void SequenceInstance_Update(CRoom* room, int32_t elementId);
void Sequence_DispatchBroadcastMessages();
void Sequence_DispatchMoments();
// Dispatches the broadcast messages collected by image animation, then empties their collection.
void Sprite_DispatchBroadcastMessages();

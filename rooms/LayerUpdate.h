#pragma once
// The per-step layer update (scrolling, element animation) and the room's id lists of sequence elements and
// effect layers.
#include <cstdint>

class CRoom;

// Updates the current room's layers once per step.
void Room_UpdateLayers();
void Room_AddSequenceElementId(CRoom* room, int32_t elementId);
// Appends the layer id unless the list holds it already.
void Room_AddEffectLayer(CRoom* room, int32_t layerId);

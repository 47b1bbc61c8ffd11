#pragma once
// Instances in a room: creation into the current room.
#include <cstdint>

class CInstance;
struct CLayer;

// Makes an instance with the next id in the current room at the depth: linked into the room's active list and
// its object's lists, and entered in the id table. Null without a current room.
CInstance* Room_CreateInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex);
// The same on the given layer, the depth being the layer's.
CInstance* Room_CreateInstanceOnLayer(float x, float y, CLayer* layer, int32_t objectIndex);

#pragma once
// The operations through which layers and elements enter, move inside and leave a room; they keep the
// order of the room's layer list, the three runs of a room layer's element list and the room's id maps.
// A null room makes every operation do nothing and give its neutral result.
#include <cstdint>

#include "rooms/layers/CLayer.h"

class CRoom;
class CInstance;

// Links a layer into the room's list by the order rule and into layerMap.
void Room_InsertLayer(CRoom* room, CLayer* layer);
CLayer* Room_CreateDynamicLayer(CRoom* room, int32_t depth);
CLayer* Room_CreateLayer(CRoom* room, int32_t depth, const char* name, uint32_t type);
void Room_DestroyLayer(CRoom* room, int32_t layerId);
CLayer* Room_FindLayer(CRoom* room, int32_t id);
CLayer* Room_FindLayerAtDepth(CRoom* room, int32_t depth, bool onlyDynamic);
// Byte-wise equality of two names in which A-Z equal a-z (null equals nothing).
bool Layer_NameEquals(const char* a, const char* b);
// The first layer of the room with that name (A-Z compared without case), or null.
CLayer* Room_FindLayerByName(CRoom* room, const char* name);
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
// The room the layer built-ins act on: the target room index (-1 none) when set, else the current room.
extern int32_t LayerTargetRoom;
CRoom* Layer_GetTargetRoom();

void Layer_InsertElement(CRoom* room, CLayer* layer, CLayerElement* element, bool append);
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool initialise);
int32_t Layer_AddElementAtDepth(int32_t depth, CLayerElement* element);
void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance);
void Room_RemoveElement(CRoom* room, int32_t elementId, bool removeEmptyDynamicLayer, bool destroyInstance);
CLayerElement* Room_FindElement(CRoom* room, int32_t id, CLayer** outLayer);

void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance, int32_t orderKey);
void Layer_ReorderInstanceElement(CRoom* room, CInstance* instance);
// A dynamic layer left empty by the removal is destroyed, unless it is `keep` (a layer the instance is about to go
// back onto).
void Room_RemoveInstanceFromLayer(CRoom* room, CInstance* instance, const CLayer* keep = nullptr);
void Layer_RemoveInstance(CRoom* room, CLayer* layer, CInstance* instance, const CLayer* keep = nullptr);
// The on-layer flags, cleared together when an instance loses its layer.
constexpr uint32_t kInstanceFlags_LayerBits = 0x400 | 0x2000000 | 0x4000000;

// Instances whose depth changed, applied by the active-list update once per step.
extern CInstance** DepthChangeQueue;
extern int32_t DepthChangeQueueCount;
void Layer_QueueDepthChange(CInstance* instance);
void Layer_RemoveFromDepthChangeQueue(CInstance* instance);

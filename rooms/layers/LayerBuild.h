#pragma once
// Building a run-time room's layers from its template, bringing elements to life and shutting them down,
// and the UI layers kept across rooms.
#include "rooms/layers/CLayer.h"

class CRoom;
class CInstance;

// Layers of types other than 1 set aside when their room was cleared, waiting for the next room.
extern LayerList KeptUILayers;

void Room_BuildLayers(CRoom* room, const CRoom* templ);
void Room_ClearLayers(CRoom* room);
void Room_ReattachKeptLayers();
void Room_AttachInstancesToLayers();
void Room_UninitElements();
void Layer_InitElement(CRoom* room, CLayer* layer, CLayerElement* element);
void Layer_UninitElement(CRoom* room, CLayerElement* element);
// Destroys an instance whose layer element was removed with instance destruction (Destroy event included).
void Layer_DestroyElementInstance(CInstance* instance);
// Puts an instance that is on no layer onto the layer it names, else the first dynamic layer of its depth,
// else a new dynamic layer of that depth.
void Layer_PlaceInstance(CRoom* room, CInstance* instance);

#pragma once
// A layer's begin and end scripts and the hidden instance that layer scripts run with.
#include "rooms/layers/CLayer.h"

class CInstance;

// The hidden instance of the internal object type at (0, 0) with id 0; null until first needed.
extern CInstance* LayerScriptInstance;
// Makes LayerScriptInstance when it does not exist.
void LayerScriptInstance_Ensure();
// Empties the reference; the collector may then free the instance.
void LayerScriptInstance_Forget();

// Store a copy of the value as the layer's begin or end script after checking it is a number (script index,
// -1 none), a "script" handle or a method; anything else raises "%s :: invalid script reference" with the
// caller's name and stores nothing.
void Layer_SetBeginScript(CLayer* layer, const RValue* value, const char* caller);
void Layer_SetEndScript(CLayer* layer, const RValue* value, const char* caller);
// True when the stored value is a method or reads as an integer of 0 or more.
bool Layer_HasBeginScript(const CLayer* layer);
bool Layer_HasEndScript(const CLayer* layer);

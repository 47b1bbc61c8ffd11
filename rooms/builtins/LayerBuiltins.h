#pragma once
// The layer, tilemap, tile, sequence-element and text-element built-ins: the frame they share (the target room,
// resolving a layer or element argument), the state they keep (the global tile mask, the forced draw depth) and
// the hooks, filled at start-up (game/GameHooks.cpp), through which they reach the features above the rooms (fonts,
// sequences, UI layers, the draw depth, sprite frame sequences). A null hook answers as if the feature had nothing:
// no font, no sequence, no UI layer.
#include <cstdint>
#include "rooms/CTileset.h"
#include "rooms/layers/LayerDraw.h"

#include "rooms/layers/CLayer.h"
#include "script/RValue.h"

class CRoom;
class CInstance;

// The state a sequence element's playback keeps, as the sequence player exposes it to the layer built-ins.
struct SequenceInstanceState {
    int32_t sequence = -1;
    float headPosition = 0, previousHeadPosition = 0;
    float headDirection = 1;
    float speedScale = 1;
    uint8_t paused = 0, finished = 0;
};

struct LayerBuiltinHooks {
    int32_t (*fontCount)();
    // The playback state of the sequence instance in that slot of the sequence-instance table, or null.
    SequenceInstanceState* (*sequenceInstance)(int32_t index);
    // The length of a sequence in frames; false when the index names no sequence.
    bool (*sequenceLength)(int32_t sequence, float* length);
    // The sequence named by argument i (struct, name, handle or index); false when there is none.
    bool (*sequenceFromArg)(RValue* args, int32_t i, int32_t* sequence);
    // Runs the sequence instance's event (1 Destroy).
    void (*sequenceRunEvent)(int32_t index, int32_t eventType);
    void (*sequencePauseAudio)(int32_t index);
    void (*sequenceResumeAudio)(int32_t index);
    // The script-visible values of a sequence instance and of a sequence.
    void (*sequenceInstanceValue)(int32_t index, RValue* out);
    bool (*sequenceValue)(int32_t sequence, RValue* out);
    // UI layers: the one whose room layer this is (its x and y offsets), the root flex-panel node handle of the
    // UI layer of a name, and laying out the UI layer of a name again.
    bool (*uiLayerOffset)(const CLayer* layer, float** x, float** y);
    bool (*uiLayerRootNode)(const char* name, int32_t* handle);
    void (*uiLayerLayout)(const char* name, uint32_t layerType);
    // The text record of a UI layer's text element (x, y, xscale, yscale), or null.
    float* (*uiTextEntryField)(void* entry, int32_t field);
    // The draw depth the renderer keeps.
    float (*currentDrawDepth)();
    // The frame count of a sprite's frame sequence and keyframe k's key and length; false for a sprite without one.
    bool (*spriteFrameSequence)(int32_t sprite, int32_t* frames);
    bool (*spriteFrameKey)(int32_t sprite, int32_t k, float* key, float* length);
    // Enters the four tileset built-ins that stand between the two runs of tilemap built-ins, whose bodies live
    // with the textures (tileset_get_texture, tileset_get_uvs) and the asset built-ins (tileset_get_name,
    // tileset_get_info).
    void (*registerTilesetBuiltins)();
};
extern LayerBuiltinHooks g_LayerBuiltinHooks;


// A layer argument: a name (first layer of the room's list equal without case) or a "layer" handle or number.
CLayer* Layer_FindByArgument(RValue* args, int32_t index, CRoom* room);
// Argument 0 as the id of an element of that kind in the room (background elements need their settings).
CLayerElement* LayerElement_FindByArgument(RValue* args, CRoom* room, uint32_t kind);
// The layer l of argument index again once arguments from .. to - 1 are read: reading a struct runs its valueOf,
// which may destroy the layer. l when nothing read could run script; null when the layer is gone.
CLayer* Layer_FindAgain(CLayer* l, RValue* args, int32_t index, int32_t from, int32_t to, CRoom* room);
// The element of an id when it is of the kind (a background with its settings); null otherwise.
CLayerElement* LayerElement_FindById(int32_t id, CRoom* room, uint32_t kind);
// The element e, of that id and kind, again once arguments from .. to - 1 are read, as Layer_FindAgain does for a
// layer. The id is taken before the reads, which may free e.
CLayerElement* LayerElement_FindAgain(CLayerElement* e, int32_t id, uint32_t kind, RValue* args, int32_t from,
                                      int32_t to);

// Decodes the packed cells of a room asset's tilemap into a block the element owns.
void Tilemap_EnsureCells(CLayerTilemapElement* tilemap);
// New size (each at least 1), keeping the overlapping top-left cells.
void Tilemap_Resize(CLayerTilemapElement* tilemap, int32_t width, int32_t height);

// Registrars of the groups, in the order InitLayerFunctions runs them.
void LayerFunctions_RegisterGeneral();
void LayerFunctions_RegisterTargetAndEnumeration();
void LayerFunctions_RegisterBackgrounds();
void LayerFunctions_RegisterSprites();
void LayerFunctions_RegisterActivation();
void LayerFunctions_RegisterTilemapsFirst();
void LayerFunctions_RegisterTilemapsRest();
void LayerFunctions_RegisterTiles();
void LayerFunctions_RegisterSequences();
void LayerFunctions_RegisterTexts();

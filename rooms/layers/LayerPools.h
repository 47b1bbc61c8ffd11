#pragma once
// Pools of layer records, of each element kind and of legacy tile blocks: free lists whose batch doubles each
// time a pool runs dry; records are reused last-in first-out and never freed before program exit. Also the
// id counters of layers and elements.
#include <cstdint>

#include "rooms/layers/CLayer.h"

// Element ids: one counter from 0 that is never reset while the program runs.
extern int32_t NextElementId;
// The largest layer id read from room data, and the last id given to a layer made at run time.
extern int32_t MaxRoomLayerId;
extern int32_t LastLayerId;
// The next run-time layer id: max(LastLayerId, MaxRoomLayerId) + 1, which becomes LastLayerId.
int32_t Layer_NextRuntimeId();
// Raises MaxRoomLayerId to at least id.
void Layer_NoteRoomLayerId(int32_t id);

// Makes every pool with its initial batch (runs once; later calls do nothing).
void LayerPools_Init();
bool LayerPools_Ready();

CLayer* LayerPool_Alloc();
// Releases what the layer owns, resets it and returns it to the pool (elements already removed, unlinked). While a
// layer walk is open the record is kept as it is until the walk closes (LayerWalk).
void LayerPool_Free(CLayer* layer);

CLayerBackgroundElement* LayerElementPool_AllocBackground();
CLayerInstanceElement* LayerElementPool_AllocInstance();
CLayerOldTilemapElement* LayerElementPool_AllocOldTilemap();
CLayerSpriteElement* LayerElementPool_AllocSprite();
CLayerTilemapElement* LayerElementPool_AllocTilemap();
CLayerParticleSystemElement* LayerElementPool_AllocParticleSystem();
CLayerTileElement* LayerElementPool_AllocTile();
CLayerSequenceElement* LayerElementPool_AllocSequence();
CLayerTextElement* LayerElementPool_AllocText();

// Resets an element of any kind to its pool defaults (freeing its clipRect) and returns it to its pool.
// What else the element owns (settings, cells, texts, tile lists) has been released by the caller.
void LayerElementPool_Free(CLayerElement* e);
void LayerElementPool_FreeInstance(CLayerInstanceElement* e);

// Legacy tile blocks: ceil(count / 32) cleared blocks in list order; returned to the pool cleared.
LegacyTileBlockList LegacyTiles_AllocBlocks(int32_t count);
void LegacyTiles_ReturnBlocks(LegacyTileBlockList* list);
// deleteMode other than 0 frees each block's memory; 0 only forgets them; the list is left empty.
void LegacyTiles_FreeBlocks(LegacyTileBlockList* list, int32_t deleteMode);

// Free records waiting in a pool (tests and the memory figures).
int32_t LayerPool_FreeCount();
int32_t LayerElementPool_FreeCount(uint32_t kind);
int32_t LayerElementPool_BatchSize(uint32_t kind);

// Frees every record still in the pools (program exit).
void LayerPools_ReleaseAll();

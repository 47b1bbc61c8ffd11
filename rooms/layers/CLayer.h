#pragma once
// Layers of a room and their typed elements. A room keeps its layers in one list: the layers of types other
// than 1 (UI layers) by ascending depth first, then the room layers (type 1) by ascending depth. On a room
// layer the element list holds the active instances' elements first, then the other elements, then the
// deactivated instances' elements; on other layers it is sorted by orderKey, highest first.
#include <cstdint>

#include "script/RValue.h"

class CInstance;
struct CLayer;

enum LayerType : uint32_t { kLayerType_Room = 1, kLayerType_UIViewport = 2, kLayerType_UIGui = 4 };

enum LayerElementKind : uint32_t {
    kLayerElement_Background = 1,
    kLayerElement_Instance = 2,
    kLayerElement_OldTilemap = 3,
    kLayerElement_Sprite = 4,
    kLayerElement_Tilemap = 5,
    kLayerElement_ParticleSystem = 6,
    kLayerElement_Tile = 7,
    kLayerElement_Sequence = 8,
    kLayerElement_Text = 9,
};

// The common head of every element; the kind's fields follow in the derived records.
struct CLayerElement {
    uint32_t kind = 0;
    int32_t id = -1;
    uint8_t initialised = 0;
    int32_t orderKey = 0;
    const char* name = nullptr;
    CLayer* layer = nullptr;
    void* uiEntry = nullptr;
    float* clipRect = nullptr;  // owned, 4 floats
    CLayerElement* next = nullptr;
    CLayerElement* prev = nullptr;
};

struct BackgroundSettings {
    uint8_t visible = 1;
    uint8_t foreground = 0;
    int32_t sprite = -1;
    uint8_t htiled = 0;
    uint8_t vtiled = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    uint8_t stretch = 0;
    uint32_t blend = 0xffffff;
    float alpha = 1.0f;
    float imageIndex = 0.0f;
    float imageSpeed = 0.0f;
    int32_t speedType = 0;
};

struct CLayerBackgroundElement : CLayerElement {
    BackgroundSettings* settings = nullptr;  // owned
};

struct CLayerInstanceElement : CLayerElement {
    int32_t instanceId = -1;
    CInstance* instance = nullptr;
};

struct LegacyTile {
    float x, y;
    int32_t background;
    int32_t left, top, width, height;
    float depth;
    int32_t id;
    float xscale, yscale;
    uint32_t blend;
    float alpha;
    uint8_t visible;
};

struct LegacyTileBlock {
    LegacyTile tiles[32];
    uint32_t used;
    LegacyTileBlock* next;
    LegacyTileBlock* prev;
};

struct LegacyTileBlockList {
    LegacyTileBlock* head = nullptr;
    LegacyTileBlock* tail = nullptr;
    int32_t count = 0;
    int32_t deleteMode = 1;
};

struct CLayerOldTilemapElement : CLayerElement {
    uint8_t* tileList = nullptr;  // owned: u32 count, count record pointers, then the 48-byte records
    int32_t tileCount = 0;
    LegacyTileBlockList tileBlocks;
};

struct CLayerSpriteElement : CLayerElement {
    int32_t sprite = -1;
    float headPosition = 0.0f;
    float headDirection = 1.0f;
    float imageIndex = 0.0f;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;
    float xscale = 1.0f, yscale = 1.0f;
    float angle = 0.0f;
    uint32_t blend = 0xffffffff;
    float alpha = 1.0f;
    float x = 0.0f, y = 0.0f;
    uint8_t tileHorizontally = 0, tileVertically = 0;
    float fillRect[4] = {0, 0, 0, 0};
};

struct CLayerTilemapElement : CLayerElement {
    int32_t tileset = -1;
    float x = 0.0f, y = 0.0f;
    int32_t width = 0, height = 0;
    float frame = 0.0f;
    uint32_t* cells = nullptr;  // packed inside the loaded game data, or owned
    uint32_t mask = 0x7fffffff;
};

struct CLayerParticleSystemElement : CLayerElement {
    int32_t systemId = -1;
    int32_t asset = -1;
    float xscale = 1.0f, yscale = 1.0f;
    float angle = 0.0f;
    uint32_t blend = 0xffffff;
    float alpha = 1.0f;
    float x = 0.0f, y = 0.0f;
};

struct CLayerTileElement : CLayerElement {
    uint8_t visible = 0;
    int32_t sprite = -1;
    float x = 0.0f, y = 0.0f;
    int32_t width = 0, height = 0;
    float xscale = 1.0f, yscale = 1.0f;
    float angle = 0.0f;
    uint32_t blend = 0xffffffff;
    float alpha = 1.0f;
    int32_t left = 0, top = 0;
};

struct CLayerSequenceElement : CLayerElement {
    int32_t sequence = -1;
    int32_t instanceIndex = -1;
    float speedScale = 1.0f;
    int32_t speedType = 0;
    float xscale = 1.0f, yscale = 1.0f;
    float angle = 0.0f;
    uint32_t blend = 0xffffffff;
    float alpha = 1.0f;
    float x = 0.0f, y = 0.0f;
    float headPosition = 0.0f;
    uint64_t changeFlags = 0;
};

struct CLayerTextElement : CLayerElement {
    float x = 0.0f, y = 0.0f;
    int32_t font = -1;
    float xscale = 1.0f, yscale = 1.0f;
    float angle = 0.0f;
    uint32_t blend = 0xffffff;
    float alpha = 1.0f;
    float xorigin = 0.0f, yorigin = 0.0f;
    char* text = nullptr;  // owned unless it points into the loaded game data
    uint32_t alignment = 0;
    float charSpacing = 0.0f, lineSpacing = 0.0f;
    float frameWidth = -1.0f, frameHeight = -1.0f;
    uint8_t wrap = 0;
};

struct LayerEffectParam {
    char* name = nullptr;  // owned
    int32_t valueKind = 1;  // 1 floats, 2 ints, 3 bytes, 4 owned texts
    int32_t valueCount = 0;
    void* values = nullptr;  // owned array of valueCount values
};

struct LayerEffectDesc {
    char* typeName = nullptr;  // owned
    int32_t paramCount = 0;
    LayerEffectParam* params = nullptr;  // owned array; its length is the number of distinct runs
    int32_t paramArrayLength = 0;
    uint8_t affectsSingleLayer = 1;
};

struct LayerElementList {
    CLayerElement* head = nullptr;
    CLayerElement* tail = nullptr;
    int32_t count = 0;
    int32_t deleteMode = 1;
    int32_t animatedCount = 0;  // background, sprite and tilemap elements: what the per-step layer update animates
    uint32_t version = 0;       // grows with every element that joins or leaves the list
};

// Kept by the draw walk: the layer's elements drew nothing and cannot draw anything while the element list and
// every instance's draw inputs (Instance_DrawInputsChanged) stay as they were, so the walk is skipped.
struct LayerQuietDraw {
    bool known = false;
    uint32_t listVersion = 0;
    uint32_t drawInputs = 0;
};

struct CLayer {
    int32_t id = -1;
    int32_t depth = 0;
    float x = 0.0f, y = 0.0f;
    float hspeed = 0.0f, vspeed = 0.0f;
    uint8_t visible = 1;
    uint8_t destroying = 0;
    int32_t savedViewport[4] = {0, 0, 0, 0};
    float savedView[4] = {0, 0, 0, 0};
    uint8_t dynamic = 0;
    uint32_t type = kLayerType_Room;
    char* name = nullptr;  // points into the loaded game data (shared) or is owned
    RValue beginScript = RValue_Real(-1);
    RValue endScript = RValue_Real(-1);
    uint8_t effectEnabled = 1;
    uint8_t effectEnabledRequested = 1;
    RValue effect = RValue_Undefined();
    LayerEffectDesc* effectDesc = nullptr;
    int32_t shader = -1;
    int32_t effectParticleSystem = -1;
    uint64_t effectParticleSystemSerial = 0;  // that system's serial: the id may name another system later
    LayerElementList elements;
    LayerQuietDraw quietDraw;
    CLayer* next = nullptr;
    CLayer* prev = nullptr;
    void* scriptHolder = nullptr;
};

struct LayerList {
    CLayer* head = nullptr;
    CLayer* tail = nullptr;
    int32_t count = 0;
    int32_t deleteMode = 1;
};

// True when the pointer lies inside the game data image the rooms were read from (shared names, texts and
// cells); RoomData_SetImage records that image.
bool RoomData_Contains(const void* p);
void RoomData_SetImage(const uint8_t* base, const uint8_t* end);
const uint8_t* RoomData_End();

// Layer list primitives; each keeps head, tail and count right.
void LayerList_Unlink(LayerList* list, CLayer* layer);
void LayerList_PushHead(LayerList* list, CLayer* layer);
void LayerList_PushTail(LayerList* list, CLayer* layer);
void LayerList_InsertAfter(LayerList* list, CLayer* after, CLayer* layer);
void LayerList_InsertBefore(LayerList* list, CLayer* before, CLayer* layer);

// Element list primitives.
void ElementList_Unlink(LayerElementList* list, CLayerElement* e);
void ElementList_PushHead(LayerElementList* list, CLayerElement* e);
void ElementList_PushTail(LayerElementList* list, CLayerElement* e);
void ElementList_InsertAfter(LayerElementList* list, CLayerElement* after, CLayerElement* e);

// An owned copy of a text (null stays null).
char* Layer_CopyText(const char* text);

void LayerEffectParam_Destroy(LayerEffectParam* param);
void LayerEffectDesc_Destroy(LayerEffectDesc* desc);
LayerEffectDesc* LayerEffectDesc_Copy(const LayerEffectDesc* desc);

// Frees what the layer owns (name unless shared, effect description, its elements by the list's delete
// mode) and, when asked, the record itself.
void Layer_ReleaseContents(CLayer* layer, bool deleteRecord);
// Empties a layer list by its delete mode: 1 and 3 release each layer with its record, 2 frees each record,
// 0 only forgets them.
void LayerList_Clear(LayerList* list);

#pragma once
// Writes the ROOM chunk (rooms with their views, instances, creation order, layers and sequence lists) into a
// game data file made by GameDataWriter.
//
//   GameDataWriter w;
//   RoomSpec r;
//   r.name = "rm_start";
//   r.instances.push_back({64, 32, 0, 100001});       // x, y, object index, instance id
//   RoomLayerSpec l;
//   l.name = "Instances"; l.id = 1; l.kind = 2; l.instanceIds = {100001};
//   r.layers.push_back(l);
//   RoomChunk_Add(w, {r});
//   w.general.roomOrder = {0};
//   std::vector<uint8_t> file = w.Build();
#include <cstdint>
#include <string>
#include <vector>

class GameDataWriter;

struct RoomViewSpec {
    bool visible = false;
    int32_t xview = 0, yview = 0, wview = 640, hview = 480;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1, object = -1;
};

// A visible view: its area of the room and its port in the window.
inline RoomViewSpec RoomView(int32_t xview, int32_t yview, int32_t wview, int32_t hview, int32_t xport, int32_t yport,
                             int32_t wport, int32_t hport) {
    RoomViewSpec v;
    v.visible = true;
    v.xview = xview;
    v.yview = yview;
    v.wview = wview;
    v.hview = hview;
    v.xport = xport;
    v.yport = yport;
    v.wport = wport;
    v.hport = hport;
    return v;
}

struct RoomInstanceSpec {
    int32_t x = 0, y = 0;
    int32_t objectIndex = 0;
    int32_t id = 100001;
    int32_t creationCode = -1;  // code index
    float xscale = 1, yscale = 1, imageSpeed = 1;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFFu;
    float angle = 0;
    int32_t preCreationCode = -1;
};

struct RoomEffectParamSpec {
    uint32_t type = 0;  // 0 number, 1 colour, 2 text
    std::string name, value;
};

struct RoomSpriteSpec {
    std::string name;
    int32_t sprite = -1, x = 0, y = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFFu;
    float animationSpeed = 1;
    int32_t speedType = 0;
    float frame = 0, rotation = 0;
};

struct RoomSequenceSpec {
    std::string name;
    int32_t sequence = -1, x = 0, y = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFFu;
    float animationSpeed = 1;
    int32_t speedType = 0;
    float headPosition = 0, rotation = 0;
};

struct RoomParticleSpec {
    std::string name;
    int32_t asset = -1, x = 0, y = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFFu;
    float rotation = 0;
};

struct RoomTextSpec {
    std::string name;
    int32_t x = 0, y = 0, font = -1;
    float xscale = 1, yscale = 1, rotation = 0;
    uint32_t colour = 0xFFFFFFFFu;
    float xorigin = 0, yorigin = 0;
    std::string text;
    uint32_t alignment = 0;
    float charSpacing = 0, lineSpacing = 0, frameWidth = -1, frameHeight = -1;
    bool wrap = false;
};

struct RoomTileSpec {
    int32_t x = 0, y = 0, sprite = -1, left = 0, top = 0, width = 16, height = 16, depth = 0, id = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFFu;
};

struct RoomLayerSpec {
    std::string name;
    int32_t id = 0;
    uint32_t kind = 2;  // 1 background, 2 instances, 3 assets, 4 tilemap, 6 effect
    int32_t depth = 0;
    float x = 0, y = 0, hspeed = 0, vspeed = 0;
    bool visible = true, effectEnabled = true;
    std::string effectType;  // empty: no effect description
    std::vector<RoomEffectParamSpec> params;
    // Background (kind 1).
    bool bgVisible = true, bgForeground = false, bgHtiled = false, bgVtiled = false, bgStretch = false;
    int32_t bgSprite = -1;
    uint32_t bgColour = 0xFFFFFFFFu;
    float bgFirstFrame = 0, bgAnimationSpeed = 0;
    int32_t bgSpeedType = 0;
    // Instances (kind 2).
    std::vector<int32_t> instanceIds;
    // Assets (kind 3).
    std::vector<RoomTileSpec> tiles;
    std::vector<RoomSpriteSpec> sprites;
    std::vector<RoomSequenceSpec> sequences;
    std::vector<RoomParticleSpec> particles;
    std::vector<RoomTextSpec> texts;
    // Tilemap (kind 4): the cells are packed by the writer unless packedCells is set.
    int32_t tileset = -1, width = 0, height = 0;
    std::vector<uint32_t> cells;
    std::vector<uint8_t> packedCells;
    // Raw kind data written in place of the fields above when not empty.
    std::vector<uint8_t> rawKindData;

    // A layer of the kind with its name, id and depth; a background layer of one colour; an instance layer.
    static RoomLayerSpec Of(const std::string& name, int32_t id, uint32_t kind, int32_t depth);
    static RoomLayerSpec Background(const std::string& name, int32_t id, int32_t depth, uint32_t colour);
    static RoomLayerSpec Instances(const std::string& name, int32_t id, int32_t depth, std::vector<int32_t> ids);
};

struct RoomSpec {
    bool present = true;  // false: a zero entry offset
    std::string name = "room", caption;
    int32_t width = 640, height = 480, speed = 30;
    bool persistent = false;
    int32_t creationCode = -1;
    bool enableViews = false, clearViewportBackground = false, clearDisplayBuffer = true;
    int16_t formatVersion = 4;  // bits 16-31 of the flags word
    std::vector<RoomViewSpec> views;
    std::vector<RoomInstanceSpec> instances;
    std::vector<int32_t> creationOrder;
    bool physics = false;
    float gravityX = 0, gravityY = 10, pixToMeters = 0.1f;
    std::vector<RoomLayerSpec> layers;
    std::vector<int32_t> sequences;
    uint32_t backgroundCount = 0, tileCount = 0;  // non-zero: a list with that many zero items (refused by the reader)
};

// Adds the ROOM chunk (room index = position in the list).
void RoomChunk_Add(GameDataWriter& writer, const std::vector<RoomSpec>& rooms);
// The run-length packing of tilemap cells: repeats of 2 or more as one repeat run, the rest as literal runs.
std::vector<uint8_t> RoomChunk_PackCells(const std::vector<uint32_t>& cells);
// Writer-made game data files with ROOM chunks of every shape the reader knows, as fuzzing seeds.
std::vector<std::vector<uint8_t>> RoomChunk_SeedFiles();

#pragma once
// What the buffers need of the subsystems beside and above them, which the game fills at start-up: the
// asynchronous-request list that works buffer groups and delivers their events, the maps those events carry, and
// the surfaces and vertex buffers of the graphics back end. A null entry counts as absent: no request starts, no
// map is made, no surface or vertex buffer exists.
#include <cstdint>

struct BufferAsyncGroup;

// What the vertex-buffer transfers read of a vertex buffer.
struct BufferVertexSource {
    const uint8_t* data = nullptr;
    int32_t vertexCount = 0;
    bool frozen = false;
    bool hasFormat = false;  // a vertex format is set
    int32_t vertexSize = 0;  // the format's stride in bytes; 0 when the format does not resolve
};

struct BufferHooks {
    // Links a request into the asynchronous-request list whose per-pass work is BufferAsync_Work, whose
    // completion is BufferAsync_Complete and whose clean-up is BufferAsync_Destroy; sets the group's id and
    // returns it, or -1.
    int32_t (*startRequest)(BufferAsyncGroup* group);
    // A new map of count {key, number} pairs (count 1 to 3) for an asynchronous event; its id, or -1.
    int32_t (*createEventMap)(int32_t count, const char* const* keys, const double* values);
    // Posts an asynchronous event of that kind carrying the map (any thread).
    void (*postEventMap)(int32_t map, int32_t kind);

    // Whether a surface exists.
    bool (*surfaceExists)(int32_t surface);
    // The width, height and bytes per pixel of a surface's colour texture (depth: its depth texture); false when
    // the surface or that texture is missing or not usable.
    bool (*surfaceLayout)(int32_t surface, bool depth, int32_t* width, int32_t* height, int32_t* bytesPerPixel);
    // A new block (MemoryManager; the caller frees it) of the texture's pixels, rows top to bottom, or null.
    uint8_t* (*surfaceRead)(int32_t surface, bool depth);
    // Writes width x height pixels from memory into the texture; false when nothing was written.
    bool (*surfaceWrite)(int32_t surface, bool depth, const uint8_t* pixels);

    // Fills the view of a vertex buffer; false when no vertex buffer has that id.
    bool (*vertexBuffer)(int32_t id, BufferVertexSource* out);
};
extern BufferHooks g_BufferHooks;

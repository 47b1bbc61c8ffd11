// Texture groups (the TGIN chunk): pages gathered into groups that a game loads and unloads while it runs, and the
// group table with each group's loaded, resident and failed flags, which follow its pages.
//
//   TextureGroup_Load(chunk, &error);          // false for a version above 1
//   TextureGroup_UpdateState(group);           // after a page of the group was loaded or flushed
//   TextureGroup_GetStatus(group);             // 0 unloaded, 1 loading, 2 loaded, 3 resident, -1 none
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/DataChunk.h"

enum : uint32_t {
    kTextureGroup_Default = 0, // pages belong to the data file and load from the start
    kTextureGroup_Dynamic = 1, // loaded by the game
};

struct TextureGroup {
    const char* name = nullptr;      // texts inside the game data, or none
    const char* directory = nullptr; // of the group's page files
    const char* extension = nullptr; // appended after the index in page file names
    uint32_t loadType = kTextureGroup_Default;
    uint8_t loaded = 0;   // every page has its own back-end texture
    uint8_t resident = 0; // and every one is on the GPU
    uint8_t failed = 0;   // a page failed to load
    int32_t textureCount = 0, spriteCount = 0, fontCount = 0, tilesetCount = 0;
    // The group's pages: page indices of the file, texture ids once the pages are made (a copy: the page chunk's
    // reader rewrites it).
    std::vector<int32_t> textures;
    // The sprite, font and tileset lists inside the file (count u32s each, unaligned).
    const uint8_t* sprites = nullptr;
    const uint8_t* fonts = nullptr;
    const uint8_t* tilesets = nullptr;
};
extern std::vector<TextureGroup> g_TextureGroups;

// Reads the TGIN chunk into the group table (versions 0 and 1). False for a later version (the table stays empty)
// and for a chunk whose lists lie outside the file (the error says which).
bool TextureGroup_Load(const GR_DataChunk& chunk, GR_ReadError* error);
// Empties the table.
void TextureGroup_FreeAll();
// The group at an index, or none.
TextureGroup* TextureGroup_Get(int32_t group);
// The index of the first group whose texture list holds the id, or -1.
int32_t TextureGroup_FindForTexture(int32_t textureId);
// Recomputes the group's loaded, resident and failed flags from its pages.
void TextureGroup_UpdateState(int32_t group);
int32_t TextureGroup_GetStatus(int32_t group);
// Entry i of a group's sprite, font or tileset list.
int32_t TextureGroup_ListEntry(const uint8_t* list, int32_t index);

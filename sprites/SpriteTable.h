#pragma once
// The sprite table (g_SpriteTable, CSprite.h): the SPRT chunk read into it, names and the name map, and the
// run-time operations that append, copy and delete slots. Ids are never reused: new sprites are appended, and a
// deleted sprite leaves its slot empty for good.
//
//   Sprite_Load(chunk, &error);                 // every entry of the chunk, in slot order
//   int32_t id = Sprite_Find("spr_player");     // -1 when no sprite has the name
//   int32_t copy = Sprite_Duplicate(id);        // "__newsprite<copy>"
#include <cstdint>

#include "graphics/DataChunk.h"

class CSprite;
struct RValue;

// Reads the SPRT chunk (a count, then one entry offset per slot, 0 for an empty slot) into an emptied table; false
// with what was wrong when a count, offset or entry does not fit the file.
bool Sprite_Load(const GR_DataChunk& chunk, GR_ReadError* error);
// Destroys every sprite, frees the names and empties the name map (before each load of the game data).
void Sprite_FreeAll();
void Sprite_ClearNameMap();

// The sprite's name, or "<undefined>" outside the table or for an empty slot.
const char* Sprite_GetName(int32_t id);
// The id the name map gives the name, or -1.
int32_t Sprite_Find(const char* name);
// Appends an empty sprite named "__newsprite<id>"; its id.
int32_t Sprite_CreateNew();
// Appends a copy of a sprite (its frames read back into textures of its own when it can); the new id, or -1 for an id
// outside the table or an empty slot.
int32_t Sprite_Duplicate(int32_t id);
// Deletes a sprite (pending image loads for it are cancelled); false for an id outside the table or an empty slot.
bool Sprite_Delete(int32_t id);
// Fills the sprite with a 64 x 64 filled circle in the draw colour, drawn on a surface of its own (the avatar of a
// rollback player); the id, or -1 when the surface cannot be made the render target.
int32_t Sprite_MakeCircle(int32_t id);

// Appends an empty sprite named "__newsprite<id>" without entering the name in the name map; its id.
int32_t Sprite_AppendSlot();
// Removes the last slot again (a load into a new slot failed): the count is restored.
void Sprite_DropLastSlot();
// Sets the sprite's id and name and enters the name in the name map.
void Sprite_EnterName(int32_t id);

// The sprite a built-in's argument names (a sprite reference or a number); for an id outside the table or an
// empty slot raises "<built-in> argument <n> invalid reference to (sprite) - requested <id> max is <count>" and
// gives null. *id receives the id read.
CSprite* Sprite_FromArg(RValue* args, int32_t index, int32_t* id);

// True when the index names a sprite (in range and the slot in use).
bool Sprite_Exists(int32_t index);
// A non-skeleton sprite's frame count; for a skeleton sprite, *isSkeleton is set and the count is 0.
int32_t Sprite_GetFrames(int32_t index, bool* isSkeleton);
// The sprite's playback speed and speed type (0 frames per second, 1 frames per game frame); false when the
// index names no sprite.
bool Sprite_GetPlayback(int32_t index, float* speed, int32_t* speedType);

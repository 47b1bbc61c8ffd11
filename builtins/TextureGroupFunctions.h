#pragma once
// The texture page and texture group built-ins (texture_is_ready, texture_prefetch, texture_flush, the
// texturegroup_* built-ins, texture_debug_messages) and sprite prefetching (sprite_prefetch, sprite_flush and
// their _multi forms), over the texture loader.
#include <cstdint>

struct RValue;
class CInstance;

// A load request for a dynamic group: 0 when it is loaded or queued, -1 otherwise (reported).
int32_t TextureGroup_LoadGroup(int32_t group, bool prefetch);
// Drops the pages of a dynamic group from the back end: 0, or -1 (reported) for a group that cannot be unloaded.
int32_t TextureGroup_UnloadGroup(int32_t group);
// The first group of that name (ASCII letters in either case), or -1.
int32_t TextureGroup_FindByName(const char* name);

#define TAVELL_TEXTURE_BUILTIN(f) void f(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
TAVELL_TEXTURE_BUILTIN(F_TextureIsReady);
TAVELL_TEXTURE_BUILTIN(F_TexturePrefetch);
TAVELL_TEXTURE_BUILTIN(F_TextureFlush);
TAVELL_TEXTURE_BUILTIN(F_TextureGroupGetTextures);
TAVELL_TEXTURE_BUILTIN(F_TextureGroupGetSprites);
TAVELL_TEXTURE_BUILTIN(F_TextureGroupGetFonts);
TAVELL_TEXTURE_BUILTIN(F_TextureGroupGetTilesets);
TAVELL_TEXTURE_BUILTIN(F_TextureGroupGetNames);
TAVELL_TEXTURE_BUILTIN(F_TextureGroupLoad);
TAVELL_TEXTURE_BUILTIN(F_TextureGroupUnload);
TAVELL_TEXTURE_BUILTIN(F_TextureGroupGetStatus);
TAVELL_TEXTURE_BUILTIN(F_TextureGroupSetMode);
TAVELL_TEXTURE_BUILTIN(F_TextureDebugMessages);
TAVELL_TEXTURE_BUILTIN(F_SpritePrefetch);
TAVELL_TEXTURE_BUILTIN(F_SpritePrefetchMulti);
TAVELL_TEXTURE_BUILTIN(F_SpriteFlush);
TAVELL_TEXTURE_BUILTIN(F_SpriteFlushMulti);
#undef TAVELL_TEXTURE_BUILTIN

// Switches the debug overlay's texture-group status display (on also opens the overlay); the game installs it.
// Null: texturegroup_set_mode's debug flag reaches no display.
extern void (*g_TextureGroupDebugDisplay)(bool on);

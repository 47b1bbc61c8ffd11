#pragma once
// The built-ins that make, change and delete sprites at run time (sprite_add, sprite_add_ext, sprite_replace,
// sprite_delete, sprite_duplicate, sprite_assign, the surface and merge built-ins) and the nine-slice object
// built-ins; the "Resource.." group registers them.
#include <cstdint>

struct RValue;
class CInstance;

#define TAVELL_SPRITE_RUNTIME_BUILTIN(f) \
    void f(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
TAVELL_SPRITE_RUNTIME_BUILTIN(F_SpriteAdd);
TAVELL_SPRITE_RUNTIME_BUILTIN(F_SpriteReplace);
TAVELL_SPRITE_RUNTIME_BUILTIN(F_SpriteAddExt);
TAVELL_SPRITE_RUNTIME_BUILTIN(F_SpriteDelete);
TAVELL_SPRITE_RUNTIME_BUILTIN(F_SpriteDuplicate);
TAVELL_SPRITE_RUNTIME_BUILTIN(F_SpriteAssign);
TAVELL_SPRITE_RUNTIME_BUILTIN(F_SpriteCreateFromSurface);
TAVELL_SPRITE_RUNTIME_BUILTIN(F_SpriteAddFromSurface);
TAVELL_SPRITE_RUNTIME_BUILTIN(F_SpriteMerge);
TAVELL_SPRITE_RUNTIME_BUILTIN(F_SpriteSetAlphaFromSprite);
TAVELL_SPRITE_RUNTIME_BUILTIN(F_SpriteNineSliceCreate);
TAVELL_SPRITE_RUNTIME_BUILTIN(F_SpriteGetNineSlice);
TAVELL_SPRITE_RUNTIME_BUILTIN(F_SpriteSetNineSlice);
#undef TAVELL_SPRITE_RUNTIME_BUILTIN

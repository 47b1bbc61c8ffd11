#include "sprites/GraphicFunctions.h"

#include "graphics/GraphicsFunctions.h"
#include "sprites/DrawFunctions.h"
#include "sprites/FontBuiltins.h"
#include "sprites/SkeletonSprite.h"
#include "sprites/SpriteBuiltins.h"
#include "sprites/SpriteInfo.h"
#include "sprites/TextureBuiltins.h"

// The group's registrars in registration order: colour and draw state, primitives, texture, sprite and font
// information, text, sprite drawing, surfaces, the skeleton built-ins, the vector sprites' anti-aliasing. The
// display and window built-ins come before them (InitDisplayWindowFunctions), the debug overlay's after.
void InitGraphicFunctions() {
    Colour_RegisterBuiltins();
    Primitive_RegisterBuiltins();
    InitTextureFunctions();
    InitSpriteInfoFunctions();
    InitFontFunctions();
    InitTextFunctions();
    SpriteDraw_RegisterBuiltins();
    InitSurfaceFunctions();
    if (g_SkeletonSpriteHooks.registerBuiltins)
        g_SkeletonSpriteHooks.registerBuiltins();
    Vector_RegisterBuiltins();
}

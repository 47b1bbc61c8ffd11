#include "sprites/GraphicFunctions.h"

#include "graphics/GraphicsFunctions.h"
#include "sprites/DrawFunctions.h"
#include "sprites/FontBuiltins.h"
#include "sprites/SpriteBuiltins.h"
#include "sprites/SpriteInfo.h"
#include "sprites/TextureBuiltins.h"

// The group's registrars in registration order: colour and draw state, primitives, texture, sprite and font
// information, text, sprite drawing, surfaces, the vector sprites' anti-aliasing. Still to come in their places: the
// display and window built-ins (first) and the skeleton built-ins (after the surfaces).
void InitGraphicFunctions() {
    Colour_RegisterBuiltins();
    Primitive_RegisterBuiltins();
    InitTextureFunctions();
    InitSpriteInfoFunctions();
    InitFontFunctions();
    InitTextFunctions();
    SpriteDraw_RegisterBuiltins();
    InitSurfaceFunctions();
    Vector_RegisterBuiltins();
}

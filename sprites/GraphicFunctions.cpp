#include "sprites/GraphicFunctions.h"

#include "sprites/FontBuiltins.h"
#include "sprites/SpriteBuiltins.h"
#include "sprites/SpriteInfo.h"
#include "sprites/TextureBuiltins.h"

// The group's built-ins that exist so far: the texture and sprite-information built-ins, the vector sprites'
// anti-aliasing switches and levels, the text built-ins and the font built-ins.
void InitGraphicFunctions() {
    InitTextureFunctions();
    InitSpriteInfoFunctions();
    Vector_RegisterBuiltins();
    InitTextFunctions();
    InitFontFunctions();
}

#include "sprites/GraphicFunctions.h"

#include "sprites/SpriteBuiltins.h"
#include "sprites/SpriteInfo.h"
#include "sprites/TextureBuiltins.h"

// The group's built-ins that exist so far: the texture and sprite-information built-ins and the vector
// sprites' anti-aliasing switches and levels.
void InitGraphicFunctions() {
    InitTextureFunctions();
    InitSpriteInfoFunctions();
    Vector_RegisterBuiltins();
}

#include "sprites/GraphicFunctions.h"

#include "sprites/SpriteBuiltins.h"

// The group's built-ins that exist so far: the vector sprites' anti-aliasing switches and levels.
void InitGraphicFunctions() {
    Vector_RegisterBuiltins();
}

#include "builtins/ResourceFunctions.h"

#include "sprites/SpriteRuntimeBuiltins.h"

void InitResourceFunctions() {
    InitSpriteRuntimeFunctions();
}

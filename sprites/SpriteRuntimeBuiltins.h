#pragma once
// Registers the built-ins that make, change and delete sprites at run time (sprite_add, sprite_add_ext,
// sprite_replace, sprite_delete, sprite_duplicate, sprite_assign, the surface and merge built-ins) and the
// nine-slice object built-ins (sprite_nineslice_create, sprite_get_nineslice, sprite_set_nineslice).
void InitSpriteRuntimeFunctions();

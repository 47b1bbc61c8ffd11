#pragma once
// A sprite keeps the script struct it refers to (its nine-slice settings) alive through a holder: a collected
// object (object kind 7) in the collector's root set that points back at the sprite and marks the struct. The
// sprite's struct and holder are written only here.
//
//   Sprite_SetNineSliceStruct(sprite, NineSlice_Create());  // the first struct makes the holder
//   Sprite_SetNineSliceStruct(sprite, nullptr);             // the holder forgets the sprite and leaves the roots
class CSprite;
struct NineSlice;

// Makes settings (or none) the sprite's nine-slice struct, through the write barrier of the holder. Off the main
// thread the collector warns ("THREAD SAFETY ERROR ...") and goes on.
void Sprite_SetNineSliceStruct(CSprite* sprite, NineSlice* settings);

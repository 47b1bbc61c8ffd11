#pragma once
// The start-up splash: "splash.png" of the game's files, fitted into the window with bars.
//
//   if (Splash_Exists())
//       for (int32_t n = 0; n < 5; ++n) { /* begin and clear a frame */ DrawSplash(n); /* present it */ }
//   DrawSplash(-1);                  // frees the image and its texture
#include <cstdint>

// Whether the game's files hold "splash.png".
bool Splash_Exists();
// Draws frame n of the splash (the image loaded on first use); every call after the first ends with a 500 ms
// sleep. A negative n frees the image and its texture.
void DrawSplash(int32_t n);
// The five splash frames of the start-up, each cleared to opaque black and presented, with texture filtering on
// while they are drawn; nothing when the game has no splash.
void Splash_Show();

#pragma once
// The display and window built-ins of the "Graphic.." group (registered first in it) and its vector
// anti-aliasing switches (registered after its other entries).

void InitDisplayWindowFunctions();
void InitVectorAAFunctions();


#pragma once
// Resets the display after a window or fullscreen change: surfaces freed, swap chain resized, all states dirty.

void GR_ResetDisplay();

#pragma once
// Shut-down of the graphics device: releases the device and the swap chain (the game_change relaunch).

void GR_D3D_Shutdown();

#pragma once
// Start-up of the graphics device on the main window.

// Starts the graphics device; false stops the start-up sequence.
bool GR_D3D_Init();

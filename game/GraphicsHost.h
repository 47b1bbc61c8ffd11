// What the game gives the graphics back end: its window record (the shared window block and the window part's
// pending size and reset countdown), the window's handle, styles and icons, the message pump, the clock and the
// deferred deletions, and the window size and option flags of the general information; what the vertex
// buffers read of the binary buffers; and the graphics chunks of the game data.
#pragma once

// Fills the back end's hooks and the start-up record; start-up calls it before the graphics start.
void GraphicsHost_Install();
// Gives the vertex buffers the binary buffers of the buffer table (part of GraphicsHost_Install).
void GraphicsHost_InstallBufferHooks();
// Registers the readers of the graphics chunks (the shader chunk) with the game data reader.
void GraphicsHost_RegisterChunks();

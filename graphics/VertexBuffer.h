#pragma once
// The vertex buffers of the vertex_* built-ins.

// Deletes every vertex buffer (shut-down and the game_change relaunch).
void VertexBuffer_FreeAll();

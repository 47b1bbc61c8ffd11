#include "graphics/VertexBuffer.h"

// No vertex buffers exist yet.
void VertexBuffer_FreeAll() {}

bool VertexBuffer_GetView(int32_t, VertexBufferView*) { return false; }

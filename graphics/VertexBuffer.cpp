#include "graphics/VertexBuffer.h"

// No vertex buffers exist yet.
void VertexBuffer_FreeAll() {}

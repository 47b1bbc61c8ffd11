#include "graphics/GraphicsFunctions.h"

// No built-ins of these groups exist yet: nothing is registered. The vertex buffer and vertex format registrars are
// VertexBufferBuiltins.cpp and VertexFormatBuiltins.cpp.
void Init3DFunctions() {}
void InitShaderFunctions() {}

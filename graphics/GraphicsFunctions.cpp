#include "graphics/GraphicsFunctions.h"

// No built-ins of the 3-D group exist yet: nothing is registered. The vertex buffer, shader and vertex format
// registrars are VertexBufferBuiltins.cpp, ShaderBuiltins.cpp and VertexFormatBuiltins.cpp.
void Init3DFunctions() {}

#include "graphics/GraphicsFunctions.h"

// No built-ins of this group exist yet: nothing is registered.
void Init3DFunctions() {}
void InitVertexFunctions() {}
void InitShaderFunctions() {}
void InitVertexFormatFunctions() {}

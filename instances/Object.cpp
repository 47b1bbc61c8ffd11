#include "instances/Object.h"

// No object types are read yet.
int32_t Object_Count() { return 0; }
void Object_FreeAll() {}
const char* Object_GetName(int32_t /*objectIndex*/) { return "<undefined>"; }

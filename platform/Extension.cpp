#include "platform/Extension.h"

// Extensions are not loaded yet: there are none to search.
int32_t Extension_Count() { return 0; }

ExtensionFunction* Extension_FindFunction(int32_t /*extension*/, const char* /*name*/) { return nullptr; }

#include "platform/Extension.h"

// Extensions are not loaded yet: there are none to search.
int32_t Extension_Count() { return 0; }

ExtensionFunction* Extension_FindFunction(int32_t /*extension*/, const char* /*name*/) { return nullptr; }

int32_t Extension_Find(const char* /*name*/) { return -1; }

const char* Extension_GetVersion(int32_t /*extension*/) { return ""; }

int32_t Extension_GetOptionCount(int32_t /*extension*/) { return 0; }

const ExtensionOption* Extension_GetOptionRecord(int32_t /*extension*/, int32_t /*option*/) { return nullptr; }

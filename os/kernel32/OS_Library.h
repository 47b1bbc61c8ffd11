// Native libraries loaded at run time (the player's LoadLibrary, GetProcAddress and FreeLibrary).
#pragma once

#include <string>

// Loads the shared library at path, resolving every symbol at once and keeping them to the library. The module
// handle, or null with the error: a Windows-style code (126 when no file is there, 193 when the file is not a
// library this process can load) and the loader's text.
void* OS_Library_Load(const char* path, int* errorCode, std::string* errorText);
// The address of an exported symbol, or null.
void* OS_Library_Symbol(void* module, const char* name);
// Releases a module that OS_Library_Load returned (null is ignored).
void OS_Library_Free(void* module);

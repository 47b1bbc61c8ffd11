// Native libraries loaded at run time (the player's LoadLibrary, GetProcAddress and FreeLibrary).
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

// Loads the shared library at path, resolving every symbol at once and keeping them to the library. The module
// handle, or null with the error: a Windows-style code (126 when no file is there, 193 when the file is not a
// library this process can load) and the loader's text.
void* OS_Library_Load(const char* path, int* errorCode, std::string* errorText);
// The address of an exported symbol, or null.
void* OS_Library_Symbol(void* module, const char* name);
// Releases a module that OS_Library_Load returned (null is ignored).
void OS_Library_Free(void* module);

// A library of the system that only some games use (video, HTTP, TLS, zip archives, game shaders), loaded the
// first time one of them needs it instead of by the dynamic linker at start-up, so that every other game starts
// without loading and relocating it and all it depends on. Its functions are a table of pointers, LibraryFunctions
// in the calling file, declared with the library's own prototypes:
//
//   #define ZIP_FUNCTIONS(X) X(zip_open_from_source) X(zip_close)
//   struct LibraryFunctions { ZIP_FUNCTIONS(OS_LIBRARY_MEMBER) };
//   LibraryFunctions s_zip;
//   const char* const kFiles[] = {"libzip.so.4", nullptr};
//   const OS_LibrarySymbol kSymbols[] = {ZIP_FUNCTIONS(OS_LIBRARY_SYMBOL)};
//   OS_LazyLibrary s_zipLibrary{"Zip archives", kFiles, kSymbols, std::size(kSymbols), &s_zip};
//   ...
//   if (!OS_LazyLibrary_Load(s_zipLibrary)) return failure;
//   s_zip.zip_close(archive);
#define OS_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
#define OS_LIBRARY_SYMBOL(name) {#name, offsetof(LibraryFunctions, name)},

struct OS_LibrarySymbol {
    const char* name;
    size_t offset;  // of its pointer in the table
};

struct OS_LazyLibrary {
    const char* what;         // what it gives, named when it cannot be loaded ("Video playback")
    const char* const* files;  // the dynamic linker's names of its libraries, null-terminated
    const OS_LibrarySymbol* symbols;
    size_t count;
    void* table;
    std::once_flag once{};
    bool loaded = false;
};

// Loads the libraries, keeping their symbols to themselves, and fills the table with each symbol (looked up in the
// libraries in order) the first time it is called, from any thread; true when every symbol was found. Later calls
// give the first answer. A failure prints "<what> is unavailable: <the loader's text>" once on standard error.
bool OS_LazyLibrary_Load(OS_LazyLibrary& library);

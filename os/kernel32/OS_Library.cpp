/*
 * Loads shared libraries through the dynamic linker, either one at a time by path with a
 * Windows-style error code, or as a set whose functions fill a table of pointers. The set is
 * loaded once, and its result is kept in the library's own record for later callers.
 */
#include "os/kernel32/OS_Library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "os/kernel32/OS_Output.h"

void* OS_Library_Load(const char* path, int* errorCode, std::string* errorText) {
    if (errorCode) *errorCode = 0;
    if (errorText) errorText->clear();
    if (!path) {
        if (errorCode) *errorCode = 126;
        return nullptr;
    }
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module) return module;
    // The loader's text is fetched before any other call can replace it; stat then only decides
    // between 193 (something is at the path) and 126.
    const char* text = dlerror();
    struct stat st;
    if (errorCode) *errorCode = stat(path, &st) == 0 ? 193 : 126;
    if (errorText && text) *errorText = text;
    return nullptr;
}

void* OS_Library_Symbol(void* module, const char* name) {
    if (!module || !name) return nullptr;
    return dlsym(module, name);
}

void OS_Library_Free(void* module) {
    if (module) dlclose(module);
}

namespace {

// Modules stay open because the table points into them. A failure can leave the table partly
// filled, so its pointers may be used only after a true result.
bool LoadTable(const OS_LazyLibrary& library, std::string* error) {
    std::vector<void*> modules;
    for (const char* const* f = library.files; *f; ++f) {
        void* module = dlopen(*f, RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* text = dlerror();
            *error = text ? text : *f;
            return false;
        }
        modules.push_back(module);
    }
    for (size_t i = 0; i < library.count; ++i) {
        void* address = nullptr;
        for (void* m : modules)
            if ((address = dlsym(m, library.symbols[i].name))) break;
        if (!address) {
            *error = std::string("no function ") + library.symbols[i].name;
            return false;
        }
        // The address is copied as bytes into the slot at its offset, since the table's members
        // have differing function pointer types.
        std::memcpy(static_cast<char*>(library.table) + library.symbols[i].offset, &address, sizeof address);
    }
    return true;
}

}  // namespace

bool OS_LazyLibrary_Load(OS_LazyLibrary& library) {
    // Concurrent first callers wait here until the load has finished, so the flag read below is
    // settled for each of them.
    std::call_once(library.once, [&library] {
        std::string error;
        library.loaded = LoadTable(library, &error);
        if (!library.loaded) {
            OS_Output_Error("%s is unavailable: %s\n", library.what, error.c_str());
        }
    });
    return library.loaded;
}

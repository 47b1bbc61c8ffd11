#include "os/kernel32/OS_Library.h"

#include <dlfcn.h>
#include <sys/stat.h>

void* OS_Library_Load(const char* path, int* errorCode, std::string* errorText) {
    if (errorCode) *errorCode = 0;
    if (errorText) errorText->clear();
    if (!path) {
        if (errorCode) *errorCode = 126;
        return nullptr;
    }
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module) return module;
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

#include "os/debugapi/OutputDebugString.h"

#include <cstdio>

void OutputDebugStringA(const char* text) {
    if (!text) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

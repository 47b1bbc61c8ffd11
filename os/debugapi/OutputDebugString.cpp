/*
 * Passes debug text to the error output and ignores null.
 */
#include "os/debugapi/OutputDebugString.h"

#include <cstdio>

#include "os/kernel32/OS_Output.h"

void OutputDebugStringA(const char* text) {
    if (!text) return;
    // The fixed format keeps percent signs in the text from being read as conversions.
    OS_Output_Error("%s", text);
}

#pragma once
// Test helper: errors are shown (not thrown, no dialog) while it lives; Take() gives the last shown text.
#include <string>

#include "script/Error.h"
#include "script/ScriptString.h"

struct ErrorCapture {
    bool savedThrows = g_ErrorThrows;
    bool savedDisplay = g_ErrorDisplay;
    ErrorCapture() {
        g_ErrorThrows = false;
        g_ErrorDisplay = false;
        g_ErrorGameEnding = false;
        g_ErrorOccurred = false;
    }
    ~ErrorCapture() {
        g_ErrorThrows = savedThrows;
        g_ErrorDisplay = savedDisplay;
        g_ErrorGameEnding = false;
    }
    // The text of the last error shown since the previous call ("" when none); the next error shows again.
    std::string Take() {
        std::string text = g_ErrorOccurred && g_ErrorLast ? ScriptString_Text(g_ErrorLast) : "";
        g_ErrorOccurred = false;
        g_ErrorGameEnding = false;
        return text;
    }
};

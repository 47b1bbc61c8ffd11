// The common open and save file dialogs, shown by the desktop's dialog program (zenity, found on PATH and
// started with an argument list, never through a shell).
#pragma once

#include <cstdint>

using DWORD = uint32_t;

enum : DWORD {
    OFN_READONLY = 0x1,
    OFN_OVERWRITEPROMPT = 0x2,
    OFN_HIDEREADONLY = 0x4,
    OFN_PATHMUSTEXIST = 0x800,
    OFN_FILEMUSTEXIST = 0x1000,
    OFN_EXPLORER = 0x80000,
};

// The fields the player fills. The filter is pairs of description and pattern, each ended by a zero character,
// the list ended by a second one; patterns hold wildcards separated by ';'.
struct OPENFILENAMEW {
    const char16_t* lpstrFilter = nullptr;
    char16_t* lpstrCustomFilter = nullptr;
    DWORD nMaxCustFilter = 0;
    char16_t* lpstrFile = nullptr;  // the initial name going in, the chosen path coming out
    DWORD nMaxFile = 0;             // characters, the terminating zero included
    const char16_t* lpstrInitialDir = nullptr;
    const char16_t* lpstrTitle = nullptr;
    DWORD Flags = 0;
    const char16_t* lpstrDefExt = nullptr;
};

// True when a file was chosen (its path in lpstrFile); false when the dialog was cancelled or could not be shown,
// or the path does not fit.
bool GetOpenFileNameW(OPENFILENAMEW* dialog);
bool GetSaveFileNameW(OPENFILENAMEW* dialog);

#pragma once
// The ini_* built-ins: one INI open at a time for the script, written back when it is closed or replaced.
#include <cstdint>

struct RValue;
class CInstance;
class INIFile;

// The INI the built-ins work on, or null.
INIFile* INI_Open();
// Forgets the open INI without writing it (registration; the INI still open when a game ends is not written).
void INI_Reset();

#define INI_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
INI_BUILTIN(F_IniOpenFromString);
INI_BUILTIN(F_IniOpen);
INI_BUILTIN(F_IniClose);
INI_BUILTIN(F_IniReadString);
INI_BUILTIN(F_IniReadReal);
INI_BUILTIN(F_IniWriteString);
INI_BUILTIN(F_IniWriteReal);
INI_BUILTIN(F_IniKeyExists);
INI_BUILTIN(F_IniSectionExists);
INI_BUILTIN(F_IniKeyDelete);
INI_BUILTIN(F_IniSectionDelete);
#undef INI_BUILTIN

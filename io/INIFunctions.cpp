/*
 * Lets scripts open, query, change and close an INI, with one open INI shared by all the
 * functions. Opening another first saves and drops the current one, and edits stay in memory until
 * a close or a flush command writes them. The helpers that fetch the open INI raise an error when
 * there is none and return null, which each caller checks.
 */
#include "io/INIFunctions.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "io/INIFile.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"

namespace {

// Owns the open INI; null means none is open.
std::unique_ptr<INIFile> s_open;

// Saves (written when changed and named) and forgets the open INI; its text, or "" when none was open.
std::string CloseOpen() {
    if (!s_open) return std::string();
    std::string text = s_open->Save();
    s_open.reset();
    return text;
}

INIFile* ForReading() {
    if (!s_open) Error_Raise("Trying to read from undefined INI file");
    return s_open.get();
}

INIFile* ForWriting() {
    if (!s_open) Error_Raise("Trying to write to undefined INI file");
    return s_open.get();
}

INIFile* ForChanging() {
    if (!s_open) Error_Raise("Trying to change undefined INI file");
    return s_open.get();
}

}  // namespace

// The pointer is borrowed and dies with the next open, close or reset.
INIFile* INI_Open() { return s_open.get(); }

// Drops the open INI without saving its changes.
void INI_Reset() { s_open.reset(); }

void F_IniOpen(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    if (!name || !*name) return;
    // Closing comes before loading, so reopening the same name reads the changes just saved. A
    // null or empty name has already returned, leaving the current INI open.
    CloseOpen();
    s_open = std::make_unique<INIFile>(name, true, false);
}

void F_IniOpenFromString(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    CloseOpen();
    // This INI has no name, so closing it returns the text but writes no file.
    s_open = INIFile::FromText(text);
}

void F_IniClose(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    std::string text = CloseOpen();
    RValue_SetStringN(&result, text.data(), static_cast<uint32_t>(text.size()));
}

void F_IniReadString(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    INIFile* ini = ForReading();
    const char* section = Arg_GetString(args, 0);
    const char* key = Arg_GetString(args, 1);
    INIEntry* e = ini ? ini->FindKey(section, key) : nullptr;
    // The default serves only for a missing key; a stored empty value is returned as "".
    RValue_SetString(&result, e ? e->value : Arg_GetString(args, 2));
}

void F_IniReadReal(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double fallback = Arg_GetReal(args, 2);
    result = RValue_Real(fallback);
    INIFile* ini = ForReading();
    if (!ini) return;
    INIEntry* e = ini->FindKey(Arg_GetString(args, 0), Arg_GetString(args, 1));
    // A value that does not start with a number reads as 0, not as the default.
    if (e) result = RValue_Real(std::strtod(e->value, nullptr));
}

void F_IniWriteString(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    INIFile* ini = ForWriting();
    if (!ini) return;
    const char* section = Arg_GetString(args, 0);
    const char* key = Arg_GetString(args, 1);
    ini->WriteKey(section, key, Arg_GetString(args, 2));
}

void F_IniWriteReal(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    INIFile* ini = ForWriting();
    if (!ini) return;
    char text[400];
    // Six decimals are kept, so 0.5 is stored as "0.500000". The largest double takes 317
    // characters with its sign, which fits the buffer.
    std::snprintf(text, sizeof text, "%f", Arg_GetReal(args, 2));
    const char* section = Arg_GetString(args, 0);
    ini->WriteKey(section, Arg_GetString(args, 1), text);
}

void F_IniKeyExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    INIFile* ini = ForReading();
    if (!ini) return;
    const char* section = Arg_GetString(args, 0);
    result = RValue_Real(ini->FindKey(section, Arg_GetString(args, 1)) ? 1 : 0);
}

void F_IniSectionExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    INIFile* ini = ForReading();
    if (!ini) return;
    result = RValue_Real(ini->FindSection(Arg_GetString(args, 0)) ? 1 : 0);
}

void F_IniKeyDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    INIFile* ini = ForChanging();
    if (!ini) return;
    const char* section = Arg_GetString(args, 0);
    ini->DeleteKey(section, Arg_GetString(args, 1));
}

void F_IniSectionDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    INIFile* ini = ForChanging();
    if (!ini) return;
    ini->DeleteSection(Arg_GetString(args, 0));
}

#include "game/OptionsIni.h"

#include "debug/DebugOverlay.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/ConsoleOutput.h"
#include "game/CommandLine.h"
#include "core/Timing.h"
#include "io/INIFile.h"
#include "platform/Extension.h"
#include "script/vm/VM.h"

StartupOptions g_StartupOptions;

namespace {

std::unique_ptr<INIFile> s_options;

const char* Value(const char* section, const char* key) {
    if (!s_options) return nullptr;
    INIEntry* e = s_options->FindKey(section, key);
    return e ? e->value : nullptr;
}

int32_t Number(const char* text) { return static_cast<int32_t>(std::strtol(text, nullptr, 10)); }

}  // namespace

void Options_OpenFile(const char* path) { s_options = std::make_unique<INIFile>(path, true, true); }

void Options_CloseFile() {
    s_options.reset();
    g_StartupOptions = StartupOptions{};
}

void Options_ParseDebugIP(const char* text, std::string* address, int32_t* port) {
    if (!text) return;
    const char* colon = std::strrchr(text, ':');
    if (!colon) {
        *address = text;
        return;
    }
    address->assign(text, static_cast<size_t>(colon - text));
    *port = Number(colon + 1);
}

int32_t Options_ParseOrientation(const char* text) {
    if (!text) return 0;
    if (std::strcmp(text, "True") == 0) return 1;
    if (std::strcmp(text, "False") == 0) return 0;
    return std::strtod(text, nullptr) != 0.0 ? 1 : 0;
}

void Options_ReadPreGraphics() {
    // Each section with "PreGraphicsInitFile" names native libraries (one of them, '|'-separated) whose
    // pre-graphics export runs before the window exists, with the section's "PreGraphicsInitArg".
    if (s_options) {
        for (const INISection* section : s_options->SectionsInOrder()) {
            const INIEntry* file = s_options->FindSectionKey(section, "PreGraphicsInitFile");
            if (!file) continue;
            const INIEntry* arg = s_options->FindSectionKey(section, "PreGraphicsInitArg");
            Extension_PreGraphicsInit(file->value, arg ? arg->value : "");
        }
    }
    if (!g_CommandLine.vertexBufferGiven) (void)Value("Windows", "VertexBufferMethod");
    if (!g_CommandLine.manualVSync)
        if (const char* v = Value("Windows", "AlternateSyncMethod")) g_StartupOptions.alternateSync = Number(v) != 0;
    if (!g_CommandLine.sleepMarginGiven)
        if (const char* v = Value("Windows", "SleepMargin")) {
            int32_t ms = Number(v);
            g_SleepMargin = ms > 0 ? ms : 0;
        }
}

void Options_ReadStartup() {
    Options_ReadPreGraphics();
    StartupOptions& o = g_StartupOptions;
    if (const char* v = Value("DEFAULT", "OrientLandscape")) o.orientLandscape = Options_ParseOrientation(v);
    if (const char* v = Value("DEFAULT", "OrientLandscapeFlipped"))
        o.orientLandscapeFlipped = Options_ParseOrientation(v);
    if (const char* v = Value("DEFAULT", "OrientPortrait")) o.orientPortrait = Options_ParseOrientation(v);
    if (const char* v = Value("DEFAULT", "OrientPortraitFlipped")) o.orientPortraitFlipped = Options_ParseOrientation(v);
    if (const char* v = Value("DEFAULT", "Debug"))
        if (Number(v) != 0) {
            o.debugOverlay = true;
            g_CommandLine.debugOverlayFlags[0] = g_CommandLine.debugOverlayFlags[1] = 0x40000002u;
            DebugOverlay_OpenMask = DebugOverlay_CollapsedMask = 0x40000002u;
        }
    if (const char* v = Value("DEFAULT", "Trace"))
        if (Number(v) != 0) {
            g_CommandLine.trace = true;
            g_VMTrace = true;
        }
    if (const char* v = Value("DEFAULT", "debugIP")) {
        Options_ParseDebugIP(v, &o.debugAddress, &o.debugPort);
        g_DebugConsole.Output("debugIP=%s Port=%d\n", o.debugAddress.c_str(), o.debugPort);
    }
}

#include "game/CommandLine.h"

#include <cstring>

#include "core/ConsoleOutput.h"
#include "game/ProgramEntry.h"
#include "game/Timing.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/VM.h"

CommandLineSettings g_CommandLine;

namespace {

std::string g_token;                // the token buffer
std::vector<std::string> g_tokens;  // the token list (at most kCommandLineMaxTokens)

bool IsSeparator(unsigned char c) { return c >= 1 && c <= 32; }

// Reads the value token of an option into out.
size_t ReadValue(size_t position, const char* line, std::string& out) {
    position = CommandLine_NextToken(position, line);
    out = g_token;
    return position;
}

}  // namespace

size_t CommandLine_NextToken(size_t position, const char* line) {
    g_token.clear();
    if (line == nullptr || line[position] == '\0') return position;
    while (IsSeparator(static_cast<unsigned char>(line[position]))) ++position;
    // Only separators were left: the line ends without another token.
    if (line[position] == '\0') return position;
    bool quoted = false;
    for (;;) {
        unsigned char c = static_cast<unsigned char>(line[position]);
        if (c == '\0') break;
        if (!quoted && IsSeparator(c)) break;
        ++position;
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        // Bytes past the buffer's 4,095 are read and dropped, so the next token starts where it should.
        if (g_token.size() < kCommandLineTokenSize - 1) g_token.push_back(static_cast<char>(c));
    }
    if (g_tokens.size() < kCommandLineMaxTokens) g_tokens.push_back(g_token);
    return position;
}

const char* CommandLine_CurrentToken() { return g_token.c_str(); }

int32_t CommandLine_TokenCount() { return static_cast<int32_t>(g_tokens.size()); }

const char* CommandLine_Token(int32_t i) {
    if (i < 0 || static_cast<size_t>(i) >= g_tokens.size()) return nullptr;
    return g_tokens[static_cast<size_t>(i)].c_str();
}

int32_t CommandLine_ReadNumber(const char* text) {
    if (text == nullptr) return 0;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' || *text == '\f') ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = (*text++ == '-');
    // Out-of-range texts wrap to 32 bits instead of overflowing.
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9') value = value * 10u + static_cast<uint32_t>(*text++ - '0');
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

void CommandLine_Parse(const char* line) {
    CommandLineSettings& s = g_CommandLine;
    s.oldExec = false;
    s.debugOverlayFlags[0] = s.debugOverlayFlags[1] = 0;
    s.debug = false;
    s.noExtensions = false;
    s.record = false;
    s.playback = false;
    s.noAudio = false;
    s.inAWindow = false;
    if (line == nullptr) return;
    g_tokens.clear();
    if (line[0] == '\0') return;

    size_t p = 0;
    std::string value;
    while (line[p] != '\0') {
        p = CommandLine_NextToken(p, line);
        const std::string opt = g_token;
        if (opt == "-debug") {
            if (g_GameDataPath.empty()) {
                s.debugOverlayFlags[0] = s.debugOverlayFlags[1] = 0x40000002u;
                s.debug = true;
            }
        } else if (opt == "-trace") {
            s.trace = true;
            g_VMTrace = true;
        } else if (opt == "-vmtrace") {
            s.vmTrace = true;
        } else if (opt == "-ext") {
            s.noExtensions = true;
        } else if (opt == "-noerrors") {
            s.noErrors = true;
            g_ErrorDisplay = false;
        } else if (opt == "-oldexec") {
            s.oldExec = true;
        } else if (opt == "-noaudio") {
            s.noAudio = true;
        } else if (opt == "-inawindow") {
            s.inAWindow = true;
        } else if (opt == "-minidump") {
            s.crashDumps = true;
            s.fullCrashDumps = false;
        } else if (opt == "-fullminidump") {
            s.crashDumps = true;
            s.fullCrashDumps = true;
        } else if (opt == "-outputdebugstring") {
            s.outputDebugString = true;
            Console_SetDebuggerCopy(true);
        } else if (opt == "-minidumpdir") {
            p = ReadValue(p, line, s.minidumpDir);
        } else if (opt == "-game") {
            p = ReadValue(p, line, g_GameDataPath);
        } else if (opt == "-exit") {
            p = ReadValue(p, line, s.exitPath);
            s.hasExitPath = true;
        } else if (opt == "-dir") {
            p = ReadValue(p, line, s.dir);
        } else if (opt == "-zqdebugpath") {
            p = ReadValue(p, line, s.zqdebugPath);
        } else if (opt == "-record") {
            p = ReadValue(p, line, s.recordFile);
            s.record = true;
        } else if (opt == "-steam") {
            s.steam = true;
        } else if (opt == "-software" || opt == "-intel") {
            // accepted, no effect
        } else if (opt == "-audiodebug") {
            s.debugOverlayFlags[0] |= 0x40000010u;
        } else if (opt == "-networkdebug") {
            s.networkDebug = true;
        } else if (opt == "-vanillaGFX") {
            // accepted, no effect
        } else if (opt == "-playback") {
            p = ReadValue(p, line, s.recordFile);
            s.playback = true;
        } else if (opt == "-output") {
            p = ReadValue(p, line, s.outputFile);
            Console_SetOutputLogFile(s.outputFile.c_str());
        } else if (opt == "-debugoutput") {
            p = ReadValue(p, line, s.debugOutputFile);
            Console_SetDebugLogFile(s.debugOutputFile.c_str());
            Console_EnableStartupLog();
        } else if (opt == "-headless") {
            s.headless = true;
            s.crashDumps = true;
            g_GCHeadless = true;
            g_GC.enabled = false;
        } else if (opt == "-profiledump") {
            p = ReadValue(p, line, s.profileDumpFile);
            p = ReadValue(p, line, value);
            s.profileDumpSeconds = CommandLine_ReadNumber(value.c_str());
            s.hasProfileDump = true;
        } else if (opt == "-sleepmargin") {
            p = ReadValue(p, line, value);
            s.sleepMargin = CommandLine_ReadNumber(value.c_str());
            s.sleepMarginGiven = true;
            g_SleepMargin = s.sleepMargin;
        } else if (opt == "-multivb" || opt == "-novb") {
            s.vertexBufferGiven = true;
        } else if (opt == "-compresstextures") {
            // accepted, no effect
        } else if (opt == "-manualvsync") {
            s.manualVSync = true;
        } else if (opt == "-nodirectinput") {
            s.noDirectInput = true;
        } else if (opt == "-runTest") {
            // accepted, no effect
        } else if (opt == "-wallpaper") {
            s.wallpaper = true;
        } else if (opt == "-monitor") {
            p = ReadValue(p, line, value);
            if (value == "span") {
                s.monitorChoice = kMonitor_Span;
            } else if (value == "main") {
                s.monitorChoice = kMonitor_Main;
            } else {
                s.monitorChoice = kMonitor_Number;
                s.monitorNumber = CommandLine_ReadNumber(value.c_str());
            }
        }
        // Anything else is ignored; it stays in the token list.
    }
}

std::string CommandLine_FromArgs(int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (argv[i] == nullptr) continue;
        std::string arg;
        bool needsQuotes = argv[i][0] == '\0';
        for (const char* c = argv[i]; *c; ++c) {
            if (*c == '"') continue;
            if (IsSeparator(static_cast<unsigned char>(*c))) needsQuotes = true;
            arg.push_back(*c);
        }
        if (!line.empty()) line.push_back(' ');
        if (needsQuotes) {
            line.push_back('"');
            line += arg;
            line.push_back('"');
        } else {
            line += arg;
        }
    }
    return line;
}

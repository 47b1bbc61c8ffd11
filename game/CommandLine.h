#pragma once
// The player's command line: one pass over the tokens of the UTF-8 line kept by the program entry.
// The parser only records settings; the subsystems that own them act on them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kCommandLineTokenSize = 4096;  // a token holds at most 4,095 bytes; the rest is cut
constexpr size_t kCommandLineMaxTokens = 100;   // tokens past the 100th are parsed but not kept

// Monitor choice of "-monitor".
enum MonitorChoice : int32_t {
    kMonitor_Main = 0,
    kMonitor_Number = 1,
    kMonitor_Span = 2,
};

// Settings the options write. Reset by every parse: oldExec, the debug-overlay flags, debug, noExtensions,
// the record and playback switches, noAudio and inAWindow; the rest keeps its value between passes.
struct CommandLineSettings {
    bool oldExec = false;                   // "-oldexec": every code block returns at once
    uint32_t debugOverlayFlags[2] = {0, 0}; // both copies of the debug-overlay flags word
    bool debug = false;                     // "-debug" took effect
    bool trace = false;                     // "-trace"
    bool vmTrace = false;                   // "-vmtrace" (nothing reads it)
    bool noExtensions = false;              // "-ext": calls into native extensions are not made
    bool noErrors = false;                  // "-noerrors" was given
    bool noAudio = false;                   // "-noaudio"
    bool inAWindow = false;                 // "-inawindow"
    bool crashDumps = false;                // "-minidump", "-fullminidump", "-headless"
    bool fullCrashDumps = false;            // "-fullminidump"
    bool outputDebugString = false;         // "-outputdebugstring"
    std::string minidumpDir;                // "-minidumpdir"
    std::string exitPath;                   // "-exit": the data file run when this game ends
    bool hasExitPath = false;
    std::string dir;                        // "-dir" (stored only)
    std::string zqdebugPath;                // "-zqdebugpath" (stored only)
    bool record = false;                    // "-record"
    bool playback = false;                  // "-playback"
    std::string recordFile;                 // shared by "-record" and "-playback"
    bool steam = false;                     // "-steam"
    bool networkDebug = false;              // "-networkdebug"
    std::string outputFile;                 // "-output"
    std::string debugOutputFile;            // "-debugoutput"
    bool headless = false;                  // "-headless"
    std::string profileDumpFile;            // "-profiledump" file
    int32_t profileDumpSeconds = 0;         // "-profiledump" period
    bool hasProfileDump = false;
    bool sleepMarginGiven = false;          // "-sleepmargin" (the options file's SleepMargin is then not read)
    int32_t sleepMargin = 0;                // its milliseconds
    bool vertexBufferGiven = false;         // "-multivb", "-novb"
    bool manualVSync = false;               // "-manualvsync"
    bool noDirectInput = false;             // "-nodirectinput"
    bool wallpaper = false;                 // "-wallpaper"
    int32_t monitorChoice = kMonitor_Main;  // "-monitor"
    int32_t monitorNumber = 0;
};

extern CommandLineSettings g_CommandLine;

// Reads one token from line at position and returns the position after it (the separator that ended it is
// not consumed); the token goes into the token buffer (CommandLine_CurrentToken) and, while fewer than 100
// are kept, onto the token list. Bytes 1-32 separate tokens; a double quote toggles quoting and is dropped.
size_t CommandLine_NextToken(size_t position, const char* line);
// The token read last ("" at the end of the line).
const char* CommandLine_CurrentToken();

// Parses the whole line; a null or empty line only resets the per-parse settings.
void CommandLine_Parse(const char* line);
// Parses the arguments of the process as given: each argument is one token, quotes and separators included.
void CommandLine_ParseArgs(const std::vector<std::string>& args);

// The token list of the last parse (parameter_count and parameter_string read it).
int32_t CommandLine_TokenCount();
// Token i, or null when i is out of range.
const char* CommandLine_Token(int32_t i);

// Signed decimal whole number: leading blanks skipped, reading stops at the first non-digit, no digits give 0.
int32_t CommandLine_ReadNumber(const char* text);

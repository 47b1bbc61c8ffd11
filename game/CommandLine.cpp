/*
 * Turns the player's command line into g_CommandLine. Both parse entry points reset the per-parse
 * settings, empty the token list, wrap their input in a token source and run the same option loop,
 * so text and ready-split arguments differ only in how tokens are cut. The token buffer and token
 * list are shared by both routes and have no lock. Some options also act at once on globals or on
 * the console, error and collector settings, which the per-parse reset does not undo.
 */
#include "game/CommandLine.h"

#include <algorithm>
#include <cstring>

#include "core/ConsoleOutput.h"
#include "game/ProgramEntry.h"
#include "core/Timing.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/vm/VM.h"

CommandLineSettings g_CommandLine;

namespace {

// Next() returns a reference to this buffer, so a token must be copied before the following one is
// read.
std::string g_token;                // the token buffer
// Values are read through Next() like options, so they sit here too: "-game a.b" adds two entries.
std::vector<std::string> g_tokens;  // the token list (at most kCommandLineMaxTokens)

// Byte 0 is left out so that skipping separators stops at the terminator. The unsigned parameter
// keeps UTF-8 bytes above 127 from counting as separators.
bool IsSeparator(unsigned char c) { return c >= 1 && c <= 32; }

// Where a parse takes its tokens from: the text of a command line, or the arguments as the process was given
// them. Each token read goes into the token buffer and, while fewer than 100 are kept, onto the token list.
class TokenSource {
  public:
    virtual ~TokenSource() = default;
    virtual bool AtEnd() const = 0;
    // The next token; "" past the end.
    virtual const std::string& Next() = 0;
};

class LineTokens : public TokenSource {
  public:
    // Keeps the pointer, not a copy: the line must be non-null and outlive the parse.
    explicit LineTokens(const char* line) : m_line(line) {}
    // Trailing blanks don't count as the end. For "-debug " the position after the option is 6, so
    // one more Next() runs; it gives "", which matches no option.
    bool AtEnd() const override { return m_line[m_position] == '\0'; }
    const std::string& Next() override {
        m_position = CommandLine_NextToken(m_position, m_line);
        return g_token;
    }

  private:
    const char* m_line;
    size_t m_position = 0;
};

class ArgumentTokens : public TokenSource {
  public:
    // Holds a reference, so the caller's vector must stay alive and unchanged during the parse.
    explicit ArgumentTokens(const std::vector<std::string>& args) : m_args(args) {}
    bool AtEnd() const override { return m_next >= m_args.size(); }
    const std::string& Next() override {
        g_token.clear();
        if (AtEnd()) return g_token;
        // As from the text, but every byte is the argument's own: quotes and separators included.
        g_token = m_args[m_next++].substr(0, kCommandLineTokenSize - 1);
        if (g_tokens.size() < kCommandLineMaxTokens) g_tokens.push_back(g_token);
        return g_token;
    }

  private:
    const std::vector<std::string>& m_args;
    size_t m_next = 0;
};

void ResetPerParseSettings() {
    CommandLineSettings& s = g_CommandLine;
    s.oldExec = false;
    s.debugOverlayFlags[0] = s.debugOverlayFlags[1] = 0;
    s.debug = false;
    s.noExtensions = false;
    s.record = false;
    s.playback = false;
    s.noAudio = false;
    s.inAWindow = false;
}

// Declared ahead for the two entry points below; the definition is in the later unnamed namespace
// block.
void ParseTokens(TokenSource& tokens);

}  // namespace

// For the line a"b c"d e the quoted blank does not end the token: the result is "ab cd" and the
// returned position is 7, the blank before e. An unclosed quote runs to the end of the line. A
// pair of quotes with nothing inside gives an empty token that is still listed, whereas reaching
// the end lists nothing.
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

// The returned pointer holds until the token list next changes.
const char* CommandLine_Token(int32_t i) {
    if (i < 0 || static_cast<size_t>(i) >= g_tokens.size()) return nullptr;
    return g_tokens[static_cast<size_t>(i)].c_str();
}

// "-12ms" gives -12 and a lone "-" gives 0. "4294967295" comes back as -1.
int32_t CommandLine_ReadNumber(const char* text) {
    if (text == nullptr) return 0;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' || *text == '\f') ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = (*text++ == '-');
    // Out-of-range texts wrap to 32 bits instead of overflowing.
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9') value = value * 10u + static_cast<uint32_t>(*text++ - '0');
    // Negating while unsigned lets "-2147483648" reach the lowest int32_t without signed overflow.
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

void CommandLine_Parse(const char* line) {
    ResetPerParseSettings();
    // A null line leaves the previous token list readable; an empty one clears it.
    if (line == nullptr) return;
    g_tokens.clear();
    if (line[0] == '\0') return;
    LineTokens tokens(line);
    ParseTokens(tokens);
}

void CommandLine_ParseArgs(const std::vector<std::string>& args) {
    ResetPerParseSettings();
    g_tokens.clear();
    ArgumentTokens tokens(args);
    ParseTokens(tokens);
}

namespace {

// An option takes the next token as its value whatever it looks like: "-game -debug" sets the path
// to "-debug" and debug stays off. An option that ends the line gets "" as its value.
void ParseTokens(TokenSource& tokens) {
    CommandLineSettings& s = g_CommandLine;
    // Reads the value token of an option into out.
    auto ReadValue = [&tokens](std::string& out) { out = tokens.Next(); };
    std::string value;
    while (!tokens.AtEnd()) {
        // A copy, because reading the option's value overwrites the buffer Next() refers to.
        const std::string opt = tokens.Next();
        if (opt == "-debug") {
            // Order matters: "-debug -game x" turns debug on, while "-game x -debug" does not. A
            // path set before the parse blocks it as well.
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
            // Between the two dump options the later one decides whether dumps are full.
            s.fullCrashDumps = false;
        } else if (opt == "-fullminidump") {
            s.crashDumps = true;
            s.fullCrashDumps = true;
        } else if (opt == "-outputdebugstring") {
            s.outputDebugString = true;
            Console_SetDebuggerCopy(true);
        } else if (opt == "-minidumpdir") {
            ReadValue(s.minidumpDir);
        } else if (opt == "-game") {
            ReadValue(g_GameDataPath);
        } else if (opt == "-exit") {
            ReadValue(s.exitPath);
            // Set apart from the path, so an option given with an empty value can still be told
            // from one not given.
            s.hasExitPath = true;
        } else if (opt == "-dir") {
            ReadValue(s.dir);
        } else if (opt == "-zqdebugpath") {
            ReadValue(s.zqdebugPath);
        } else if (opt == "-record") {
            // A later "-playback" replaces this name but leaves the record switch on, and the
            // reverse.
            ReadValue(s.recordFile);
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
            ReadValue(s.recordFile);
            s.playback = true;
        } else if (opt == "-output") {
            ReadValue(s.outputFile);
            Console_SetOutputLogFile(s.outputFile.c_str());
        } else if (opt == "-debugoutput") {
            ReadValue(s.debugOutputFile);
            Console_SetDebugLogFile(s.debugOutputFile.c_str());
            Console_EnableStartupLog();
        } else if (opt == "-headless") {
            s.headless = true;
            Error_SetMessageBoxesQuiet(true);
            // Headless turns dumps on without touching fullCrashDumps, so an earlier
            // "-fullminidump" still holds.
            s.crashDumps = true;
            g_GCHeadless = true;
            g_GC.enabled = false;
        } else if (opt == "-profiledump") {
            ReadValue(s.profileDumpFile);
            // Two values in fixed order: "-profiledump out.txt 30" stores the file, then 30. A
            // second value without leading digits is consumed all the same and gives 0.
            ReadValue(value);
            s.profileDumpSeconds = CommandLine_ReadNumber(value.c_str());
            s.hasProfileDump = true;
        } else if (opt == "-sleepmargin") {
            ReadValue(value);
            // As the options file's SleepMargin: a negative margin would make every precise sleep wait for ever.
            s.sleepMargin = std::max(CommandLine_ReadNumber(value.c_str()), 0);
            // Needed because 0 is a valid margin: "-sleepmargin -5" also ends as 0, yet counts as
            // given.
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
            ReadValue(value);
            if (value == "span") {
                s.monitorChoice = kMonitor_Span;
            } else if (value == "main") {
                s.monitorChoice = kMonitor_Main;
            } else {
                // Words other than the two above land here too: "-monitor left" selects number 0.
                s.monitorChoice = kMonitor_Number;
                s.monitorNumber = CommandLine_ReadNumber(value.c_str());
            }
        }
        // Anything else is ignored; it stays in the token list.
    }
}

}  // namespace

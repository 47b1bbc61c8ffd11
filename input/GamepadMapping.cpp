/*
 * Reads controller mappings from text, keeps them in a linked list and uses them to turn raw pad
 * values into named inputs. GamepadMapping_Parse makes one mapping from one line, and
 * GamepadMapping_Link puts it at the head of the list, so the newest entry for a GUID is found
 * first. The built-in mappings are read late, by FillIfPending, which places them beneath the
 * entries that are already there. getMappedPadValueForMappingInput then applies a mapping to the
 * arrays of axes, buttons and hats.
 */
#include "input/GamepadMapping.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "input/DirectInput.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "os/kernel32/OS_Process.h"

namespace {

// Head of the list, newest entry first. Linked entries belong to it and are deleted by
// GamepadMapping_FreeDatabase.
GamepadMapping* g_database = nullptr;
// The built-in and SDL's mappings are read into the database when it is first used (a lookup, a walk or a new
// entry): most runs never look a mapping up, and reading SDL's mappings is a part of a short run's start.
bool g_builtinPending = false;
void FillIfPending();

// The position of a name is its index in GamepadMapping::bindings. For each stick axis the full
// name is followed directly by its + half and its - half (leftx 16, +leftx 17, -leftx 18), and the
// code below counts on that order.
const char* const kBindingNames[kMappingBindingCount] = {
    "a",      "b",      "x",        "y",       "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger",
    "guide",  "start",  "leftstick", "rightstick", "dpup",      "dpdown",        "dpleft",      "dpright",
    "leftx",  "+leftx", "-leftx",   "lefty",   "+lefty",       "-lefty",        "rightx",      "+rightx",
    "-rightx", "righty", "+righty", "-righty", "back",         "misc1",         "misc2",       "misc3",
    "misc4",  "paddle1", "paddle2", "paddle3", "paddle4",      "touchpad",      "misc5",       "misc6",
};

// The mapping text built into the player: a comment line, then Windows mappings of a few controller models.
const char kBuiltinText[] =
    "# Windows\n"
    "03000000fa2d00000100000000000000,3dRudder Foot Motion Controller,leftx:a0,lefty:a1,rightx:a5,righty:a2,"
    "platform:Windows,\n"
    "03000000300f00000a01000000000000,3 In 1 Conversion Box,a:b2,b:b1,back:b9,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "dpup:h0.1,leftshoulder:b6,leftstick:b10,lefttrigger:b4,leftx:a0,lefty:a1,rightshoulder:b7,rightstick:b11,"
    "righttrigger:b5,rightx:a3,righty:a2,start:b8,x:b3,y:b0,platform:Windows,\n"
    "03000000c82d00000290000000000000,8BitDo N64,+rightx:b9,+righty:b3,-rightx:b4,-righty:b8,a:b0,b:b1,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b6,lefttrigger:b10,leftx:a0,lefty:a1,rightshoulder:b7,"
    "start:b11,platform:Windows,\n"
    "03000000260900008888000000000000,Cyber Gadget GameCube Controller,a:b0,b:b1,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,lefttrigger:a5,leftx:a0,lefty:a1,rightshoulder:b6,righttrigger:a4,rightx:a2,righty:a3~,"
    "start:b7,x:b2,y:b3,platform:Windows,\n"
    "xinput,XInput Controller,a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b10,"
    "leftshoulder:b4,leftstick:b8,lefttrigger:a2,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b9,righttrigger:a5,"
    "rightx:a3,righty:a4,start:b7,x:b2,y:b3,platform:Windows,\n";

const char* PlatformName(int32_t platform) {
    switch (platform) {
        case kMappingPlatform_MacOSX: return "Mac OS X";
        case kMappingPlatform_Android: return "android";
        case kMappingPlatform_Linux: return "linux";
        // Any value without a case of its own is written as Windows.
        default: return "Windows";
    }
}

int32_t PlatformOf(const char* value) {
    if (strcasecmp(value, "mac os x") == 0) return kMappingPlatform_MacOSX;
    if (strcasecmp(value, "linux") == 0) return kMappingPlatform_Linux;
    if (strcasecmp(value, "android") == 0) return kMappingPlatform_Android;
    // Text that names none of the three other platforms counts as Windows, so GamepadMapping_Find
    // takes such an entry into account.
    return kMappingPlatform_Windows;
}

// A binding value: an optional sign, a type letter and its number.
void ParseValue(GamepadBinding* b, const char* value) {
    const char* p = value;
    if (*p == '+') {
        // The sign belongs to the value, as in "leftx:+a0", and is separate from a sign in the key
        // such as "+leftx".
        b->flags |= kBindingFlag_Positive;
        ++p;
    } else if (*p == '-') {
        b->flags |= kBindingFlag_Negative;
        ++p;
    }
    const size_t rest = std::strlen(p);
    switch (*p) {
        case 'a':
            b->type = kBinding_Axis;
            b->index = std::atoi(p + 1);
            // atoi stops at the first character that is not a digit, so "a3~" gives index 3, and
            // the mark after the digit sets the inverted flag.
            if (rest > 2 && p[2] == '~') b->flags |= kBindingFlag_Inverted;
            break;
        case 'b':
            b->type = kBinding_Button;
            b->index = std::atoi(p + 1);
            break;
        case 'h':
            b->type = kBinding_Hat;
            b->index = std::atoi(p + 1);
            // The mask is read from the fourth character, which fits a one-digit hat number:
            // "h0.4" gives hat 0 and mask 4. Without a mask the binding can never match.
            b->hatMask = rest > 3 ? std::atoi(p + 3) : 0;
            break;
        default:
            // The binding's type is left as it was, and parsing goes on with the next field.
            g_OutputConsole.Output("Unable to parse gamepad mapping value - %s", value);
            break;
    }
}

bool InRange(int32_t index, int32_t count) { return index >= 0 && index < count; }

// What one candidate binding yields: false when it yields nothing.
bool Yield(const GamepadBinding& b, const float* axes, int32_t axisCount, const float* buttons, int32_t buttonCount,
           const int32_t* hats, int32_t hatCount, float* v) {
    switch (b.type) {
        case kBinding_Unset:
            return false;
        case kBinding_Axis: {
            if (!InRange(b.index, axisCount)) {
                *v = 0;
                return true;
            }
            const float r = axes[b.index];
            if (b.flags & kBindingFlag_Positive) {
                // Returning false, rather than 0, lets the caller go on to its next candidate when
                // the axis lies on the other side.
                if (r < 0) return false;
                *v = r;
            } else if (b.flags & kBindingFlag_Negative) {
                // The negative half is moved up into 0..1: -1 gives 0, -0.3 gives 0.7 and 0 gives
                // 1. The caller's range for a negative key moves it down again.
                if (r > 0) return false;
                *v = r + 1;
            } else {
                *v = (r + 1) / 2;
            }
            return true;
        }
        // A button number the device does not have yields 0, and this still counts as an answer.
        case kBinding_Button:
            *v = InRange(b.index, buttonCount) ? buttons[b.index] : 0;
            return true;
        // The mask picks one bit of the hat, so two directions can be on together: a hat value of
        // 6 satisfies both mask 2 and mask 4.
        case kBinding_Hat:
            *v = InRange(b.index, hatCount) && (hats[b.index] & b.hatMask) ? 1.0f : 0.0f;
            return true;
        default:
            g_DebugConsole.Output("Unhandled pEntry->type (%d) in getMappedPadValueForMappingInput()\n", b.type);
            return false;
    }
}

// These four are the inputs that may be bound in two halves.
bool IsFullAxis(int32_t b) {
    return b == kBinding_LeftX || b == kBinding_LeftY || b == kBinding_RightX || b == kBinding_RightY;
}
// The positions of "-leftx", "-lefty", "-rightx" and "-righty" in kBindingNames; a change to the
// order of that table has to be carried over here.
bool IsNegativeKey(int32_t b) { return b == 18 || b == 21 || b == 24 || b == 27; }

}  // namespace

// Null texts become empty ones, since a std::string must not be made from null.
GamepadMapping::GamepadMapping(const char* g, const char* n) : guid(g ? g : ""), name(n ? n : "") {}

std::string GamepadMapping::ToString() const {
    // The platform is written before the bindings; GamepadMapping_Parse accepts it at any place
    // after the name.
    std::string s = guid + "," + name + ",platform:" + PlatformName(platform) + ",";
    for (int32_t i = 0; i < kMappingBindingCount; ++i) {
        const GamepadBinding& b = bindings[i];
        // Unset bindings are left out, so the text lists just what is bound.
        if (b.type != kBinding_Axis && b.type != kBinding_Button && b.type != kBinding_Hat) continue;
        s += kBindingNames[i];
        s += ':';
        if (b.type == kBinding_Axis) {
            if (b.flags & kBindingFlag_Positive) s += '+';
            else if (b.flags & kBindingFlag_Negative) s += '-';
        }
        s += b.type == kBinding_Axis ? 'a' : b.type == kBinding_Button ? 'b' : 'h';
        s += std::to_string(b.index);
        // Gives the form the parser reads, for example "dpdown:h0.4,".
        if (b.type == kBinding_Hat) s += "." + std::to_string(b.hatMask);
        if (b.type == kBinding_Axis && (b.flags & kBindingFlag_Inverted)) s += '~';
        s += ',';
    }
    return s;
}

const char* GamepadMapping_BindingName(int32_t binding) {
    return binding >= 0 && binding < kMappingBindingCount ? kBindingNames[binding] : nullptr;
}

// Ignores case and returns -1 for an unknown name. The name must not be null.
int32_t GamepadMapping_BindingNumber(const char* name) {
    for (int32_t i = 0; i < kMappingBindingCount; ++i)
        if (strcasecmp(name, kBindingNames[i]) == 0) return i;
    return -1;
}

GamepadMapping* GamepadMapping_Parse(const char* text) {
    if (!text) return nullptr;
    const std::string copy = text;
    const size_t first = copy.find(',');
    if (first == std::string::npos) return nullptr;
    const size_t second = copy.find(',', first + 1);
    // The GUID and the name must each end in a comma. This and null text are the sole reasons for
    // a null result; faults further on only shorten the mapping.
    if (second == std::string::npos) return nullptr;
    // The caller owns the new mapping until it is linked into the database or given to a device.
    auto* m = new GamepadMapping(copy.substr(0, first).c_str(), copy.substr(first + 1, second - first - 1).c_str());
    size_t at = second + 1;
    // After a trailing comma, at equals the size. The field is then empty, has no colon and ends
    // the loop; substr would throw for a larger start.
    while (at <= copy.size()) {
        size_t end = copy.find(',', at);
        if (end == std::string::npos) end = copy.size();
        const std::string field = copy.substr(at, end - at);
        const size_t colon = field.find(':');
        // The first field without a colon ends the reading, and the bindings read so far are kept.
        if (colon == std::string::npos) break;
        const std::string key = field.substr(0, colon), value = field.substr(colon + 1);
        if (strcasecmp(key.c_str(), "platform") == 0) {
            m->platform = PlatformOf(value.c_str());
        } else {
            const int32_t n = GamepadMapping_BindingNumber(key.c_str());
            // Unknown keys and empty values are skipped, so text with newer names still loads.
            if (n >= 0 && !value.empty()) ParseValue(&m->bindings[n], value.c_str());
        }
        at = end + 1;
    }
    return m;
}

void GamepadMapping_Link(GamepadMapping* m) {
    // Must come first: the built-in entries have to be in the list before this one goes on top.
    // While they are being added this call returns at once, as the pending flag is already down.
    FillIfPending();
    // Tells GamepadDevice::SetMapping that the mapping belongs to the database and must not be
    // deleted there.
    m->inDatabase = 1;
    // Overwrites next, so a mapping that is already in the list must not be linked again.
    m->next = g_database;
    g_database = m;
}

int32_t GamepadMapping_AddFromText(const char* text, size_t length) {
    if (!text) return 0;
    // The length is passed in because file data need not end in a zero byte.
    const std::string copy(text, length);
    int32_t added = 0;
    size_t at = 0;
    while (at < copy.size()) {
        size_t end = copy.find_first_of("\r\n", at);
        if (end == std::string::npos) end = copy.size();
        const std::string line = copy.substr(at, end - at);
        // Skips a whole run of line breaks, so Windows line ends and blank lines add no empty
        // entries.
        at = copy.find_first_not_of("\r\n", end);
        if (at == std::string::npos) at = copy.size();
        // A line can be empty only when the text starts with a line break.
        if (line.empty() || line[0] == '#') continue;
        if (GamepadMapping* m = GamepadMapping_Parse(line.c_str())) {
            GamepadMapping_Link(m);
            ++added;
        } else {
            g_DebugConsole.Output("Unable to parse mapping string - %s\n", line.c_str());
        }
    }
    return added;
}

int32_t GamepadMapping_AddFromFile(const char* name) {
    if (!name) return 0;
    std::string path = File_GetSavePath(name);
    // The bundle is tried only when the save area has no such file, so a saved file replaces the
    // bundled one and the two are not merged.
    if (path.empty() || !File_Exists(path.c_str())) path = File_GetBundlePath(name);
    if (path.empty() || !File_Exists(path.c_str())) return 0;
    uint32_t size = 0;
    uint8_t* data = File_ReadAll(path.c_str(), &size);
    if (!data) return 0;
    const int32_t added = GamepadMapping_AddFromText(reinterpret_cast<const char*>(data), size);
    // The buffer can go now, because the text was copied while it was being parsed.
    MemoryManager::Free(data);
    return added;
}

GamepadMapping* GamepadMapping_Find(const char* guid) {
    if (!guid) return nullptr;
    FillIfPending();
    // Stops at the first match, which is the entry linked last. Entries for other platforms are
    // passed over even if the GUID is the same.
    for (GamepadMapping* m = g_database; m; m = m->next)
        if (m->platform == kMappingPlatform_Windows && strcasecmp(m->guid.c_str(), guid) == 0) return m;
    return nullptr;
}

GamepadMapping* GamepadMapping_Head() {
    FillIfPending();
    return g_database;
}

const char* GamepadMapping_BuiltinText() { return kBuiltinText; }

namespace {

// The built-in mappings: the text above, then what SDL knows of this platform's controllers (later, so that its
// layouts, made for the raw inputs seen here, win).
void AddBuiltinMappings() {
    // Minus one leaves out the terminating zero, which would otherwise become part of the last
    // line.
    GamepadMapping_AddFromText(kBuiltinText, sizeof kBuiltinText - 1);
    const std::string known = DInput_PlatformMappingText();
    GamepadMapping_AddFromText(known.data(), known.size());
}

// The user's mappings: "gamecontrollerdb.txt", then the SDL_GAMECONTROLLERCONFIG variable.
void AddUserMappings() {
    GamepadMapping_AddFromFile("gamecontrollerdb.txt");
    std::string value;
    // Linked after the file, so the variable wins over an entry of the file with the same GUID.
    if (OS_GetEnvironmentVariable("SDL_GAMECONTROLLERCONFIG", &value))
        if (GamepadMapping* m = GamepadMapping_Parse(value.c_str())) GamepadMapping_Link(m);
}

void FillIfPending() {
    if (!g_builtinPending) return;
    // Lowered before anything is added, because GamepadMapping_Link calls back into this function
    // and would otherwise recurse without end.
    g_builtinPending = false;
    // Linked below the entries already there, as if they had been read first.
    GamepadMapping* later = g_database;
    // The built-in entries are built up on an empty list. With user entries U2, U1 and built-in
    // ones B2, B1, the result is U2, U1, B2, B1, so the user's are found first.
    g_database = nullptr;
    AddBuiltinMappings();
    if (!later) return;
    // Walks to the oldest earlier entry, behind which the built-in ones are joined.
    GamepadMapping* last = later;
    while (last->next) last = last->next;
    last->next = g_database;
    g_database = later;
}

}  // namespace

void GamepadMapping_InitDatabaseOnFirstUse() {
    // Kept down while the user's mappings are added; otherwise the first link would read in the
    // built-in ones at once and the delay would be lost.
    g_builtinPending = false;
    AddUserMappings();
    g_builtinPending = true;
}

void GamepadMapping_InitDatabase() {
    // The built-in mappings are read at once here, before the user's, which gives the same
    // precedence as the delayed way.
    g_builtinPending = false;
    AddBuiltinMappings();
    AddUserMappings();
}

void GamepadMapping_FreeDatabase() {
    // A freed database stays empty: without this, the next lookup would fill it with the built-in
    // mappings again.
    g_builtinPending = false;
    while (g_database) {
        // next is read before its entry is deleted. Pointers obtained from GamepadMapping_Find or
        // GamepadMapping_Head are no longer valid after this loop.
        GamepadMapping* next = g_database->next;
        delete g_database;
        g_database = next;
    }
}

float getMappedPadValueForMappingInput(const GamepadMapping* m, int32_t binding, const float* axes, int32_t axisCount,
                                       const float* buttons, int32_t buttonCount, const int32_t* hats,
                                       int32_t hatCount) {
    if (!m || binding < 0 || binding >= kMappingBindingCount) return 0;
    int32_t candidates[3] = {binding, -1, -1};
    int32_t n = 1;
    if (IsFullAxis(binding)) {
        // The halves are tried before the full axis, so a layout that binds them separately takes
        // precedence. Other inputs have themselves as their one candidate.
        candidates[0] = binding + 1;
        candidates[1] = binding + 2;
        candidates[2] = binding;
        n = 3;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t c = candidates[i];
        float v;
        // An unset binding, or an axis half on the wrong side, passes the turn to the next
        // candidate.
        if (!Yield(m->bindings[c], axes, axisCount, buttons, buttonCount, hats, hatCount, &v)) continue;
        float low = 0, high = 1;
        if (IsFullAxis(c)) low = -1;
        else if (IsNegativeKey(c)) low = -1, high = 0;
        // Spreads 0..1 over the input's own range. For "lefty:a1" with the axis at -0.5, Yield
        // gives 0.25 and the result is -1 + 2 * 0.25 = -0.5; a trigger on an axis at 0 gives 0.5.
        return low + (high - low) * v;
    }
    return 0;
}

void GamepadMapping_MarkUsedAxes(const GamepadMapping* m, bool* marks, int32_t size) {
    // The marks are cleared even without a mapping, so the caller need not set them up; the array
    // must hold size entries.
    for (int32_t i = 0; i < size; ++i) marks[i] = false;
    if (!m) return;
    // Indexes at or past size are skipped, which keeps a mapping made for a larger pad from
    // writing outside the array.
    for (const GamepadBinding& b : m->bindings)
        if (b.type == kBinding_Axis && InRange(b.index, size)) marks[b.index] = true;
}

// Works like the axis version, for button bindings; an input bound to a hat marks nothing in
// either.
void GamepadMapping_MarkUsedButtons(const GamepadMapping* m, bool* marks, int32_t size) {
    for (int32_t i = 0; i < size; ++i) marks[i] = false;
    if (!m) return;
    for (const GamepadBinding& b : m->bindings)
        if (b.type == kBinding_Button && InRange(b.index, size)) marks[b.index] = true;
}

// The gamepad mapping database: per controller model, which raw input of a DirectInput device is which standard
// control, in the public game-controller database text format. One mapping per line:
//
//   03000000300f00000a01000000000000,3 In 1 Conversion Box,a:b2,b:b1,dpup:h0.1,leftx:a0,righty:a2~,...
//
// a GUID, a name, then key:value fields: "platform" (Windows, Mac OS X, Linux, Android) or a binding name with
// an optional '+' or '-' (half axis) and a type letter with its number: "a" axis ('~' after a one-digit index:
// inverted), "b" button, "h" hat ("h0.4": hat 0, mask 4). The database is a list, newest first, filled at
// start-up from the built-in mappings (the built-in text, then SDL's mappings of this platform's controllers),
// then "gamecontrollerdb.txt", then SDL_GAMECONTROLLERCONFIG; later entries win.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kMappingBindingCount = 40;

enum : int32_t {
    kMappingPlatform_Windows = 0,
    kMappingPlatform_MacOSX = 1,
    kMappingPlatform_Android = 4,
    kMappingPlatform_Linux = 6,
};
enum : int32_t {
    kBinding_Unset = 0,
    kBinding_Axis = 1,
    kBinding_Button = 2,
    kBinding_Hat = 3,
};
enum : int32_t {
    kBindingFlag_Positive = 1,
    kBindingFlag_Negative = 2,
    kBindingFlag_Inverted = 4,
};
// Binding numbers used by name.
enum : int32_t {
    kBinding_LeftX = 16,
    kBinding_LeftY = 19,
    kBinding_RightX = 22,
    kBinding_RightY = 25,
};

struct GamepadBinding {
    int32_t type = kBinding_Unset;
    int32_t index = -1;
    int32_t hatMask = -1;
    int32_t flags = 0;
};

class GamepadMapping {
  public:
    GamepadMapping(const char* guid, const char* name);
    // The entry as one mapping line: GUID, name, platform, then every set binding in number order, each field
    // ended by a comma.
    std::string ToString() const;

    GamepadMapping* next = nullptr;
    std::string guid;
    std::string name;
    int32_t platform = kMappingPlatform_Windows;
    int32_t inDatabase = 0;  // 1 when linked into the database; 0 for a slot's private entry
    GamepadBinding bindings[kMappingBindingCount];
};

// The name of binding n (0..39), and the number of a name (ignoring case), -1 for none.
const char* GamepadMapping_BindingName(int32_t binding);
int32_t GamepadMapping_BindingNumber(const char* name);

// One mapping line as a new entry that is not linked; null when the line has fewer than two commas.
GamepadMapping* GamepadMapping_Parse(const char* text);
// Links every mapping line of the text at the head of the database ('#' lines are comments; a line that does
// not parse is reported on the debug console); returns the number added. A null text adds nothing.
int32_t GamepadMapping_AddFromText(const char* text, size_t length);
// The file from the save area, else the game's folder; 0 when neither holds it.
int32_t GamepadMapping_AddFromFile(const char* name);
// Links an entry at the head of the database.
void GamepadMapping_Link(GamepadMapping* mapping);
// The newest Windows entry whose GUID equals the text ignoring case, or null.
GamepadMapping* GamepadMapping_Find(const char* guid);
// The newest entry, for walking the database through next.
GamepadMapping* GamepadMapping_Head();
// Start-up: the built-in mappings, then "gamecontrollerdb.txt", then the SDL_GAMECONTROLLERCONFIG variable.
void GamepadMapping_InitDatabase();
// The same, but for the built-in mappings, which are read when the database is first used (a lookup, a walk or a
// new entry), below the user's.
void GamepadMapping_InitDatabaseOnFirstUse();
// Frees every entry of the database.
void GamepadMapping_FreeDatabase();
// The built-in mapping text.
const char* GamepadMapping_BuiltinText();

// The value of a standard control of a DirectInput device through a mapping (0..1, -1..1 for full axes).
float getMappedPadValueForMappingInput(const GamepadMapping* mapping, int32_t binding, const float* axes,
                                       int32_t axisCount, const float* buttons, int32_t buttonCount,
                                       const int32_t* hats, int32_t hatCount);
// Marks every raw axis (or button) index below size that an axis (or button) binding names.
void GamepadMapping_MarkUsedAxes(const GamepadMapping* mapping, bool* marks, int32_t size);
void GamepadMapping_MarkUsedButtons(const GamepadMapping* mapping, bool* marks, int32_t size);

#pragma once
// Start-up options from "options.ini" beside the game data file.
#include <cstdint>
#include <string>

struct StartupOptions {
    bool alternateSync = false;          // "Windows" AlternateSyncMethod (nothing else reads it)
    int32_t orientLandscape = 0, orientLandscapeFlipped = 0, orientPortrait = 0, orientPortraitFlipped = 0;
    bool debugOverlay = false;           // "DEFAULT" Debug
    std::string debugAddress;            // "DEFAULT" debugIP: the remote debugger's ping target
    int32_t debugPort = 0;
};
extern StartupOptions g_StartupOptions;

// Parses the options file at a path (kept until the next game is loaded).
void Options_OpenFile(const char* path);
// Forgets the options file and the options read from it (end of a game; before the next game is loaded).
void Options_CloseFile();
// Reads the pre-graphics and "Windows" keys.
void Options_ReadPreGraphics();
// Reads every start-up key (runs Options_ReadPreGraphics first); missing keys change nothing.
void Options_ReadStartup();
// "address:port" (the port after the last ':'); without ':' the address is the whole text and the port
// stays as it was.
void Options_ParseDebugIP(const char* text, std::string* address, int32_t* port);
// "True" 1, "False" 0, anything else its number != 0.
int32_t Options_ParseOrientation(const char* text);

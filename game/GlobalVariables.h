#pragma once
// The global built-in variables (argument0, room, score, view_xview[3], mouse_x, current_time ...): their
// getters and setters, and the game-wide values this module holds. Registered by Variable_BuiltIn_Init right
// after the per-instance variables; the getters ignore self.
//
//   Variable_BuiltIn_InitInstance();
//   Variable_BuiltIn_BeginGlobals();
//   Variable_BuiltIn_Init();              // the globals, then the OS, rollback and wallpaper registrars
#include <cstdint>
#include <string>

struct ScriptString;

// Score, lives and health with their caption settings; start values are given by Game_ResetStatus.
struct GameStatus {
    int32_t score = 0;
    int32_t lives = -1;
    double health = 100;
    bool showScore = true, showLives = false, showHealth = false;
    bool scoreShown = false;  // set by every write of show_score
    ScriptString* captionScore = nullptr;  // counted references
    ScriptString* captionLives = nullptr;
    ScriptString* captionHealth = nullptr;
    int32_t cursorSprite = -1;
};
extern GameStatus g_GameStatus;
// Back to the start values ("Score: '", "Lives: ", "Health: " captions), releasing the held captions.
void Game_ResetStatus();

// Frames counted in the previous whole second (written by the main tick) and the frame rate of the work of the
// last frame (written by the debug overlay update).
extern int32_t g_FramesPerSecond;
extern float g_FpsReal;

// The font page size of fonts built at run time (font_texture_page_size): g_FontTexturePageSize of
// sprites/GlyphCache.h.

// Registers the global built-in variables (after Variable_BuiltIn_InitInstance and Variable_BuiltIn_BeginGlobals),
// then the OS, rollback and wallpaper registrars.
void Variable_BuiltIn_Init();

// The working directory: the game data file's directory with its separator; empty until set.
extern std::string g_WorkingDirectory;
// Sets the working directory from the game data file's path once, and shows it on the start-up log.
void Game_InitWorkingDirectory();
// The remembered cache directory, made on first read of cache_directory; forgotten at reset.
void Game_ResetCacheDirectory();

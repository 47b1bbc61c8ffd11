#include "game/Highscore.h"

// No highscore built-ins exist yet, so the table never holds or changes anything.
void Highscore_Clear() {}
void Highscore_Save() {}

#include "platform/Video.h"

// No video can be opened yet: there is never a player.
bool Video_PlayerExists() { return false; }
void Video_PostEndEvent() {}

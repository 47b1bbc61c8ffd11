#pragma once
// Built-in registrar of the "Multiplayer.." group.

void InitMultiplayerFunctions();

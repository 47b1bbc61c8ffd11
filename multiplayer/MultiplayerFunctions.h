#pragma once
// Built-in registrar of the "Multiplayer.." group: the rollback_* functions.
#include <string>

void InitMultiplayerFunctions();
// The text after the first "=" of the first program argument (not the program's name) that begins with key.
std::string Rollback_CommandLineValue(const char* key);

#pragma once
// Built-in registrars of the "Game.." and "Misc.." groups.

void InitGameFunctions();
void InitMiscFunctions();

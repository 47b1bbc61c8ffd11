#pragma once
// Built-in registrars of the "Game.." and "Misc.." groups.
#include "game/GameBuiltins.h"
#include "game/MiscBuiltins.h"

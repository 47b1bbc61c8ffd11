#pragma once
// Registrar of the per-instance built-in variables: first, so that their ids run from 0 (the global ones follow:
// Variable_BuiltIn_Init of the game).

void Variable_BuiltIn_InitInstance();

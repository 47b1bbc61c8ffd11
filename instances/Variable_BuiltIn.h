#pragma once
// Registrars of the built-in variables: the per-instance ones first (their ids run from 0), then the global ones.

void Variable_BuiltIn_InitInstance();
void Variable_BuiltIn_Init();

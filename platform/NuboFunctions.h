#pragma once
// Built-in registrars of the platform-service groups ("Nubo..").

void InitNuboFunctions();
void InitWin8Functions();

#pragma once
// Registrar of the flexpanel built-ins (run first by the "Misc.." group's registrar).

void InitFlexPanelFunctions();

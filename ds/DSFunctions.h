#pragma once
// Built-in registrar of the "DS.." group.

void InitDSFunctions();

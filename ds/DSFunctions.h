#pragma once
// Built-in registrar of the "DS.." group: every ds_* built-in.

void InitDSFunctions();

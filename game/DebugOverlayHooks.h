#pragma once
// Fills the debug overlay's hooks and installs it over every graphics frame (start-up).

void DebugOverlay_InstallHooks();

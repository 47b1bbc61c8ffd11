#pragma once
// The legacy highscore table kept in "hiscore.dat" in the save area.

// Empties the table.
void Highscore_Clear();
// Writes the table to "hiscore.dat" when it changed.
void Highscore_Save();

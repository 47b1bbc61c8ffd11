#pragma once
// The highscore built-ins (the end of the "Interaction.." group).

void InitHighscoreFunctions();

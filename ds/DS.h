#pragma once
// The pools of the script data structures (lists, maps, grids, stacks, queues, priority queues).

// Destroys every data structure (shut-down and the game_change relaunch).
void DS_DestroyAll();

#pragma once
// The variable chunk (VARI): every variable name the bytecode uses, bound into its occurrences.
#include "datafile/GameData.h"

// First pass: the newer or older table by the general-information version. False (reported) when a count,
// name or occurrence chain does not fit the file.
bool VARI_Load(const ChunkView& chunk);
bool VARI_LoadOld(const ChunkView& chunk);

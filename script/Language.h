#pragma once
// The languages chunk (LANG): one column of translated texts per language, one row per named entry. The texts
// stay in the game data image.
#include <cstdint>

#include "datafile/GameData.h"

struct LanguageRecord {
    const char* first;   // the record's first text, or null
    const char* second;  // its second text, or null
    const char** texts;  // one per entry (null for offset 0)
};

extern uint32_t g_LanguageFirstWord;  // the chunk's first u32, kept as read
extern int32_t g_LanguageCount;
extern int32_t g_LanguageEntryCount;
extern const char** g_LanguageEntryNames;
extern LanguageRecord* g_Languages;

// Builds the tables; counts below 1 leave them empty. False (reported) when the tables do not fit the chunk
// or a text offset lies outside the file.
bool Language_LoadChunk(const ChunkView& chunk);
void Language_Free();

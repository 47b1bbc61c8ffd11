/*
 * Turns the LANG chunk into global tables of text pointers and releases them again. A load drops
 * the earlier tables first, checks that the claimed counts fit the chunk, then allocates and fills
 * the names and one record per language. Only the pointer arrays are allocated and freed here.
 */
#include "script/Language.h"

#include "core/MemoryManager.h"

uint32_t g_LanguageFirstWord = 0;
int32_t g_LanguageCount = 0;
int32_t g_LanguageEntryCount = 0;
const char** g_LanguageEntryNames = nullptr;
LanguageRecord* g_Languages = nullptr;

// Each record owns its texts array, so these go before the record table that leads to them.
void Language_Free() {
    for (int32_t l = 0; l < g_LanguageCount && g_Languages; l++) MemoryManager::Free(g_Languages[l].texts);
    MemoryManager::Free(g_Languages);
    MemoryManager::Free(g_LanguageEntryNames);
    g_Languages = nullptr;
    g_LanguageEntryNames = nullptr;
    g_LanguageCount = g_LanguageEntryCount = 0;
    g_LanguageFirstWord = 0;
}

bool Language_LoadChunk(const ChunkView& c) {
    Language_Free();
    uint32_t first, langs, entries;
    if (!GameData_ChunkU32(c, 0, &first, "first word") || !GameData_ChunkU32(c, 4, &langs, "language count") ||
        !GameData_ChunkU32(c, 8, &entries, "entry count"))
        return false;
    g_LanguageFirstWord = first;
    // Read as signed, counts from 2^31 up also end here: the load succeeds with empty tables,
    // keeping only the first word.
    if (static_cast<int32_t>(langs) < 1 || static_cast<int32_t>(entries) < 1) return true;
    // Every field is a u32: E names, then L records of E + 2 fields.
    uint64_t fields = entries + static_cast<uint64_t>(langs) * (entries + 2ull);
    // For 2 languages of 3 entries, 3 + 2 * 5 = 13 fields must fit after the 12 header bytes. The
    // 64-bit sum cannot wrap.
    if (fields > (c.size - 12) / 4) {
        GameData_Fail("LANG: %u languages of %u entries do not fit the chunk (%u bytes)", langs, entries, c.size);
        return false;
    }
    auto text = [&](uint64_t field, const char** out) {
        return GameData_Name(GameData_U32(c.data + 12 + 4 * field), out, "LANG text");
    };
    g_LanguageEntryNames = static_cast<const char**>(MemoryManager::Calloc(entries, sizeof(const char*)));
    g_Languages = static_cast<LanguageRecord*>(MemoryManager::Calloc(langs, sizeof(LanguageRecord)));
    if (!g_LanguageEntryNames || !g_Languages) {
        Language_Free();
        GameData_Fail("LANG: no memory for %u languages of %u entries", langs, entries);
        return false;
    }
    // Set before the records are filled, since Language_Free walks this many records to release
    // the texts of languages already read.
    g_LanguageCount = static_cast<int32_t>(langs);
    g_LanguageEntryCount = static_cast<int32_t>(entries);
    for (uint32_t i = 0; i < entries; i++)
        if (!text(i, &g_LanguageEntryNames[i])) return false;
    for (uint32_t l = 0; l < langs; l++) {
        // With 3 entries, language 1 starts at field 3 + 1 * 5 = 8 and its texts at field 10.
        uint64_t rec = entries + static_cast<uint64_t>(l) * (entries + 2);
        LanguageRecord& r = g_Languages[l];
        if (!text(rec, &r.first) || !text(rec + 1, &r.second)) return false;
        r.texts = static_cast<const char**>(MemoryManager::Calloc(entries, sizeof(const char*)));
        if (!r.texts) {
            Language_Free();
            GameData_Fail("LANG: no memory for the %u texts of language %u", entries, l);
            return false;
        }
        for (uint32_t i = 0; i < entries; i++)
            if (!text(rec + 2 + i, &r.texts[i])) return false;
    }
    return true;
}

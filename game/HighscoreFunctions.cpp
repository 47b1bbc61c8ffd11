/*
 * Exposes the highscore table to scripts as five built-ins. The functions that read or add rows
 * make sure the table is loaded first, either directly or through Highscore_Add, so the file is
 * read when a script first needs it. Row numbers count from 1 in scripts and from 0 in the table;
 * Row does the conversion and the range check.
 */
#include "game/HighscoreFunctions.h"

#include <cstdio>

#include "game/Highscore.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "sprites/TextDraw.h"
#include "sprites/TextLayout.h"

namespace {

// Row n of the table (1 to 10), or null for another number.
const HighscoreEntry* Row(RValue* args) {
    const int32_t n = Arg_GetInt32(args, 0);
    return n >= 1 && n <= kHighscoreRows ? &g_HighscoreTable.rows[n - 1] : nullptr;
}

void F_HighscoreClear(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    Highscore_Clear();
    // Highscore_Clear leaves the table marked as not loaded; without this line the next access
    // would read the file over the cleared rows.
    g_HighscoreTable.loaded = true;
}

void F_HighscoreAdd(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    Highscore_Add(name, Arg_GetInt32(args, 1));
}

// A row number outside 1 to 10 gives 0 and an empty name.
void F_HighscoreValue(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Highscore_Access();
    const HighscoreEntry* row = Row(args);
    result = RValue_Real(row ? row->value : 0);
}

void F_HighscoreName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Highscore_Access();
    const HighscoreEntry* row = Row(args);
    // A row number out of range and a row without a name both give the empty string.
    RValue_SetString(&result, row && row->name ? row->name->c_str() : "");
}

void F_DrawHighscore(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    Highscore_Access();
    const int32_t x1 = Arg_GetInt32(args, 0), y1 = Arg_GetInt32(args, 1), x2 = Arg_GetInt32(args, 2),
                  y2 = Arg_GetInt32(args, 3);
    // The 64-bit difference cannot overflow, and the division drops the remainder: y1 = 100 and y2
    // = 305 give a height of 20, so the last row starts at 280.
    const int32_t rowHeight = int32_t((int64_t(y2) - y1) / 10);
    for (int32_t row = 0; row < kHighscoreRows; ++row) {
        const HighscoreEntry& entry = g_HighscoreTable.rows[row];
        const float y = float(int64_t(y1) + int64_t(row) * rowHeight);
        GR_Text_Draw(float(x1), y, entry.name ? entry.name->c_str() : "", -1, -1);
        char value[256];
        std::snprintf(value, sizeof value, "%d", entry.value);
        // Subtracting the text width makes the score end at x2, so the scores line up on the
        // right.
        GR_Text_Draw(float(x2 - GR_Text_Width(value, -1, -1)), y, value, -1, -1);
    }
}

}  // namespace

void InitHighscoreFunctions() {
    Function_Add("highscore_clear", F_HighscoreClear, 0);
    Function_Add("highscore_add", F_HighscoreAdd, 2);
    Function_Add("highscore_value", F_HighscoreValue, 1);
    Function_Add("highscore_name", F_HighscoreName, 1);
    Function_Add("draw_highscore", F_DrawHighscore, 4);
}

// The font asset built-ins: queries of a font, sprite fonts replacing a font in place, and deletion.
#include "builtins/AssetArg.h"
#include "builtins/AssetBuiltins.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "sprites/CFont.h"
#include "sprites/SpriteTable.h"

namespace {

// The count is the table's size, so slots emptied by a deletion still fall within the range that
// FontArg accepts before it tests existence.
int32_t FontCount() {
    return int32_t(g_FontTable.fonts.size());
}

// The font of argument 0: the invalid-reference error outside the table, null silently for an empty slot.
CFont* FontArg(RValue* args, int32_t* id = nullptr) {
    // Font_Exists is passed along so that the range test and the test for an empty slot happen in
    // one lookup.
    const int32_t index = AssetArg_Index(args, 0, REF_Font, FontCount(), Font_Exists, false);
    // The index is handed out even when the lookup failed, so a caller must test the returned
    // pointer before using the id.
    if (id)
        *id = index;
    return index < 0 ? nullptr : Font_Get(index);
}

// The fallback is stored first and replaced only when the font resolves, so the getter never
// receives null. Size, bold and italic fall back to 0, while first and last fall back to -1.
template <typename Get> void Query(RValue& result, RValue* args, double bad, Get get) {
    result = RValue_Real(bad);
    if (CFont* f = FontArg(args))
        result = RValue_Real(get(f));
}

// The font and sprite of font_replace_sprite and its _ext form; false after the error.
bool ReplaceArgs(RValue* args, int32_t* font, int32_t* sprite) {
    *font = int32_t(Arg_GetRef(args, 0, REF_Font));
    if (!Font_Exists(*font)) {
        Error_Raise("Trying to replace non-existing font.");
        // An index of 0 or more that names no font goes on to the sprite test, so a call with both
        // arguments bad can report both. A negative index ends here.
        if (*font < 0)
            return false;
    }
    *sprite = Arg_GetInt32(args, 1);
    if (!Sprite_Exists(*sprite)) {
        Error_Raise("Trying to replace font from non-existing sprite.");
        return false;
    }
    // The font is tested again because a missing font with a non-negative index also arrives here
    // after its error. Font 7 missing with a good sprite gives one error and false.
    return Font_Exists(*font);
}

} // namespace

// Reads no argument and changes no state; the script simply gets 0.
void F_FontSetCacheSize(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(0);
}

void F_FontExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(Font_Exists(AssetArg_ExistsIndex(&args[0], REF_Font)) ? 1 : 0);
}

void F_FontGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t id = AssetArg_Plain(args, 0, REF_Font);
    // The name is fetched only for a font that exists. A missing font and a font whose name is
    // null end in the same placeholder text.
    const char* name = Font_Exists(id) ? Font_GetName(id) : nullptr;
    RValue_SetString(&result, name ? name : "<undefined>");
}

void F_FontGetFontName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    CFont* f = FontArg(args);
    // An unresolved font and a null name share one fallback, so the script cannot tell the two
    // cases apart.
    RValue_SetString(&result, f && f->name ? f->name : "");
}

void F_FontGetSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Query(result, args, 0, [](CFont* f) { return double(f->size); });
}
void F_FontGetBold(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Query(result, args, 0, [](CFont* f) { return f->bold ? 1.0 : 0.0; });
}
void F_FontGetItalic(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Query(result, args, 0, [](CFont* f) { return f->italic ? 1.0 : 0.0; });
}
void F_FontGetFirst(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Query(result, args, -1, [](CFont* f) { return double(f->first); });
}
void F_FontGetLast(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Query(result, args, -1, [](CFont* f) { return double(f->last); });
}

void F_FontReplaceSprite(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Stored before any check, so each early return already reports failure.
    result = RValue_Real(0);
    int32_t font = -1, sprite = -1;
    if (!ReplaceArgs(args, &font, &sprite))
        return;
    // The remaining arguments are converted only after the font and sprite have passed.
    const int32_t first = Arg_GetInt32(args, 2);
    const bool proportional = Arg_GetBool(args, 3);
    const int32_t separation = Arg_GetInt32(args, 4);
    result = RValue_Real(Font_ReplaceSprite(font, sprite, first, proportional, separation) ? 1 : 0);
}

void F_FontReplaceSpriteExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    int32_t font = -1, sprite = -1;
    if (!ReplaceArgs(args, &font, &sprite))
        return;
    // Argument 2 is text here, where the plain form takes the number of the first character.
    const char* map = Arg_GetString(args, 2);
    const bool proportional = Arg_GetBool(args, 3);
    const int32_t separation = Arg_GetInt32(args, 4);
    result = RValue_Real(Font_ReplaceSpriteExt(font, sprite, map, proportional, separation) ? 1 : 0);
}

void F_FontDelete(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    int32_t id = -1;
    // An empty slot gives just the error below; an index outside the table has already raised the
    // invalid-reference error in FontArg.
    if (!FontArg(args, &id)) {
        Error_Raise("Trying to delete non-existing font.");
        return;
    }
    result = RValue_Real(Font_Delete(id) ? 1 : 0);
}

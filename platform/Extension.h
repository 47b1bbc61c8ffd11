#pragma once
// Native extensions: the game's extension records (name, version, options) and the functions of their
// libraries, found by name.
#include <cstdint>

struct ExtensionFunction {
    int32_t id;  // function id 500000 + id
    const char* name;
};

// One option of an extension: its name, its value text (base64) and its kind.
enum : int32_t {
    kExtensionOption_Bool = 0,
    kExtensionOption_Real = 1,
    kExtensionOption_String = 2,
};
struct ExtensionOption {
    const char* name;
    const char* value;  // base64 of the value text
    int32_t kind;
};

// Number of extensions of the game, in load order.
int32_t Extension_Count();
// The function of that name among extension `extension`'s files, or null.
ExtensionFunction* Extension_FindFunction(int32_t extension, const char* name);
// The index of the first extension whose name equals the text exactly; -1 for none.
int32_t Extension_Find(const char* name);
// The extension's version text ("" for an index outside the table).
const char* Extension_GetVersion(int32_t extension);
// The extension's options: their count and the i-th record (null outside the list).
int32_t Extension_GetOptionCount(int32_t extension);
const ExtensionOption* Extension_GetOptionRecord(int32_t extension, int32_t option);

struct RValue;
class CInstance;

// Calls extension function `id` (the function number less 500000) with (self, other, argc, args) into result.
// False when the function cannot be called: no extension library is loaded by this player yet, so the result
// stays as given.
bool Extension_CallFunction(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args,
                            RValue* result);

#include "builtins/JSONFunctions.h"

#include "script/Function.h"

// The JSON built-ins are not built yet: each does nothing and gives no result.

void F_JsonEncode(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_JsonDecode(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_JsonStringify(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_JsonParse(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

void InitJSONFunctions() {
    Function_Add("json_encode", F_JsonEncode, -1);
    Function_Add("json_decode", F_JsonDecode, 1);
    Function_Add("json_stringify", F_JsonStringify, -1);
    Function_Add("json_parse", F_JsonParse, 1);
}

/*
 * Gathers the opening steps that layer built-ins share: testing the argument count, finding the
 * layer an argument names and reporting a failure. Failure comes back as false or null, and the
 * helper chosen decides whether its message is raised as an error, written to the debug console or
 * left out. Results that are lists leave through one array builder.
 */
#include "rooms/builtins/LayerFrame.h"

#include <cstdarg>
#include <cstdio>

#include "core/ConsoleOutput.h"
#include "rooms/builtins/LayerBuiltins.h"
#include "rooms/layers/LayerOperations.h"
#include "script/Error.h"
#include "script/ScriptArray.h"

bool LayerArgs_Count(int32_t argc, int32_t n, const char* name) {
    if (argc == n)
        return true;
    Error_Raise("%s() - wrong number of arguments", name);
    return false;
}

CLayer* LayerArgs_Layer(int32_t argc, RValue* args, int32_t n, const char* name, const char* notFound) {
    if (!LayerArgs_Count(argc, n, name))
        return nullptr;
    CLayer* l = Layer_FindByArgument(args, 0, Layer_GetTargetRoom());
    if (!l && notFound)
        Layer_DebugLine("%s", notFound);
    return l;
}

CLayer* LayerArgs_Find(RValue* args, int32_t index, CRoom* room, const char* notFound) {
    CLayer* l = Layer_FindByArgument(args, index, room);
    if (!l)
        Layer_DebugLine("%s", notFound);
    return l;
}

CLayer* LayerArgs_FindOrRaise(RValue* args, int32_t index, CRoom* room, const char* notFound) {
    CLayer* l = Layer_FindByArgument(args, index, room);
    if (!l)
        Error_Raise("%s", notFound);
    return l;
}

bool LayerArgs_CountText(int32_t argc, int32_t n, const char* text) {
    if (argc == n)
        return true;
    Error_Raise("%s", text);
    return false;
}

void Layer_DebugLine(const char* format, ...) {
    char line[512];
    va_list ap;
    va_start(ap, format);
    // Text beyond 511 characters is cut off here, and the line still ends in a null.
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    Console_Output(&g_DebugConsole, "%s", line);
}

void Layer_SetArray(RValue& result, const RValue* values, int32_t n) {
    // With n at 0 the loop never reads values, so a null pointer from an empty vector is fine.
    ScriptArray* array = ScriptArray_CreateLength(n);
    for (int32_t i = 0; i < n && array; ++i)
        array->items[i] = values[i];
    RValue_SetArray(&result, array);
}

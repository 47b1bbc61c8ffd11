#pragma once
// The HTTP built-ins (registered with the file built-ins in the "File.." group).
#include <cstdint>

struct RValue;
class CInstance;

#define HTTP_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
HTTP_BUILTIN(F_HttpPostString);
HTTP_BUILTIN(F_HttpGet);
HTTP_BUILTIN(F_HttpGetFile);
HTTP_BUILTIN(F_HttpRequest);
HTTP_BUILTIN(F_HttpGetRequestCrossorigin);
HTTP_BUILTIN(F_HttpSetRequestCrossorigin);
HTTP_BUILTIN(F_HttpGetConnectTimeout);
HTTP_BUILTIN(F_HttpSetConnectTimeout);
#undef HTTP_BUILTIN

// Registers the eight HTTP built-ins (their place in the "File.." group, after the INI built-ins).
void InitHttpFunctions();

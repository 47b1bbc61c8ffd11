#pragma once
// The HTTP built-ins (registered with the file built-ins in the "File.." group) and their result events (62).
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

class HttpRequest;
// The request header text of a header map ("name: value\r\n" per entry); a given content length is lowered to a
// smaller "Content-Length" entry and written into it; a "Cookie" entry sets hasCookie. A new malloc'd text.
char* Http_HeadersFromMap(int32_t mapId, int64_t* contentLength, bool* hasCookie);
// The result builders (process callbacks): text, buffer (user data: the buffer id) and file (user data: the path).
int32_t Http_ResultText(HttpRequest* request, void* userData, int32_t* mapId);
int32_t Http_ResultBuffer(HttpRequest* request, void* userData, int32_t* mapId);
int32_t Http_ResultFile(HttpRequest* request, void* userData, int32_t* mapId);

// Registers the eight HTTP built-ins (their place in the "File.." group, after the INI built-ins).
void InitHttpFunctions();

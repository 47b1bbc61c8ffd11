/*
 * Turns script calls into HTTP requests, and finished requests into event maps. A request built-in
 * checks that it may run and that the URL is http or https, takes the next request id as its
 * result, and passes a result builder on as the process callback. The builder runs later, when the
 * request is delivered: it puts the outcome into a new ds_map and returns event kind 62. What a
 * builder needs besides the request travels as user data: either a buffer id, whose use count is
 * held meanwhile, or a malloc'd path.
 */
#include "net/HttpFunctions.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "core/ConsoleOutput.h"
#include "ds/DS.h"
#include "ds/DSMap.h"
#include "io/Buffer.h"
#include "io/BufferCopy.h"
#include "io/BufferTable.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "net/HttpClient.h"
#include "net/NetworkHooks.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"

namespace {

constexpr uint32_t kConnectTimeoutMin = 1, kConnectTimeoutMax = 600000;

// False means the error has been raised already, so a caller only has to return before it starts
// anything.
bool Allowed(const char* name) {
    if (!Net_LiveWallpaper()) return true;
    Error_Raise("Error :: %s invalid in a Live Wallpaper\n", name);
    return false;
}

bool HttpUrl(const char* url) { return std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0; }

// Without an installed hook the id is -1, the same number the built-ins return for a refused
// request.
int32_t NextId() { return g_NetworkHooks.nextRequestId ? g_NetworkHooks.nextRequestId() : -1; }

// The map the result builders share: "id", "url", "result" (string or number), "http_status", "response_headers",
// then the extra pairs and "status".
int32_t ResultMap(HttpRequest* r, const char* resultText, double resultNumber, bool extraSizes, bool ok) {
    // Held until the map is filled, so that no other user of the lock sees it half built.
    DSLockGuard ds(DS_Lock());
    const int32_t map = DSMap_CreateFromValues(0);
    DSMap_AddReal(map, "id", r->id);
    DSMap_AddString(map, "url", r->url.c_str());
    if (resultText) DSMap_AddString(map, "result", resultText);
    else DSMap_AddReal(map, "result", resultNumber);
    DSMap_AddReal(map, "http_status", r->httpStatus);
    DSMap_AddReal(map, "response_headers", r->responseHeaders);
    // Used by the buffer result, whose "result" is a write position: the number of bytes received
    // has to be given separately.
    if (extraSizes) {
        DSMap_AddReal(map, "contentLength", r->received);
        DSMap_AddReal(map, "sizeDownloaded", r->received);
    }
    DSMap_AddReal(map, "status", ok ? 0 : -1);
    return map;
}

}  // namespace

// Works in two passes because the final length must be known before any text is written, whatever
// the order of the entries. With a 100-byte body, an entry of "40" lowers the length to 40, while
// an entry of "500" leaves it at 100 and is sent as 100. An id that names no map gives an empty
// text, not null. The caller releases the text with free.
char* Http_HeadersFromMap(int32_t mapId, int64_t* contentLength, bool* hasCookie) {
    std::string text;
    {
        DSLockGuard ds(DS_Lock());
        if (DSMap* map = DSMap_Get(mapId)) {
            map->ForEach([&](const DSMapPair& pair) {
                const std::string key = RValue_ToTextString(&pair.key);
                const std::string value = RValue_ToTextString(&pair.value);
                if (contentLength && strcasecmp(key.c_str(), "Content-Length") == 0) {
                    // A negative length counts as not yet known, so the next entry replaces it
                    // whatever its size. Text that is not a number reads as 0.
                    const int64_t n = std::strtoll(value.c_str(), nullptr, 10);
                    if (*contentLength < 0 || n < *contentLength) *contentLength = n;
                }
                if (hasCookie && strcasecmp(key.c_str(), "Cookie") == 0) *hasCookie = true;
            });
            map->ForEach([&](const DSMapPair& pair) {
                const std::string key = RValue_ToTextString(&pair.key);
                std::string value = RValue_ToTextString(&pair.value);
                if (contentLength && key == "Content-Length") value = std::to_string(*contentLength);
                // A value cannot carry a line end: it would start a header of its own.
                for (char& c : value)
                    if (c == '\r' || c == '\n') c = ' ';
                std::string name = key;
                // A colon is blanked in names only: there it would end the name early, while
                // values such as "host:8080" need theirs.
                for (char& c : name)
                    if (c == '\r' || c == '\n' || c == ':') c = ' ';
                text += name + ": " + value + "\r\n";
            });
        }
    }
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

int32_t Http_ResultText(HttpRequest* r, void*, int32_t* mapId) {
    // The result vector is sized by capacity and has no terminator, so exactly the received bytes
    // are copied into a string that does.
    const std::string body(reinterpret_cast<const char*>(r->result.data()), static_cast<size_t>(r->received));
    // The body as a text ends at its first zero byte, as a C text would.
    *mapId = ResultMap(r, body.c_str(), 0, false, r->complete);
    return kAsyncEvent_Http;
}

// Appends the response at the buffer's current position and reports the position after it: 50
// bytes written from position 10 give a "result" of 60 if the buffer takes them all. If the buffer
// no longer exists, the result is 0.
int32_t Http_ResultBuffer(HttpRequest* r, void* userData, int32_t* mapId) {
    const int32_t bufferId = static_cast<int32_t>(reinterpret_cast<intptr_t>(userData));
    double position = 0;
    {
        std::lock_guard<std::recursive_mutex> buffers(BufferTableLock());
        if (Buffer* b = Buffer_Get(bufferId)) {
            if (r->received > 0) Buffer_WriteBlock(b, r->result.data(), 1, r->received);
            position = b->position;
        }
        // Gives back the use that F_HttpRequest took when it started the request; one delivery
        // must match one increment.
        Buffer_DecUseCount(bufferId);
    }
    *mapId = ResultMap(r, nullptr, position, true, r->complete);
    return kAsyncEvent_Http;
}

// The status is 0 only if the response was complete and all its bytes reached the file. An
// incomplete response does not open the file, so an earlier file of that name stays as it was.
// "result" is the path in either case.
int32_t Http_ResultFile(HttpRequest* r, void* userData, int32_t* mapId) {
    const char* path = static_cast<const char*>(userData);
    bool written = false;
    if (path && r->complete) {
        FILE* f = File_OpenUTF8(path, "wb");
        if (f) {
            written = r->received == 0 || std::fwrite(r->result.data(), 1, static_cast<size_t>(r->received), f) ==
                                              static_cast<size_t>(r->received);
            // fclose comes first in the condition so that the file is closed even after a short
            // write. Its own result counts too, because buffered bytes may fail to reach the disk
            // only then.
            written = std::fclose(f) == 0 && written;
        }
    }
    *mapId = ResultMap(r, path ? path : "", 0, false, written);
    // Must follow ResultMap, which still reads the path. The pointer is cleared because the
    // clean-up callback frees the same field, and free does nothing on null.
    std::free(r->userData);
    r->userData = nullptr;
    return kAsyncEvent_Http;
}

namespace {

// The clean-up of a download: its path copy, which the file result frees and forgets, is freed here when the
// request goes undelivered (a game that ends with the download in flight).
void FreeDownloadPath(HttpRequest* r) {
    std::free(r->userData);
    r->userData = nullptr;
}

}  // namespace

void F_HttpGet(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Set before the checks, so that every early return below answers -1.
    result = RValue_Real(-1);
    if (!Allowed("http_get")) return;
    g_HttpUsed = true;
    const char* url = Arg_GetString(args, 0);
    if (!HttpUrl(url)) return;
    result = RValue_Real(NextId());
    Http_Get(url, Http_ResultText, nullptr, nullptr);
}

void F_HttpPostString(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (!Allowed("http_post_string")) return;
    g_HttpUsed = true;
    const char* url = Arg_GetString(args, 0);
    const std::string body = Arg_GetString(args, 1);
    if (!HttpUrl(url)) return;
    result = RValue_Real(NextId());
    Http_Post(url, body.c_str(), Http_ResultText, nullptr, nullptr);
}

// The target path is settled and its folder made before the download starts; the file itself is
// opened only at delivery.
void F_HttpGetFile(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (!Allowed("http_get_file")) return;
    g_HttpUsed = true;
    const std::string url = Arg_GetString(args, 0);
    const char* name = Arg_GetString(args, 1);
    if (!HttpUrl(url.c_str())) return;
    std::string path;
    File_GetSavePath(&path, name);
    // A name the file rules refuse is not downloaded anywhere.
    if (path.empty()) return;
    // Both separators count. For "save/maps/a.txt" the last one is at 9, so the folder is
    // "save/maps"; a path without a separator needs no folder.
    const size_t slash = path.find_last_of("\\/");
    if (slash != std::string::npos) Directory_CreateChecked(path.substr(0, slash).c_str());
    result = RValue_Real(NextId());
    // The local path ends with this function, but the callback runs later, so the request gets a
    // copy of its own.
    Http_Get(url.c_str(), Http_ResultFile, FreeDownloadPath, strdup(path.c_str()));
}

// The kind and content of the fourth argument choose the form of the request. A string is sent as
// the body, a buffer with used bytes is sent as the body too, and an empty buffer receives the
// response instead. An id that names no buffer gives a request without a body whose response
// arrives as text.
void F_HttpRequest(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (!Allowed("http_request")) return;
    g_HttpUsed = true;
    const std::string url = Arg_GetString(args, 0);
    const std::string method = Arg_GetString(args, 1);
    const int32_t headerMap = static_cast<int32_t>(Arg_GetRef(args, 2, REF_DsMap, true));
    std::string textBody;
    bool isText = false;
    int64_t contentLength = -1;
    int32_t bodyBuffer = -1, destination = -1;
    if (RValue_GetKind(&args[3]) == RVK_String) {
        textBody = Arg_GetString(args, 3);
        isText = true;
    } else {
        const int32_t id = static_cast<int32_t>(Arg_GetRef(args, 3, REF_Buffer, true));
        if (Buffer* b = Buffer_Get(id)) {
            if (b->usedSize > 0) {
                contentLength = b->usedSize;
                bodyBuffer = id;
            } else {
                destination = id;
            }
        }
    }
    bool hasCookie = false;
    // The length is passed only for a buffer body; otherwise a "Content-Length" entry goes out as
    // the script wrote it.
    char* headers = Http_HeadersFromMap(headerMap, bodyBuffer >= 0 ? &contentLength : nullptr, &hasCookie);
    if (HttpUrl(url.c_str())) {
        result = RValue_Real(NextId());
        if (bodyBuffer >= 0) {
            Buffer* b = Buffer_Get(bodyBuffer);
            // An entry may have made the length negative, and a second one in other letter case
            // may then have raised it past the buffer. Both limits keep the count within 0 and the
            // used size: -5 becomes 0, and 900 for a 100-byte buffer becomes 100.
            int64_t n = contentLength < 0 ? 0 : contentLength;
            if (n > b->usedSize) n = b->usedSize;
            Http_Request(url.c_str(), method.c_str(), headers, b->data, Http_ResultText, nullptr, nullptr,
                         g_HttpConnectTimeout, static_cast<int32_t>(n), hasCookie);
        } else if (destination >= 0) {
            // Taken before the request starts, because delivery gives the use back. The id itself
            // travels inside the user data pointer, which Http_ResultBuffer converts back and
            // never dereferences.
            Buffer_IncUseCount(destination);
            Http_Request(url.c_str(), method.c_str(), headers, nullptr, Http_ResultBuffer, nullptr,
                         reinterpret_cast<void*>(static_cast<intptr_t>(destination)), g_HttpConnectTimeout, -1,
                         hasCookie);
        } else {
            Http_Request(url.c_str(), method.c_str(), headers,
                         isText ? reinterpret_cast<const uint8_t*>(textBody.c_str()) : nullptr, Http_ResultText,
                         nullptr, nullptr, g_HttpConnectTimeout, -1, hasCookie);
        }
    }
    // Reached for a refused URL as well, since the header text is built before the URL is checked.
    std::free(headers);
}

void F_HttpGetRequestCrossorigin(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetString(&result, "");
    Allowed("http_get_request_crossorigin");
}

// The argument is not read; the call only runs the permission check.
void F_HttpSetRequestCrossorigin(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    Allowed("http_set_request_crossorigin");
}

void F_HttpGetConnectTimeout(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    if (!Allowed("http_get_connect_timeout")) return;
    result = RValue_Int32(static_cast<int32_t>(g_HttpConnectTimeout));
}

// The value is clamped to 1 through 600000 and loses its fraction: 0 becomes 1, 1500.7 becomes
// 1500, 700000 becomes 600000. http_request passes the value on at its call, so a later change
// does not alter the number given to an earlier request.
void F_HttpSetConnectTimeout(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (!Allowed("http_set_connect_timeout")) return;
    const double ms = Arg_GetReal(args, 0);
    // NaN lies in no range: it is taken as below the lower limit rather than converted.
    g_HttpConnectTimeout = !(ms >= kConnectTimeoutMin) ? kConnectTimeoutMin
                           : ms > kConnectTimeoutMax   ? kConnectTimeoutMax
                                                       : static_cast<uint32_t>(ms);
}

// The last number is the argument count. The functions index args without looking at argc, so it
// must cover the highest index they read: http_request uses args[0] to args[3], hence 4.
void InitHttpFunctions() {
    Function_Add("http_post_string", F_HttpPostString, 2);
    Function_Add("http_get", F_HttpGet, 1);
    Function_Add("http_get_file", F_HttpGetFile, 2);
    Function_Add("http_request", F_HttpRequest, 4);
    Function_Add("http_get_request_crossorigin", F_HttpGetRequestCrossorigin, 0);
    Function_Add("http_set_request_crossorigin", F_HttpSetRequestCrossorigin, 1);
    Function_Add("http_get_connect_timeout", F_HttpGetConnectTimeout, 0);
    Function_Add("http_set_connect_timeout", F_HttpSetConnectTimeout, 1);
}

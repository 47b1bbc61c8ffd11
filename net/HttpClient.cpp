#include "net/HttpClient.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "core/ConsoleOutput.h"
#include "ds/DS.h"
#include "ds/DSMap.h"
#include "net/NetworkHooks.h"
#include "os/wininet/WinINet.h"

uint32_t g_HttpConnectTimeout = 60000;
bool g_HttpUsed = false;

namespace {

constexpr const char* kAgent = "Brickvane HTTP";
constexpr DWORD kChunkSize = 32768;

HINTERNET g_session = nullptr;
// Guards the worker table, the waiting list and the hand-over of requests between a worker and its owner.
std::mutex g_workerLock;
std::vector<HttpRequest*> g_running;
std::deque<HttpRequest*> g_waiting;
// Requests deleted while their worker still ran: the worker deletes them when it ends.
std::vector<HttpRequest*> g_abandoned;

void FormatError(HttpRequest* r, DWORD code, const char* name) {
    r->error = std::string(name) + ": " + WinINet_ErrorMessage(code);
}

void ReportError(DWORD code, const char* name) { g_DebugConsole.Output("%s: %s\n", name, WinINet_ErrorMessage(code)); }

}  // namespace

void Http_SetResponseHeaders(HttpRequest* r, const char* text) {
    DSLockGuard ds(DS_Lock());
    if (!DSMap_Get(r->responseHeaders)) {
        g_DebugConsole.Output("Unable to find ResponseHeaders map\n");
        return;
    }
    const char* p = text;
    while (*p) {
        const char* end = p;
        while (*end && *end != '\r' && *end != '\n') ++end;
        const std::string line(p, static_cast<size_t>(end - p));
        const size_t sep = line.find(": ");
        if (sep != std::string::npos)
            DSMap_AddString(r->responseHeaders, line.substr(0, sep).c_str(), line.substr(sep + 2).c_str());
        p = *end ? end + 1 : end;
    }
}

namespace {

void ReadResponse(HttpRequest* r, HINTERNET request) {
    char text[64];
    DWORD length = sizeof text;
    r->httpStatus = HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE, text, &length, nullptr)
                        ? static_cast<int32_t>(std::strtol(text, nullptr, 10))
                        : 0;
    DWORD headerSize = 0;
    if (!HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &headerSize, nullptr) &&
        WinINet_GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        std::vector<char> headers(headerSize + 1, 0);
        if (HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, headers.data(), &headerSize, nullptr))
            Http_SetResponseHeaders(r, headers.data());
    }
    r->status = kHttpStatus_Reading;
    length = sizeof text;
    if (HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text, &length, nullptr)) {
        r->contentLength = std::strtoll(text, nullptr, 10);
        // The buffer is made ready for an announced body, as far as a body may be kept at all.
        if (r->contentLength >= static_cast<int64_t>(r->result.size()) && r->contentLength < kHttpMaxResponse)
            r->result.resize(static_cast<size_t>(r->contentLength) + 1);
    }
    std::vector<uint8_t> chunk(kChunkSize);
    for (;;) {
        DWORD read = 0;
        if (!InternetReadFile(request, chunk.data(), kChunkSize, &read)) {
            if (WinINet_GetLastError() == ERROR_IO_PENDING) continue;
            FormatError(r, WinINet_GetLastError(), "InternetReadFile");
            return;
        }
        if (read == 0) {
            r->complete = true;
            return;
        }
        if (static_cast<int64_t>(r->received) + read > kHttpMaxResponse) {
            r->error = "InternetReadFile: the response is larger than the most a request keeps";
            return;
        }
        while (static_cast<size_t>(r->received) + read > r->result.size())
            r->result.resize(std::max<size_t>(r->result.size() * 3 / 2, r->result.size() + read));
        std::memcpy(r->result.data() + r->received, chunk.data(), read);
        r->received += static_cast<int32_t>(read);
    }
}

int32_t Work(HttpRequest* r) {
    char canonical[2048];
    DWORD canonicalLength = sizeof canonical;
    if (!InternetCanonicalizeUrlA(r->url.c_str(), canonical, &canonicalLength, ICU_BROWSER_MODE)) {
        ReportError(WinINet_GetLastError(), "InternetCanonicalizeUrl");
        FormatError(r, WinINet_GetLastError(), "InternetCanonicalizeUrl");
        return -1;
    }
    char host[1024], user[256], password[256], path[2048], extra[2048];
    URL_COMPONENTSA parts{};
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUserName = user;
    parts.dwUserNameLength = sizeof user;
    parts.lpszPassword = password;
    parts.dwPasswordLength = sizeof password;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = sizeof extra;
    if (!InternetCrackUrlA(canonical, 0, 0, &parts)) {
        ReportError(WinINet_GetLastError(), "InternetCanonicalizeUrl");
        FormatError(r, WinINet_GetLastError(), "InternetCanonicalizeUrl");
        return -1;
    }
    std::string hostText = host;
    INTERNET_PORT port = parts.nPort;
    // A port written into the host part (an address the parser left whole) is cut off and used.
    const size_t colon = hostText.find(':');
    if (colon != std::string::npos && hostText.find(':', colon + 1) == std::string::npos) {
        port = static_cast<INTERNET_PORT>(std::strtoul(hostText.c_str() + colon + 1, nullptr, 10));
        hostText.resize(colon);
    }
    const std::string target = std::string(path) + extra;

    HINTERNET connection = InternetConnectA(g_session, hostText.c_str(), port, user[0] ? user : nullptr,
                                            password[0] ? password : nullptr, INTERNET_SERVICE_HTTP, 0, r);
    std::memset(password, 0, sizeof password);
    if (!connection) {
        FormatError(r, WinINet_GetLastError(), "InternetConnect");
        return -1;
    }
    InternetSetOptionA(connection, INTERNET_OPTION_CONNECT_TIMEOUT, &r->connectTimeout, 4);
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
    if (port == INTERNET_DEFAULT_HTTPS_PORT || parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
    if (r->kind == HttpKind::General && r->noCookies) flags |= INTERNET_FLAG_NO_COOKIES;
    const char* method = r->kind == HttpKind::Get ? "GET" : r->kind == HttpKind::Post ? "POST" : r->method.c_str();
    static const char* const kAcceptAll[] = {"*/*", nullptr};
    const bool acceptAll = r->kind == HttpKind::Post || (r->kind == HttpKind::General && r->method != "GET");
    HINTERNET request =
        HttpOpenRequestA(connection, method, target.c_str(), nullptr, nullptr, acceptAll ? kAcceptAll : nullptr, flags, r);
    if (!request) {
        FormatError(r, WinINet_GetLastError(), "HttpOpenRequest");
        InternetCloseHandle(connection);
        return -1;
    }
    r->status = r->kind == HttpKind::General && r->method == "POST" ? kHttpStatus_SendingPost : kHttpStatus_Sending;
    bool sent;
    if (r->kind == HttpKind::Get) {
        sent = HttpSendRequestA(request, nullptr, 0, nullptr, 0);
    } else if (r->kind == HttpKind::Post) {
        const char* type = "Content-Type: application/x-www-form-urlencoded";
        sent = HttpSendRequestA(request, type, static_cast<DWORD>(std::strlen(type)), r->result.data(),
                                static_cast<DWORD>(r->bodyLength));
    } else {
        sent = HttpSendRequestA(request, r->headers.c_str(), static_cast<DWORD>(r->headers.size()),
                                r->bodyLength > 0 ? r->result.data() : nullptr, static_cast<DWORD>(r->bodyLength));
    }
    int32_t code = 0;
    if (!sent && WinINet_GetLastError() != ERROR_IO_PENDING) {
        FormatError(r, WinINet_GetLastError(), "HttpSendRequest");
        code = -1;
    } else {
        ReadResponse(r, request);
    }
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
    return code;
}

void WorkerMain(HttpRequest* r) {
    Work(r);
    std::lock_guard<std::mutex> guard(g_workerLock);
    r->workerFinished = true;
    auto it = std::find(g_abandoned.begin(), g_abandoned.end(), r);
    if (it != g_abandoned.end()) {
        g_abandoned.erase(it);
        g_running.erase(std::remove(g_running.begin(), g_running.end(), r), g_running.end());
        delete r;
    }
}

// False when all workers are busy. Called with the worker lock held.
bool StartThread(HttpRequest* r) {
    if (static_cast<int32_t>(g_running.size()) >= kHttpMaxWorkers) return false;
    r->status = kHttpStatus_Started;
    r->workerStarted = true;
    try {
        std::thread(WorkerMain, r).detach();
    } catch (const std::exception&) {
        // The request is completed at once as failed, so that its event still comes.
        r->workerStarted = false;
        r->error = "Create Http Thread: the thread could not be created";
        g_DebugConsole.Output("%s\n", r->error.c_str());
        r->status = kHttpStatus_Done;
        r->done = true;
        return true;
    }
    g_running.push_back(r);
    return true;
}

bool Make(HttpRequest* r) {
    if (!g_session) {
        g_session = InternetOpenA(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        if (!g_session) {
            ReportError(WinINet_GetLastError(), "InternetOpen");
            if (r->cleanup) r->cleanup(r);
            delete r;
            return false;
        }
    }
    if (!g_NetworkHooks.linkHttpRequest) {
        // No request list: the request could never be delivered.
        if (r->cleanup) r->cleanup(r);
        delete r;
        return true;
    }
    r->id = g_NetworkHooks.linkHttpRequest(r);
    std::lock_guard<std::mutex> guard(g_workerLock);
    if (StartThread(r)) return true;
    r->status = r->kind == HttpKind::Get ? kHttpStatus_WaitGet : r->kind == HttpKind::Post ? kHttpStatus_WaitPost
                                                                                          : kHttpStatus_WaitGeneral;
    g_waiting.push_back(r);
    return false;
}

void SetBody(HttpRequest* r, const uint8_t* body, int32_t length) {
    if (length > static_cast<int32_t>(r->result.size())) r->result.assign(static_cast<size_t>(length), 0xFF);
    if (length > 0) std::memcpy(r->result.data(), body, static_cast<size_t>(length));
    r->bodyLength = length;
}

}  // namespace

HttpRequest::HttpRequest(const char* u, HttpKind k, HttpProcessCallback p, HttpCleanupCallback c, void* data)
    : kind(k), result(kHttpResultBufferSize, 0xFF), url(u ? u : ""), process(p), cleanup(c), userData(data) {
    responseHeaders = DSMap_CreateFromValues(0);
}

HttpRequest::~HttpRequest() {
    if (responseHeaders >= 0) DSMap_Destroy(responseHeaders);
}

bool Http_Get(const char* url, HttpProcessCallback process, HttpCleanupCallback cleanup, void* userData) {
    auto* r = new HttpRequest(url, HttpKind::Get, process, cleanup, userData);
    r->connectTimeout = g_HttpConnectTimeout;
    return Make(r);
}

bool Http_Post(const char* url, const char* body, HttpProcessCallback process, HttpCleanupCallback cleanup,
               void* userData) {
    auto* r = new HttpRequest(url, HttpKind::Post, process, cleanup, userData);
    r->connectTimeout = g_HttpConnectTimeout;
    const char* text = body ? body : "";
    SetBody(r, reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(std::strlen(text)));
    return Make(r);
}

bool Http_Request(const char* url, const char* method, const char* headers, const uint8_t* body,
                  HttpProcessCallback process, HttpCleanupCallback cleanup, void* userData, uint32_t connectTimeout,
                  int32_t bodyLength, bool noCookies) {
    auto* r = new HttpRequest(url, HttpKind::General, process, cleanup, userData);
    r->connectTimeout = connectTimeout;
    r->method = method ? method : "GET";
    r->headers = headers ? headers : "";
    r->noCookies = noCookies;
    if (body) {
        const int32_t n = bodyLength == -1 ? static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(body)))
                                           : bodyLength;
        SetBody(r, body, n < 0 ? 0 : n);
    }
    return Make(r);
}

void Http_ProcessWorkers() {
    std::lock_guard<std::mutex> guard(g_workerLock);
    for (size_t i = 0; i < g_running.size();) {
        HttpRequest* r = g_running[i];
        if (!r->workerFinished) {
            ++i;
            continue;
        }
        if (!r->error.empty() && g_HttpUsed) g_DebugConsole.Output("HttpError:%s\n", r->error.c_str());
        r->status = kHttpStatus_Done;
        r->done = true;
        g_running[i] = g_running.back();
        g_running.pop_back();
    }
    while (!g_waiting.empty() && static_cast<int32_t>(g_running.size()) < kHttpMaxWorkers) {
        HttpRequest* r = g_waiting.front();
        g_waiting.pop_front();
        StartThread(r);
    }
}

int32_t Http_Deliver(HttpRequest* r, int32_t* mapId) {
    *mapId = -1;
    return r->process ? r->process(r, r->userData, mapId) : 0;
}

void Http_Cleanup(HttpRequest* r) {
    if (r->cleanup) r->cleanup(r);
    r->cleanup = nullptr;
}

void Http_DeleteRequest(HttpRequest* r) {
    if (!r) return;
    std::lock_guard<std::mutex> guard(g_workerLock);
    g_waiting.erase(std::remove(g_waiting.begin(), g_waiting.end(), r), g_waiting.end());
    if (r->workerStarted && !r->workerFinished) {
        // The headers map goes now, on the main thread: once the game's maps are gone (a restart), its id may
        // name a new map of the game, which the worker must neither fill nor destroy.
        {
            DSLockGuard ds(DS_Lock());
            if (r->responseHeaders >= 0) DSMap_Destroy(r->responseHeaders);
            r->responseHeaders = -1;
        }
        g_abandoned.push_back(r);
        return;
    }
    g_running.erase(std::remove(g_running.begin(), g_running.end(), r), g_running.end());
    delete r;
}

int32_t Http_WaitingCount() {
    std::lock_guard<std::mutex> guard(g_workerLock);
    return static_cast<int32_t>(g_waiting.size());
}

int32_t Http_RunningCount() {
    std::lock_guard<std::mutex> guard(g_workerLock);
    return static_cast<int32_t>(g_running.size());
}

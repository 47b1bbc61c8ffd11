/*
 * Answers the WinINet calls for HTTP with libcurl, which is loaded on first use. Handles form a
 * chain of session, connection and request held by plain pointers, so a parent must stay open
 * while its children are in use. No request goes out until HttpSendRequestA, which builds a curl
 * transfer and drives it on the calling thread until body data arrives or it ends;
 * InternetReadFile then drives it further as bytes are wanted. Curl's callbacks leave headers and
 * body in the request, where the query and read calls pick them up. Failures become WinINet codes
 * kept per thread.
 */
#include "os/wininet/WinINet.h"

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "os/kernel32/OS_Library.h"

namespace {

// libcurl is loaded when a game first opens an HTTP session or takes a URL apart.
#define CURL_FUNCTIONS(X) X(curl_easy_cleanup) X(curl_easy_getinfo) X(curl_easy_init) X(curl_easy_setopt) \
    X(curl_free) X(curl_global_init) X(curl_multi_add_handle) X(curl_multi_cleanup) X(curl_multi_info_read) \
    X(curl_multi_init) X(curl_multi_perform) X(curl_multi_poll) X(curl_multi_remove_handle) X(curl_share_cleanup) \
    X(curl_share_init) X(curl_share_setopt) X(curl_slist_append) X(curl_slist_free_all) X(curl_url) \
    X(curl_url_cleanup) X(curl_url_get) X(curl_url_set)
struct LibraryFunctions {
    CURL_FUNCTIONS(OS_LIBRARY_MEMBER)
};
LibraryFunctions s_curl;
const char* const kCurlFiles[] = {TAVELL_SONAME_CURL, nullptr};
const OS_LibrarySymbol kCurlSymbols[] = {CURL_FUNCTIONS(OS_LIBRARY_SYMBOL)};
OS_LazyLibrary s_curlLibrary{"HTTP", kCurlFiles, kCurlSymbols, std::size(kCurlSymbols), &s_curl};

// One code per thread, as on Windows: it must be read by the thread whose call failed, before that
// thread makes another call here.
thread_local DWORD t_lastError = 0;

bool Fail(DWORD code) {
    t_lastError = code;
    return false;
}

// A stalled transfer (under one byte a second for this long) ends with a time-out.
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 10;

}  // namespace

enum class HandleKind { Session, Connection, Request };

// One type serves the three kinds, and kind tells which group of fields is in use.
// connectTimeoutMs stands under the session but matters in all three: each child copies its
// parent's value when it is opened, and the send uses the request's.
struct InternetHandle {
    HandleKind kind;
    // Session.
    std::string agent;
    CURLSH* share = nullptr;
    // One mutex for each kind of data curl can share, indexed by curl_lock_data, so requests on
    // different threads can use one session.
    std::mutex shareLocks[CURL_LOCK_DATA_LAST];
    DWORD connectTimeoutMs = 60000;
    // Connection.
    InternetHandle* session = nullptr;
    std::string host, user, password;
    INTERNET_PORT port = 0;
    // Request.
    InternetHandle* connection = nullptr;
    std::string verb, path;
    DWORD flags = 0;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headerList = nullptr;
    // curl keeps a pointer to these bytes and does not copy them, so they must stay unchanged
    // until the transfer is released.
    std::vector<uint8_t> body;
    std::string rawHeaders;  // the final response's lines, "\r\n" each
    std::vector<uint8_t> pending;
    size_t pendingAt = 0;
    // Set by the first body bytes or by the end of the transfer, not by the header callback: a
    // head may belong to a redirect that is still being followed.
    bool headersDone = false;
    bool done = false;
    CURLcode result = CURLE_OK;
};

namespace {

// Shared and exclusive access take the same lock, as a plain mutex has a single mode. user is the
// session set through CURLSHOPT_USERDATA.
void ShareLock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<InternetHandle*>(user)->shareLocks[data].lock();
}
void ShareUnlock(CURL*, curl_lock_data data, void* user) { static_cast<InternetHandle*>(user)->shareLocks[data].unlock(); }

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<InternetHandle*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    // Every response of a redirect chain starts again with its status line; only the last one is kept.
    if (line.compare(0, 5, "HTTP/") == 0) r->rawHeaders.clear();
    // Past 1 MiB lines are dropped, yet n is still returned, because curl aborts the transfer when
    // the callback reports fewer bytes than it was given. The blank line that ends a head becomes
    // a bare "\r\n", which HeadArrived looks for.
    if (r->rawHeaders.size() < 1024 * 1024) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        r->rawHeaders += line;
        r->rawHeaders += "\r\n";
    }
    return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<InternetHandle*>(user);
    const size_t n = size * count;
    r->headersDone = true;
    if (r->pendingAt > 0 && r->pendingAt == r->pending.size()) {
        r->pending.clear();
        r->pendingAt = 0;
    }
    r->pending.insert(r->pending.end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + n);
    return n;
}

// Several curl codes can share one WinINet code: a body that ends short of its Content-Length
// gives CURLE_PARTIAL_FILE and so ERROR_INTERNET_CONNECTION_ABORTED. Codes without a case become
// ERROR_INTERNET_INTERNAL_ERROR.
DWORD Translate(CURLcode c) {
    switch (c) {
        case CURLE_OK: return ERROR_SUCCESS;
        case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
        case CURLE_COULDNT_RESOLVE_HOST: case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
        case CURLE_TOO_MANY_REDIRECTS: return ERROR_HTTP_REDIRECT_FAILED;
        case CURLE_PEER_FAILED_VERIFICATION: return ERROR_INTERNET_SEC_CERT_ERRORS;
        case CURLE_SSL_CONNECT_ERROR: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        case CURLE_RECV_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
        case CURLE_SEND_ERROR: case CURLE_GOT_NOTHING: case CURLE_PARTIAL_FILE:
            return ERROR_INTERNET_CONNECTION_ABORTED;
        case CURLE_WEIRD_SERVER_REPLY: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        default: return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

// Runs the transfer until the condition holds or it ends.
template <typename Until>
void Pump(InternetHandle* r, Until until) {
    // Testing the condition first means that a read with buffered bytes returns without touching
    // the network, and a finished transfer is not driven again.
    while (!r->done && !until()) {
        int running = 0;
        s_curl.curl_multi_perform(r->multi, &running);
        int left = 0;
        // Completion is reported only through this queue. headersDone is set as well, so that an
        // answer without a body, or a failure, also ends the wait in HttpSendRequestA.
        while (CURLMsg* m = s_curl.curl_multi_info_read(r->multi, &left)) {
            if (m->msg == CURLMSG_DONE) {
                r->done = true;
                r->headersDone = true;
                r->result = m->data.result;
            }
        }
        if (r->done || until()) break;
        // Sleeps until a socket of the transfer is ready, for 100 ms at the longest, so that
        // curl's own time-outs are still noticed.
        s_curl.curl_multi_poll(r->multi, nullptr, 0, 100, nullptr);
    }
}

// The order matters: the easy handle leaves the multi handle before either is destroyed, and the
// header list goes last because curl only points at it. Clearing the pointers lets a request be
// sent again when its curl handles could not be created.
void ReleaseRequest(InternetHandle* r) {
    if (r->multi && r->easy) s_curl.curl_multi_remove_handle(r->multi, r->easy);
    if (r->easy) s_curl.curl_easy_cleanup(r->easy);
    if (r->multi) s_curl.curl_multi_cleanup(r->multi);
    s_curl.curl_slist_free_all(r->headerList);
    r->easy = nullptr;
    r->multi = nullptr;
    r->headerList = nullptr;
}

// True once the final answer's head is complete: its blank line ends the kept lines.
bool HeadArrived(const InternetHandle* r) {
    const std::string& h = r->rawHeaders;
    return h.size() >= 4 && h.compare(h.size() - 4, 4, "\r\n\r\n") == 0;
}

// Header names are compared without regard to case, and the colon must follow directly: "expect:
// x" matches "Expect", "Expected: x" does not.
bool HasHeader(const std::vector<std::string>& lines, const char* name) {
    const size_t n = std::strlen(name);
    for (const std::string& l : lines) {
        if (l.size() <= n || l[n] != ':') continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i)
            same = std::tolower(static_cast<unsigned char>(l[i])) == std::tolower(static_cast<unsigned char>(name[i]));
        if (same) return true;
    }
    return false;
}

}  // namespace

DWORD WinINet_GetLastError() { return t_lastError; }

const char* WinINet_ErrorMessage(DWORD code) {
    switch (code) {
        case ERROR_SUCCESS: return "The operation completed successfully.";
        case ERROR_INTERNET_OUT_OF_HANDLES: return "No more handles could be generated at this time.";
        case ERROR_INTERNET_TIMEOUT: return "The operation timed out";
        case ERROR_INTERNET_INTERNAL_ERROR: return "An internal error occurred in the Microsoft Internet extensions.";
        case ERROR_INTERNET_INVALID_URL: return "The URL is invalid.";
        case ERROR_INTERNET_UNRECOGNIZED_SCHEME: return "The URL does not use a recognized protocol";
        case ERROR_INTERNET_NAME_NOT_RESOLVED: return "The server name or address could not be resolved";
        case ERROR_INTERNET_INCORRECT_HANDLE_STATE: return "The requested operation cannot be carried out in the current state";
        case ERROR_INTERNET_CANNOT_CONNECT: return "A connection with the server could not be established";
        case ERROR_INTERNET_CONNECTION_ABORTED: return "The connection with the server was terminated abnormally";
        case ERROR_INTERNET_CONNECTION_RESET: return "The connection with the server was reset";
        case ERROR_INTERNET_SEC_CERT_ERRORS: return "The server's security certificate could not be verified";
        case ERROR_HTTP_HEADER_NOT_FOUND: return "The requested header was not found";
        case ERROR_HTTP_INVALID_SERVER_RESPONSE: return "The server returned an invalid or unrecognized response";
        case ERROR_HTTP_REDIRECT_FAILED: return "The redirection failed";
        case ERROR_INTERNET_SECURITY_CHANNEL_ERROR: return "A security channel error occurred";
        default: return "An unknown error occurred";
    }
}

HINTERNET InternetOpenA(const char* agent, DWORD, const char*, const char*, DWORD) {
    static std::once_flag once;
    static bool ready = false;
    // Loading and curl_global_init run once per process, and a failure is remembered: later calls
    // fail too instead of trying again.
    std::call_once(once, [] {
        ready = OS_LazyLibrary_Load(s_curlLibrary) && s_curl.curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
    if (!ready) {
        Fail(ERROR_INTERNET_INTERNAL_ERROR);
        return nullptr;
    }
    auto* s = new InternetHandle();
    s->kind = HandleKind::Session;
    s->agent = agent ? agent : "";
    s->share = s_curl.curl_share_init();
    if (s->share) {
        s_curl.curl_share_setopt(s->share, CURLSHOPT_LOCKFUNC, ShareLock);
        s_curl.curl_share_setopt(s->share, CURLSHOPT_UNLOCKFUNC, ShareUnlock);
        s_curl.curl_share_setopt(s->share, CURLSHOPT_USERDATA, s);
        // Cookies set by one answer are thereby available to later requests of the same session
        // that use cookies.
        s_curl.curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        s_curl.curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    t_lastError = 0;
    return s;
}

// Only records the target; no connection is opened yet, so an unreachable host shows up in
// HttpSendRequestA. An empty host and a handle that is not a session both give
// ERROR_INTERNET_INVALID_URL.
HINTERNET InternetConnectA(HINTERNET session, const char* host, INTERNET_PORT port, const char* user,
                           const char* password, DWORD, DWORD, void*) {
    if (!session || session->kind != HandleKind::Session || !host || !*host) {
        Fail(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    auto* c = new InternetHandle();
    c->kind = HandleKind::Connection;
    c->session = session;
    c->host = host;
    c->port = port;
    c->user = user ? user : "";
    c->password = password ? password : "";
    c->connectTimeoutMs = session->connectTimeoutMs;
    t_lastError = 0;
    return c;
}

// An absent or empty verb means GET, and an empty path means "/". The path is later appended right
// after the port, so it must begin with its own slash.
HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb, const char* path, const char*, const char*,
                           const char* const*, DWORD flags, void*) {
    if (!connection || connection->kind != HandleKind::Connection) {
        Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        return nullptr;
    }
    auto* r = new InternetHandle();
    r->kind = HandleKind::Request;
    r->connection = connection;
    r->verb = verb && *verb ? verb : "GET";
    r->path = path && *path ? path : "/";
    r->flags = flags;
    r->connectTimeoutMs = connection->connectTimeoutMs;
    t_lastError = 0;
    return r;
}

// Changes just this handle. With 5000 set on a session, connections opened afterwards start with
// 5000 ms, while those already open keep their value.
bool InternetSetOptionA(HINTERNET handle, DWORD option, const void* value, DWORD length) {
    if (!handle || option != INTERNET_OPTION_CONNECT_TIMEOUT || length != 4) return Fail(ERROR_INTERNET_INTERNAL_ERROR);
    std::memcpy(&handle->connectTimeoutMs, value, 4);
    t_lastError = 0;
    return true;
}

bool HttpSendRequestA(HINTERNET r, const char* headers, DWORD headersLength, const void* body, DWORD bodyLength) {
    // A request is sent once: easy stays set after a send, even one whose transfer failed, so a
    // repeat needs a new request handle.
    if (!r || r->kind != HandleKind::Request || r->easy) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    InternetHandle* c = r->connection;
    InternetHandle* session = c->session;
    const bool secure = (r->flags & INTERNET_FLAG_SECURE) != 0;
    std::string host = c->host;
    // An IPv6 literal contains colons itself, so it needs brackets to keep the port that follows
    // apart.
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    const std::string url = std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(c->port) + r->path;

    r->easy = s_curl.curl_easy_init();
    r->multi = s_curl.curl_multi_init();
    if (!r->easy || !r->multi) {
        ReleaseRequest(r);
        return Fail(ERROR_INTERNET_OUT_OF_HANDLES);
    }
    CURL* e = r->easy;
    s_curl.curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    s_curl.curl_easy_setopt(e, CURLOPT_USERAGENT, session->agent.c_str());
    s_curl.curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    s_curl.curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    s_curl.curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    s_curl.curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    s_curl.curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r->connectTimeoutMs));
    // The limit is on stalling and not on total time, so a long download at a steady pace is not
    // cut off; curl reports a stall as CURLE_OPERATION_TIMEDOUT.
    s_curl.curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    s_curl.curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    s_curl.curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    s_curl.curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    s_curl.curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    s_curl.curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    s_curl.curl_easy_setopt(e, CURLOPT_HEADERDATA, r);
    s_curl.curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    s_curl.curl_easy_setopt(e, CURLOPT_WRITEDATA, r);
    if (session->share) s_curl.curl_easy_setopt(e, CURLOPT_SHARE, session->share);
    // The session's cookie store, unless the request carries its own cookies.
    if (!(r->flags & INTERNET_FLAG_NO_COOKIES)) s_curl.curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    if (!c->user.empty()) s_curl.curl_easy_setopt(e, CURLOPT_USERNAME, c->user.c_str());
    if (!c->password.empty()) s_curl.curl_easy_setopt(e, CURLOPT_PASSWORD, c->password.c_str());

    std::vector<std::string> lines;
    if (headers) {
        const std::string text(headers, headersLength == 0xFFFFFFFFu ? std::strlen(headers) : headersLength);
        size_t at = 0;
        // Splits at each CR or LF and skips empty pieces. In "A: 1\r\nB: 2" the first line ends at
        // 4; the search from 5 finds "\n" at once and adds nothing; the next starts at 6 and gives
        // "B: 2".
        while (at < text.size()) {
            size_t end = text.find_first_of("\r\n", at);
            if (end == std::string::npos) end = text.size();
            if (end > at) lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
    }
    for (const std::string& l : lines) r->headerList = s_curl.curl_slist_append(r->headerList, l.c_str());
    // What the caller did not ask for is not sent: no "Expect: 100-continue", and no form content type of a body.
    if (!HasHeader(lines, "Expect")) r->headerList = s_curl.curl_slist_append(r->headerList, "Expect:");
    if (body && !HasHeader(lines, "Content-Type")) r->headerList = s_curl.curl_slist_append(r->headerList, "Content-Type:");
    s_curl.curl_easy_setopt(e, CURLOPT_HTTPHEADER, r->headerList);

    // Without NOBODY curl would wait for a body that an answer to HEAD does not have, whatever its
    // Content-Length says.
    if (r->verb == "HEAD") {
        s_curl.curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (body || r->verb != "GET") {
        r->body.assign(static_cast<const uint8_t*>(body), static_cast<const uint8_t*>(body) + (body ? bodyLength : 0));
        // The explicit size lets a body contain zero bytes; otherwise curl would take its length
        // with strlen.
        s_curl.curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->body.size()));
        s_curl.curl_easy_setopt(e, CURLOPT_POSTFIELDS, r->body.empty() ? "" : reinterpret_cast<const char*>(r->body.data()));
        // POSTFIELDS has made this a POST for curl; this replaces only the method word, so PUT or
        // PATCH carries the body the same way.
        if (r->verb != "POST") s_curl.curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r->verb.c_str());
        if (!body && r->verb != "POST") {
            // A bodiless request of another method sends no body at all.
            s_curl.curl_easy_setopt(e, CURLOPT_POSTFIELDS, nullptr);
            // HTTPGET switches curl back from POST to a transfer without a body, and the custom
            // verb keeps, for example, DELETE as the method word.
            s_curl.curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
            s_curl.curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r->verb.c_str());
        }
    }
    s_curl.curl_multi_add_handle(r->multi, e);
    // Returns with the transfer possibly still under way; the rest of the body is fetched by
    // InternetReadFile.
    Pump(r, [r] { return r->headersDone; });
    // A transfer that failed after the whole head of the answer arrived has sent the request: its status, headers
    // and the body bytes that came are read, and the failure is the read's. Whether the failure is seen here or
    // only by the read depends on how the bytes arrived.
    if (r->done && r->result != CURLE_OK && !HeadArrived(r)) return Fail(Translate(r->result));
    t_lastError = 0;
    return true;
}

bool HttpQueryInfoA(HINTERNET r, DWORD level, void* buffer, DWORD* length, DWORD*) {
    if (!r || r->kind != HandleKind::Request || !r->easy) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    const bool number = (level & HTTP_QUERY_FLAG_NUMBER) != 0;
    // The flag is split off so that the comparisons below see the bare header number.
    level &= ~HTTP_QUERY_FLAG_NUMBER;
    std::string text;
    if (level == HTTP_QUERY_STATUS_CODE) {
        long code = 0;
        s_curl.curl_easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &code);
        if (code == 0) return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
        text = std::to_string(code);
    } else if (level == HTTP_QUERY_CONTENT_LENGTH) {
        bool found = false;
        size_t at = 0;
        // Walks the kept lines one by one; if Content-Length occurs more than once, the last value
        // wins.
        while (at < r->rawHeaders.size()) {
            const size_t end = r->rawHeaders.find("\r\n", at);
            const std::string line = r->rawHeaders.substr(at, end - at);
            at = end == std::string::npos ? r->rawHeaders.size() : end + 2;
            if (line.size() > 15 && strncasecmp(line.c_str(), "Content-Length:", 15) == 0) {
                size_t v = 15;
                while (v < line.size() && line[v] == ' ') ++v;
                text = line.substr(v);
                found = true;
            }
        }
        if (!found) return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
    } else if (level == HTTP_QUERY_RAW_HEADERS_CRLF) {
        text = r->rawHeaders;
    } else {
        return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
    }
    if (number) {
        if (*length < 4) {
            *length = 4;
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        const uint32_t value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
        std::memcpy(buffer, &value, 4);
        *length = 4;
        t_lastError = 0;
        return true;
    }
    // A null buffer asks for the size. The size reported on failure counts the terminator and the
    // one on success does not: for "404" that is 4 and then 3.
    if (!buffer || *length < text.size() + 1) {
        *length = static_cast<DWORD>(text.size() + 1);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *length = static_cast<DWORD>(text.size());
    t_lastError = 0;
    return true;
}

bool InternetReadFile(HINTERNET r, void* buffer, DWORD toRead, DWORD* read) {
    *read = 0;
    if (!r || r->kind != HandleKind::Request || !r->easy) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    // Waits for at least one byte, not for toRead bytes, so a short count is normal and does not
    // mean the end.
    Pump(r, [r] { return r->pending.size() > r->pendingAt; });
    const size_t waiting = r->pending.size() - r->pendingAt;
    // Nothing waiting after Pump means that the transfer has ended: success with *read at 0 is the
    // end of the body, otherwise the curl result is reported. Bytes that came before a failure are
    // thus delivered first.
    if (waiting == 0) {
        if (r->result != CURLE_OK) return Fail(Translate(r->result));
        t_lastError = 0;
        return true;
    }
    const size_t n = waiting < toRead ? waiting : toRead;
    std::memcpy(buffer, r->pending.data() + r->pendingAt, n);
    r->pendingAt += n;
    if (r->pendingAt == r->pending.size()) {
        r->pending.clear();
        r->pendingAt = 0;
    }
    *read = static_cast<DWORD>(n);
    t_lastError = 0;
    return true;
}

bool InternetCloseHandle(HINTERNET h) {
    if (!h) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (h->kind == HandleKind::Request) ReleaseRequest(h);
    // curl refuses to clean up a share that an easy handle still uses, so the session's requests
    // must be closed before it.
    if (h->kind == HandleKind::Session && h->share) s_curl.curl_share_cleanup(h->share);
    delete h;
    t_lastError = 0;
    return true;
}

bool InternetCanonicalizeUrlA(const char* url, char* out, DWORD* length, DWORD) {
    if (!url) return Fail(ERROR_INTERNET_INVALID_URL);
    std::string s;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p; ++p) {
        // Escapes spaces, control characters and bytes outside ASCII: "a b" becomes "a%20b". A "%"
        // is kept, so text that is escaped already is not escaped twice.
        if (*p <= 0x20 || *p >= 0x7F) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", *p);
            s += hex;
        } else {
            s += static_cast<char>(*p);
        }
    }
    if (*length < s.size() + 1) {
        *length = static_cast<DWORD>(s.size() + 1);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(out, s.c_str(), s.size() + 1);
    *length = static_cast<DWORD>(s.size());
    t_lastError = 0;
    return true;
}

bool InternetCrackUrlA(const char* url, DWORD, DWORD, URL_COMPONENTSA* parts) {
    if (!OS_LazyLibrary_Load(s_curlLibrary)) return Fail(ERROR_INTERNET_INTERNAL_ERROR);
    CURLU* u = s_curl.curl_url();
    if (!u) return Fail(ERROR_INTERNET_OUT_OF_HANDLES);
    // The flag lets curl parse schemes it does not support, so that such a URL reaches the scheme
    // test below and gets its own error code.
    if (!url || s_curl.curl_url_set(u, CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        s_curl.curl_url_cleanup(u);
        return Fail(ERROR_INTERNET_INVALID_URL);
    }
    auto part = [u](CURLUPart which, unsigned flags = 0) {
        char* text = nullptr;
        std::string value;
        if (s_curl.curl_url_get(u, which, &text, flags) == CURLUE_OK && text) value = text;
        s_curl.curl_free(text);
        return value;
    };
    const std::string scheme = part(CURLUPART_SCHEME);
    parts->nScheme = scheme == "http" ? INTERNET_SCHEME_HTTP : scheme == "https" ? INTERNET_SCHEME_HTTPS
                                                                                  : INTERNET_SCHEME_UNKNOWN;
    if (parts->nScheme == INTERNET_SCHEME_UNKNOWN) {
        s_curl.curl_url_cleanup(u);
        return Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    }
    // With this flag curl fills in the scheme's port when the URL has none, such as 443 for https.
    const std::string port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    parts->nPort = static_cast<INTERNET_PORT>(std::strtoul(port.c_str(), nullptr, 10));
    std::string host = part(CURLUPART_HOST);
    // curl keeps the brackets of an IPv6 literal; HttpSendRequestA puts them back when it builds
    // the URL.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string query = part(CURLUPART_QUERY);
    const std::string extra = query.empty() ? std::string() : "?" + query;
    // Pairs each output with a copy of its value, so u can be released before the loop that may
    // return early.
    struct Target {
        char* buffer;
        DWORD* length;
        std::string value;
    } targets[] = {{parts->lpszHostName, &parts->dwHostNameLength, host},
                   {parts->lpszUserName, &parts->dwUserNameLength, part(CURLUPART_USER)},
                   {parts->lpszPassword, &parts->dwPasswordLength, part(CURLUPART_PASSWORD)},
                   {parts->lpszUrlPath, &parts->dwUrlPathLength, part(CURLUPART_PATH)},
                   {parts->lpszExtraInfo, &parts->dwExtraInfoLength, extra}};
    s_curl.curl_url_cleanup(u);
    for (Target& t : targets) {
        // A null buffer or a length of 0 marks a part the caller does not want.
        if (!t.buffer || *t.length == 0) continue;
        if (*t.length < t.value.size() + 1) return Fail(ERROR_INSUFFICIENT_BUFFER);
        std::memcpy(t.buffer, t.value.c_str(), t.value.size() + 1);
        *t.length = static_cast<DWORD>(t.value.size());
    }
    t_lastError = 0;
    return true;
}

bool InternetGetConnectedState(DWORD* flags, DWORD) {
    if (flags) *flags = 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    // Looks at the local interfaces only and does not test whether a host can be reached. Entries
    // without an address are skipped first, because the family is read through ifa_addr.
    for (ifaddrs* a = list; a && !connected; a = a->ifa_next) {
        if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK)) continue;
        if (!(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING)) continue;
        connected = a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6;
    }
    freeifaddrs(list);
    // An active interface is reported as LAN whatever its type, so Wi-Fi gives the same flag.
    if (connected && flags) *flags = INTERNET_CONNECTION_LAN;
    return connected;
}

// The HTTP client layer over libcurl, in the shape of the WinINet calls the HTTP workers make: a session, a
// connection to a host, a request opened on it, sent, its status and headers queried and its body read in chunks.
// Each call blocks its thread (the workers are threads of their own). Redirects are followed (at most 10, to
// http and https only), cookies are kept per session unless a request asks for none, TLS peers are verified
// against the system's trust store (SSL_CERT_FILE names another), and a transfer that stalls for a minute ends.
//
//   HINTERNET session = InternetOpenA("Agent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
//   HINTERNET c = InternetConnectA(session, "example.org", 443, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, nullptr);
//   HINTERNET r = HttpOpenRequestA(c, "GET", "/x", nullptr, nullptr, nullptr, INTERNET_FLAG_SECURE, nullptr);
//   HttpSendRequestA(r, nullptr, 0, nullptr, 0);
//   while (InternetReadFile(r, chunk, sizeof chunk, &n) && n > 0) ...
#pragma once

#include <cstdint>

using DWORD = uint32_t;
using INTERNET_PORT = uint16_t;
struct InternetHandle;
using HINTERNET = InternetHandle*;

enum : DWORD {
    INTERNET_OPEN_TYPE_PRECONFIG = 0,
    INTERNET_SERVICE_HTTP = 3,
    INTERNET_FLAG_RELOAD = 0x80000000u,
    INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000u,
    INTERNET_FLAG_SECURE = 0x00800000u,
    INTERNET_FLAG_NO_COOKIES = 0x00080000u,
    INTERNET_OPTION_CONNECT_TIMEOUT = 2,
    ICU_BROWSER_MODE = 0x02000000u,
    HTTP_QUERY_CONTENT_LENGTH = 5,
    HTTP_QUERY_STATUS_CODE = 19,
    HTTP_QUERY_RAW_HEADERS_CRLF = 22,
    HTTP_QUERY_FLAG_NUMBER = 0x20000000u,
};

enum INTERNET_SCHEME : int32_t {
    INTERNET_SCHEME_UNKNOWN = -1,
    INTERNET_SCHEME_HTTP = 3,
    INTERNET_SCHEME_HTTPS = 4,
};
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

// Error codes of WinINet_GetLastError.
enum : DWORD {
    ERROR_SUCCESS = 0,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_IO_PENDING = 997,
    ERROR_INTERNET_OUT_OF_HANDLES = 12001,
    ERROR_INTERNET_TIMEOUT = 12002,
    ERROR_INTERNET_INTERNAL_ERROR = 12004,
    ERROR_INTERNET_INVALID_URL = 12005,
    ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006,
    ERROR_INTERNET_NAME_NOT_RESOLVED = 12007,
    ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019,
    ERROR_INTERNET_CANNOT_CONNECT = 12029,
    ERROR_INTERNET_CONNECTION_ABORTED = 12030,
    ERROR_INTERNET_CONNECTION_RESET = 12031,
    ERROR_INTERNET_SEC_CERT_ERRORS = 12055,
    ERROR_HTTP_HEADER_NOT_FOUND = 12150,
    ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152,
    ERROR_HTTP_REDIRECT_FAILED = 12156,
    ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157,
};

// The parts InternetCrackUrlA fills: each text part is a buffer of the given length (0: not wanted).
struct URL_COMPONENTSA {
    INTERNET_SCHEME nScheme;
    char* lpszHostName;
    DWORD dwHostNameLength;
    INTERNET_PORT nPort;
    char* lpszUserName;
    DWORD dwUserNameLength;
    char* lpszPassword;
    DWORD dwPasswordLength;
    char* lpszUrlPath;
    DWORD dwUrlPathLength;
    char* lpszExtraInfo;
    DWORD dwExtraInfoLength;
};

// The error of the calling thread's last call (0 when it succeeded).
DWORD WinINet_GetLastError();
// The message text of an error code (never null).
const char* WinINet_ErrorMessage(DWORD code);

HINTERNET InternetOpenA(const char* agent, DWORD accessType, const char* proxy, const char* proxyBypass, DWORD flags);
HINTERNET InternetConnectA(HINTERNET session, const char* host, INTERNET_PORT port, const char* user,
                           const char* password, DWORD service, DWORD flags, void* context);
HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb, const char* path, const char* version,
                           const char* referrer, const char* const* acceptTypes, DWORD flags, void* context);
bool InternetSetOptionA(HINTERNET handle, DWORD option, const void* value, DWORD length);
// Sends the request and waits for the response's status and headers.
bool HttpSendRequestA(HINTERNET request, const char* headers, DWORD headersLength, const void* body,
                      DWORD bodyLength);
// Status code and content length as text (or a 32-bit number with HTTP_QUERY_FLAG_NUMBER); the raw header lines
// of the final response, each ended by "\r\n", and an empty line. A buffer too small gives
// ERROR_INSUFFICIENT_BUFFER with length the size needed.
bool HttpQueryInfoA(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* length, DWORD* index);
// Up to toRead bytes of the body; *read = 0 at its end.
bool InternetReadFile(HINTERNET request, void* buffer, DWORD toRead, DWORD* read);
bool InternetCloseHandle(HINTERNET handle);
// Escapes unsafe characters (spaces and controls as %XX) into out; ERROR_INSUFFICIENT_BUFFER when it is short.
bool InternetCanonicalizeUrlA(const char* url, char* out, DWORD* length, DWORD flags);
bool InternetCrackUrlA(const char* url, DWORD urlLength, DWORD flags, URL_COMPONENTSA* parts);

// The system's Internet-connection state: true when a network interface other than loopback is up and running
// with an address. flags (when given) receives INTERNET_CONNECTION_LAN then, else 0.
enum : DWORD { INTERNET_CONNECTION_LAN = 0x02 };
bool InternetGetConnectedState(DWORD* flags, DWORD reserved);

/*
 * Runs TLS client sessions over sockets that are already connected, calling OpenSSL through a
 * table of function pointers that is filled on first use. Channels share one context with the
 * verification settings, while each has its own SSL object and error text. A caller creates a
 * channel, repeats the handshake until it is done, then reads and writes; results that are not
 * byte counts go through one mapping to the kTls_ codes.
 */
#include "os/winhttp/TlsChannel.h"

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/random.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

#include "os/kernel32/OS_Library.h"

struct TlsChannel {
    SSL* ssl = nullptr;
    std::string error;
};

namespace {

// OpenSSL is loaded when a game first opens a secure WebSocket (or when the system has no random source).
#define SSL_FUNCTIONS(X) X(ERR_clear_error) X(ERR_error_string_n) X(ERR_get_error) X(RAND_bytes) X(SSL_CTX_ctrl) \
    X(SSL_CTX_new) X(SSL_CTX_set_default_verify_paths) X(SSL_CTX_set_verify) X(SSL_ctrl) X(SSL_do_handshake) \
    X(SSL_free) X(SSL_get0_param) X(SSL_get_error) X(SSL_get_verify_result) X(SSL_new) X(SSL_pending) X(SSL_read) \
    X(SSL_set_connect_state) X(SSL_set_fd) X(SSL_shutdown) X(SSL_write) X(TLS_client_method) \
    X(X509_VERIFY_PARAM_set1_host) X(X509_VERIFY_PARAM_set1_ip_asc) X(X509_VERIFY_PARAM_set_hostflags) \
    X(X509_verify_cert_error_string)
struct LibraryFunctions {
    SSL_FUNCTIONS(OS_LIBRARY_MEMBER)
};
LibraryFunctions s_ssl;
const char* const kSslFiles[] = {TAVELL_SONAME_CRYPTO, TAVELL_SONAME_SSL, nullptr};
const OS_LibrarySymbol kSslSymbols[] = {SSL_FUNCTIONS(OS_LIBRARY_SYMBOL)};
OS_LazyLibrary s_sslLibrary{"TLS", kSslFiles, kSslSymbols, std::size(kSslSymbols), &s_ssl};

// The setup runs once for the process; if it fails, ctx stays null and later calls return null
// without trying again.
SSL_CTX* Context() {
    static std::once_flag once;
    static SSL_CTX* ctx = nullptr;
    std::call_once(once, [] {
        if (!OS_LazyLibrary_Load(s_sslLibrary)) return;
        ctx = s_ssl.SSL_CTX_new(s_ssl.TLS_client_method());
        if (!ctx) return;
        // SSL_CTX_set_min_proto_version is a macro over this call, so there is no symbol of that
        // name to load.
        s_ssl.SSL_CTX_ctrl(ctx, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
        s_ssl.SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        s_ssl.SSL_CTX_set_default_verify_paths(ctx);
    });
    return ctx;
}

// Must follow the failing call directly on the same thread, because SSL_get_error also looks at
// that thread's error queue.
int Outcome(TlsChannel* t, int r) {
    switch (s_ssl.SSL_get_error(t->ssl, r)) {
        case SSL_ERROR_WANT_READ: return kTls_WantRead;
        case SSL_ERROR_WANT_WRITE: return kTls_WantWrite;
        case SSL_ERROR_ZERO_RETURN: return kTls_Closed;
        default: {
            char text[256];
            const unsigned long e = s_ssl.ERR_get_error();
            if (e) s_ssl.ERR_error_string_n(e, text, sizeof text);
            else std::snprintf(text, sizeof text, "connection lost");
            t->error = text;
            s_ssl.ERR_clear_error();
            return kTls_Error;
        }
    }
}

}  // namespace

TlsChannel* TlsChannel_Create(SOCKET s, const char* host) {
    SSL_CTX* ctx = Context();
    if (!ctx) return nullptr;
    auto* t = new TlsChannel();
    t->ssl = s_ssl.SSL_new(ctx);
    if (!t->ssl) {
        delete t;
        return nullptr;
    }
    s_ssl.SSL_set_fd(t->ssl, s);
    s_ssl.SSL_ctrl(t->ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(host));
    // The certificate must name the host (an IP address is matched as an address).
    X509_VERIFY_PARAM* param = s_ssl.SSL_get0_param(t->ssl);
    s_ssl.X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // set1_ip_asc succeeds only for text that parses as an address, so a name such as example.org
    // falls to the host check.
    if (s_ssl.X509_VERIFY_PARAM_set1_ip_asc(param, host) != 1) s_ssl.X509_VERIFY_PARAM_set1_host(param, host, 0);
    // The failed address parse can leave an entry in the error queue, which would make a later
    // SSL_get_error report a failure.
    s_ssl.ERR_clear_error();
    s_ssl.SSL_set_connect_state(t->ssl);
    return t;
}

int TlsChannel_Handshake(TlsChannel* t) {
    const int r = s_ssl.SSL_do_handshake(t->ssl);
    if (r == 1) return kTls_Done;
    const int o = Outcome(t, r);
    if (o == kTls_Error || o == kTls_Closed) {
        // After an error Outcome has stored a general text; a failed certificate check replaces it
        // with the specific reason.
        const long verify = s_ssl.SSL_get_verify_result(t->ssl);
        if (verify != X509_V_OK) t->error = s_ssl.X509_verify_cert_error_string(verify);
        return kTls_Error;
    }
    return o;
}

int TlsChannel_Read(TlsChannel* t, void* data, int size) {
    const int r = s_ssl.SSL_read(t->ssl, data, size);
    return r > 0 ? r : Outcome(t, r);
}

int TlsChannel_Write(TlsChannel* t, const void* data, int size) {
    const int r = s_ssl.SSL_write(t->ssl, data, size);
    return r > 0 ? r : Outcome(t, r);
}

// Such bytes no longer show on the socket, so ask here before waiting for it to become readable.
bool TlsChannel_Pending(TlsChannel* t) { return s_ssl.SSL_pending(t->ssl) > 0; }

const char* TlsChannel_LastError(TlsChannel* t) { return t->error.c_str(); }

void TlsChannel_Free(TlsChannel* t) {
    if (!t) return;
    if (t->ssl) {
        s_ssl.SSL_shutdown(t->ssl);
        s_ssl.SSL_free(t->ssl);
    }
    delete t;
}

bool OS_RandomBytes(void* out, size_t n) {
    auto* p = static_cast<uint8_t*>(out);
    // getrandom may give fewer bytes than asked: with n = 300 and r = 256, 44 remain. On failure
    // OpenSSL fills just the remainder.
    while (n > 0) {
        const ssize_t r = getrandom(p, n, 0);
        if (r <= 0) return OS_LazyLibrary_Load(s_sslLibrary) && s_ssl.RAND_bytes(p, static_cast<int>(n)) == 1;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

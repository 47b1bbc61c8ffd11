#include "os/winhttp/TlsChannel.h"

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/random.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

struct TlsChannel {
    SSL* ssl = nullptr;
    std::string error;
};

namespace {

SSL_CTX* Context() {
    static std::once_flag once;
    static SSL_CTX* ctx = nullptr;
    std::call_once(once, [] {
        ctx = SSL_CTX_new(TLS_client_method());
        if (!ctx) return;
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_default_verify_paths(ctx);
    });
    return ctx;
}

int Outcome(TlsChannel* t, int r) {
    switch (SSL_get_error(t->ssl, r)) {
        case SSL_ERROR_WANT_READ: return kTls_WantRead;
        case SSL_ERROR_WANT_WRITE: return kTls_WantWrite;
        case SSL_ERROR_ZERO_RETURN: return kTls_Closed;
        default: {
            char text[256];
            const unsigned long e = ERR_get_error();
            if (e) ERR_error_string_n(e, text, sizeof text);
            else std::snprintf(text, sizeof text, "connection lost");
            t->error = text;
            ERR_clear_error();
            return kTls_Error;
        }
    }
}

}  // namespace

TlsChannel* TlsChannel_Create(SOCKET s, const char* host) {
    SSL_CTX* ctx = Context();
    if (!ctx) return nullptr;
    auto* t = new TlsChannel();
    t->ssl = SSL_new(ctx);
    if (!t->ssl) {
        delete t;
        return nullptr;
    }
    SSL_set_fd(t->ssl, s);
    SSL_set_tlsext_host_name(t->ssl, host);
    // The certificate must name the host (an IP address is matched as an address).
    X509_VERIFY_PARAM* param = SSL_get0_param(t->ssl);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host) != 1) X509_VERIFY_PARAM_set1_host(param, host, 0);
    ERR_clear_error();
    SSL_set_connect_state(t->ssl);
    return t;
}

int TlsChannel_Handshake(TlsChannel* t) {
    const int r = SSL_do_handshake(t->ssl);
    if (r == 1) return kTls_Done;
    const int o = Outcome(t, r);
    if (o == kTls_Error || o == kTls_Closed) {
        const long verify = SSL_get_verify_result(t->ssl);
        if (verify != X509_V_OK) t->error = X509_verify_cert_error_string(verify);
        return kTls_Error;
    }
    return o;
}

int TlsChannel_Read(TlsChannel* t, void* data, int size) {
    const int r = SSL_read(t->ssl, data, size);
    return r > 0 ? r : Outcome(t, r);
}

int TlsChannel_Write(TlsChannel* t, const void* data, int size) {
    const int r = SSL_write(t->ssl, data, size);
    return r > 0 ? r : Outcome(t, r);
}

bool TlsChannel_Pending(TlsChannel* t) { return SSL_pending(t->ssl) > 0; }

const char* TlsChannel_LastError(TlsChannel* t) { return t->error.c_str(); }

void TlsChannel_Free(TlsChannel* t) {
    if (!t) return;
    if (t->ssl) {
        SSL_shutdown(t->ssl);
        SSL_free(t->ssl);
    }
    delete t;
}

bool OS_RandomBytes(void* out, size_t n) {
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
        const ssize_t r = getrandom(p, n, 0);
        if (r <= 0) return RAND_bytes(p, static_cast<int>(n)) == 1;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

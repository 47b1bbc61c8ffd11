// TLS client channels over a connected socket of the socket layer, with OpenSSL, for the WebSocket client: the
// peer's certificate chain is verified against the system's trust store (SSL_CERT_FILE and SSL_CERT_DIR name
// others) and its name must match the host. Every operation is non-blocking: it answers what it waits for.
//
//   TlsChannel* t = TlsChannel_Create(s, "example.org");
//   while ((r = TlsChannel_Handshake(t)) == kTls_WantRead || r == kTls_WantWrite) WaitFor(s, r);
//   TlsChannel_Write(t, bytes, n);
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/winsock/Winsock.h"

struct TlsChannel;

enum : int {
    kTls_Done = 1,
    kTls_Closed = 0,
    kTls_WantRead = -1,
    kTls_WantWrite = -2,
    kTls_Error = -3,
};

// A channel for the socket (not yet shaken hands), or null when TLS cannot start.
TlsChannel* TlsChannel_Create(SOCKET s, const char* host);
// kTls_Done once the handshake and the certificate checks passed.
int TlsChannel_Handshake(TlsChannel* channel);
// Bytes read (> 0), kTls_Closed at the end of the stream, or a kTls_ code.
int TlsChannel_Read(TlsChannel* channel, void* data, int size);
// Bytes written (> 0) or a kTls_ code; after a want code the same bytes must be written again.
int TlsChannel_Write(TlsChannel* channel, const void* data, int size);
// Decrypted bytes waiting inside the channel.
bool TlsChannel_Pending(TlsChannel* channel);
// The text of the last failure (certificate or protocol), never null.
const char* TlsChannel_LastError(TlsChannel* channel);
// Sends the close notice when possible and frees the channel (the socket stays open).
void TlsChannel_Free(TlsChannel* channel);

// Cryptographically random bytes (masking keys, WebSocket keys); false when none could be had.
bool OS_RandomBytes(void* out, size_t n);

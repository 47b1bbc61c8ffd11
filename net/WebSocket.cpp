/*
 * Turns received bytes into WebSocket messages and back, and performs the server's side of the
 * HTTP upgrade. While a connection is in kSocketState_AwaitUpgrade, WebSocket_ParseFrame passes
 * its bytes through whole; HandleWebSocketUpgrade checks the request, answers it and moves the
 * state on, after which the same parser reads frames. What must survive between calls lives in the
 * Socket: partialFrame holds an unfinished frame, assembly the payload of an unfinished fragmented
 * message. WebSocket_Send frames outgoing data for a server's connection or hands it to the
 * WebSocket client object.
 */
#include "net/WebSocket.h"

#include <cstring>
#include <string>

#include "core/Base64.h"
#include "core/ConsoleOutput.h"
#include "core/SHA1.h"
#include "net/Handshake.h"
#include "net/MessageFraming.h"
#include "net/NetworkEvents.h"
#include "net/Socket.h"
#include "net/SocketServer.h"
#include "net/WebSocketClient.h"

// Fixed by RFC 6455: both sides hash this exact text, so any change makes clients refuse the
// accept value.
const char kWebSocketGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Only the header has to be present, not the payload. On 0 some fields may already be written, so
// the caller must not use them; mask is set only when masked is true.
int32_t WebSocket_DecodeHeader(const uint8_t* bytes, uint64_t n, WebSocketFrameHeader* h) {
    if (n < 2) return 0;
    h->fin = (bytes[0] & 0x80) != 0;
    h->opcode = bytes[0] & 0x0F;
    h->masked = (bytes[1] & 0x80) != 0;
    const uint8_t code = bytes[1] & 0x7F;
    uint32_t at = 2;
    if (code == 126) {
        if (n < 4) return 0;
        h->payloadLength = static_cast<uint64_t>(bytes[2]) << 8 | bytes[3];
        at = 4;
    } else if (code == 127) {
        if (n < 10) return 0;
        h->payloadLength = 0;
        // Lengths are big-endian, so each step shifts the earlier bytes up: 00 00 00 00 00 01 00
        // 00 gives 65536.
        for (int i = 0; i < 8; ++i) h->payloadLength = h->payloadLength << 8 | bytes[2 + i];
        at = 10;
    } else {
        h->payloadLength = code;
    }
    if (h->masked) {
        if (n < at + 4) return 0;
        std::memcpy(h->mask, bytes + at, 4);
        at += 4;
    }
    // A masked frame with a 300-byte payload ends here with 2 + 2 + 4 = 8, the offset of its first
    // payload byte.
    h->headerLength = at;
    return 1;
}

void WebSocket_EncodeFrame(std::vector<uint8_t>* out, uint8_t firstByte, const uint8_t* payload, uint64_t length,
                           const uint8_t* maskKey) {
    out->push_back(firstByte);
    const uint8_t maskBit = maskKey ? 0x80 : 0;
    // The shortest length form that fits is used: 125 goes into the second byte itself, 126 to
    // 65535 take two more bytes (300 becomes 01 2C), larger sizes take eight.
    if (length <= 125) {
        out->push_back(static_cast<uint8_t>(maskBit | length));
    } else if (length <= 65535) {
        out->push_back(maskBit | 126);
        out->push_back(static_cast<uint8_t>(length >> 8));
        out->push_back(static_cast<uint8_t>(length));
    } else {
        out->push_back(maskBit | 127);
        for (int i = 7; i >= 0; --i) out->push_back(static_cast<uint8_t>(length >> (i * 8)));
    }
    if (maskKey) out->insert(out->end(), maskKey, maskKey + 4);
    // Taken after the header and key are in place, so the masking below touches only the copied
    // payload; the caller's bytes stay as they were. XOR is its own inverse, so the unmask routine
    // also masks.
    const size_t at = out->size();
    if (length) out->insert(out->end(), payload, payload + length);
    if (maskKey) WebSocket_Unmask(out->data() + at, length, maskKey);
}

// The accept value is the Base64 of the SHA-1 over the key text followed by the GUID. The key is
// hashed as received, not decoded first. The 20-byte digest gives 28 characters, and the zeroed
// buffer leaves a NUL after them.
void WebSocket_AcceptKey(const char* key, uint32_t keyLength, char accept[30]) {
    SHA1Context sha;
    SHA1_Reset(&sha);
    SHA1_Input(&sha, key, keyLength);
    SHA1_Input(&sha, kWebSocketGuid, static_cast<uint32_t>(std::strlen(kWebSocketGuid)));
    uint8_t digest[20];
    SHA1_Result(&sha, digest);
    std::memset(accept, 0, 30);
    base64_encode(digest, 20, accept, 30);
}

void WebSocket_Unmask(uint8_t* bytes, uint64_t n, const uint8_t mask[4]) {
    // Eight bytes at a time: the key repeats every four bytes, so two copies of it in memory order XOR eight
    // payload bytes at once, whatever the machine's byte order.
    uint8_t key8[8];
    std::memcpy(key8, mask, 4);
    std::memcpy(key8 + 4, mask, 4);
    uint64_t key;
    std::memcpy(&key, key8, 8);
    uint64_t i = 0;
    // memcpy keeps the word access valid for a payload at any alignment.
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        word ^= key;
        std::memcpy(bytes + i, &word, 8);
    }
    // i is a multiple of 8 here, so i & 3 continues the key in step: with n = 11, bytes 8, 9 and
    // 10 use mask bytes 0, 1 and 2.
    for (; i < n; ++i) bytes[i] ^= mask[i & 3];
}

namespace {

// Keeps the bytes of an incomplete frame (they may already lie in the partial-frame buffer).
void KeepFrame(Socket* s, const uint8_t* data, size_t n) {
    std::vector<uint8_t>& partial = s->partialFrame;
    // When data already points into the buffer, n bytes from there must fit, so no resize is done;
    // a resize could move the storage and leave data dangling. The ranges may overlap, hence
    // memmove.
    const bool inside = !partial.empty() && data >= partial.data() && data < partial.data() + partial.size();
    if (!inside && partial.size() < n) partial.resize(n);
    if (n) std::memmove(partial.data(), data, n);
    s->partialFrameLength = static_cast<int32_t>(n);
}

void SendRaw(Socket* s, uint8_t firstByte, const uint8_t* payload, uint64_t length) {
    // Control replies are built in a local vector, so s->sendBuffer is left alone.
    std::vector<uint8_t> frame;
    WebSocket_EncodeFrame(&frame, firstByte, payload, length, nullptr);
    ws::send(s->os, frame.data(), static_cast<int>(frame.size()), static_cast<int>(s->ioFlags));
}

}  // namespace

// Call repeatedly with the same cursor and end until it returns false; each call yields at most
// one message. The payload points into the received bytes, partialFrame or assembly, so it must be
// used before the next call. Received bytes are unmasked in place.
bool WebSocket_ParseFrame(Socket* s, const uint8_t** cursor, const uint8_t** end, const uint8_t** payload,
                          int32_t* length, bool* text) {
    // 1. Before the upgrade (or on any other socket) everything is one payload.
    if (s->kind != eSocketType_ws || s->state == kSocketState_AwaitUpgrade) {
        if (*cursor >= *end) return false;
        *payload = *cursor;
        *length = static_cast<int32_t>(*end - *cursor);
        *cursor = *end;
        return true;
    }
    // 2. Kept bytes first.
    const uint8_t* data = *cursor;
    size_t n = *end > *cursor ? static_cast<size_t>(*end - *cursor) : 0;
    if (s->partialFrameLength > 0) {
        const size_t kept = static_cast<size_t>(s->partialFrameLength);
        // The new bytes are joined behind the kept ones, so parsing restarts at the first byte of
        // the unfinished frame. With 3 kept and 10 new bytes, n becomes 13.
        if (s->partialFrame.size() < kept + n) s->partialFrame.resize(kept + n);
        if (n) std::memmove(s->partialFrame.data() + kept, data, n);
        data = s->partialFrame.data();
        n += kept;
        // Cleared at once: the bytes are now reached through the cursor, and a count left here
        // would put them in front again on the next call.
        s->partialFrameLength = 0;
    }
    uint8_t* p = const_cast<uint8_t*>(data);
    const uint8_t* const stop = data + n;
    // Both pointers are handed back because the data may now lie in partialFrame rather than in
    // the caller's buffer.
    auto done = [&](bool result) {
        *cursor = p;
        *end = stop;
        return result;
    };
    // 3. The frames.
    while (p < stop) {
        const size_t left = static_cast<size_t>(stop - p);
        const uint8_t opcode = p[0] & 0x0F;
        // Reserved opcodes. The rest of the input is dropped, since the next frame boundary can't
        // be trusted after one.
        if ((opcode >= 3 && opcode <= 7) || opcode >= 11) {
            g_DebugConsole.Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", s->id,
                                  opcode, p[0], static_cast<int>(left));
            p = const_cast<uint8_t*>(stop);
            return done(false);
        }
        WebSocketFrameHeader h;
        if (!WebSocket_DecodeHeader(p, left, &h)) {
            KeepFrame(s, p, left);
            p = const_cast<uint8_t*>(stop);
            return done(false);
        }
        // The single length is tested first, so the sum can't wrap around. With 40 MiB assembled,
        // a further frame of 30 MiB is refused although it would fit alone.
        if (h.payloadLength > kWebSocketMaxPayload ||
            static_cast<uint64_t>(s->assembledLength) + h.payloadLength > kWebSocketMaxPayload) {
            g_DebugConsole.Output("Socket(%d): WebSocket frame of %llu bytes is too large, discarding!\n", s->id,
                                  static_cast<unsigned long long>(h.payloadLength));
            s->assembledLength = 0;
            p = const_cast<uint8_t*>(stop);
            return done(false);
        }
        // Nothing has been unmasked yet, so the kept frame can be decoded again from its start
        // when more bytes arrive.
        if (left < h.headerLength + h.payloadLength) {
            KeepFrame(s, p, left);
            p = const_cast<uint8_t*>(stop);
            return done(false);
        }
        uint8_t* body = p + h.headerLength;
        const uint32_t bodyLength = static_cast<uint32_t>(h.payloadLength);
        if (h.masked)
            WebSocket_Unmask(body, bodyLength, h.mask);
        // p moves past the frame before it is handled, so every continue and return below resumes
        // at the next one.
        p = body + bodyLength;

        switch (h.opcode) {
            // The body is already unmasked here, so a status of 1000 reads as 03 E8. A body under
            // two bytes has no code and is answered with an empty close. Bytes after the close are
            // ignored.
            case kWebSocketOp_Close:
                if (bodyLength >= 2)
                    g_DebugConsole.Output("Socket(%d): Connection closed, error code %d.\n", s->id,
                                          body[0] << 8 | body[1]);
                else
                    g_DebugConsole.Output("Socket(%d): Connection closed, no error.\n", s->id);
                // The close is answered with the peer's status code, as the protocol asks.
                SendRaw(s, kWebSocketFin | kWebSocketOp_Close, body, bodyLength >= 2 ? 2 : 0);
                p = const_cast<uint8_t*>(stop);
                return done(false);
            // Control frames may arrive between the fragments of a message; continue leaves
            // assembly and assemblyText as they are.
            case kWebSocketOp_Ping: SendRaw(s, kWebSocketFin | kWebSocketOp_Pong, body, bodyLength); continue;
            case kWebSocketOp_Pong: continue;
            // Remembered on the socket because continuation frames don't repeat the message type.
            case kWebSocketOp_Text: s->assemblyText = 1; break;
            case kWebSocketOp_Binary: s->assemblyText = 0; break;
            default: break;
        }
        // A message in a single frame is returned where it lies, without a copy through assembly.
        if (h.fin && h.opcode != kWebSocketOp_Continuation) {
            s->assembledLength = 0;
            *payload = body;
            *length = static_cast<int32_t>(bodyLength);
            *text = s->assemblyText != 0;
            return done(true);
        }
        // A text or binary fragment starts a new message at 0, a continuation appends. "Hel"
        // without FIN leaves assembledLength at 3; "lo" with FIN is then copied to offset 3 and 5
        // bytes are returned.
        const size_t at = h.opcode == kWebSocketOp_Continuation ? static_cast<size_t>(s->assembledLength) : 0;
        if (s->assembly.size() < at + bodyLength) s->assembly.resize(at + bodyLength);
        if (bodyLength) std::memcpy(s->assembly.data() + at, body, bodyLength);
        if (h.fin) {
            *payload = s->assembly.data();
            *length = static_cast<int32_t>(at + bodyLength);
            *text = s->assemblyText != 0;
            // Only the count is reset; the vector keeps its storage, so the returned payload stays
            // readable.
            s->assembledLength = 0;
            return done(true);
        }
        s->assembledLength = static_cast<int32_t>(at + bodyLength);
    }
    return done(false);
}

bool WebSocket_WriteFrame(uint8_t* destination, int32_t* size, const uint8_t* payload, int32_t length, bool,
                          bool text) {
    // The header size must match what WebSocket_EncodeFrame writes without a key, or the capacity
    // check and the copy would disagree. A 126-byte payload needs 4 + 126 = 130 bytes.
    const int32_t header = length <= 125 ? 2 : length <= 65535 ? 4 : 10;
    const int32_t need = header + length;
    if (*size < need) {
        *size = need;
        return false;
    }
    std::vector<uint8_t> frame;
    WebSocket_EncodeFrame(&frame, static_cast<uint8_t>(kWebSocketFin | (text ? kWebSocketOp_Text : kWebSocketOp_Binary)),
                          payload, static_cast<uint64_t>(length), nullptr);
    std::memcpy(destination, frame.data(), frame.size());
    *size = need;
    return true;
}

// The result counts the caller's payload only, not the added headers. A negative length is sent as
// an empty message.
int32_t WebSocket_Send(Socket* s, const uint8_t* payload, int32_t length, bool withHeader, bool text) {
    if (!s->owner && !s->webSocketClient) return -1;
    if (length < 0) length = 0;
    std::vector<uint8_t> framed;
    const uint8_t* bytes = payload;
    int32_t n = length;
    // The message header goes inside the WebSocket payload, in front of the data, so the frame
    // length includes it.
    if (withHeader) {
        framed.resize(static_cast<size_t>(length) + kFrameHeaderSize);
        Frame_WriteHeader(framed.data(), static_cast<uint32_t>(length));
        if (length) std::memcpy(framed.data() + kFrameHeaderSize, payload, static_cast<size_t>(length));
        bytes = framed.data();
        n = static_cast<int32_t>(framed.size());
    }
    bool ok;
    if (s->owner) {
        int32_t size = static_cast<int32_t>(s->sendBuffer.size());
        // The first attempt either fits or reports the needed capacity in size. An empty buffer
        // and 5 bytes give size 7, then the second call succeeds. The buffer isn't shrunk, so
        // later messages up to that size need one call.
        if (!WebSocket_WriteFrame(s->sendBuffer.data(), &size, bytes, n, false, text)) {
            s->sendBuffer.resize(static_cast<size_t>(size));
            WebSocket_WriteFrame(s->sendBuffer.data(), &size, bytes, n, false, text);
        }
        // size now holds the frame's length rather than the capacity; a send that takes fewer
        // bytes counts as failure.
        ok = ws::send(s->os, s->sendBuffer.data(), size, static_cast<int>(s->ioFlags)) == size;
    } else {
        ok = s->webSocketClient->Send(bytes, n, text);
    }
    return ok ? length : -1;
}

// ---- the upgrade ----

void SocketServer::HandleWebSocketUpgrade(Socket* connection, const uint8_t* request, int32_t length) {
    // Only logs; each failing path must also drop the connection and return.
    auto fail = [&](const char* reason) {
        g_DebugConsole.Output("Socket(%d): WS handshake failed (%s).\n", connection->id, reason);
    };
    // The length test comes first so that memcmp stays within the request.
    if (length < 4 || std::memcmp(request, "GET", 3) != 0) {
        fail("first packet isn't a HTTP request");
        std::string dump = "Request data:";
        char b[8];
        for (int32_t i = 0; i < length; ++i) {
            const uint8_t c = request[i];
            // Characters from 0x20 to 0x7F are shown as they are, others as two hex digits, so a
            // CR appears as 0d.
            std::snprintf(b, sizeof b, c >= 0x20 && c <= 0x7F ? " %c" : " %02x", c);
            dump += b;
        }
        dump += "\n";
        g_DebugConsole.Output("%s", dump.c_str());
        DropConnection(connection);
        return;
    }
    const char* text = reinterpret_cast<const char*>(request);
    std::string key;
    bool haveKey = false, haveConnection = false, haveUpgrade = false;
    int32_t at = 0;
    while (at < length) {
        int32_t lineEnd = at;
        while (lineEnd < length && text[lineEnd] != '\r' && text[lineEnd] != '\n') ++lineEnd;
        const std::string line(text + at, static_cast<size_t>(lineEnd - at));
        at = lineEnd;
        // CR LF, a lone CR and a lone LF each end a line. At least one byte is consumed per pass,
        // so empty lines can't stall the loop.
        if (at < length && text[at] == '\r') ++at;
        if (at < length && text[at] == '\n') ++at;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = line.substr(0, colon);
        // For "Upgrade: websocket" the colon is at 7 and the value starts at 9. The size check
        // keeps substr in range for a line that ends at its colon, which gives an empty value.
        const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
        if (name == "Upgrade") {
            if (value.compare(0, 9, "websocket") != 0) {
                fail("'Upgrade' is not 'websocket'");
                DropConnection(connection);
                return;
            }
            haveUpgrade = true;
        } else if (name == "Connection") {
            // Searched for rather than compared, because the header may be a list such as
            // "keep-alive, Upgrade".
            if (value.find("Upgrade") == std::string::npos) {
                fail("'Connection' does not contain 'Upgrade'");
                DropConnection(connection);
                return;
            }
            haveConnection = true;
        } else if (name == "Sec-WebSocket-Key") {
            key = value;
            haveKey = true;
        }
    }
    // Only the first missing header is reported, in the order key, Connection, Upgrade.
    const char* missing = !haveKey ? "'Sec-WebSocket-Key' was not sent"
                          : !haveConnection ? "'Connection' was not sent"
                          : !haveUpgrade ? "'Upgrade' was not sent"
                                         : nullptr;
    if (missing) {
        fail(missing);
        DropConnection(connection);
        return;
    }
    char accept[30];
    WebSocket_AcceptKey(key.data(), static_cast<uint32_t>(key.size()), accept);
    const std::string reply = std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
                                          "Upgrade\r\nSec-WebSocket-Accept: ") +
                              accept + "\r\n\r\n";
    // The reply is plain HTTP, so it goes out directly instead of through WebSocket_Send, and
    // before any frame.
    ws::send(connection->os, reply.data(), static_cast<int>(reply.size()), static_cast<int>(connection->ioFlags));
    g_DebugConsole.Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", connection->id);
    // A raw server has no further handshake and raises the connect event now. Otherwise the
    // greeting goes out as a binary frame without the message header, and the connection waits for
    // the peer's reply.
    if (raw) {
        connection->state = kSocketState_Connected;
        Network_EventConnect(id, connection->id, connection->peerPort, connection->otherPort, connection->peerAddress,
                             true);
    } else {
        connection->state = kSocketState_AwaitReply;
        WebSocket_Send(connection, kHandshakeGreeting, kGreetingSize, false, false);
    }
}

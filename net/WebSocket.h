#pragma once
// WebSocket framing (RFC 6455) and the server side of WebSocket connections. A kind-6 server answers the HTTP
// upgrade request of each new connection with "101 Switching Protocols"; from then on every message travels in
// frames, and each received message carries its type (binary or text) into the data event. Frames the server sends
// are never masked or split: 0x81 text / 0x82 binary, then a 2-, 4- or 10-byte header by payload size.
//
//   std::vector<uint8_t> frame;
//   WebSocket_EncodeFrame(&frame, kWebSocketOp_Binary | kWebSocketFin, bytes, n, nullptr);
#include <cstdint>
#include <vector>

class Socket;

constexpr uint8_t kWebSocketFin = 0x80;
enum : uint8_t {
    kWebSocketOp_Continuation = 0,
    kWebSocketOp_Text = 1,
    kWebSocketOp_Binary = 2,
    kWebSocketOp_Close = 8,
    kWebSocketOp_Ping = 9,
    kWebSocketOp_Pong = 10,
};
extern const char kWebSocketGuid[];  // "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
// The most payload one frame or one assembled message may carry; more is refused as malformed, so that a peer
// announcing a huge frame cannot make the receiver hold its bytes without end.
constexpr uint64_t kWebSocketMaxPayload = 64ull * 1024 * 1024;

struct WebSocketFrameHeader {
    bool fin;
    uint8_t opcode;
    bool masked;
    uint8_t mask[4];
    uint64_t payloadLength;
    uint32_t headerLength;  // 2, 4 or 10, plus 4 with a masking key
};

// Reads a frame header from n bytes: 1 when complete (header filled), 0 when more bytes are needed.
int32_t WebSocket_DecodeHeader(const uint8_t* bytes, uint64_t n, WebSocketFrameHeader* header);
// Appends one frame (first byte as given: FIN and opcode) to out; masked with the key when one is given.
void WebSocket_EncodeFrame(std::vector<uint8_t>* out, uint8_t firstByte, const uint8_t* payload, uint64_t length,
                           const uint8_t* maskKey);
// XORs n payload bytes with the frame's masking key (byte i with key byte i mod 4), in place.
void WebSocket_Unmask(uint8_t* bytes, uint64_t n, const uint8_t mask[4]);
// The Sec-WebSocket-Accept value of a key text (28 characters and a NUL into accept).
void WebSocket_AcceptKey(const char* key, uint32_t keyLength, char accept[30]);

// Takes one complete data message out of the received bytes of a server's connection; false when none is
// available (incomplete frames are kept in the connection).
bool WebSocket_ParseFrame(Socket* connection, const uint8_t** cursor, const uint8_t** end, const uint8_t** payload,
                          int32_t* length, bool* text);
// One unmasked frame into a destination of capacity *size: true with *size the frame's length, else false with
// *size the capacity needed.
bool WebSocket_WriteFrame(uint8_t* destination, int32_t* size, const uint8_t* payload, int32_t length, bool mask,
                          bool text);
// Sends one message on a server's connection or a WebSocket client: the payload length, or -1.
int32_t WebSocket_Send(Socket* socket, const uint8_t* payload, int32_t length, bool withHeader, bool text);

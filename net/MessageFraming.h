#pragma once
// The engine's packet framing and the stream splitter. On non-raw sockets every packet carries a 12-byte header of
// three little-endian words {0xDEADC0DE, 12, payload size}; the receiving side collects bytes, cuts them into
// messages and keeps an incomplete one for the next read. The splitter also recognises the remote debugger's
// packets {0xBE11C0DE, 44, total size, ...}, passes raw streams through, takes datagrams whole and serves the
// server side of the handshake and of the WebSocket upgrade.
//
//   const uint8_t* cursor = bytes; const uint8_t* end = bytes + n;
//   const uint8_t* message; int32_t length;
//   while (UnpackBVS(socket, &cursor, &end, &message, &length)) Deliver(message, length);
#include <cstdint>

class Socket;
class SocketServer;

constexpr uint32_t kFrameMagic = 0xDEADC0DE;
constexpr uint32_t kFrameHeaderSize = 12;
constexpr uint32_t kDebugPacketMagic = 0xBE11C0DE;
constexpr uint32_t kDebugPacketMarker = 44;
// The most payload bytes one message may announce. A header announcing more is malformed: keeping its bytes
// pending for a message that can never be taken would hold memory until the connection ends.
constexpr uint32_t kFrameMaxPayload = 64u * 1024 * 1024;

// No message type (not a WebSocket message); 1 binary, 2 text.
constexpr int32_t kMessageType_None = 0;
constexpr int32_t kMessageType_Binary = 1;
constexpr int32_t kMessageType_Text = 2;

uint32_t Frame_ReadU32(const uint8_t* p);
void Frame_WriteU32(uint8_t* p, uint32_t value);
// Writes {magic, 12, size} into 12 bytes.
void Frame_WriteHeader(uint8_t* out, uint32_t payloadSize);

// Takes one message out of [cursor, end) (after the socket's pending bytes); true with the message named by
// message and length, false when no complete message is there. end always names the end of the bytes being split,
// which may lie in the socket's partial-message buffer.
bool UnpackBVS(Socket* socket, const uint8_t** cursor, const uint8_t** end, const uint8_t** message, int32_t* length);

// Reads a stream or WebSocket socket and hands over every complete message (to the server's handler when a server
// is given, else as a data event); false when nothing could be read.
bool Socket_ReceiveStream(Socket* socket, SocketServer* server);

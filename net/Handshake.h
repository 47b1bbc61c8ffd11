#pragma once
// The connection handshake of non-raw stream connections, and connect progress. The server greets with an
// 18-byte text, the client replies with 16 bytes {A, B, 16, 0}, the server acknowledges with 12 bytes {C, D, 12};
// a server that cannot take a connection sends "BV:BYE" instead of the greeting. Only then does the server post
// its connect event and the client's connect count as complete. On WebSocket connections each of the three
// travels as one binary WebSocket message.
//
//   ConnectWrap(socket, "localhost", 6510, true);   // synchronous: connected and shaken hands, or negative
//   ...
//   Socket_CheckTimeout(socket);                    // asynchronous: once per frame until the type-4 event
#include <cstdint>

class Socket;
class SocketServer;

constexpr int32_t kGreetingSize = 18;
extern const uint8_t kHandshakeGreeting[kGreetingSize];
constexpr uint32_t kHandshakeWordA = 0xCAFEBABE;
constexpr uint32_t kHandshakeWordB = 0xDEAFBEAD;
constexpr uint32_t kHandshakeWordC = 0xF00DBEEF;
constexpr uint32_t kHandshakeWordD = 0x0DDBA11C;
constexpr int32_t kHandshakeReplySize = 16;
constexpr int32_t kHandshakeAckSize = 12;
extern const char kHandshakeRefusal[6];  // "BV:BYE", no terminator

// Results of ProcessBVSHandshake.
enum : int32_t { kHandshake_Failed = 0, kHandshake_InProgress = 1, kHandshake_Done = 2 };

// Starts the connect of a script socket (TCP, or a WebSocket URL); synchronous unless g_network_async_connect.
// 0 when connected or started, negative on failure. Called with the socket lock held.
int32_t ConnectWrap(Socket* socket, const char* target, uint32_t port, bool handshake);
int32_t ProcessBVSHandshake(Socket* socket);
// 2 when exactly n bytes were taken, 1 when not enough has arrived, 0 on a failed or wrong-sized read.
int32_t Socket_ReadExact(Socket* socket, uint8_t* destination, int32_t n);
// Once per frame: drives an asynchronous connect, WebSocket connect or handshake and posts its outcome.
void Socket_CheckTimeout(Socket* socket);
// Processes every server of the table (the synchronous waits call it so that servers of this program answer).
void Network_ProcessServers();

// The server side: the greeting sent to a new connection (false when it did not go out whole), and the check of
// the 16-byte reply, which acknowledges and announces the connection or drops it.
bool Handshake_SendGreeting(SocketServer* server, Socket* connection);
void Handshake_CheckReply(SocketServer* server, Socket* connection, const uint8_t* reply, int32_t length);

#pragma once
// Networking events: whatever the game must learn about its sockets reaches it as an asynchronous Networking
// event (kind 68) with a new ds_map, which the frame hands to every instance as async_load and frees afterwards.
//
//   type 1 connect / 2 disconnect: "type", "id" (server), "socket", "port", "other_port", "ip"
//   type 3 data: "type", "id", "size", ["server"], "buffer" (a new fixed buffer of the bytes), "ip", "port",
//                ["message_type" 1 binary / 2 text]
//   type 4 connect result: "type", "socket", "id", "succeeded", "ip", "port"
#include <cstdint>

class Socket;

constexpr int32_t kAsyncEvent_Networking = 68;
enum : int32_t {
    kNetworkEvent_Connect = 1,
    kNetworkEvent_Disconnect = 2,
    kNetworkEvent_Data = 3,
    kNetworkEvent_ConnectResult = 4,
};

void Network_EventConnect(int32_t serverId, int32_t connectionId, uint32_t port, uint32_t otherPort,
                          const char* address, bool connected);
void Network_EventConnectResult(int32_t socketId, bool succeeded);
// Posts the data event with the buffer attached (deleted with the map after the event).
void Network_EventData(int32_t socketId, int32_t bufferId, int32_t size, int32_t messageType);
// Makes the event's buffer from a received message and posts the data event; with no bytes, the socket's
// receive buffer is used.
void Socket_PostData(Socket* socket, int32_t length, const uint8_t* bytes, int32_t messageType);
// The -networkdebug dump: per 16 bytes "%08x :: ", " %02x" each, a tab, " %c" each ('.' for non-alphanumerics).
void Socket_HexDump(const uint8_t* bytes, int32_t length);

/*
 * Builds the ds_map for a socket happening and hands it to the asynchronous event list, or frees
 * it when there is no list. A received message passes through Socket_PostData, which copies the
 * bytes into a new script buffer, then Network_EventData, which wraps that buffer in a map, then
 * Post. Events that look up a slot take the socket lock first and the DS lock second; keep that
 * order, since the reverse elsewhere could deadlock.
 */
#include "net/NetworkEvents.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/ConsoleOutput.h"
#include "ds/DS.h"
#include "ds/DSMap.h"
#include "io/Buffer.h"
#include "io/BufferTable.h"
#include "net/NetworkHooks.h"
#include "net/Socket.h"
#include "net/SocketServer.h"
#include "script/RefHandle.h"

namespace {

void Post(int32_t map, int32_t buffer) {
    if (g_NetworkHooks.postEventMapBuffer) {
        g_NetworkHooks.postEventMapBuffer(map, buffer, kAsyncEvent_Networking);
        return;
    }
    // No event list: nothing will deliver the event, so nothing is kept for it.
    DSMap_Destroy(map);
    // An index of -1 stands for an event without a buffer, as the connect events pass.
    if (buffer >= 0) Buffer_FreeIndex(buffer);
}

// The socket whose address an event of this slot reports: its own, or its server's main socket.
Socket* AddressSocket(int32_t id) {
    if (id < 0 || id >= kSocketTableSize) return nullptr;
    const SocketSlot& slot = g_SocketTable[id];
    if (slot.socket) return slot.socket;
    if (slot.server) return slot.server->mainSocket;
    return nullptr;
}

}  // namespace

void Network_EventConnect(int32_t serverId, int32_t connectionId, uint32_t port, uint32_t otherPort,
                          const char* address, bool connected) {
    DSLockGuard ds(DS_Lock());
    const int32_t map = DSMap_CreateFromValues(0);
    DSMap_AddReal(map, "type", connected ? kNetworkEvent_Connect : kNetworkEvent_Disconnect);
    DSMap_AddReal(map, "id", serverId);
    DSMap_AddReal(map, "socket", connectionId);
    DSMap_AddReal(map, "port", port);
    DSMap_AddReal(map, "other_port", otherPort);
    DSMap_AddString(map, "ip", address ? address : "");
    Post(map, -1);
}

void Network_EventConnectResult(int32_t socketId, bool succeeded) {
    SocketLockGuard lock(Socket_Lock());
    DSLockGuard ds(DS_Lock());
    const int32_t map = DSMap_CreateFromValues(0);
    DSMap_AddReal(map, "type", kNetworkEvent_ConnectResult);
    DSMap_AddReal(map, "socket", socketId);
    DSMap_AddReal(map, "id", socketId);
    DSMap_AddReal(map, "succeeded", succeeded ? 1 : 0);
    const Socket* s = AddressSocket(socketId);
    DSMap_AddString(map, "ip", s ? s->peerAddress : "");
    DSMap_AddReal(map, "port", s ? s->peerPort : 0);
    Post(map, -1);
}

void Network_EventData(int32_t socketId, int32_t bufferId, int32_t size, int32_t messageType) {
    SocketLockGuard lock(Socket_Lock());
    DSLockGuard ds(DS_Lock());
    const int32_t map = DSMap_CreateFromValues(0);
    DSMap_AddReal(map, "type", kNetworkEvent_Data);
    DSMap_AddReal(map, "id", socketId);
    DSMap_AddReal(map, "size", size);
    // A slot with an owner is a connection accepted by a server; for other slots the key is left
    // out.
    if (socketId >= 0 && socketId < kSocketTableSize && g_SocketTable[socketId].owner)
        DSMap_AddReal(map, "server", g_SocketTable[socketId].owner->id);
    // The buffer goes in as a typed reference, not a plain number, so key and value are built by
    // hand here.
    if (DSMap* m = DSMap_Get(map)) {
        RValue key = RValue_Undefined();
        RValue_SetString(&key, "buffer");
        RValue value = RValue_Ref(RefHandle_Make(REF_Buffer, static_cast<uint32_t>(bufferId)));
        m->Add(&key, &value);
        RValue_Free(&key);
    }
    const Socket* s = AddressSocket(socketId);
    DSMap_AddString(map, "ip", s ? s->peerAddress : "");
    DSMap_AddReal(map, "port", s ? s->peerPort : 0);
    if (messageType != 0) DSMap_AddReal(map, "message_type", messageType);
    Post(map, bufferId);
}

void Socket_PostData(Socket* socket, int32_t length, const uint8_t* bytes, int32_t messageType) {
    if (!bytes) bytes = socket->receive.data();
    if (length < 0) length = 0;
    if (Net_NetworkDebug()) {
        g_DebugConsole.Output("RCV : ");
        Socket_HexDump(bytes, length);
    }
    // This scratch copy grows and is not shrunk here, so a later message of the same or a smaller
    // length needs no new allocation for it.
    if (socket->eventBuffer.size() < static_cast<size_t>(length)) socket->eventBuffer.resize(static_cast<size_t>(length));
    if (length > 0) std::memcpy(socket->eventBuffer.data(), bytes, static_cast<size_t>(length));
    int32_t id;
    {
        // The table lock covers both creating and filling the buffer, and is released before
        // Network_EventData takes the socket and DS locks.
        std::lock_guard<std::recursive_mutex> buffers(BufferTableLock());
        id = Buffer_Create(length, kBufferType_Fixed, 1);
        if (Buffer* b = Buffer_Get(id)) {
            if (length > 0) std::memcpy(b->data, socket->eventBuffer.data(), static_cast<size_t>(length));
            b->usedSize = length < b->size ? length : b->size;
        }
    }
    // Without a buffer the message is dropped and no event is posted.
    if (id < 0) return;
    Network_EventData(socket->id, id, length, messageType);
}

void Socket_HexDump(const uint8_t* bytes, int32_t length) {
    for (int32_t at = 0; at < length; at += 16) {
        const int32_t n = length - at < 16 ? length - at : 16;
        // A full row needs 95 bytes: 12 for the offset and colons, 48 for the hex, 1 for the tab,
        // 32 for the characters, then newline and terminator. For 20 bytes the loop prints two
        // rows, 00000000 with 16 bytes and 00000010 with 4.
        char line[16 + 16 * 3 + 2 + 16 * 2 + 2];
        int p = std::snprintf(line, sizeof line, "%08x :: ", static_cast<unsigned>(at));
        for (int32_t i = 0; i < n; ++i) p += std::snprintf(line + p, sizeof line - static_cast<size_t>(p), " %02x", bytes[at + i]);
        line[p++] = '\t';
        for (int32_t i = 0; i < n; ++i) {
            const unsigned char c = bytes[at + i];
            // Spaces and punctuation also print as dots; the < 128 test keeps bytes above ASCII
            // out whatever the locale.
            const bool shown = c < 128 && std::isalnum(c);
            line[p++] = ' ';
            line[p++] = shown ? static_cast<char>(c) : '.';
        }
        line[p++] = '\n';
        line[p] = 0;
        g_DebugConsole.Output("%s", line);
    }
}

/*
 * Cuts the bytes of a connection into messages and hands them on. Socket_ReceiveStream gathers
 * what is waiting, unwraps WebSocket frames where needed, and calls UnpackBVS until no whole
 * message is left; messages go to the server's handler or become data events. Bytes of an
 * unfinished message stay in the socket's partialMessage, with partialPending as their count, and
 * are put before the next bytes read. The split therefore depends on the socket's state, kind and
 * raw flag, and calls for one socket must follow the order of its bytes.
 */
#include "net/MessageFraming.h"

#include <cstring>

#include "core/ConsoleOutput.h"
#include "net/NetworkEvents.h"
#include "net/Socket.h"
#include "net/SocketServer.h"
#include "net/WebSocket.h"
#include "net/WebSocketClient.h"

// Built byte by byte, so neither alignment nor the machine's byte order matters: 05 01 00 00 reads
// as 261. The casts come before the shifts because a byte of 128 or more shifted by 24 would
// overflow a signed int.
uint32_t Frame_ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void Frame_WriteU32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

// The second word is the size of the header, the third that of the payload alone. A payload of 5
// bytes gives DE C0 AD DE, 0C 00 00 00, 05 00 00 00, and 17 bytes go out in total.
void Frame_WriteHeader(uint8_t* out, uint32_t payloadSize) {
    Frame_WriteU32(out, kFrameMagic);
    Frame_WriteU32(out + 4, kFrameHeaderSize);
    Frame_WriteU32(out + 8, payloadSize);
}

namespace {

// Keeps the bytes of an incomplete message for the next read (they may already lie in the partial buffer).
void KeepPartial(Socket* socket, const uint8_t* data, int32_t length) {
    std::vector<uint8_t>& partial = socket->partialMessage;
    // Nothing to move: either no bytes are left, or they already start the partial buffer. Only
    // the count is updated.
    if (length < 1 || (!partial.empty() && data == partial.data())) {
        socket->partialPending = length < 0 ? 0 : length;
        return;
    }
    // The bytes may be the tail of the partial buffer itself. A resize could then move the storage
    // and leave data dangling, so it is done only for bytes from elsewhere; a tail fits in any
    // case.
    const bool inside = !partial.empty() && data >= partial.data() && data < partial.data() + partial.size();
    if (!inside && partial.size() < static_cast<size_t>(length)) partial.resize(static_cast<size_t>(length));
    // Source and target may overlap. After a 20-byte message is taken from 30 joined bytes, the
    // last 10 move to the front of the same buffer.
    std::memmove(partial.data(), data, static_cast<size_t>(length));
    socket->partialPending = length;
}

void Malformed(Socket* socket) {
    g_DebugConsole.Output(
        "WARNING: Discarding malformed data on socket %d - are you mixing raw/non-raw network APIs?\n", socket->id);
}

}  // namespace

// The message is a view into the bytes being split, not a copy, so it must be used before those
// bytes or the partial buffer change. If pending bytes exist, cursor and end leave the caller's
// memory and point into partialMessage; a loop must go on with both as returned.
bool UnpackBVS(Socket* socket, const uint8_t** cursor, const uint8_t** end, const uint8_t** message,
               int32_t* length) {
    const uint8_t* data = *cursor;
    int64_t n = *end - *cursor;
    if (n < 0) n = 0;

    // 1. Pending bytes of an earlier read go first.
    if (socket->partialPending > 0) {
        const size_t pending = static_cast<size_t>(socket->partialPending);
        std::vector<uint8_t>& partial = socket->partialMessage;
        if (partial.size() < pending + static_cast<size_t>(n)) {
            // The new bytes never lie inside the partial buffer here (a read lands in the receive buffer).
            partial.resize(pending + static_cast<size_t>(n));
        }
        if (n > 0) std::memmove(partial.data() + pending, data, static_cast<size_t>(n));
        data = partial.data();
        n += static_cast<int64_t>(pending);
        // The joined bytes now count as unread input. Left set, the count would make the next call
        // put the same bytes in front again; KeepPartial sets it anew if the message is still
        // incomplete.
        socket->partialPending = 0;
    }
    const int32_t len = static_cast<int32_t>(n);
    auto finish = [&](bool result) {
        *end = data + len;
        return result;
    };

    // 2. A server's connection in the middle of its upgrade or handshake.
    if (socket->owner) {
        // The upgrade request has no length known here, so everything that has arrived is handed
        // over as one message.
        if (socket->state == kSocketState_AwaitUpgrade) {
            if (len < 1) return finish(false);
            *message = data;
            *length = len;
            *cursor = data + len;
            return finish(true);
        }
        // This step takes exactly 16 bytes. Of 20 bytes, 16 go to the handler and 4 stay for the
        // next call, which tests the state again; fewer than 16 are kept until the rest arrives.
        if (socket->state == kSocketState_AwaitReply) {
            if (len >= 16) {
                *message = data;
                *length = 16;
                *cursor = data + 16;
                return finish(true);
            }
            KeepPartial(socket, data, len);
            *cursor = data + len;
            return finish(false);
        }
    }

    const bool stream = SocketType_IsStream(socket->kind);
    // 3. Raw streams pass through.
    if (socket->raw && stream) {
        // Zero bytes must give false here, or a caller's loop would receive empty messages without
        // end.
        if (len < 1) return finish(false);
        *message = data;
        *length = len;
        *cursor = data + len;
        return finish(true);
    }

    // 4. A known header.
    if (len >= 12) {
        const uint32_t w0 = Frame_ReadU32(data), w1 = Frame_ReadU32(data + 4), w2 = Frame_ReadU32(data + 8);
        if (w0 == kFrameMagic && w1 == kFrameHeaderSize && w2 <= kFrameMaxPayload) {
            // With a payload size of 5, 17 bytes are enough: the message starts at 12 and the
            // cursor moves to 17. With 15 bytes a stream falls through to step 6 and waits for the
            // rest.
            if (static_cast<int64_t>(len) >= static_cast<int64_t>(w2) + 12) {
                *message = data + 12;
                *length = static_cast<int32_t>(w2);
                *cursor = data + 12 + w2;
                return finish(true);
            }
        } else if (w0 == kDebugPacketMagic && w1 == kDebugPacketMarker && w2 >= 12 && w2 <= kFrameMaxPayload) {
            if (static_cast<int64_t>(len) >= static_cast<int64_t>(w2)) {
                *message = data;
                *length = static_cast<int32_t>(w2);
                *cursor = data + w2;
                return finish(true);
            }
        } else if (stream) {
            Malformed(socket);
            *cursor = data + len;
            return finish(false);
        }
    }

    // 5. A datagram is whole whatever it holds.
    if (SocketType_IsDatagram(socket->kind)) {
        *message = data;
        *length = len;
        *cursor = data + len;
        return finish(true);
    }

    // 6. An incomplete message on a stream.
    KeepPartial(socket, data, len);
    *cursor = data + len;
    return finish(false);
}

namespace {

void Deliver(Socket* socket, SocketServer* server, const uint8_t* message, int32_t length, int32_t type) {
    if (server) server->HandleMessage(socket, message, length, type);
    else Socket_PostData(socket, length, message, type);
}

}  // namespace

bool Socket_ReceiveStream(Socket* socket, SocketServer* server) {
    // 1. A WebSocket client takes whole messages from its client object.
    if (SocketType_IsWebSocket(socket->kind) && !socket->owner) {
        WebSocketClient* client = socket->webSocketClient;
        if (!client) return false;
        bool any = false;
        const uint8_t* bytes;
        int32_t size;
        bool text;
        // The client pointer is read from the socket again in each round, because a message
        // handler may have removed it.
        while (socket->webSocketClient && socket->webSocketClient->Receive(&bytes, &size, &text)) {
            any = true;
            // The bytes live in the client until its next receive: copy them before splitting.
            std::vector<uint8_t> copy(bytes, bytes + size);
            const uint8_t* cursor = copy.data();
            const uint8_t* end = copy.data() + copy.size();
            const uint8_t* message;
            int32_t length;
            if (UnpackBVS(socket, &cursor, &end, &message, &length))
                Deliver(socket, server, message, length, text ? kMessageType_Text : kMessageType_Binary);
            else
                g_DebugConsole.Output("Got a WebSocket message, but UnpackBVS() didn't like it, dropping!\n");
        }
        return any;
    }

    // 2-3. Everything waiting, into the receive buffer.
    const uint32_t first = Socket_BytesWaiting(socket);
    if (first == 0 || socket->receive.empty()) return false;
    size_t filled = 0;
    uint32_t waiting = first;
    for (;;) {
        // Grows with 16384 bytes to spare. With 1000 bytes filled, 70000 waiting and a size of
        // 65536, the new size is 87384.
        if (filled + waiting > socket->receive.size()) socket->receive.resize(filled + waiting + 16384);
        const int want = static_cast<int>(waiting < first ? waiting : first);
        const int r = ws::recv(socket->os, socket->receive.data() + filled, want, static_cast<int>(socket->ioFlags));
        // Covers both a closed connection and an error. Bytes read in earlier rounds are still
        // processed, as only filled decides below.
        if (r < 1) break;
        filled += static_cast<size_t>(r);
        // A read that returns the full first amount ends the loop, and later arrivals wait for the
        // next call. With 100 waiting, a read of 100 stops at once, while a read of 60 goes on to
        // ask for the rest.
        if (static_cast<uint32_t>(r) == first) break;
        waiting = Socket_BytesWaiting(socket);
        if (waiting == 0) break;
    }
    if (filled == 0) return false;

    // 4. A server's WebSocket connection: frames first.
    if (socket->owner && socket->kind == eSocketType_ws) {
        // The frame walk keeps incomplete frames in the socket; copy the bytes out of the receive buffer so that a
        // message handler that reads again cannot overwrite them.
        std::vector<uint8_t> bytes(socket->receive.begin(), socket->receive.begin() + static_cast<long>(filled));
        const uint8_t* cursor = bytes.data();
        const uint8_t* end = bytes.data() + bytes.size();
        const uint8_t* payload;
        int32_t payloadLength;
        bool text = false;
        // Taken before any handler runs, so a state change during delivery does not alter the type
        // given to the messages of this read.
        const uint32_t stateBefore = socket->state;
        while (WebSocket_ParseFrame(socket, &cursor, &end, &payload, &payloadLength, &text)) {
            std::vector<uint8_t> frame(payload, payload + payloadLength);
            const uint8_t* c = frame.data();
            const uint8_t* e = frame.data() + frame.size();
            const uint8_t* message;
            int32_t length;
            const int32_t type = stateBefore == kSocketState_AwaitUpgrade
                                     ? kMessageType_None
                                     : (text ? kMessageType_Text : kMessageType_Binary);
            // Frames and engine messages need not match: a 40-byte frame may hold two messages of
            // 12 + 8 bytes, or only part of one, which then waits for the next frame.
            while (UnpackBVS(socket, &c, &e, &message, &length)) {
                Deliver(socket, server, message, length, type);
                // A handler may drop the connection (a refused upgrade or handshake); its server releases it.
                if (socket->dropPending) break;
            }
            if (socket->dropPending) break;
        }
        // True means that bytes were read, even if they did not complete a message.
        return true;
    }

    // 5. Everything else.
    const uint8_t* cursor = socket->receive.data();
    const uint8_t* end = socket->receive.data() + filled;
    const uint8_t* message;
    int32_t length;
    // dropPending is tested before each split, so nothing more is delivered once a handler has
    // given up the connection.
    while (!socket->dropPending && UnpackBVS(socket, &cursor, &end, &message, &length))
        Deliver(socket, server, message, length, kMessageType_None);
    return true;
}

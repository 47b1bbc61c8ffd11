/*
 * Sends UDP datagrams, plain or behind a reliability header, and takes in received ones. A
 * reliable send builds a packet in its own buffer, sends it as a plain datagram and keeps it in
 * g_pending until an acknowledgement, a failed resend or the age limit removes it. A received
 * datagram passes the CRC and duplicate checks before its message is unpacked and posted, or its
 * acknowledged numbers are struck from g_pending. ReliableUdp_ProcessTimers has to run regularly,
 * since the resends and most acknowledgements go out from there. The sending and timer functions
 * take the recursive Socket_Lock; the receive functions use the same lists without taking it
 * themselves.
 */
#include "net/ReliableUdp.h"

#include <cstring>
#include <list>
#include <string>

#include "core/ConsoleOutput.h"
#include "core/Crc32.h"
#include "io/Buffer.h"
#include "io/BufferTable.h"
#include "net/MessageFraming.h"
#include "net/NetworkEvents.h"
#include "net/NetworkHooks.h"
#include "net/Socket.h"
#include "net/SocketServer.h"

namespace {

// One remote address and port as seen by one local socket; the three together are the key that
// ReliableUdp_CheckDuplicate looks up.
struct Peer {
    std::string address;
    int32_t port = 0;
    int32_t socketId = 0;
    // A ring with two uses: the cells from ackStart up to writeIndex still wait to be
    // acknowledged, while the whole array serves as the history that repeats are looked up in.
    // Unused cells read 0, which g_sequence, starting at 1, does not hand out first.
    uint32_t received[kReliableRingSize] = {};
    uint8_t ackStart = 0;
    // Both indices stay in 0..254. Equal indices mean nothing is waiting, so at most 254 numbers
    // can wait in the 255 cells.
    uint8_t writeIndex = 0;
    int64_t lastFlush = 0;
    int64_t lastHeard = 0;  // the last reliable or acknowledgement packet from the peer, repeats included
};

// A sent packet not yet acknowledged. The entry owns its buffer: whoever removes the entry must
// also free bufferId.
struct Pending {
    uint32_t sequence = 0;
    int32_t bufferId = -1;
    // The destination as the caller gave it, resolved afresh by each resend.
    std::string host;
    // The numeric text of the destination, as a received datagram's sender reads: only that peer acknowledges.
    std::string address;
    int32_t port = 0;
    int32_t socketId = 0;
    // sentAt moves forward with each resend and sets the next one; firstSentAt stays put and
    // decides when to give up.
    int64_t sentAt = 0;
    int64_t firstSentAt = 0;
};

std::list<Peer> g_peers;
std::list<Pending> g_pending;
// One counter for all sockets and for both reliable packet types, so a single peer sees gaps in
// the numbers. They identify a packet and say nothing about order.
uint32_t g_sequence = 1;

// The slot's own socket comes first; a server slot sends through the server's main socket.
Socket* SlotSocket(int32_t id) {
    if (id < 0 || id >= kSocketTableSize || !g_SocketTable[id].used) return nullptr;
    if (g_SocketTable[id].socket) return g_SocketTable[id].socket;
    if (g_SocketTable[id].server) return g_SocketTable[id].server->mainSocket;
    return nullptr;
}

// The bytes of a buffer that a send may read: never past its block.
int32_t SendableSize(const Buffer* b, int32_t size) {
    // A negative size sends no bytes here. The meaning of -1 as "used size" is resolved by
    // Network_SendUdpRaw before it calls this.
    if (size < 0) return 0;
    return size > b->size ? b->size : size;
}

// A new fast buffer of a reliability header and payload, its CRC filled in.
int32_t BuildPacket(uint8_t type, uint32_t sequence, const uint8_t* payload, int32_t size) {
    // Held from the creation until the packet is complete, so that no other thread taking this
    // lock can touch the table or the half-filled buffer in between. The returned id becomes the
    // caller's to free or to hand to g_pending.
    std::lock_guard<std::recursive_mutex> buffers(BufferTableLock());
    const int32_t id = Buffer_Create(size + kReliableHeaderSize, kBufferType_Fast, 1);
    Buffer* b = Buffer_Get(id);
    if (!b) return -1;
    uint8_t* p = b->data;
    std::memset(p, 0, kReliableHeaderSize);
    p[4] = type;
    Frame_WriteU32(p + 8, sequence);
    if (size > 0) std::memcpy(p + kReliableHeaderSize, payload, static_cast<size_t>(size));
    // Written last, as it covers the type, the sequence number and the payload. A 5-byte payload
    // makes a 17-byte packet whose CRC runs over the 13 bytes from offset 4.
    Frame_WriteU32(p, ReliableUdp_Crc(p + 4, size + kReliableHeaderSize - 4));
    b->usedSize = size + kReliableHeaderSize;
    b->position = 0;
    return id;
}

// Takes over the packet buffer. Resends reuse that buffer unchanged, with the same sequence
// number, which is how the receiver recognises a repeat.
void AddPending(int32_t id, const char* host, uint32_t port, int32_t bufferId, uint32_t sequence) {
    Pending e;
    e.sequence = sequence;
    e.bufferId = bufferId;
    e.host = host ? host : "";
    int32_t error = 0;
    // The quiet variant leaves g_network_last_resolve_error as the send itself set it. A host that
    // does not resolve leaves the address text empty; its first resend then fails and drops the
    // entry.
    if (uint8_t* block = Socket_ResolveAddressQuiet(e.host.c_str(), &error)) {
        char text[64];
        if (Socket_AddressToText(reinterpret_cast<const sockaddr*>(block), text, sizeof text)) e.address = text;
        delete[] block;
    }
    e.port = static_cast<int32_t>(port);
    e.socketId = id;
    e.sentAt = Net_Microseconds();
    e.firstSentAt = e.sentAt;
    g_pending.push_back(std::move(e));
}

void FlushAcks(Peer& peer) {
    // Adding the ring size keeps the difference from going negative after a wrap: ackStart 250 and
    // writeIndex 3 give (3 - 250 + 255) % 255 = 8, the cells 250 to 254 and 0 to 2.
    const int32_t n = (peer.writeIndex - peer.ackStart + kReliableRingSize) % kReliableRingSize;
    // lastFlush is left alone here, so after a quiet spell the next number is acknowledged at the
    // next timer run instead of waiting a further second.
    if (n == 0) return;
    int32_t list;
    {
        std::lock_guard<std::recursive_mutex> buffers(BufferTableLock());
        list = Buffer_Create(n * 4, kBufferType_Fast, 1);
        Buffer* b = Buffer_Get(list);
        // ackStart has not moved yet, so the same numbers are tried again at a later flush.
        if (!b) return;
        int32_t index = peer.ackStart;
        for (int32_t i = 0; i < n; ++i) {
            Frame_WriteU32(b->data + i * 4, peer.received[index]);
            index = (index + 1) % kReliableRingSize;
        }
        b->usedSize = n * 4;
    }
    ReliableUdp_SendAck(peer.socketId, peer.address.c_str(), static_cast<uint32_t>(peer.port), list);
    // The numbers were copied into the acknowledgement packet, so the list is no longer needed.
    Buffer_FreeIndex(list);
    // Moved on whatever the send returned: the acknowledgement packet is itself kept in g_pending
    // and resent from there.
    peer.ackStart = peer.writeIndex;
    peer.lastFlush = Net_Microseconds();
}

}  // namespace

uint32_t ReliableUdp_Crc(const uint8_t* bytes, int32_t length) {
    return Crc32_Update(0xFFFFFFFFu, bytes, length > 0 ? static_cast<size_t>(length) : 0);
}

int32_t Socket_SendTo(Socket* socket, const char* host, uint32_t port, const uint8_t* bytes, int32_t size,
                      bool withHeader) {
    if (size < 0) size = 0;
    const size_t total = static_cast<size_t>(size) + (withHeader ? kFrameHeaderSize : 0);
    // The buffer only grows and is reused between calls, so the send below must pass total and not
    // the buffer's size.
    if (socket->sendBuffer.size() < total) socket->sendBuffer.resize(total);
    uint8_t* out = socket->sendBuffer.data();
    if (withHeader) {
        Frame_WriteHeader(out, static_cast<uint32_t>(size));
        out += kFrameHeaderSize;
    }
    if (size > 0) std::memcpy(out, bytes, static_cast<size_t>(size));
    uint8_t* block = Socket_ResolveAddress(host);
    // A host that does not resolve sends nothing, which the caller sees as a failure.
    if (!block) return -1;
    // The resolver gives an IPv6 address block, with IPv4 hosts in mapped form, and port 0. One
    // cast therefore serves both families, and the port is filled in here.
    reinterpret_cast<sockaddr_in6*>(block)->sin6_port = htons(static_cast<uint16_t>(port));
    const int r = ws::sendto(socket->os, socket->sendBuffer.data(), static_cast<int>(total),
                             static_cast<int>(socket->ioFlags), reinterpret_cast<sockaddr*>(block), sizeof(sockaddr_in6));
    delete[] block;
    if (r < 0) {
        Network_ReportWSAError();
        return -2;
    }
    if (static_cast<size_t>(r) < total) return -3;
    return static_cast<int32_t>(total);
}

int32_t Network_SendUdp(int32_t id, const char* host, uint32_t port, int32_t bufferId, int32_t size, bool withHeader) {
    SocketLockGuard lock(Socket_Lock());
    if (id < 0 || id >= kSocketTableSize || !g_SocketTable[id].used) return -1;
    Buffer* b = Buffer_Get(bufferId);
    if (!b) return -1;
    // Only a send with the header on the slot's own reliable socket takes the reliable path. A
    // send without the header leaves a reliable socket as bare bytes.
    if (withHeader && g_SocketTable[id].socket && g_SocketTable[id].socket->reliable)
        return ReliableUdp_Send(id, host, port, bufferId, size);
    Socket* s = SlotSocket(id);
    if (!s) return -1;
    if (Net_NetworkDebug()) {
        g_DebugConsole.Output("WRI : ");
        Socket_HexDump(b->data, SendableSize(b, size));
    }
    return Socket_SendTo(s, host, port, b->data, SendableSize(b, size), withHeader);
}

int32_t Network_SendUdpRaw(int32_t id, const char* host, uint32_t port, int32_t bufferId, int32_t size) {
    SocketLockGuard lock(Socket_Lock());
    Buffer* b = Buffer_Get(bufferId);
    if (!b) return -1;
    Socket* s = SlotSocket(id);
    if (!s) return -1;
    // Must come before SendableSize, which would turn -1 into 0.
    if (size == -1) size = b->usedSize;
    return Socket_SendTo(s, host, port, b->data, SendableSize(b, size), false);
}

int32_t ReliableUdp_Send(int32_t id, const char* host, uint32_t port, int32_t bufferId, int32_t size) {
    SocketLockGuard lock(Socket_Lock());
    Buffer* source = Buffer_Get(bufferId);
    if (!source) return -1;
    // Cut to the source block first, because BuildPacket copies exactly this many bytes.
    size = SendableSize(source, size);
    const uint32_t sequence = g_sequence++;
    const int32_t packet = BuildPacket(kReliable_Packet, sequence, source->data, size);
    if (packet < 0) return -1;
    const int32_t sent = Network_SendUdpRaw(id, host, port, packet, size + kReliableHeaderSize);
    // Kept even when the first send failed, so that the timer tries it once more after three
    // seconds. From here on the entry owns the packet buffer.
    AddPending(id, host, port, packet, sequence);
    // The caller gets the payload bytes without the header: 17 bytes sent report 5. An empty
    // payload sends just the 12 header bytes and ends in -4.
    if (sent > kReliableHeaderSize) return sent - kReliableHeaderSize;
    if (sent >= 0) return -4;
    return sent;
}

int32_t ReliableUdp_SendAck(int32_t id, const char* host, uint32_t port, int32_t listBufferId) {
    SocketLockGuard lock(Socket_Lock());
    Buffer* list = Buffer_Get(listBufferId);
    if (!list) return -1;
    // Acknowledgements have sequence numbers of their own and are acknowledged in turn, so a lost
    // one is resent like any other packet.
    const uint32_t sequence = g_sequence++;
    const int32_t packet = BuildPacket(kReliable_Ack, sequence, list->data, list->usedSize);
    if (packet < 0) return -1;
    Buffer* b = Buffer_Get(packet);
    const int32_t sent = Network_SendUdpRaw(id, host, port, packet, b ? b->usedSize : 0);
    AddPending(id, host, port, packet, sequence);
    return sent;
}

bool ReliableUdp_CheckDuplicate(int32_t id, const char* host, uint32_t port, uint32_t sequence) {
    Peer* peer = nullptr;
    for (Peer& p : g_peers) {
        if (p.address == host && p.port == static_cast<int32_t>(port) && p.socketId == id) {
            peer = &p;
            break;
        }
    }
    if (peer) {
        peer->lastHeard = Net_Microseconds();
        for (uint32_t seen : peer->received) {
            // The search covers the whole ring, including numbers already acknowledged. A repeat
            // is not queued for acknowledgement again: the packet that acknowledged it is resent
            // until it gets through.
            if (seen == sequence) {
                g_DebugConsole.Output("Already received packet %d from %s:%d\n", static_cast<int>(sequence), host,
                                      static_cast<int>(port));
                return false;
            }
        }
    } else {
        g_peers.emplace_back();
        peer = &g_peers.back();
        peer->address = host;
        peer->port = static_cast<int32_t>(port);
        peer->socketId = id;
        peer->lastFlush = Net_Microseconds();
        peer->lastHeard = peer->lastFlush;
    }
    peer->received[peer->writeIndex] = sequence;
    peer->writeIndex = static_cast<uint8_t>((peer->writeIndex + 1) % kReliableRingSize);
    const int32_t waiting = (peer->writeIndex - peer->ackStart + kReliableRingSize) % kReliableRingSize;
    // Flushed at 254 waiting, for instance ackStart 0 and writeIndex 254. One more entry would
    // make the indices equal, and the full ring would read as empty.
    if (waiting == kReliableRingSize - 1) FlushAcks(*peer);
    return true;
}

// With reliability on, the datagram must pass the length, CRC, type and duplicate checks in that
// order. Without it, the bytes go straight to the unpacking at the end.
void ReliableUdp_HandleDatagram(Socket* socket, const uint8_t* data, int32_t r, uint32_t port) {
    const uint8_t* payload = data;
    int32_t length = r;
    if (socket->reliable) {
        // A datagram too short for the header it claims cannot be checked: dropped as malformed.
        if (r < 8 || (data[4] != kReliable_Plain && r < kReliableHeaderSize)) {
            g_DebugConsole.Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n",
                                  socket->peerAddress, static_cast<int>(port));
            return;
        }
        // The length check above guarantees at least 8 bytes, so both the stored CRC and the range
        // it covers lie inside the datagram.
        if (ReliableUdp_Crc(data + 4, r - 4) != Frame_ReadU32(data)) {
            g_DebugConsole.Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n",
                                  socket->peerAddress, static_cast<int>(port));
            return;
        }
        const uint8_t type = data[4];
        if (type == kReliable_Plain) {
            payload = data + 8;
            length = r - 8;
        } else if (type == kReliable_Packet || type == kReliable_Ack) {
            const uint32_t sequence = Frame_ReadU32(data + 8);
            // Runs for acknowledgements too: it records their numbers so that they get
            // acknowledged, and a repeated one stops here.
            if (!ReliableUdp_CheckDuplicate(socket->id, socket->peerAddress, port, sequence)) return;
            if (type == kReliable_Ack) {
                // Left-over bytes that make no full number are ignored: with r at 22, the numbers
                // at 12 and 16 are read and the last two bytes skipped.
                for (int32_t at = kReliableHeaderSize; at + 4 <= r; at += 4) {
                    const uint32_t acked = Frame_ReadU32(data + at);
                    for (auto it = g_pending.begin(); it != g_pending.end(); ++it) {
                        // An acknowledgement counts only from the peer the packet went to, on its socket: any
                        // other sender could otherwise cancel another peer's resends.
                        if (it->sequence != acked || it->socketId != socket->id ||
                            it->port != static_cast<int32_t>(port) || it->address != socket->peerAddress)
                            continue;
                        Buffer_FreeIndex(it->bufferId);
                        g_pending.erase(it);
                        // The erase has invalidated the iterator, so the inner loop must end here.
                        break;
                    }
                }
                return;
            }
            payload = data + kReliableHeaderSize;
            length = r - kReliableHeaderSize;
        } else {
            g_DebugConsole.Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n",
                                  socket->peerAddress, static_cast<int>(port));
            return;
        }
    }
    // The splitter may keep bytes in the socket, never in the receive buffer: it works on a copy.
    std::vector<uint8_t> copy(payload, payload + length);
    const uint8_t* cursor = copy.data();
    const uint8_t* end = copy.data() + copy.size();
    const uint8_t* message;
    int32_t messageLength;
    if (UnpackBVS(socket, &cursor, &end, &message, &messageLength))
        Socket_PostData(socket, messageLength, message, kMessageType_None);
    else
        g_DebugConsole.Output("Got a UDP packet, but UnpackBVS() didn't like it, dropping!\n");
}

// Drains the socket's queue until a receive fails or nothing more can be read without waiting.
void ReliableUdp_Receive(Socket* socket) {
    for (;;) {
        const uint32_t waiting = Socket_BytesWaiting(socket);
        while (waiting > socket->receive.size()) socket->receive.resize(socket->receive.size() + 32768);
        // Reached with an empty buffer when nothing is waiting and none was ever allotted.
        // Otherwise it has grown in steps of 32768: 70000 waiting bytes take a 65536-byte buffer
        // to 98304.
        if (socket->receive.empty()) return;
        // An empty datagram reports 0 waiting bytes: it is read and dropped below so that it does not hold up the
        // ones behind it. With nothing reported the socket is read only when a read cannot wait: a connect leaves
        // a UDP socket in blocking mode, where a read of an empty queue would hold the frame for the receive
        // time-out (for ever with none).
        if (waiting == 0 && !Socket_ReadReady(socket)) return;
        const char* address;
        uint32_t port;
        const int32_t r = Socket_ReceiveFrom(socket, socket->receive.data(), static_cast<int32_t>(socket->receive.size()),
                                             &address, &port);
        if (r < 1) {
            // An empty datagram carries nothing but has left the queue, so the loop goes on; a
            // negative result ends it.
            if (r == 0) continue;
            return;
        }
        // Copied before the datagram is handled, which identifies the peer by this text. The
        // returned pointer leads to a static buffer that the next receive overwrites.
        std::snprintf(socket->peerAddress, sizeof socket->peerAddress, "%s", address);
        socket->peerPort = port;
        ReliableUdp_HandleDatagram(socket, socket->receive.data(), r, port);
    }
}

void ReliableUdp_ProcessTimers() {
    SocketLockGuard lock(Socket_Lock());
    const int64_t now = Net_Microseconds();
    for (auto it = g_peers.begin(); it != g_peers.end();) {
        // The flush comes before the test below, since a peer with numbers still waiting is not
        // forgotten.
        if (static_cast<double>(now - it->lastFlush) / 1000000.0 > 1.0) FlushAcks(*it);
        if (it->ackStart == it->writeIndex && now - it->lastHeard > kReliablePeerForgetUs)
            it = g_peers.erase(it);
        else
            ++it;
    }
    // Oldest first: the walk stops at the first entry young enough; resent entries go to the end.
    size_t count = g_pending.size();
    // The count is taken once, so entries put back at the end during this walk are not visited a
    // second time.
    while (count-- > 0 && !g_pending.empty()) {
        Pending& e = g_pending.front();
        if (!(static_cast<double>(now - e.sentAt) / 1000000.0 > 3.0)) break;
        // Moved out before the pop, which destroys the element that e refers to.
        Pending entry = std::move(e);
        g_pending.pop_front();
        // Too old a packet gets no buffer pointer, which gives -1 below and so shares the path
        // that frees and drops the entry.
        Buffer* b = now - entry.firstSentAt > kReliableGiveUpUs ? nullptr : Buffer_Get(entry.bufferId);
        const int32_t r = b ? Network_SendUdpRaw(entry.socketId, entry.host.c_str(), static_cast<uint32_t>(entry.port),
                                                 entry.bufferId, b->usedSize)
                            : -1;
        if (r >= 0) {
            // firstSentAt is kept, so resending does not extend the five minutes.
            entry.sentAt = now;
            g_pending.push_back(std::move(entry));
        } else {
            std::lock_guard<std::recursive_mutex> buffers(BufferTableLock());
            Buffer_FreeIndex(entry.bufferId);
        }
    }
}

void ReliableUdp_ForgetSocket(int32_t id) {
    SocketLockGuard lock(Socket_Lock());
    // The flush must come first: each one adds its acknowledgement packet to g_pending under this
    // id, and the loop below then removes those along with the rest.
    for (Peer& p : g_peers)
        if (p.socketId == id) FlushAcks(p);
    for (auto it = g_pending.begin(); it != g_pending.end();) {
        if (it->socketId != id) {
            ++it;
            continue;
        }
        {
            std::lock_guard<std::recursive_mutex> buffers(BufferTableLock());
            Buffer_FreeIndex(it->bufferId);
        }
        it = g_pending.erase(it);
    }
}

int32_t ReliableUdp_PendingCount() { return static_cast<int32_t>(g_pending.size()); }
int32_t ReliableUdp_PeerCount() { return static_cast<int32_t>(g_peers.size()); }

void ReliableUdp_Reset() {
    SocketLockGuard lock(Socket_Lock());
    // The entries hold the buffer ids, so the buffers are freed before the list is cleared.
    for (Pending& e : g_pending) Buffer_FreeIndex(e.bufferId);
    g_pending.clear();
    g_peers.clear();
    g_sequence = 1;
}

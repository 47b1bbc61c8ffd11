#pragma once
// UDP datagrams and reliable UDP. A UDP socket sends one datagram per call, with or without the engine header. With
// reliable UDP on, each packet sent with the header goes out behind a 12-byte reliability header instead:
//
//   offset 0  u32  CRC-32 (table-driven, reflected 0xEDB88320, start 0xFFFFFFFF, no final inversion) of bytes 4..end
//   offset 4  u8   type: 0 plain, 1 reliable, 2 acknowledgement;  5..7 zero
//   offset 8  u32  sequence number (types 1 and 2; a type-0 payload starts at 8)
//   offset 12      payload: the script bytes (type 1) or acknowledged sequence numbers, 4 bytes each (type 2)
//
// A reliable packet is kept and sent again every 3 seconds until acknowledged; the receiver drops damaged and
// repeated packets and acknowledges in one batch per peer each second (at once when 254 are waiting).
//
// UDP never tells that a peer has gone, and two peers acknowledge each other's acknowledgements for as long as
// both are there, so every peer that leaves would leave a packet resent for ever and a record kept for ever: a
// server that meets peers for hours would grow in memory and in traffic to addresses nobody answers. A packet
// unacknowledged for five minutes is given up, and a peer unheard for twice that, with nothing left to
// acknowledge, is forgotten: by then the peer has given up whatever it was resending, so nothing it sent before
// can come again as a repeat.
#include <cstdint>

class Socket;

constexpr int32_t kReliableHeaderSize = 12;
constexpr uint8_t kReliable_Plain = 0;
constexpr uint8_t kReliable_Packet = 1;
constexpr uint8_t kReliable_Ack = 2;
constexpr int32_t kReliableRingSize = 255;
constexpr int64_t kReliableAckPeriodUs = 1000000;
constexpr int64_t kReliableResendUs = 3000000;
constexpr int64_t kReliableGiveUpUs = 300000000;
constexpr int64_t kReliablePeerForgetUs = 2 * kReliableGiveUpUs;

// The reliability CRC of a byte range.
uint32_t ReliableUdp_Crc(const uint8_t* bytes, int32_t length);

// network_send_udp and network_send_udp_raw: bytes sent, or a negative result.
int32_t Network_SendUdp(int32_t id, const char* host, uint32_t port, int32_t bufferId, int32_t size, bool withHeader);
// size (+ 12 with the header) on success; -1 when the host does not resolve, -2 when sendto failed, -3 short.
int32_t Socket_SendTo(Socket* socket, const char* host, uint32_t port, const uint8_t* bytes, int32_t size,
                      bool withHeader);
// A plain datagram of the buffer's bytes (size -1: its used size); -1 for a buffer id that names no buffer.
int32_t Network_SendUdpRaw(int32_t id, const char* host, uint32_t port, int32_t bufferId, int32_t size);
int32_t ReliableUdp_Send(int32_t id, const char* host, uint32_t port, int32_t bufferId, int32_t size);
int32_t ReliableUdp_SendAck(int32_t id, const char* host, uint32_t port, int32_t listBufferId);
// False for a sequence number already received from that peer on that socket (and records it otherwise).
bool ReliableUdp_CheckDuplicate(int32_t id, const char* host, uint32_t port, uint32_t sequence);
// One received datagram of a UDP socket whose peer address and port are set: checked, acknowledged or posted.
void ReliableUdp_HandleDatagram(Socket* socket, const uint8_t* data, int32_t length, uint32_t port);
// The receive path of every UDP socket (reliable or not).
void ReliableUdp_Receive(Socket* socket);
// The timers: acknowledgements of peers whose last flush is over a second old, resends of packets over 3 s old
// (a packet first sent over five minutes ago is dropped instead), and peers unheard for ten minutes forgotten.
void ReliableUdp_ProcessTimers();

// Before the slot of a socket id is released (its socket still in place): the acknowledgements its peers wait for
// go out through it, then its unacknowledged packets are dropped with their buffers. Kept, they would be sent
// through whatever socket takes the id next, into a TCP stream or from another port. The peer records stay, so
// that a socket bound again in the same id and port still knows what it has received.
void ReliableUdp_ForgetSocket(int32_t id);

// What the lists hold (tests).
int32_t ReliableUdp_PendingCount();
int32_t ReliableUdp_PeerCount();
// Empties both lists and restarts the sequence counter at 1 (tests).
void ReliableUdp_Reset();

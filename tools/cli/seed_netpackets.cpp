// Writes the seed corpus of fuzz_netpackets into the folder given as the argument: for each reader (the selector
// byte, then the cut or state byte) what a peer sends it: engine frames whole, cut and wrongly sized, debugger
// packets, handshake replies, WebSocket upgrade requests and frames (masked, split, pings, closes), reliable-UDP
// packets, WebSocket URLs and the live-wallpaper host's messages.
#include <cstdint>
#include <string>
#include <vector>

#include "net/Handshake.h"
#include "net/ReliableUdp.h"
#include "net/WebSocket.h"
#include "tools/lib/SeedCorpus.h"

namespace {

// Composes packets as strings from small builders, then wraps each in Seed, which puts the reader
// number and an argument byte in front. U32 writes words lowest byte first, so 0xDEADC0DE becomes
// DE C0 AD DE, and both Frame and Reliable rest on it. Strings serve as byte containers here
// because whole packets can then be joined with + or cut with substr. The seeds run through
// readers 0 to 7 and end in SeedCorpus_Main.
std::string U32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}
// Puts a header of three words, 12 bytes, before the payload, with the payload size in the third.
// "hello" gives 17 bytes in all and a third word of 5.
std::string Frame(const std::string& payload) {
    return U32(0xDEADC0DE) + U32(12) + U32(static_cast<uint32_t>(payload.size())) + payload;
}
std::string WsFrame(uint8_t first, const std::string& payload, bool masked) {
    std::vector<uint8_t> f;
    // A constant masking key makes the seeds come out the same on every run; a null key asks for
    // an unmasked frame.
    const uint8_t key[4] = {1, 2, 3, 4};
    WebSocket_EncodeFrame(&f, first, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(),
                          masked ? key : nullptr);
    return std::string(f.begin(), f.end());
}
std::string Reliable(uint8_t type, uint32_t sequence, const std::string& payload) {
    // The checksum covers the type, three zero bytes, the sequence and the payload, so this part
    // has to be complete before the checksum is computed and put in front of it.
    std::string p = std::string(1, static_cast<char>(type)) + std::string(3, '\0') + U32(sequence) + payload;
    return U32(ReliableUdp_Crc(reinterpret_cast<const uint8_t*>(p.data()), static_cast<int32_t>(p.size()))) + p;
}
// The packet starts at index 2, so even empty input gives a seed of two bytes.
std::vector<uint8_t> Seed(uint8_t reader, uint8_t arg, const std::string& bytes) {
    std::vector<uint8_t> s(bytes.size() + 2);
    s[0] = reader;
    s[1] = arg;
    for (size_t i = 0; i < bytes.size(); ++i) s[i + 2] = static_cast<uint8_t>(bytes[i]);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string reply = U32(kHandshakeWordA) + U32(kHandshakeWordB) + U32(16) + U32(0);
    // The empty line at the end closes the HTTP header; without it the request would be
    // incomplete. The same text is used under two state bytes below.
    const std::string upgrade =
        "GET /chat HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    // The text frame lacks the final bit, so "one " and "two" form one message, with a ping
    // between the parts as the protocol permits. The 300-byte binary frame exceeds 125 bytes and
    // therefore needs the 16-bit length field.
    const std::string frames = WsFrame(kWebSocketOp_Text, "one ", true) + WsFrame(kWebSocketOp_Ping, "ping", true) +
                               WsFrame(kWebSocketFin | kWebSocketOp_Continuation, "two", true) +
                               WsFrame(kWebSocketFin | kWebSocketOp_Binary, std::string(300, 'b'), true);
    // Five words make 20 bytes, which is also the value of the third word.
    const std::string debug = U32(0xBE11C0DE) + U32(44) + U32(20) + U32(1) + U32(2);
    // For reader 3 the second byte adds up flags, as the remarks on the entries show: 1 connected,
    // 4 WebSocket, 2 awaiting the upgrade, 8 raw server, so 14 is 8 + 4 + 2. Some entries break a
    // rule on purpose: one header announces 0x7FFFFFFF bytes and one follows, the datagram cut to
    // 14 bytes keeps its header and two of five payload bytes, and port 99999 is above 65535. The
    // close frame carries 03 E8, status 1000 in network byte order.
    const std::vector<std::vector<uint8_t>> seeds = {
        Seed(0, 0, Frame("hello") + Frame("") + Frame(std::string(100, 'x'))),
        Seed(0, 4, Frame("cut into reads of five bytes")),
        Seed(0, 1, debug + Frame("after")),
        Seed(0, 9, "not a frame at all, just bytes" + Frame("next")),
        Seed(0, 60, U32(0xDEADC0DE) + U32(12) + U32(0x7FFFFFFF) + "x"),
        Seed(1, 3, "raw bytes pass through"),
        Seed(2, 0, Frame("datagram")),
        Seed(2, 0, Frame("short").substr(0, 14)),
        Seed(3, 0, reply + Frame("then a frame")),                        // awaiting the reply
        Seed(3, 0, U32(1) + U32(2) + U32(16) + U32(0)),                   // a wrong reply
        Seed(3, 1, Frame("connected") + debug),                           // connected
        Seed(3, 6, upgrade),                                              // WebSocket, awaiting the upgrade
        Seed(3, 14, upgrade),                                             // the same on a raw server
        Seed(3, 5, frames),                                               // WebSocket, connected
        Seed(3, 5, WsFrame(kWebSocketFin | kWebSocketOp_Close, "\x03\xe8", true) + frames),
        Seed(3, 4, WsFrame(kWebSocketFin | kWebSocketOp_Binary, reply, true)),  // WebSocket, awaiting the reply
        Seed(4, 0, Reliable(kReliable_Packet, 1, Frame("reliable")) + ""),
        Seed(4, 0, Reliable(kReliable_Ack, 2, U32(1) + U32(2))),
        Seed(4, 0, Reliable(kReliable_Plain, 0, "plain")),
        Seed(4, 2, std::string(1, '\0') + "\x09" + std::string(10, '\0')),
        Seed(4, 1, Frame("reliable off")),
        Seed(5, 0, "ws://example.org"),
        Seed(5, 0, "wss://example.org:8443/chat?room=1"),
        Seed(5, 1, "example.org:99999"),
        Seed(5, 0, "ws://h:/"),
        Seed(6, 0, "{\"type\": \"connected\", \"value\": {\"speed\": 3}}"),
        Seed(6, 0, "{\"type\": \"config_update\", \"value\": {\"colour\": [1, 2, 3]}}"),
        Seed(6, 0, "{\"type\": \"subscription_data\", \"value\": {\"media\": {\"title\": \"x\"}}}"),
        Seed(6, 0, "{\"type\": \"config_reset\"}"),
        Seed(6, 0, "[1, 2, 3]"),
        Seed(6, 0, "{\"type\": 5}"),
        Seed(7, 0, "\x82\x7e\x01\x00"),
        Seed(7, 0, "\x82\xff\x00\x00\x00\x00\x00\x01\x00\x00\x01\x02\x03\x04"),
    };
    return SeedCorpus_Main(argc, argv, seeds);
}

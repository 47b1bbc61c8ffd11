// Writes the seed corpus of fuzz_debugpackets into the folder given as the argument: one request of each debugger
// command in the odd form (command byte, then parameters) and a few whole packets with wrong size words.
#include <cstdint>
#include <vector>

#include "debug/DebugPacket.h"
#include "tools/lib/SeedCorpus.h"

namespace {

// Builds seeds in two forms told apart by their first byte: Command writes 1, a command byte and
// the parameters, while Whole writes 0 and a packet with its own magic, marker and size word. main
// fills a DebugReplyWriter per parameter layout, wraps its bytes with Command, adds the whole
// packets last and passes the list to SeedCorpus_Main.
std::vector<uint8_t> Command(uint8_t command, const DebugReplyWriter& parameters) {
    std::vector<uint8_t> f = {1, command};
    f.insert(f.end(), parameters.bytes.begin(), parameters.bytes.end());
    return f;
}

// The size word is written exactly as given and never computed from the words that follow, so a
// caller can make it disagree with the real length.
std::vector<uint8_t> Whole(uint32_t sizeWord, uint32_t command, uint32_t extra) {
    DebugReplyWriter w;
    w.U32(kDebugMagic);
    w.U32(kDebugRequestMarker);
    w.U32(sizeWord);
    w.U32(command);
    w.U32(extra);
    std::vector<uint8_t> f = {0};
    f.insert(f.end(), w.bytes.begin(), w.bytes.end());
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> files;
    DebugReplyWriter none;
    // These commands carry no parameters, so each seed is just two bytes, for example 01 02 for
    // command 2.
    for (uint8_t c : {2, 3, 4, 5, 14, 15, 20, 21, 0, 99}) files.push_back(Command(c, none));
    DebugReplyWriter status;
    status.U32(7);
    status.U32(3);
    files.push_back(Command(1, status));
    DebugReplyWriter ids;
    // A count of 3 comes first and exactly three values follow, among them the largest 32-bit one.
    ids.U32(3);
    ids.U32(100001);
    ids.U32(0xFFFFFFFF);
    ids.U32(5);
    files.push_back(Command(7, ids));
    DebugReplyWriter handles;
    handles.U32(2);
    handles.U64(0x1000);
    handles.U64(0);
    files.push_back(Command(8, handles));
    files.push_back(Command(22, handles));
    DebugReplyWriter watch;
    watch.U32(1);
    watch.U32(9);
    watch.U32(2);
    // Length 2 takes in the literal's terminating zero, so the name goes out as a zero-terminated
    // string; "ab" with length 3 below works the same way.
    watch.Raw(reinterpret_cast<const uint8_t*>("w"), 2);
    watch.U32(8);
    watch.U64(0);
    watch.U32(1);
    watch.U32(2);
    watch.Raw(reinterpret_cast<const uint8_t*>("x"), 2);
    watch.U32(1);
    watch.U32(0);
    watch.U32(4);
    watch.U32(0);
    watch.U32(1);
    watch.U32(2);
    watch.Raw(reinterpret_cast<const uint8_t*>("s"), 2);
    watch.U32(1);
    watch.U32(4);
    files.push_back(Command(10, watch));
    DebugReplyWriter flags;
    flags.U32(127);
    files.push_back(Command(11, flags));
    DebugReplyWriter ds;
    ds.U32(2);
    for (uint32_t v : {0u, 0u, 0xFFFFFFFFu, 5u, 1u, 3u}) ds.U32(v);
    files.push_back(Command(13, ds));
    // The same parameter bytes are reused behind other command numbers.
    files.push_back(Command(12, ds));
    files.push_back(Command(16, ds));
    files.push_back(Command(18, ds));
    DebugReplyWriter set;
    for (uint32_t v : {0u, 0u, 1u, 0u, 1u, 3u}) set.U32(v);
    set.Raw(reinterpret_cast<const uint8_t*>("ab"), 3);
    files.push_back(Command(17, set));
    DebugReplyWriter batch;
    batch.U32(3);
    batch.U32(22);
    batch.U32(0);
    batch.U32(19);
    batch.U32(1);
    batch.U32(1);
    batch.U32(0);
    files.push_back(Command(19, batch));
    // Two records of different length: the first has a 4 followed by four more bytes, the second
    // ends with a 0 and nothing after it.
    DebugReplyWriter breakpoints;
    breakpoints.U32(2);
    breakpoints.U64(0x4000);
    breakpoints.U32(1);
    breakpoints.U32(4);
    breakpoints.U32(0xDEADBEEF);
    breakpoints.U64(0x4004);
    breakpoints.U32(0);
    breakpoints.U32(0);
    files.push_back(Command(9, breakpoints));
    DebugReplyWriter step;
    step.U32(1);
    files.push_back(Command(6, step));
    files.push_back(Whole(12, 1, 0));
    // This size word is 16 below 2^32, so adding 16 to it in 32-bit arithmetic wraps to 0.
    files.push_back(Whole(0xFFFFFFF0u, 9, 0x7FFFFFFF));
    files.push_back(Whole(20, 19, 0x7FFFFFFF));
    return SeedCorpus_Main(argc, argv, files);
}

/*
 * Two plain functions act as hooks: one turns each posted map and buffer into a CapturedEvent, the
 * other appends console text. Neither has access to the test object, so both write to
 * function-local statics, which the inline functions share across the whole test program. SetUp
 * empties these stores before installing the hooks, and a test then reads them through Events,
 * Console and Count.
 */
#pragma once
// Shared set-up of the networking tests: every posted networking event is captured (its "type" and the bytes of
// its buffer), every console line is collected, and the socket table, the reliable-UDP lists and the settings are
// reset around each test.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/ConsoleOutput.h"
#include "ds/DS.h"
#include "ds/DSMap.h"
#include "io/Buffer.h"
#include "io/BufferTable.h"
#include "net/NetworkHooks.h"
#include "net/ReliableUdp.h"
#include "net/Socket.h"
#include "script/RValue.h"

struct CapturedEvent {
    int32_t type = 0;
    std::string bytes;  // the data event's buffer
    std::string ip;
    // -1 marks a key the event's map did not have, so a test can tell it from a real 0, such as
    // succeeded = 0.
    double id = -1, port = -1, otherPort = -1, socket = -1, succeeded = -1, messageType = -1, server = -1;
    double size = -1;
};

// The list has no lock, unlike the console text, so posting and reading must not overlap between
// threads.
inline std::vector<CapturedEvent>& NetFixture_Events() {
    static std::vector<CapturedEvent> events;
    return events;
}
// The console lines caught so far. The player's own threads (a WebSocket client's) print too, so the text is
// kept under a lock and read as a copy.
inline std::mutex& NetFixture_ConsoleLock() {
    static std::mutex lock;
    return lock;
}
// Hands out the bare string: the caller must hold NetFixture_ConsoleLock for as long as it uses
// the reference.
inline std::string& NetFixture_ConsoleText() {
    static std::string text;
    return text;
}
inline std::string NetFixture_Console() {
    std::lock_guard<std::mutex> hold(NetFixture_ConsoleLock());
    return NetFixture_ConsoleText();
}
inline void NetFixture_ClearConsole() {
    std::lock_guard<std::mutex> hold(NetFixture_ConsoleLock());
    NetFixture_ConsoleText().clear();
}

inline double NetFixture_Number(DSMap* m, const char* key) {
    DSMapPair* p = m->Find(key);
    return p ? RValue_GetReal(&p->value) : -1;
}

// Takes over the map and the buffer: both are released here once their contents are copied, so a
// captured event stays readable afterwards.
inline void NetFixture_Post(int32_t map, int32_t buffer, int32_t kind) {
    CapturedEvent e;
    EXPECT_EQ(kind, 68);
    {
        DSLockGuard ds(DS_Lock());
        if (DSMap* m = DSMap_Get(map)) {
            e.type = static_cast<int32_t>(NetFixture_Number(m, "type"));
            e.id = NetFixture_Number(m, "id");
            e.port = NetFixture_Number(m, "port");
            e.otherPort = NetFixture_Number(m, "other_port");
            e.socket = NetFixture_Number(m, "socket");
            e.succeeded = NetFixture_Number(m, "succeeded");
            e.messageType = NetFixture_Number(m, "message_type");
            e.server = NetFixture_Number(m, "server");
            e.size = NetFixture_Number(m, "size");
            if (DSMapPair* ip = m->Find("ip")) {
                const char* s = Value_GetStringOrEmpty(&ip->value);
                e.ip = s ? s : "";
            }
        }
        DSMap_Destroy(map);
    }
    if (Buffer* b = Buffer_Get(buffer)) {
        // The explicit length keeps zero bytes inside the payload, such as a string's terminator.
        e.bytes.assign(reinterpret_cast<const char*>(b->data), static_cast<size_t>(b->usedSize));
        Buffer_FreeIndex(buffer);
    }
    NetFixture_Events().push_back(e);
}

inline void NetFixture_Line(const char* line) {
    std::lock_guard<std::mutex> hold(NetFixture_ConsoleLock());
    NetFixture_ConsoleText() += line;
}

class NetFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        NetFixture_Events().clear();
        NetFixture_ClearConsole();
        g_NetworkHooks.postEventMapBuffer = NetFixture_Post;
        Console_SetOutputHook(NetFixture_Line);
        SocketTable_Clear();
        ReliableUdp_Reset();
        Network_InitOnce();
        g_network_connect_timeout = kDefaultConnectTimeoutMs;
        g_network_async_connect = 0;
    }
    void TearDown() override {
        // Runs while both hooks are still installed, so anything posted or printed during the
        // closing still lands in the fixture.
        FreeAllSockets();
        ReliableUdp_Reset();
        Console_SetOutputHook(nullptr);
        g_NetworkHooks.postEventMapBuffer = nullptr;
    }
    static std::vector<CapturedEvent>& Events() { return NetFixture_Events(); }
    static std::string Console() { return NetFixture_Console(); }
    static size_t Count(const std::string& text, const std::string& needle) {
        size_t n = 0;
        // Stepping by one character counts overlapping matches: "aa" occurs twice in "aaa".
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    }
};

// An engine frame {0xDEADC0DE, 12, n} + payload.
inline std::string NetFixture_Frame(const std::string& payload) {
    std::string f(12, '\0');
    const uint32_t words[3] = {0xDEADC0DEu, 12u, static_cast<uint32_t>(payload.size())};
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 4; ++i) f[w * 4 + i] = static_cast<char>((words[w] >> (8 * i)) & 0xFF);
    return f + payload;
}

// A game run through the player with the remote debugger allowed: the test is the debugger. It connects over TCP,
// answers the connection handshake, reads the game description, asks for an instance and the globals, sets a
// breakpoint at the first instruction of the step event, sees the game stop there, clears the breakpoint and
// resumes; the game then runs on and ends itself. Every wait is bounded by poll time-outs and a count of
// requests, never by the machine's speed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "debug/DebugPacket.h"
#include "instances/CEvent.h"
#include "net/Handshake.h"
#include "script/RValue.h"
#include "tests/game/EntryRun.h"
#include "tests/game/HomeGameRun.h"
#include "tests/game/LoopbackPeer.h"
#include "tests/io/GameScript.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/UILayerChunkWriter.h"

namespace fs = std::filesystem;

namespace {

// The debugger's side of the link.
class Debugger {
  public:
    explicit Debugger(int fd) : fd_(fd) {}
    bool Handshake() {
        const std::string greeting = LoopbackPeer_ReadN(fd_, kGreetingSize);
        if (greeting.size() != static_cast<size_t>(kGreetingSize)) return false;
        DebugReplyWriter reply;
        reply.U32(kHandshakeWordA);
        reply.U32(kHandshakeWordB);
        reply.U32(kHandshakeReplySize);
        reply.U32(0);
        SendBytes(reply.bytes);
        const std::string ack = LoopbackPeer_ReadN(fd_, kHandshakeAckSize);
        return ack.size() == static_cast<size_t>(kHandshakeAckSize) && Word(ack, 0) == kHandshakeWordC;
    }
    // A request: header, command, then the parameters.
    void Send(uint32_t command, const std::vector<uint8_t>& parameters = {}) {
        DebugReplyWriter w;
        w.U32(kDebugMagic);
        w.U32(kDebugRequestMarker);
        w.U32(static_cast<uint32_t>(16 + parameters.size()));
        w.U32(command);
        w.Raw(parameters.data(), parameters.size());
        SendBytes(w.bytes);
    }
    // One reply, header included; empty when none came.
    std::string Receive() {
        std::string head = LoopbackPeer_ReadN(fd_, 8);
        if (head.size() != 8 || Word(head, 0) != kDebugMagic || Word(head, 4) < 8) return "";
        return head + LoopbackPeer_ReadN(fd_, Word(head, 4) - 8);
    }
    // Reads until the game ends and closes the link.
    void ReadToTheEnd() { LoopbackPeer_ReadN(fd_, 1u << 20); }
    static uint32_t Word(const std::string& s, size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4 && at + i < s.size(); ++i) v |= uint32_t(uint8_t(s[at + i])) << (8 * i);
        return v;
    }

  private:
    void SendBytes(const std::vector<uint8_t>& b) { send(fd_, b.data(), b.size(), MSG_NOSIGNAL); }
    int fd_;
};

// What the test reads of the game description: code names by index, event code addresses by code name, and the
// variable ids by name.
// A creation-code entry of the rooms' instances or the UI layers' instance nodes.
struct CreationCode {
    uint32_t code = 0;
    uint64_t address = 0;
    std::string name;
    uint32_t id = 0;
};

struct Description {
    std::map<uint32_t, std::string> codeNames;
    std::vector<CreationCode> roomInstances, uiNodes;
    std::map<std::string, uint64_t> codeAddress;
    std::map<std::string, int32_t> variables;
    std::map<std::string, uint64_t> scriptAddress;
    std::vector<std::string> rooms;
    uint32_t timelines = 0;
    uint32_t version = 0;
    bool ok = false;
};

Description ParseDescription(const std::string& reply) {
    Description d;
    DebugPacketReader r(reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
    r.Skip(12);
    if (r.U32() != 0x5645525F) return d;
    d.version = r.U32();
    r.U32();
    if (r.U32() != 0x434F4445) return d;
    for (uint32_t n = r.U32(); n > 0 && !r.Overrun(); --n) {
        uint32_t index = r.U32();
        d.codeNames[index] = r.Text();
    }
    if (r.U32() != 0x4F424A5F) return d;
    for (uint32_t n = r.U32(); n > 0 && !r.Overrun(); --n) {
        r.Skip(24);
        r.Text();
        for (int type = 0; type < 15; ++type)
            for (uint32_t e = r.U32(); e > 0 && !r.Overrun(); --e) {
                r.U32();
                r.U32();
                uint64_t address = r.U64();
                d.codeAddress[r.Text()] = address;
            }
    }
    if (r.U32() != 0x53435254) return d;
    for (uint32_t n = r.U32(); n > 0 && !r.Overrun(); --n) {
        uint64_t address = 0;
        if (r.U32() != 0xFFFFFFFFu) {
            address = r.U64();
            r.U64();
        }
        d.scriptAddress[r.Text()] = address;
    }
    if (r.U32() != 0x46554E43) return d;
    for (uint32_t n = r.U32(); n > 0 && !r.Overrun(); --n) r.Text();
    for (uint32_t n = r.U32(); n > 0 && !r.Overrun(); --n) {
        int32_t id = r.S32();
        d.variables[r.Text()] = id;
    }
    // A count, then code index, address, name and id of each entry.
    auto readCreationCodes = [&r](std::vector<CreationCode>& out) {
        for (uint32_t n = r.U32(); n > 0 && !r.Overrun(); --n) {
            CreationCode c;
            c.code = r.U32();
            c.address = r.U64();
            c.name = r.Text();
            c.id = r.U32();
            out.push_back(c);
        }
    };
    if (r.U32() != 0x43434F44)
        return d;
    for (uint32_t n = r.U32(); n > 0 && !r.Overrun(); --n) {
        d.rooms.push_back(r.Text());
        if (r.U32() != 0xFFFFFFFFu)
            r.U64();
        readCreationCodes(d.roomInstances);
    }
    if (r.U32() != 0x55494343)
        return d;
    readCreationCodes(d.uiNodes);
    if (r.U32() != 0x544D4C4E) return d;
    d.timelines = r.U32();
    d.ok = !r.Overrun() && r.Remaining() == 0;
    return d;
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    DebugReplyWriter w;
    for (uint32_t v : words) w.U32(v);
    return w.bytes;
}

std::vector<uint8_t> Breakpoint(uint64_t position, bool enabled) {
    DebugReplyWriter w;
    w.U32(1);
    w.U64(position);
    w.U32(enabled ? 1 : 0);
    w.U32(0);
    return w.bytes;
}

// The game description, asked for and read.
Description Describe(Debugger& d) {
    d.Send(2);
    return ParseDescription(d.Receive());
}

// Polls the run state (with the request's flags) until the game reports itself stopped: that reply; empty when the
// link ends first or 2000 polls pass.
std::string WaitForStop(Debugger& d, uint32_t flags) {
    for (int i = 0; i < 2000; ++i) {
        d.Send(11, Words({flags}));
        std::string reply = d.Receive();
        if (reply.empty()) return "";
        if (Debugger::Word(reply, 12) == 1) return reply;
        usleep(5000);
    }
    return "";
}

// Resumes the game and reads until it ends and closes the link.
void ResumeToTheEnd(Debugger& d) {
    d.Send(4);
    d.ReadToTheEnd();
}

// A session that stops the game at the first pass of its step event, reads the record of instance 100001 there
// into *instance and lets the game run to its end.
void ReadInstanceAtTheFirstStep(Debugger& d, std::string* instance, std::string* failure) {
    const Description desc = Describe(d);
    d.Send(9, Breakpoint(desc.codeAddress.at("on_step"), true));
    if (WaitForStop(d, 0).empty()) *failure = "the game did not stop";
    d.Send(7, Words({1, 100001}));
    *instance = d.Receive();
    d.Send(9, Breakpoint(desc.codeAddress.at("on_step"), false));
    ResumeToTheEnd(d);
}

// Sends the empty breakpoint list, which ends the game's wait for the debugger, and reads until the game ends and
// closes the link.
void StartToTheEnd(Debugger& d) {
    d.Send(9, Words({0}));
    d.ReadToTheEnd();
}

class DebugServerGame : public HomeGameRun {
  protected:
    DebugServerGame() : HomeGameRun("tavell-dbggame") {}
    // Create: frames = 0. Step: frames += 1; at frame 3 the game says so and ends. The debugger byte and port
    // of the general information as given.
    // With withSource the step event has a source text of two lines: its first instruction is line 1, the rest
    // (from byte 8) line 2.
    std::string WriteGame(uint8_t debugByte, uint16_t port, bool callsScript = false, bool withSource = false) {
        GameScript create("on_create", false);
        create.Set("frames", 0);
        if (extraCreate) extraCreate(create);
        GameScript step("on_step", false);
        if (extraStep) extraStep(step);
        step.IfEquals("frames", 3);
        step.Say("ran on after the debugger resumed");
        step.Call("game_end", {});
        step.End();
        std::string stepText = step.Text();
        stepText.insert(stepText.find('\n') + 1,
                        "    push.v global.frames\n    push.i 1\n    add.i.v\n    pop.v.v global.frames\n");
        // With callsScript the step event first calls a script with one argument.
        if (callsScript)
            stepText.insert(stepText.find('\n') + 1,
                            "    push.i 42\n    conv.i.v\n    call.i bvl_Script_inner 1\n    popz.v\n");
        const std::string inner = callsScript ? ".code bvl_Script_inner args=1\n.script bvl_Script_inner\n"
                                                "    push.i 7\n    conv.i.v\n    ret.v\n"
                                              : "";
        GameDataWriter w;
        w.general.gameName = "DebuggerGame";
        w.general.debug = debugByte;
        w.general.debuggerPort = port;
        std::map<std::string, int> code;
        std::string error;
        EXPECT_TRUE(Assembler_Assemble(create.Text() + stepText + inner + extraCode, w, &error, &code)) << error;
        if (withSource) w.SetSource(code["on_step"], "frames = 0;\nframes += 1;\n", {{0, 2}, {8, 15}});
        ObjectSpec o;
        o.name = "obj_debugged";
        o.events = {{EVENT_CREATE, 0, code["on_create"]}, {EVENT_STEP, 0, code["on_step"]}};
        ObjectChunk_Add(w, {o});
        RoomSpec room;
        room.name = "rm_debugged";
        room.instances.push_back({48, 20, 0, 100001});
        room.creationOrder.push_back(100001);
        if (extraData) extraData(w, code, room);
        RoomChunk_Add(w, {room});
        w.general.roomOrder.push_back(0);
        w.general.lastInstanceId = 100001;
        const std::string path = (root / "data.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        return path;
    }
    EntryRunResult Run(const std::string& path) {
        std::vector<std::string> env = Env();
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        return EntryRun({"-noaudio", "-game", path}, root, env);
    }
    // Runs the game with a debugger beside it, expecting it to end well: the debugger (after `first`, when given)
    // connects to the port, answers the handshake and goes through the session, which leaves the game to run to
    // its end; then its end of the link is closed. What went wrong on the debugger's side is in `failure`.
    EntryRunResult RunDebugged(const std::string& path, uint16_t port, const std::function<void(Debugger&)>& session,
                               const std::function<void()>& first = {}) {
        std::thread debugger([&] {
            if (first)
                first();
            const int fd = LoopbackPeer_Connect(port);
            if (fd < 0)
                return void(failure = "the debugger server did not listen on " + std::to_string(port));
            Debugger d(fd);
            if (d.Handshake())
                session(d);
            else
                failure = "the handshake failed";
            close(fd);
        });
        EntryRunResult r = Run(path);
        debugger.join();
        EXPECT_EQ(r.status, 0) << r.output;
        return r;
    }
    // More of the create event, after frames = 0; more code (assembler text); more of the game data, with the code
    // indices by name and the room before it is written.
    std::function<void(GameScript&)> extraCreate;
    // More of the step event, first, after the frame count has gone up.
    std::function<void(GameScript&)> extraStep;
    std::string extraCode;
    std::function<void(GameDataWriter&, const std::map<std::string, int>&, RoomSpec&)> extraData;
    // More of the player's environment ("NAME=value").
    std::vector<std::string> extraEnv;
    // What went wrong on the debugger's side of RunDebugged (empty when nothing did).
    std::string failure;
};

}  // namespace

TEST_F(DebugServerGame, ADebuggerReadsTheGameStopsItAtABreakpointAndResumesIt) {
    const uint16_t port = LoopbackPeer_FreePort();
    ASSERT_NE(port, 0);

    const std::string path = WriteGame(0, port);
    std::string status, description, secondDescription, instance, stopped, afterResume;
    Description desc;
    EntryRunResult r = RunDebugged(path, port, [&](Debugger& d) {
        d.Send(1, Words({0xC0FFEE, 0}));
        status = d.Receive();
        d.Send(2);
        description = d.Receive();
        desc = ParseDescription(description);
        d.Send(2);
        secondDescription = d.Receive();
        if (!desc.ok || !desc.codeAddress.count("on_step"))
            return void(failure = "the game description did not list the step event");
        const uint64_t at = desc.codeAddress["on_step"];
        // The breakpoint list ends the wait for the debugger; the next step event stops at its first word. The
        // second position is the operand word of that first instruction (a push of a global): it is no
        // instruction and is ignored, or the push would read a broken operand once the game runs on.
        DebugReplyWriter list;
        list.U32(2);
        list.U64(at + 4);
        list.U32(1);
        list.U32(0);
        list.U64(at);
        list.U32(1);
        list.U32(0);
        d.Send(9, list.bytes);
        stopped = WaitForStop(d, 8 | 16);
        d.Send(7, Words({1, 100001}));
        instance = d.Receive();
        // The breakpoint goes, the game goes on.
        d.Send(9, Breakpoint(at, false));
        d.Send(4);
        d.Send(11, Words({0}));
        afterResume = d.Receive();
        d.ReadToTheEnd();
    });
    ASSERT_EQ(failure, "") << r.output;

    // Status while the game waits: not paused, the tag echoed, no frame samples yet, then the fps, the memory
    // figures and the notices (none).
    DebugPacketReader st(reinterpret_cast<const uint8_t*>(status.data()), status.size());
    EXPECT_EQ(st.U32(), kDebugMagic);
    EXPECT_EQ(st.U32(), status.size());
    EXPECT_EQ(st.U32(), 1u);
    EXPECT_EQ(st.U32(), 0u);
    EXPECT_EQ(st.U32(), 0xC0FFEEu);
    EXPECT_EQ(st.U32(), 0u);
    st.S32();
    EXPECT_GT(st.U32(), 0u) << "memory in use";
    st.U64();
    EXPECT_EQ(st.U16(), 0u);
    EXPECT_EQ(st.Text(), "");
    EXPECT_FALSE(st.Overrun());

    // The description: VER_ with protocol version 21, the code names, the globals by id.
    EXPECT_EQ(Debugger::Word(description, 8), 2u);
    EXPECT_EQ(Debugger::Word(description, 4), description.size());
    EXPECT_EQ(desc.version, 21u);
    ASSERT_TRUE(desc.variables.count("frames")) << "variables listed: " << desc.variables.size();
    EXPECT_EQ(desc.rooms, (std::vector<std::string>{"rm_debugged"}));
    EXPECT_EQ(desc.timelines, 0u);
    EXPECT_EQ(secondDescription, description) << "the same game gives the same description";

    // Stopped at the breakpoint: paused, memory figures, then the top frame at the step event's first word.
    ASSERT_FALSE(stopped.empty()) << r.output;
    DebugPacketReader s(reinterpret_cast<const uint8_t*>(stopped.data()), stopped.size());
    s.Skip(16);
    s.U32();
    s.U64();
    EXPECT_EQ(s.U64(), desc.codeAddress["on_step"]);
    EXPECT_EQ(s.U32(), 0u) << "the program counter is the breakpoint's word";
    EXPECT_EQ(s.U32(), 100001u) << "self is the instance";
    EXPECT_EQ(s.U32(), 100001u) << "other is the instance";
    s.U32();  // no locals asked for... the step event has none
    EXPECT_EQ(s.U32(), 0u) << "no instance record asked for";
    EXPECT_EQ(s.U32(), 0xFFFFFFFFu) << "no call stack asked for";
    // The globals: frames is 0 while the step event has not run its first instruction.
    bool sawFrames = false;
    for (uint32_t n = s.U32(); n > 0 && !s.Overrun(); --n) {
        int32_t id = s.S32();
        if (id == -1) s.Text();
        uint32_t kind = s.U32();
        double value = (kind & 0xFFFFFF) == 0 ? s.F64() : -1;
        if ((kind & 0xFFFFFF) == 1) s.Text();
        if (id + 100000 == desc.variables["frames"]) {
            sawFrames = true;
            EXPECT_EQ(value, 0.0);
        }
    }
    EXPECT_TRUE(sawFrames);

    // The instance record: id, object index, x and y as the room placed it.
    DebugPacketReader in(reinterpret_cast<const uint8_t*>(instance.data()), instance.size());
    in.Skip(12);
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U32(), 100001u);
    EXPECT_EQ(in.U32(), 1u) << "the instance is alive";
    EXPECT_EQ(in.U32(), 100001u);
    EXPECT_EQ(in.U32(), 0u);
    uint32_t xBits = in.U32(), yBits = in.U32();
    float x, y;
    std::memcpy(&x, &xBits, 4);
    std::memcpy(&y, &yBits, 4);
    EXPECT_EQ(x, 48.0f);
    EXPECT_EQ(y, 20.0f);
    in.Skip(30 * 4);  // direction .. alarm[11]
    EXPECT_EQ(in.U32(), 0xFFFFFFFFu) << "no path: path_index";
    in.Skip(3 * 4);
    uint32_t scaleBits = in.U32();
    float scale;
    std::memcpy(&scale, &scaleBits, 4);
    EXPECT_EQ(scale, 1.0f) << "no path: path_scale";
    in.Skip(17 * 4);  // path_speed .. the sprite's scaled size and origin
    for (int i = 0; i < 18; ++i) EXPECT_EQ(in.U32(), 0u) << "no body: physics block word " << i;
    EXPECT_FALSE(in.Overrun());

    // Resumed: the run state says running, and the game ran on to its end.
    EXPECT_EQ(Debugger::Word(afterResume, 12), 0u);
    const std::vector<size_t> order = EntryRun_FindInOrder(
        r.output, {"[DbgServer]" + std::to_string(port), "ran on after the debugger resumed"});
    EXPECT_NE(order[0], std::string::npos) << r.output;
    EXPECT_NE(order[1], std::string::npos) << r.output;
}

TEST_F(DebugServerGame, WithItsPortBusyTheServerListensOnTheNextAndTheEmptyBreakpointListStartsTheGame) {
    uint16_t port = 0;
    int busy = -1;
    // A port whose next one is free too (bounded search).
    for (int i = 0; i < 50 && busy < 0; ++i) {
        port = LoopbackPeer_FreePort();
        busy = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_any;
        a.sin6_port = htons(port);
        const int probe = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 b = a;
        b.sin6_port = htons(static_cast<uint16_t>(port + 1));
        const bool nextFree = bind(probe, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0;
        close(probe);
        if (!nextFree || bind(busy, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(busy, 1) != 0) {
            close(busy);
            busy = -1;
        }
    }
    ASSERT_GE(busy, 0);
    const std::string path = WriteGame(0, port);
    EntryRunResult r = RunDebugged(path, static_cast<uint16_t>(port + 1), StartToTheEnd);
    close(busy);
    EXPECT_EQ(failure, "") << r.output;
    const std::vector<size_t> order = EntryRun_FindInOrder(
        r.output, {"Creating Debugger server port:" + std::to_string(port),
                   "Creating Debugger server port:" + std::to_string(port + 1),
                   "[DbgServer]" + std::to_string(port + 1), "ran on after the debugger resumed"});
    for (size_t i = 0; i < order.size(); ++i) EXPECT_NE(order[i], std::string::npos) << i << "\n" << r.output;
}

// With a debugger attached, a burst of 199 more clients connecting at once is let in by the port's backlog and each
// is refused with "BV:BYE"; the debugger then starts the game as usual.
TEST_F(DebugServerGame, ABurstOfClientsOnTheDebuggerPortIsRefusedWhileTheDebuggerStaysAttached) {
    constexpr int kBurst = 199;
    const uint16_t port = LoopbackPeer_FreePort();
    ASSERT_NE(port, 0);
    const std::string path = WriteGame(0, port);
    std::vector<std::string> answers;
    EntryRunResult r = RunDebugged(path, port, [&](Debugger& d) {
        const std::vector<int> burst = LoopbackPeer_ConnectBurst(port, kBurst);
        answers = LoopbackPeer_ReadEach(burst, 6);
        for (int c : burst)
            if (c >= 0)
                close(c);
        StartToTheEnd(d);
    });
    EXPECT_EQ(failure, "") << r.output;
    ASSERT_EQ(answers.size(), size_t(kBurst));
    for (int i = 0; i < kBurst; ++i) EXPECT_EQ(answers[size_t(i)], "BV:BYE") << "client " << i;
    EXPECT_NE(r.output.find("ran on after the debugger resumed"), std::string::npos) << r.output;
}

TEST_F(DebugServerGame, AGameThatDisablesTheDebuggerOpensNoPortAndDoesNotWait) {
    const std::string path = WriteGame(1, LoopbackPeer_FreePort());
    EntryRunResult r = Run(path);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Start debug server2"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[DbgServer]"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("ran on after the debugger resumed"), std::string::npos) << r.output;
}

TEST_F(DebugServerGame, UntilADebuggerConnectsTheGamePingsTheAddressOfOptionsIni) {
    const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t n = sizeof a;
    getsockname(udp, reinterpret_cast<sockaddr*>(&a), &n);
    const uint16_t pingPort = ntohs(a.sin_port), port = LoopbackPeer_FreePort();
    const std::string path = WriteGame(0, port);
    {
        std::ofstream ini(root / "options.ini");
        ini << "[DEFAULT]\ndebugIP=127.0.0.1:" << pingPort << "\n";
    }
    std::string ping;
    EntryRunResult r = RunDebugged(path, port, StartToTheEnd, [&] {
        char b[64];
        if (LoopbackPeer_Ready(udp)) {
            const ssize_t got = recv(udp, b, sizeof b, 0);
            if (got > 0)
                ping.assign(b, static_cast<size_t>(got));
        }
    });
    close(udp);
    EXPECT_EQ(failure, "") << r.output;
    EXPECT_EQ(ping, "BVS:Ping") << r.output;
    EXPECT_NE(r.output.find("PingIP 127.0.0.1 Port:" + std::to_string(pingPort)), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("ran on after the debugger resumed"), std::string::npos) << r.output;
}

namespace {

// A blob of the debugger's compiler: no name, the code words, variable fix-ups {name, offset}, no function
// fix-ups, the strings and the string fix-ups.
std::vector<uint8_t> Blob(const std::vector<uint32_t>& code, const std::vector<std::pair<std::string, uint32_t>>& vars,
                          const std::vector<std::string>& strings = {}, const std::vector<uint32_t>& stringFixups = {}) {
    DebugReplyWriter w;
    auto text = [&](const std::string& s) {
        w.U32(static_cast<uint32_t>(s.size() + 1));
        w.Raw(reinterpret_cast<const uint8_t*>(s.c_str()), s.size() + 1);
    };
    w.U32(0);
    w.U32(static_cast<uint32_t>(code.size() * 4));
    for (uint32_t c : code) w.U32(c);
    w.U32(static_cast<uint32_t>(vars.size()));
    for (const auto& v : vars) {
        text(v.first);
        w.U32(1);
        w.U32(0);  // mode
        w.U32(v.second);
    }
    w.U32(0);
    w.U32(static_cast<uint32_t>(strings.size()));
    for (const std::string& s : strings) text(s);
    w.U32(static_cast<uint32_t>(stringFixups.size()));
    for (uint32_t o : stringFixups) w.U32(o);
    return w.bytes;
}

// push.v global.<fixed up>: the push word with the global scope, then the reference without index.
const std::vector<uint32_t> kPushGlobal = {0xC005FFFBu, 0xA0000000u};

}  // namespace

TEST_F(DebugServerGame, AConditionBreaksOnlyAboveOneHalfAndWatchesRunInTheStoppedFrame) {
    const uint16_t port = LoopbackPeer_FreePort();
    const std::string path = WriteGame(0, port);
    std::string stopped, watches;
    EntryRunResult r = RunDebugged(path, port, [&](Debugger& d) {
        Description desc = Describe(d);
        const uint64_t at = desc.codeAddress["on_step"];
        // The condition is global.frames, read before the step adds one: 0 on the first step, 1 on the second.
        const std::vector<uint8_t> condition = Blob(kPushGlobal, {{"frames", 0}});
        DebugReplyWriter list;
        list.U32(1);
        list.U64(at);
        list.U32(1);
        list.U32(static_cast<uint32_t>(condition.size()));
        list.Raw(condition.data(), condition.size());
        d.Send(9, list.bytes);
        stopped = WaitForStop(d, 0);
        // Watches: the global, a name that names no variable, a string of the blob's own table, and a branch to
        // itself, which must give up rather than hold the game for ever.
        DebugReplyWriter req;
        req.U32(4);
        req.U32(5);
        std::vector<uint8_t> b = Blob(kPushGlobal, {{"frames", 0}});
        req.Raw(b.data(), b.size());
        req.U32(6);
        b = Blob(kPushGlobal, {{"no_such_variable", 0}});
        req.Raw(b.data(), b.size());
        req.U32(7);
        b = Blob({0, 0, 0x07560000u}, {}, {"from the watch"}, {4});  // push the string, conv.s.v
        req.Raw(b.data(), b.size());
        req.U32(8);
        b = Blob({0xB6000000u}, {});  // b +0
        req.Raw(b.data(), b.size());
        d.Send(10, req.bytes);
        watches = d.Receive();
        d.Send(9, Breakpoint(at, false));
        ResumeToTheEnd(d);
    });
    ASSERT_EQ(failure, "") << r.output;
    ASSERT_FALSE(stopped.empty()) << r.output;
    DebugPacketReader w(reinterpret_cast<const uint8_t*>(watches.data()), watches.size());
    w.Skip(12);
    ASSERT_EQ(w.U32(), 4u) << r.output;
    EXPECT_EQ(w.U32(), 5u);
    EXPECT_EQ(w.U32() & 0xFFFFFF, uint32_t(RVK_Number));
    EXPECT_EQ(w.F64(), 1.0) << "the first step (frames 0) did not break, the second (frames 1) did";
    EXPECT_EQ(w.U32(), 6u);
    EXPECT_EQ(w.U32() & 0xFFFFFF, uint32_t(RVK_String));
    EXPECT_EQ(w.Text(), "Unable to evaluate");
    EXPECT_EQ(w.U32(), 7u);
    EXPECT_EQ(w.U32() & 0xFFFFFF, uint32_t(RVK_String));
    EXPECT_EQ(w.Text(), "from the watch");
    EXPECT_EQ(w.U32(), 8u);
    EXPECT_EQ(w.U32() & 0xFFFFFF, uint32_t(RVK_String));
    EXPECT_EQ(w.Text(), "Unable to evaluate");
    EXPECT_FALSE(w.Overrun());
    EXPECT_NE(r.output.find("ran on after the debugger resumed"), std::string::npos) << r.output;
}

TEST_F(DebugServerGame, TheCallStackOfAStopInAScriptListsTheCallingEventWithItsArgument) {
    const uint16_t port = LoopbackPeer_FreePort();
    const std::string path = WriteGame(0, port, true);
    std::string stopped;
    Description desc;
    EntryRunResult r = RunDebugged(path, port, [&](Debugger& d) {
        desc = Describe(d);
        const uint64_t at = desc.scriptAddress["bvl_Script_inner"];
        d.Send(9, Breakpoint(at, true));
        stopped = WaitForStop(d, 64);
        d.Send(9, Breakpoint(at, false));
        ResumeToTheEnd(d);
    });
    ASSERT_EQ(failure, "") << r.output;
    ASSERT_FALSE(stopped.empty()) << r.output;
    DebugPacketReader s(reinterpret_cast<const uint8_t*>(stopped.data()), stopped.size());
    s.Skip(16);
    s.U32();
    s.U64();
    EXPECT_EQ(s.U64(), desc.scriptAddress["bvl_Script_inner"]) << "stopped in the script";
    EXPECT_EQ(s.U32(), 0u);
    s.U32();
    s.U32();
    s.U32();      // locals (none asked)
    s.U32();      // no instance record
    ASSERT_EQ(s.U32(), 1u) << "the script's argument count";
    EXPECT_EQ(s.U32() & 0xFFFFFF, uint32_t(RVK_Number));
    EXPECT_EQ(s.F64(), 42.0);
    ASSERT_EQ(s.U32(), 1u) << "one record: the step event that called the script";
    EXPECT_EQ(s.U64(), desc.codeAddress["on_step"]);
    EXPECT_GT(s.U32(), 0u) << "the event's position is at its call";
    EXPECT_EQ(s.U32(), 100001u);
    EXPECT_EQ(s.U32(), 100001u);
    EXPECT_FALSE(s.Overrun());
    EXPECT_NE(r.output.find("ran on after the debugger resumed"), std::string::npos) << r.output;
}

TEST_F(DebugServerGame, StepIntoStopsAtTheNextLineAndStepOverAtTheNextPassOfTheLineBefore) {
    const uint16_t port = LoopbackPeer_FreePort();
    const std::string path = WriteGame(0, port, false, true);
    std::vector<uint32_t> stops;  // program counters of the stops, in order
    Description desc;
    EntryRunResult r = RunDebugged(path, port, [&](Debugger& d) {
        desc = Describe(d);
        const uint64_t at = desc.codeAddress["on_step"];
        auto waitStop = [&] {
            const std::string reply = WaitForStop(d, 0);
            if (reply.empty()) return;
            DebugPacketReader s(reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
            s.Skip(16);
            s.U32();
            s.U64();
            if (s.U64() == at) stops.push_back(s.U32());
            else stops.push_back(0xFFFFFFFFu);
        };
        d.Send(9, Breakpoint(at, true));
        waitStop();
        d.Send(9, Breakpoint(at, false));
        d.Send(6, Words({0}));  // into: the next line
        waitStop();
        d.Send(6, Words({1}));  // over: line 2 runs to its end, the next pass stops at line 1
        waitStop();
        ResumeToTheEnd(d);
    });
    ASSERT_EQ(failure, "") << r.output;
    EXPECT_EQ(stops, (std::vector<uint32_t>{0, 8, 0})) << r.output;
    EXPECT_NE(r.output.find("ran on after the debugger resumed"), std::string::npos) << r.output;
}

// A step that is still pending when the debugger goes away must not stop the game later with nobody to resume it:
// step over from the last line of the step event would stop at the next frame's pass, after the link has closed.
TEST_F(DebugServerGame, AStepPendingWhenTheDebuggerDisconnectsNeverStopsTheGame) {
    const uint16_t port = LoopbackPeer_FreePort();
    const std::string path = WriteGame(0, port, false, true);
    int stopsSeen = 0;
    EntryRunResult r = RunDebugged(path, port, [&](Debugger& d) {
        const Description desc = Describe(d);
        const uint64_t at = desc.codeAddress.at("on_step");
        d.Send(9, Breakpoint(at, true));
        if (!WaitForStop(d, 0).empty())
            ++stopsSeen;
        d.Send(9, Breakpoint(at, false));
        d.Send(6, Words({0}));  // into: stops at line 2
        if (!WaitForStop(d, 0).empty())
            ++stopsSeen;
        d.Send(6, Words({1}));  // over: pending until the next frame; the link closes first
    });
    ASSERT_EQ(failure, "") << r.output;
    EXPECT_EQ(stopsSeen, 2) << r.output;
    EXPECT_NE(r.output.find("ran on after the debugger resumed"), std::string::npos) << r.output;
}

// A modal dialog blocks the game's thread; while it is up the debugger is still answered, and the game goes on when
// the dialog closes, even when the debugger asked for a pause meanwhile. The stand-in for the desktop's dialog
// program marks that it is up and stays until the test lets it go.
TEST_F(DebugServerGame, ADebuggerIsAnsweredWhileAModalDialogBlocksTheGame) {
    const uint16_t port = LoopbackPeer_FreePort();
    const fs::path bin = root / "bin", up = root / "dialog-up", release = root / "release";
    fs::create_directories(bin);
    {
        std::ofstream program(bin / "zenity");
        program << "#!/bin/sh\n: > '" << up.string() << "'\ni=0\nwhile [ ! -e '" << release.string()
                << "' ] && [ $i -lt 1000 ]; do sleep 0.05; i=$((i+1)); done\nexit 0\n";
    }
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    extraEnv = {"PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin")};
    for (const char* dialog : {"show_message", "show_question", "get_string"}) {
        SCOPED_TRACE(dialog);
        fs::remove(up);
        fs::remove(release);
        failure.clear();
        // At the first step, once the debugger has started the game.
        extraStep = [dialog](GameScript& c) {
            c.IfEquals("frames", 1);
            if (std::string(dialog) == "get_string")
                c.Call(dialog, {S("name?"), S("")});
            else
                c.Call(dialog, {S("hold on")});
            c.Say("the dialog closed");
            c.End();
        };
        const std::string game = WriteGame(0, port);
        std::string status;
        Description desc;
        bool paused = false;
        EntryRunResult r = RunDebugged(game, port, [&](Debugger& d) {
            d.Send(9, Words({0}));  // the empty breakpoint list starts the game
            for (int i = 0; i < 2000 && !fs::exists(up); ++i) usleep(10000);
            if (!fs::exists(up))
                failure = "the dialog did not come up";
            d.Send(1, Words({0xC0FFEE, 0}));
            status = d.Receive();
            desc = Describe(d);
            d.Send(3);  // a pause asked for during the dialog: the game goes on from the dialog all the same
            d.Send(11, Words({0}));
            paused = Debugger::Word(d.Receive(), 12) == 1;  // answered after the pause was taken
            std::ofstream{release};
            d.ReadToTheEnd();
        });
        ASSERT_EQ(failure, "") << r.output;
        ASSERT_GE(status.size(), 20u) << r.output;
        EXPECT_EQ(Debugger::Word(status, 16), 0xC0FFEEu) << "the status request was answered during the dialog";
        EXPECT_EQ(status.find("Show modal dialog") != std::string::npos, std::string(dialog) != "get_string");
        EXPECT_TRUE(desc.ok && desc.codeAddress.count("on_step")) << r.output;
        EXPECT_TRUE(paused) << r.output;
        const std::vector<size_t> order =
            EntryRun_FindInOrder(r.output, {"the dialog closed", "ran on after the debugger resumed"});
        for (size_t i = 0; i < order.size(); ++i) EXPECT_NE(order[i], std::string::npos) << i << "\n" << r.output;
        // The game reached its end while the debugger was still attached: no pause held it until the link closed.
        const size_t gone = r.output.find("Debugger disconnected");
        EXPECT_TRUE(gone == std::string::npos || gone > order[1]) << r.output;
    }
}

TEST_F(DebugServerGame, ARestartRunsTheGameAfreshAndQuitEndsTheServerOnceTheDebuggerHasGone) {
    const uint16_t port = LoopbackPeer_FreePort();
    const std::string path = WriteGame(0, port);
    std::string notices, afterRestart;
    int stopsSeen = 0;
    EntryRunResult r = RunDebugged(path, port, [&](Debugger& d) {
        Description desc = Describe(d);
        const uint64_t at = desc.codeAddress["on_step"];
        d.Send(9, Breakpoint(at, true));
        if (!WaitForStop(d, 8).empty())
            ++stopsSeen;
        d.Send(1, Words({1, 0}));
        d.Receive();  // empties the notices so far
        // The restart lets the stopped frame go on; the restarted game stops at the breakpoint again.
        d.Send(14);
        afterRestart = WaitForStop(d, 8);
        if (!afterRestart.empty())
            ++stopsSeen;
        d.Send(1, Words({2, 0}));
        notices = d.Receive();
        d.Send(9, Breakpoint(at, false));
        d.Send(20); // closing the link then resumes the game; the next tick ends the server
    });
    ASSERT_EQ(failure, "") << r.output;
    EXPECT_EQ(stopsSeen, 2) << r.output;
    EXPECT_NE(notices.find("Game restarted"), std::string::npos) << r.output;
    const std::vector<size_t> order = EntryRun_FindInOrder(
        r.output, {"Got Debugger quit command", "Debugger disconnected", "Killing debug server",
                   "ran on after the debugger resumed"});
    for (size_t i = 0; i < order.size(); ++i) EXPECT_NE(order[i], std::string::npos) << i << "\n" << r.output;
}

namespace {

// A value of a reply as the test reads it: the kind, a number, a text or the 64-bit payload.
struct ReadValue {
    uint32_t kind = 0xFFFFFFFFu;
    double number = 0;
    std::string text;
    uint64_t bits = 0;
};

ReadValue Value(DebugPacketReader& r) {
    ReadValue v;
    v.kind = r.U32() & 0xFFFFFFu;
    switch (v.kind) {
    case 0: case 13: v.number = r.F64(); break;
    case 1: v.text = r.Text(); break;
    case 2: case 3: case 10: case 15: v.bits = r.U64(); break;
    case 6: v.bits = r.U64(); r.S32(); break;
    case 7: v.number = r.S32(); break;
    default: break;
    }
    return v;
}

// A struct as Debug_WriteStruct sends it: its properties by name.
std::map<std::string, ReadValue> Struct(DebugPacketReader& r) {
    std::map<std::string, ReadValue> out;
    for (uint32_t n = r.U32(); n > 0 && !r.Overrun(); --n) {
        std::string name = r.Text();
        out[name] = Value(r);
    }
    return out;
}

}  // namespace

TEST_F(DebugServerGame, TheDebuggerReadsAnArrayABufferPagePixelsAUINodeAndTheRenderStateOfTheStoppedGame) {
    extraCreate = [](GameScript& c) {
        c.Call("array_create", {N(1), N(1.5)}, "arr");
        c.Call("array_push", {G("arr"), S("two")});
        c.Call("array_push", {G("arr"), N(3)});
        c.Call("buffer_create", {N(2500), N(0), N(1)}, "buf");
        c.Call("buffer_fill", {G("buf"), N(0), N(1), N(7), N(2500)});
        c.Call("buffer_poke", {G("buf"), N(2049), N(1), N(200)});
        c.Call("buffer_seek", {G("buf"), N(0), N(10)});
        c.Call("surface_create", {N(4), N(2)}, "surf");
        c.Call("surface_set_target", {G("surf")});
        c.Call("draw_clear", {N(255)});
        c.Call("surface_reset_target", {});
        c.Call("draw_set_colour", {N(0x123456)});
        c.Call("flexpanel_create_node", {S("{\"name\":\"panel_a\",\"width\":100}")}, "node");
    };
    const uint16_t port = LoopbackPeer_FreePort();
    const std::string path = WriteGame(0, port);
    std::string stopped, batch;
    Description desc;
    std::map<std::string, ReadValue> globals;
    EntryRunResult r = RunDebugged(path, port, [&](Debugger& d) {
        desc = Describe(d);
        const uint64_t at = desc.codeAddress["on_step"];
        d.Send(9, Breakpoint(at, true));
        stopped = WaitForStop(d, 8 | 2 | 4);
        // The globals of the stopped game give the handles.
        DebugPacketReader s(reinterpret_cast<const uint8_t*>(stopped.data()), stopped.size());
        s.Skip(16 + 4 + 8 + 8 + 4 + 4 + 4 + 4 + 4 + 4);  // paused .. memory, frame, pc, self, other, locals, record, stack
        for (uint32_t n = s.U32(); n > 0 && !s.Overrun(); --n) {
            int32_t id = s.S32();
            std::string name = id == -1 ? s.Text() : "";
            ReadValue v = Value(s);
            for (const auto& [known, vid] : desc.variables)
                if (vid == id + 100000)
                    name = known;
            globals[name] = v;
        }
        // One batch: the array and a handle of nothing; page 5 of the buffer and a buffer id of nothing; the
        // surface's pixels, a surface and a texture of nothing; the UI node and a node index of nothing.
        DebugReplyWriter b;
        b.S32(4);
        b.U32(12);
        b.U32(2);
        b.U64(globals["arr"].bits);
        b.S32(0);
        b.U64(0x10);
        b.S32(0);
        b.U32(16);
        b.S32(2);
        b.S32(static_cast<int32_t>(globals["buf"].number));
        b.U32(5);
        b.S32(77);
        b.U32(0);
        b.U32(18);
        b.S32(3);
        b.U32(static_cast<uint32_t>(globals["surf"].number));
        b.U32(0);
        b.U32(999);
        b.U32(0);
        b.U32(100000);
        b.U32(1);
        b.U32(22);
        b.U32(2);
        b.U64(globals["node"].bits);
        b.U64((globals["node"].bits & ~0xFFFFFFFFull) | 5000);
        d.Send(19, b.bytes);
        batch = d.Receive();
        d.Send(9, Breakpoint(at, false));
        ResumeToTheEnd(d);
    });
    ASSERT_EQ(failure, "") << r.output;
    ASSERT_FALSE(stopped.empty()) << r.output;
    for (const char* name : {"arr", "buf", "surf", "node"}) ASSERT_TRUE(globals.count(name)) << name;
    EXPECT_EQ(globals["arr"].kind, 2u);
    EXPECT_EQ(globals["node"].kind, 15u);

    // The rest of the run state: console text, the six pool sizes, no instance list, the render state and the
    // texture list, which holds the surface with its colour texture.
    DebugPacketReader s(reinterpret_cast<const uint8_t*>(stopped.data()), stopped.size());
    s.Skip(16 + 4 + 8 + 8 + 4 + 4 + 4 + 4 + 4 + 4);
    for (uint32_t n = s.U32(); n > 0 && !s.Overrun(); --n) {
        if (s.S32() == -1) s.Text();
        Value(s);
    }
    EXPECT_EQ(s.Text(), "");
    s.Skip(6 * 4);
    EXPECT_EQ(s.U32(), 0u) << "no instance list asked for";
    ASSERT_EQ(s.U32(), 40u);
    s.Skip(37 * 4);
    EXPECT_EQ(s.U32(), 0xFF123456u) << "the draw colour with the draw alpha";
    EXPECT_EQ(s.U32(), 255u) << "the draw alpha";
    EXPECT_EQ(s.U32(), 0u);
    const uint32_t textures = s.U32(), surfaces = s.U32();
    std::vector<int32_t> textureIds;
    for (uint32_t i = 0; i < textures && !s.Overrun(); ++i) textureIds.push_back(s.S32());
    int32_t surfaceTexture = -1;
    for (uint32_t i = 0; i < surfaces && !s.Overrun(); ++i) {
        const int32_t id = s.S32(), texture = s.S32();
        if (id == static_cast<int32_t>(globals["surf"].number)) surfaceTexture = texture;
    }
    EXPECT_NE(surfaceTexture, -1) << "the surface is listed";
    EXPECT_NE(std::find(textureIds.begin(), textureIds.end(), surfaceTexture), textureIds.end());
    EXPECT_EQ(s.Text(), "") << "no error text";
    EXPECT_FALSE(s.Overrun());
    EXPECT_EQ(s.Remaining(), 0u);

    ASSERT_FALSE(batch.empty()) << r.output;
    DebugPacketReader a(reinterpret_cast<const uint8_t*>(batch.data()), batch.size());
    EXPECT_EQ(a.U32(), kDebugMagic);
    EXPECT_EQ(a.U32(), batch.size());
    EXPECT_EQ(a.U32(), 19u);
    EXPECT_EQ(a.U32(), 4u);

    // The array with its three elements; the handle of nothing has length 0.
    EXPECT_EQ(a.U32(), 12u);
    EXPECT_EQ(a.U32(), 2u);
    EXPECT_EQ(a.U64(), globals["arr"].bits);
    EXPECT_EQ(a.U32(), 3u);
    EXPECT_EQ(a.U32(), 0u);
    EXPECT_EQ(a.U32(), 3u);
    ReadValue e0 = Value(a), e1 = Value(a), e2 = Value(a);
    EXPECT_EQ(e0.kind, 0u);
    EXPECT_EQ(e0.number, 1.5);
    EXPECT_EQ(e1.kind, 1u);
    EXPECT_EQ(e1.text, "two");
    EXPECT_EQ(e2.number, 3.0);
    EXPECT_EQ(a.U64(), 0x10u);
    EXPECT_EQ(a.U32(), 0u);
    EXPECT_EQ(a.U32(), 0u);
    EXPECT_EQ(a.U32(), 0u);

    // Page 5 of the 2,500-byte buffer: offset 2,048, 452 bytes; the unknown id answers 0xFFFFFFFF.
    EXPECT_EQ(a.U32(), 16u);
    EXPECT_EQ(a.U32(), 2u);
    EXPECT_EQ(a.U32(), static_cast<uint32_t>(globals["buf"].number));
    EXPECT_EQ(a.U32(), 2500u);
    EXPECT_EQ(a.U32(), 0u) << "buffer_fixed";
    EXPECT_EQ(a.U32(), 1u) << "alignment";
    EXPECT_EQ(a.U32(), 10u) << "seek position";
    EXPECT_EQ(a.U32(), 2048u);
    ASSERT_EQ(a.U32(), 452u);
    const uint8_t* page = a.Bytes(452);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page[0], 7);
    EXPECT_EQ(page[1], 200);
    EXPECT_EQ(page[451], 7);
    EXPECT_EQ(a.U32(), 77u);
    EXPECT_EQ(a.U32(), 0xFFFFFFFFu);

    // The surface's 4 x 2 pixels, cleared red; the surface and the texture of nothing answer -1.
    EXPECT_EQ(a.U32(), 18u);
    EXPECT_EQ(a.U32(), 3u);
    EXPECT_EQ(a.S32(), surfaceTexture);
    EXPECT_EQ(a.S32(), static_cast<int32_t>(globals["surf"].number));
    EXPECT_EQ(a.U32(), 4u);
    EXPECT_EQ(a.U32(), 2u);
    ASSERT_EQ(a.U32(), 32u);
    const uint8_t* pixels = a.Bytes(32);
    ASSERT_NE(pixels, nullptr);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(pixels[4 * i], 255) << i;
        EXPECT_EQ(pixels[4 * i + 1], 0) << i;
        EXPECT_EQ(pixels[4 * i + 2], 0) << i;
        EXPECT_EQ(pixels[4 * i + 3], 255) << i;
    }
    EXPECT_EQ(a.S32(), -1);
    EXPECT_EQ(a.S32(), -1);

    // The UI node as its struct; the index of nothing answers 0.
    EXPECT_EQ(a.U32(), 22u);
    EXPECT_EQ(a.U32(), 2u);
    EXPECT_EQ(a.U64(), globals["node"].bits);
    ASSERT_EQ(a.U32(), 1u);
    std::map<std::string, ReadValue> node = Struct(a);
    EXPECT_EQ(node["name"].text, "panel_a");
    EXPECT_EQ(node["width"].number, 100.0);
    a.U64();
    EXPECT_EQ(a.U32(), 0u);
    EXPECT_FALSE(a.Overrun());
    EXPECT_EQ(a.Remaining(), 0u);
}

TEST_F(DebugServerGame, TheDescriptionListsTheCreationCodeOfUILayerInstancesAfterTheRoomsWithTheirCompanionNames) {
    extraCode = GameScript("room_instance_code", false).Text() + GameScript("ui_code_a", false).Text() +
                GameScript("ui_code_b", false).Text();
    extraData = [](GameDataWriter& w, const std::map<std::string, int>& code, RoomSpec& room) {
        room.instances[0].creationCode = code.at("room_instance_code");
        for (const char* name : {"inst_room", "inst_ui_a", "inst_ui_b"}) w.AddDebugInstance(name);
        // The layer lists an instance with code, a panel holding a sequence and an instance with code, an
        // instance without code and one with code whose object index is negative; the creation code of the nodes
        // does nothing. Each entry names its object, 0, whatever its instance id.
        UIElementSpec a, b, none, noObject, sequence;
        a.type = b.type = none.type = noObject.type = 3;
        a.instanceId = 100010;
        a.createCode = code.at("ui_code_a");
        b.instanceId = 100011;
        b.createCode = code.at("ui_code_b");
        none.instanceId = 100012;
        noObject.index = -1;
        noObject.createCode = code.at("ui_code_b");
        sequence.type = 4;
        UIPanelSpec box;
        box.children = {UIChildSpec::Element(sequence), UIChildSpec::Element(b)};
        UILayerSpec layer;
        layer.name = "ui_debugged";
        layer.children = {UIChildSpec::Element(a), UIChildSpec::Panel(box), UIChildSpec::Element(none),
                          UIChildSpec::Element(noObject)};
        UILayerChunk_Add(w, {layer});
    };
    const uint16_t port = LoopbackPeer_FreePort();
    const std::string path = WriteGame(0, port);
    Description desc;
    EntryRunResult r = RunDebugged(path, port, [&](Debugger& d) {
        desc = Describe(d);
        StartToTheEnd(d);
    });
    ASSERT_EQ(failure, "") << r.output;
    ASSERT_TRUE(desc.ok) << r.output;
    ASSERT_EQ(desc.roomInstances.size(), 1u);
    EXPECT_EQ(desc.codeNames[desc.roomInstances[0].code], "room_instance_code");
    EXPECT_EQ(desc.roomInstances[0].name, "inst_room");
    ASSERT_EQ(desc.uiNodes.size(), 2u);
    EXPECT_EQ(desc.codeNames[desc.uiNodes[0].code], "ui_code_a");
    EXPECT_NE(desc.uiNodes[0].address, 0u);
    EXPECT_EQ(desc.uiNodes[0].name, "inst_ui_a");
    EXPECT_EQ(desc.uiNodes[0].id, 0u);
    EXPECT_EQ(desc.codeNames[desc.uiNodes[1].code], "ui_code_b");
    EXPECT_EQ(desc.uiNodes[1].name, "inst_ui_b");
    EXPECT_EQ(desc.uiNodes[1].id, 0u);
    EXPECT_EQ(r.output.find("Unexpected node type"), std::string::npos) << "the sequence is passed over\n" << r.output;
}

// An instance with a physics body: its record carries the body's flags, angle and angular velocity in degrees,
// type, mass and rotational inertia about the body's origin (the box is bound 10 pixels off it), and whether it
// sleeps; the six and two spare words are 0.0.
TEST_F(DebugServerGame, TheInstanceRecordOfAnInstanceWithABodyCarriesItsPhysicsBlock) {
    extraCreate = [](GameScript& c) {
        c.Call("physics_fixture_create", {}, "fix");
        c.Call("physics_fixture_set_box_shape", {G("fix"), N(4), N(2)});  // 8 x 4 pixels: 0.8 x 0.4 metres
        c.Call("physics_fixture_set_density", {G("fix"), N(2)});
        c.Call("physics_fixture_bind_ext", {G("fix"), N(-1), N(10), N(0)});
        c.SetSelf("phy_bullet", N(1));
        c.SetSelf("phy_rotation", N(30));
        c.SetSelf("phy_angular_velocity", N(90));
    };
    extraData = [](GameDataWriter&, const std::map<std::string, int>&, RoomSpec& room) {
        room.physics = true;
        room.gravityY = 0;
        room.pixToMeters = 0.1f;
    };
    const uint16_t port = LoopbackPeer_FreePort();
    const std::string path = WriteGame(0, port);
    std::string instance;
    // Stopped in the first step event: the body is as the create event left it, before any physics step.
    EntryRunResult r =
        RunDebugged(path, port, [&](Debugger& d) { ReadInstanceAtTheFirstStep(d, &instance, &failure); });
    ASSERT_EQ(failure, "") << r.output;

    DebugPacketReader in(reinterpret_cast<const uint8_t*>(instance.data()), instance.size());
    in.Skip(12);
    ASSERT_EQ(in.U32(), 1u);
    ASSERT_EQ(in.U32(), 100001u);
    ASSERT_EQ(in.U32(), 1u) << "alive";
    in.Skip(56 * 4);  // id .. the sprite's scaled size and origin
    std::vector<uint32_t> block;
    for (int i = 0; i < 18; ++i) block.push_back(in.U32());
    ASSERT_FALSE(in.Overrun()) << r.output;
    auto f32 = [&](size_t word) {
        float v;
        std::memcpy(&v, &block[word], 4);
        return v;
    };
    EXPECT_EQ(block[0], 1u) << "active";
    EXPECT_EQ(block[1], 0u) << "fixed rotation";
    EXPECT_NEAR(f32(2), 90, 1e-3) << "angular velocity, degrees";
    for (size_t w : {3, 4, 5, 6, 7, 8, 11, 12}) EXPECT_EQ(block[w], 0u) << "spare word " << w;
    EXPECT_NEAR(f32(9), 30, 1e-3) << "angle, degrees";
    EXPECT_EQ(block[10], 1u) << "bullet";
    EXPECT_EQ(block[13], 1u) << "dynamic";
    EXPECT_EQ(block[14], 0u) << "kinematic";
    // Mass = density x area = 2 x 0.32; inertia about the centre m (w^2 + h^2) / 12, plus m x 1 metre^2 for the
    // centre's distance from the body's origin.
    const double mass = 2 * 0.8 * 0.4;
    EXPECT_NEAR(f32(15), mass * (0.64 + 0.16) / 12 + mass * 1.0, 1e-4) << "inertia about the origin";
    EXPECT_NEAR(f32(16), mass, 1e-5) << "mass";
    EXPECT_EQ(block[17], 0u) << "awake, not sleeping";
}

namespace {

// A watch request of one watch, global.<name>; the number it answers (NaN when it answers no number).
double WatchGlobal(Debugger& d, const std::string& name) {
    DebugReplyWriter req;
    req.U32(1);
    req.U32(1);
    const std::vector<uint8_t> b = Blob(kPushGlobal, {{name, 0}});
    req.Raw(b.data(), b.size());
    d.Send(10, req.bytes);
    const std::string reply = d.Receive();
    DebugPacketReader r(reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
    r.Skip(12);
    if (r.U32() != 1 || r.U32() != 1 || (r.U32() & 0xFFFFFF) != uint32_t(RVK_Number)) return std::nan("");
    return r.F64();
}

// The program counter of a run-state reply of a stop in the step event; 0xFFFFFFFF when it stopped elsewhere or
// did not stop.
uint32_t StopIn(const std::string& stopped, uint64_t code) {
    if (stopped.empty()) return 0xFFFFFFFFu;
    DebugPacketReader s(reinterpret_cast<const uint8_t*>(stopped.data()), stopped.size());
    s.Skip(16);
    s.U32();
    s.U64();
    if (s.U64() != code) return 0xFFFFFFFFu;
    return s.U32();
}

}  // namespace

// A watch read while the game stands at a breakpoint leaves the breakpoint's instruction to run once when the game
// goes on, and the breakpoint in place for the next pass.
TEST_F(DebugServerGame, AWatchAtABreakpointLeavesItsInstructionToRunOnceAndTheBreakpointInPlace) {
    const uint16_t port = LoopbackPeer_FreePort();
    const std::string path = WriteGame(0, port);
    std::vector<double> frames;
    std::vector<uint32_t> stops;
    EntryRunResult r = RunDebugged(path, port, [&](Debugger& d) {
        const Description desc = Describe(d);
        const uint64_t at = desc.codeAddress.at("on_step");
        d.Send(9, Breakpoint(at, true));
        for (int pass = 0; pass < 2; ++pass) {
            stops.push_back(StopIn(WaitForStop(d, 0), at));
            frames.push_back(WatchGlobal(d, "frames"));
            d.Send(4);
        }
        stops.push_back(StopIn(WaitForStop(d, 0), at));
        frames.push_back(WatchGlobal(d, "frames"));
        d.Send(9, Breakpoint(at, false));
        ResumeToTheEnd(d);
    });
    ASSERT_EQ(failure, "") << r.output;
    EXPECT_EQ(stops, (std::vector<uint32_t>{0, 0, 0})) << r.output;
    EXPECT_EQ(frames, (std::vector<double>{0, 1, 2})) << "each pass adds one, its first instruction included";
    EXPECT_NE(r.output.find("ran on after the debugger resumed"), std::string::npos) << r.output;
}

// A watch whose code holds a break instruction of its own, read while the game stands at a breakpoint, answers at
// once: the debugger is not served again from inside the request, and the breakpoints stay out of the code until
// the game goes on, so the stopped instruction still runs once.
TEST_F(DebugServerGame, AWatchThatBreaksAnswersWithoutPausingInsideItself) {
    const uint16_t port = LoopbackPeer_FreePort();
    const std::string path = WriteGame(0, port);
    std::vector<double> frames;
    EntryRunResult r = RunDebugged(path, port, [&](Debugger& d) {
        const Description desc = Describe(d);
        const uint64_t at = desc.codeAddress.at("on_step");
        d.Send(9, Breakpoint(at, true));
        if (StopIn(WaitForStop(d, 0), at) != 0) return void(failure = "the game did not stop at the breakpoint");
        DebugReplyWriter req;
        req.U32(1);
        req.U32(1);
        std::vector<uint32_t> code = {0xFF0F0000u};  // break
        code.insert(code.end(), kPushGlobal.begin(), kPushGlobal.end());
        const std::vector<uint8_t> b = Blob(code, {{"frames", 4}});
        req.Raw(b.data(), b.size());
        d.Send(10, req.bytes);
        const std::string reply = d.Receive();
        DebugPacketReader w(reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
        w.Skip(12);
        if (w.U32() != 1 || w.U32() != 1 || (w.U32() & 0xFFFFFF) != uint32_t(RVK_Number))
            return void(failure = "the watch did not answer a number");
        frames.push_back(w.F64());
        d.Send(4);
        if (StopIn(WaitForStop(d, 0), at) != 0) return void(failure = "the game did not stop at the next pass");
        frames.push_back(WatchGlobal(d, "frames"));
        d.Send(9, Breakpoint(at, false));
        ResumeToTheEnd(d);
    });
    ASSERT_EQ(failure, "") << r.output;
    EXPECT_EQ(frames, (std::vector<double>{0, 1})) << "the stopped pass ran its first instruction once";
    EXPECT_NE(r.output.find("ran on after the debugger resumed"), std::string::npos) << r.output;
}

// The table holds 256 breakpoints: with 255 in a script that never runs, the 256th (the step event's first
// instruction) stops the game and a 257th (its second instruction) is ignored.
TEST_F(DebugServerGame, TheBreakpointTableHolds256BreakpointsAndIgnoresThe257th) {
    extraCode = ".code bvl_Script_unused args=0\n.script bvl_Script_unused\n";
    for (int i = 0; i < 300; ++i) extraCode += "    conv.i.v\n";
    extraCode += "    ret.v\n";
    const uint16_t port = LoopbackPeer_FreePort();
    const std::string path = WriteGame(0, port);
    std::vector<uint32_t> stops;
    EntryRunResult r = RunDebugged(path, port, [&](Debugger& d) {
        const Description desc = Describe(d);
        const uint64_t at = desc.codeAddress.at("on_step");
        const auto script = desc.scriptAddress.find("bvl_Script_unused");
        if (script == desc.scriptAddress.end() || !script->second)
            return void(failure = "the description did not list the unused script's code");
        const uint64_t unused = script->second;
        DebugReplyWriter list;
        list.U32(257);
        for (uint64_t position = unused; position < unused + 255 * 4; position += 4) {
            list.U64(position);
            list.U32(1);
            list.U32(0);
        }
        for (uint64_t position : {at, at + 8}) {  // push.v global.frames is two words
            list.U64(position);
            list.U32(1);
            list.U32(0);
        }
        d.Send(9, list.bytes);
        stops.push_back(StopIn(WaitForStop(d, 0), at));
        d.Send(4);
        stops.push_back(StopIn(WaitForStop(d, 0), at));
        d.Send(9, Breakpoint(at, false));
        ResumeToTheEnd(d);
    });
    ASSERT_EQ(failure, "") << r.output;
    EXPECT_EQ(stops, (std::vector<uint32_t>{0, 0})) << "the 256th stops each pass, the 257th never\n" << r.output;
    EXPECT_NE(r.output.find("ran on after the debugger resumed"), std::string::npos) << r.output;
}

// The instance record gives the box of the instance where the create event moved it (not where the room placed
// it), and the instance's layer as a layer reference.
TEST_F(DebugServerGame, TheInstanceRecordGivesTheBoxWhereTheInstanceIsAndItsLayerAsAReference) {
    extraCreate = [](GameScript& c) { c.SetSelf("x", N(64)); };
    extraData = [](GameDataWriter&, const std::map<std::string, int>&, RoomSpec& room) {
        room.layers.push_back(RoomLayerSpec::Instances("Instances", 7, 0, {100001}));
    };
    const uint16_t port = LoopbackPeer_FreePort();
    const std::string path = WriteGame(0, port);
    std::string instance;
    EntryRunResult r =
        RunDebugged(path, port, [&](Debugger& d) { ReadInstanceAtTheFirstStep(d, &instance, &failure); });
    ASSERT_EQ(failure, "") << r.output;

    DebugPacketReader in(reinterpret_cast<const uint8_t*>(instance.data()), instance.size());
    in.Skip(12);
    ASSERT_EQ(in.U32(), 1u);
    ASSERT_EQ(in.U32(), 100001u);
    ASSERT_EQ(in.U32(), 1u) << "alive";
    std::vector<float> words;
    for (int i = 0; i < 79; ++i) {
        const uint32_t bits = in.U32();
        float f;
        std::memcpy(&f, &bits, 4);
        words.push_back(f);
    }
    EXPECT_EQ(words[2], 64.0f) << "x";
    // bbox_top, bbox_bottom, bbox_left, bbox_right of an instance without sprite: its position.
    EXPECT_EQ(std::vector<float>(words.begin() + 48, words.begin() + 52), (std::vector<float>{20, 20, 64, 64}));
    const ReadValue layer = Value(in);
    EXPECT_EQ(layer.kind, uint32_t(RVK_Ref));
    EXPECT_EQ(layer.bits, (uint64_t(0x8000006) << 32) | 7u) << "a layer reference to layer 7";
    EXPECT_FALSE(in.Overrun()) << r.output;
}

// Debuggers that connect, read the game, set a conditional breakpoint that is never reached, run watches and go,
// session after session, leave the memory the game holds as it was: the figure of the status reply in the 200th
// session is that of the 20th. The game ends when the last debugger sets the element of its list that it watches.
TEST_F(DebugServerGame, DebuggersThatComeAskAndGoLeaveTheMemoryFlat) {
    extraCode = ".code bvl_Script_unused args=0\n.script bvl_Script_unused\n    conv.i.v\n    ret.v\n";
    extraCreate = [](GameScript& c) {
        c.Set("frames", -1e9);  // the step's own end at frame 3 is never reached
        c.Call("game_set_speed", {N(100000), N(0)});
        c.Call("ds_list_create", {}, "stop_list");
        c.Call("ds_list_add", {G("stop_list"), N(0)});
    };
    extraStep = [](GameScript& s) {
        s.Call("ds_list_find_value", {G("stop_list"), N(0)}, "stop");
        s.IfEquals("stop", 1);
        s.Say("the last debugger ended the game");
        s.Call("game_end", {});
        s.End();
    };
    const uint16_t port = LoopbackPeer_FreePort();
    const std::string path = WriteGame(0, port);
    std::vector<uint32_t> memory;
    std::thread debugger([&] {
        // The game refuses a second debugger until it has seen the last one go: each session connects again
        // until its handshake is answered.
        auto session = [&](const std::function<void(Debugger&)>& body) {
            for (int attempt = 0; attempt < 400; ++attempt) {
                const int fd = LoopbackPeer_Connect(port);
                if (fd < 0) return false;
                Debugger d(fd);
                const bool ok = d.Handshake();
                if (ok) body(d);
                close(fd);
                if (ok) return true;
                usleep(5000);
            }
            return false;
        };
        for (int i = 0; i < 200 && failure.empty(); ++i) {
            const bool ok = session([&](Debugger& d) {
                const Description desc = Describe(d);
                const auto script = desc.scriptAddress.find("bvl_Script_unused");
                if (!desc.ok || script == desc.scriptAddress.end() || !script->second)
                    return void(failure = "no description in session " + std::to_string(i));
                // A condition of 4 KB, kept with its breakpoint until the debugger goes.
                const std::vector<uint8_t> condition = Blob(kPushGlobal, {{"frames", 0}}, {std::string(4096, 'c')});
                DebugReplyWriter list;
                list.U32(1);
                list.U64(script->second);
                list.U32(1);
                list.U32(static_cast<uint32_t>(condition.size()));
                list.Raw(condition.data(), condition.size());
                d.Send(9, list.bytes);
                d.Send(7, Words({1, 100001}));
                d.Receive();
                d.Send(11, Words({0xFF}));
                d.Receive();
                DebugReplyWriter watches;
                watches.U32(2);
                watches.U32(1);
                std::vector<uint8_t> b = Blob(kPushGlobal, {{"frames", 0}});
                watches.Raw(b.data(), b.size());
                watches.U32(2);
                b = Blob({0, 0, 0x07560000u}, {}, {"from the watch"}, {4});
                watches.Raw(b.data(), b.size());
                d.Send(10, watches.bytes);
                d.Receive();
                d.Send(21);
                d.Receive();
                d.Send(1, Words({7, 0}));
                const std::string status = d.Receive();
                if (status.size() < 28) return void(failure = "no status in session " + std::to_string(i));
                const uint32_t samples = Debugger::Word(status, 20);
                memory.push_back(Debugger::Word(status, 28 + 4 * samples));
            });
            if (!ok && failure.empty()) failure = "session " + std::to_string(i) + " was never let in";
        }
        // The last debugger ends the game: element 0 of list 0 becomes 1.
        session([](Debugger& d) {
            DebugReplyWriter set;
            for (uint32_t v : {0u, 0u, 0u, 0u, 0u}) set.U32(v);
            set.F64(1.0);
            d.Send(17, set.bytes);
            d.Receive();
            d.ReadToTheEnd();
        });
    });
    EntryRunResult r = Run(path);
    debugger.join();
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(failure, "") << r.output;
    ASSERT_EQ(memory.size(), 200u);
    EXPECT_LT(std::llabs(int64_t(memory[199]) - int64_t(memory[19])), 64 * 1024)
        << "session 20: " << memory[19] << " bytes, session 200: " << memory[199];
    EXPECT_NE(r.output.find("the last debugger ended the game"), std::string::npos) << r.output;
}

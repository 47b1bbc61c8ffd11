/*
 * Measures where frame time goes by building a tree of timed calls, in which the same function
 * reached along two paths has two nodes. Profiler_Init makes the tables and sets the hooks,
 * Profiler_FrameStart turns measuring on for a frame, nested Begin and End calls walk down and up
 * the tree with a stack of markers, and Profiler_EndFrame adds the frame to the totals. The time
 * Begin spends on its own work is collected as overhead and taken off the clock readings. Results
 * leave as a binary packet, which empties the tree, or as a text dump, which does not.
 */
#include "debug/Profiler.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "datafile/GameData.h"
#include "debug/DebugServer.h"
#include "io/Buffer.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "script/Function.h"

namespace {

constexpr int32_t kNodeStartCapacity = 128;
constexpr int32_t kStackStartCapacity = 10;
constexpr int32_t kStackGrowth = 10;
// A node key holds the kind in its top 4 bits and the id in the 28 bits covered by this mask.
constexpr uint32_t kIdMask = 0x0FFFFFFFu;
constexpr int kPrintfLimit = 1022; // characters of one dump line before its line break

// Indexed by section id, so the order must follow the kProfile_ constants. A name missing at the
// end would be a null entry, which the dump prints as <?>.
const char* const kSectionNames[kProfile_SectionCount] = {
    "HandleCollision",
    "Collision_Instance",
    "Compute_BoundingBox",
    "PreciseCollision",
    "HandleStep",
    "HandleInstanceMovement",
    "PhysicsWorldUpdate",
    "UpdateActiveLists",
    "HandleAlarm",
    "HandleMouse",
    "HandleOther",
    "ParticleSystem_UpdateAll",
    "DrawRoom",
    "DrawTheRoom",
    "GraphicsFlush",
    "SpriteDraw",
    "SpriteDrawSimple",
    "SoundTick",
    "ProcessMessages",
    "Mainloop_Process",
    "RoomSpeedSync",
    "DoAStep",
    "RoundTrip",
    "ProfileCode",
    "TickDebugger",
    "Start_Frame",
    "End_Frame",
};

// One open call. It holds a node index and not a pointer, because the node table can move while
// the call is open; start is already reduced by the overhead known at that time.
struct Marker {
    int32_t kind;
    int32_t id;
    int32_t node;
    uint64_t start;
};

// A dump line: one (kind, id) with its calls and time summed over every node that carries it.
struct DumpEntry {
    uint32_t key;
    uint64_t calls;
    uint64_t time;
};

struct ProfilerState {
    bool initialised = false;
    bool dumpEnabled = false;
    std::string dumpPath;
    bool dumpInSaveArea = false; // the name had no directory
    int32_t dumpPeriod = 0;
    // 0 means that the dump period has not started to run.
    uint64_t lastDumpTime = 0;
    bool requested = false;
    bool suspended = false;
    // Set by Profiler_FrameStart and cleared by Profiler_EndFrame; while it is set, a packet
    // request gets the empty answer.
    bool frameInProgress = false;
    // The node whose children the next Begin searches; 0 is the root.
    int32_t current = 0;
    uint64_t overhead = 0;
    // 0 when the last frame start was refused, so that the gap is not counted as wall time.
    uint64_t frameStart = 0;
    uint32_t frameCount = 0;
    uint64_t totalFrameTime = 0;
    uint64_t totalStepTime = 0;
    uint64_t totalWallTime = 0;
    uint64_t stepStart = 0;
    ProfilerNode* nodes = nullptr;
    int32_t nodeCount = 0;
    int32_t nodeCapacity = 0;
    Marker* stack = nullptr;
    int32_t stackCount = 0;
    int32_t stackCapacity = 0;
    std::vector<std::string> names; // per code index, made at the first dump
    bool namesBuilt = false;
};
ProfilerState g_Prof;

uint64_t Now() {
    return static_cast<uint64_t>(Timing_Microseconds());
}

// A larger block holding the old contents; a failed allocation goes through the memory manager's report.
template <typename T> T* GrowTable(T* old, int32_t count, int32_t capacity) {
    // The contents are moved with memcpy, so T must be trivially copyable. The old block is freed,
    // so pointers into it must be fetched again after growth.
    T* grown = static_cast<T*>(
        MemoryManager::AllocChecked(sizeof(T) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, false));
    if (old && count > 0)
        memcpy(grown, old, sizeof(T) * static_cast<uint64_t>(count));
    MemoryManager::Free(old);
    return grown;
}

// Also serves as the reset: setting the count to 1 drops the whole tree but keeps the allocated
// table, which must exist.
void AppendRoot() {
    g_Prof.nodes[0] = ProfilerNode{0, 0, 0, -1, -1};
    g_Prof.nodeCount = 1;
    g_Prof.current = 0;
}

int32_t AppendNode(uint32_t key) {
    // Grows while one slot is still free: a table of 128 doubles to 256 when it already holds 127
    // nodes.
    if (g_Prof.nodeCount >= g_Prof.nodeCapacity - 1) {
        g_Prof.nodeCapacity *= 2;
        g_Prof.nodes = GrowTable(g_Prof.nodes, g_Prof.nodeCount, g_Prof.nodeCapacity);
    }
    g_Prof.nodes[g_Prof.nodeCount] = ProfilerNode{key, 0, 0, -1, -1};
    return g_Prof.nodeCount++;
}

void FreeTables() {
    MemoryManager::Free(g_Prof.nodes);
    MemoryManager::Free(g_Prof.stack);
    // The null pointers matter after Profiler_Free: the hooks stay installed, and Begin and End
    // return early when there is no node table.
    g_Prof.nodes = nullptr;
    g_Prof.stack = nullptr;
    g_Prof.nodeCount = g_Prof.nodeCapacity = 0;
    g_Prof.stackCount = g_Prof.stackCapacity = 0;
    g_Prof.current = 0;
}

void ProfileHookBegin(int32_t kind, int32_t id) {
    Profiler_Begin(kind, id);
}
void ProfileHookEnd() {
    Profiler_End();
}

// Kind 2 with id 5 gives 0x20000005. Higher bits of the id are masked off so that they cannot
// alter the kind.
uint32_t Key(int32_t kind, int32_t id) {
    return static_cast<uint32_t>(kind) << 28 | (static_cast<uint32_t>(id) & kIdMask);
}

bool HasDirectory(const char* name) {
    return strchr(name, '/') || strchr(name, '\\');
}

// Entries without a name keep an empty string, which EntryName turns into <?>.
void BuildNames() {
    g_Prof.names.assign(g_CodeEntryCount, std::string());
    for (uint32_t i = 0; i < g_CodeEntryCount; ++i) {
        CodeEntryInfo info;
        if (GameData_CodeEntry(i, &info) && info.name)
            g_Prof.names[i] = info.name;
    }
    g_Prof.namesBuilt = true;
}

std::string EntryName(uint32_t key) {
    const uint32_t kind = key >> 28, id = key & kIdMask;
    if (kind == static_cast<uint32_t>(kProfileKind_Engine)) {
        const char* section = Profiler_SectionName(static_cast<int32_t>(id));
        return section ? "[" + std::string(section) + "]" : "<?>";
    }
    if (kind == static_cast<uint32_t>(kProfileKind_Code))
        return id < g_Prof.names.size() && !g_Prof.names[id].empty() ? g_Prof.names[id] : "<?>";
    if (kind == static_cast<uint32_t>(kProfileKind_Builtin)) {
        if (id < static_cast<uint32_t>(BuiltinFunctionCount) && BuiltinFunctionTable && BuiltinFunctionTable[id].name)
            return BuiltinFunctionTable[id].name;
        return "<?>";
    }
    return "<?>";
}

double Ratio(double a, double b) {
    return b != 0.0 ? a / b : 0.0;
}

} // namespace

// A printf-style dump line, cut to fit its limit, and a line break.
void Profiler_Printf(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Profiler_Printf(FILE* file, const char* format, ...) {
    char line[kPrintfLimit + 1];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a long line at 1022 characters and still terminates it; the line break is
    // written separately, so a cut line ends properly too.
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    fputs(line, file);
    fputc('\n', file);
}

// Largest time first (qsort order).
int Profiler_CompareNodes(const void* a, const void* b) {
    // Compares instead of subtracting, since a 64-bit difference may not fit the int that qsort
    // expects. Entries with equal times come out in no fixed order.
    const uint64_t ta = static_cast<const DumpEntry*>(a)->time, tb = static_cast<const DumpEntry*>(b)->time;
    return ta < tb ? 1 : ta > tb ? -1 : 0;
}

const char* Profiler_SectionName(int32_t id) {
    return id >= 0 && id < kProfile_SectionCount ? kSectionNames[id] : nullptr;
}

// Can be called again, as it frees the old tables first. Giving a dump file also requests
// profiling; without one, measuring waits for Profiler_SetRequested or the debugger.
void Profiler_Init(const char* dumpFile, int32_t periodSeconds) {
    FreeTables();
    g_Prof.initialised = true;
    g_Prof.requested = false;
    g_Prof.suspended = false;
    g_Prof.frameInProgress = false;
    g_Prof.dumpEnabled = dumpFile != nullptr;
    g_Prof.lastDumpTime = 0;
    g_Prof.names.clear();
    g_Prof.namesBuilt = false;
    g_Prof.dumpPath.clear();
    g_Prof.dumpInSaveArea = false;
    g_Prof.frameCount = 0;
    g_Prof.totalFrameTime = g_Prof.totalStepTime = g_Prof.totalWallTime = 0;
    g_Prof.stepStart = g_Prof.overhead = g_Prof.frameStart = 0;
    g_Prof.dumpPeriod = periodSeconds;

    g_Prof.stackCapacity = kStackStartCapacity;
    g_Prof.stack = GrowTable<Marker>(nullptr, 0, g_Prof.stackCapacity);
    g_Prof.nodeCapacity = kNodeStartCapacity;
    g_Prof.nodes = GrowTable<ProfilerNode>(nullptr, 0, g_Prof.nodeCapacity);
    AppendRoot();
    g_ProfileHooks.begin = ProfileHookBegin;
    g_ProfileHooks.end = ProfileHookEnd;
    Debug_SetProfileWriter(Profiler_AppendPacket);
    g_ProfileActive = false;

    if (dumpFile) {
        g_Prof.requested = true;
        // A bare file name goes to the save area, while a name with either kind of slash is used
        // as given.
        g_Prof.dumpInSaveArea = !HasDirectory(dumpFile);
        g_Prof.dumpPath = g_Prof.dumpInSaveArea ? File_GetSavePath(dumpFile) : std::string(dumpFile);
    }
}

void Profiler_Free() {
    g_ProfileActive = false;
    FreeTables();
    g_Prof.names.clear();
    g_Prof.namesBuilt = false;
    g_Prof.dumpPath.clear();
    g_Prof.dumpInSaveArea = false;
    g_Prof.initialised = false;
    g_Prof.requested = false;
    g_Prof.frameInProgress = false;
}

bool Profiler_IsInitialised() {
    return g_Prof.initialised;
}

// Measuring needs an initialised profiler, a request from the game or the debugger, no suspension
// from either, and a frame that is not held. On refusal previousOverhead is left untouched.
bool Profiler_FrameStart(bool held, int64_t* previousOverhead) {
    const bool requested = g_Prof.requested || Debug_ProfilerRequested();
    const bool suspended = g_Prof.suspended || Debug_ProfilingSuspended();
    if (!g_Prof.initialised || !requested || suspended || held) {
        g_ProfileActive = false;
        g_Prof.frameStart = 0;
        return false;
    }
    // Must be read before the reset below, as it is the overhead of the last measured frame.
    if (previousOverhead)
        *previousOverhead = static_cast<int64_t>(g_Prof.overhead);
    g_ProfileActive = true;
    g_Prof.frameInProgress = true;
    g_Prof.overhead = 0;
    // Drops markers left open by a frame that was stopped midway; otherwise this frame's calls
    // would be nested under them.
    g_Prof.stackCount = 0;
    g_Prof.current = 0;
    const uint64_t now = Now();
    // Wall time runs from one frame start to the next, overhead included: starts at 1000 and 17000
    // add 16000 microseconds.
    if (g_Prof.frameStart != 0)
        g_Prof.totalWallTime += now - g_Prof.frameStart;
    g_Prof.frameStart = now;
    return true;
}

void Profiler_StepBegin() {
    // Taken before the marker is opened. The cost of that Begin is added to the overhead, so the
    // subtraction in Profiler_StepEnd removes it again.
    g_Prof.stepStart = Now() - g_Prof.overhead;
    Profiler_Begin(kProfileKind_Engine, kProfile_DoAStep);
}

void Profiler_StepEnd() {
    // A frame stopped inside its step (a break, a pause, a cleared request) is not counted: neither is its step,
    // and the markers it left open are dropped at the next frame start.
    if (!g_ProfileActive)
        return;
    Profiler_End();
    g_Prof.totalStepTime += Now() - g_Prof.overhead - g_Prof.stepStart;
}

// Searches the current node's children and appends a new one behind the last, so siblings stay in
// the order of their first call. It does not change the current node; Begin does that.
int32_t Profiler_FindNode(int32_t kind, int32_t id) {
    const uint32_t key = Key(kind, id);
    ProfilerNode* parent = &g_Prof.nodes[g_Prof.current];
    int32_t last = -1;
    for (int32_t i = parent->firstChild; i != -1; i = g_Prof.nodes[i].nextSibling) {
        const uint32_t k = g_Prof.nodes[i].key;
        if ((k & kIdMask) == (key & kIdMask) && (k >> 28) == (key >> 28))
            return i;
        last = i;
    }
    // The index is kept because the parent pointer may be invalid once AppendNode has moved the
    // table.
    const int32_t parentIndex = g_Prof.current;
    const int32_t made = AppendNode(key); // may move the table
    if (last == -1)
        g_Prof.nodes[parentIndex].firstChild = made;
    else
        g_Prof.nodes[last].nextSibling = made;
    return made;
}

void Profiler_Begin(int32_t kind, int32_t id) {
    if (!g_Prof.nodes)
        return;
    const uint64_t t0 = Now();
    const int32_t node = Profiler_FindNode(kind, id);
    g_Prof.current = node;
    if (g_Prof.stackCount >= g_Prof.stackCapacity) {
        g_Prof.stackCapacity += kStackGrowth;
        g_Prof.stack = GrowTable(g_Prof.stack, g_Prof.stackCount, g_Prof.stackCapacity);
    }
    // The reference is taken only after the stack has grown, and nothing below moves the stack
    // again.
    Marker& m = g_Prof.stack[g_Prof.stackCount++];
    m = Marker{kind, id, node, 0};
    const uint64_t t1 = Now();
    g_Prof.overhead += t1 - t0;
    // With an overhead of 10, t0 = 1000 and t1 = 1004, the overhead becomes 14 and the start 990,
    // which is t0 less the old overhead: the 4 microseconds of work here vanish from the timing.
    m.start = t1 - g_Prof.overhead;
}

// Closes the innermost open call, so Begin and End must be strictly nested; an End without an open
// marker is ignored. A node's time includes that of its children.
void Profiler_End() {
    if (!g_Prof.nodes || g_Prof.stackCount <= 0)
        return;
    // The clock is read first, so the work below is not charged to the call being closed.
    const uint64_t t = Now() - g_Prof.overhead;
    const Marker& m = g_Prof.stack[--g_Prof.stackCount];
    // The 32 bits hold about 71 minutes in microseconds for a single call.
    const uint32_t elapsed = static_cast<uint32_t>(t - m.start);
    ProfilerNode& n = g_Prof.nodes[m.node];
    n.calls += 1;
    n.time += elapsed;
    // Goes back to the node of the enclosing call, or to the root when none is open.
    g_Prof.current = g_Prof.stackCount > 0 ? g_Prof.stack[g_Prof.stackCount - 1].node : 0;
}

void Profiler_EndFrame() {
    if (!g_Prof.initialised)
        return;
    g_Prof.frameInProgress = false;
    const uint64_t now = Now();
    // A frame that was stopped on the way has this flag cleared and does not count, though it is
    // still marked as finished above.
    if (g_ProfileActive) {
        g_Prof.frameCount += 1;
        g_Prof.totalFrameTime += now - g_Prof.overhead - g_Prof.frameStart;
    }
    if (g_Prof.dumpEnabled && g_Prof.dumpPeriod > 0) {
        // The first call only starts the period, so the first dump comes after more than
        // dumpPeriod seconds. A period of 0 or less gives no timed dumps.
        if (g_Prof.lastDumpTime == 0)
            g_Prof.lastDumpTime = now;
        if (now - g_Prof.lastDumpTime > static_cast<uint64_t>(g_Prof.dumpPeriod) * 1000000u) {
            Profiler_DumpToFile();
            g_Prof.lastDumpTime = now;
        }
    }
}

// Switching off acts at once, even inside a frame; switching on waits for the next
// Profiler_FrameStart.
void Profiler_SetRequested(bool requested) {
    g_Prof.requested = requested;
    if (!requested)
        g_ProfileActive = false;
}
bool Profiler_IsRequested() {
    return g_Prof.requested;
}
// Acts at the next Profiler_FrameStart; a frame already being measured goes on.
void Profiler_SetSuspended(bool suspended) {
    g_Prof.suspended = suspended;
}
bool Profiler_IsSuspended() {
    return g_Prof.suspended;
}
void Profiler_StopFrame() {
    g_ProfileActive = false;
}

// Writes the frame count, three totals in milliseconds, the node count, five values per node and a
// closing 0. In the middle of a frame or with no counted frames it writes a single 0 and keeps the
// data.
void Profiler_WritePacket(Buffer* buffer) {
    auto put = [buffer](int32_t type, double v) {
        RValue value = RValue_Real(v);
        buffer->Write(type, &value);
    };
    if (g_Prof.frameInProgress || g_Prof.frameCount == 0 || !g_Prof.nodes) {
        put(kBufferData_S32, 0);
        return;
    }
    put(kBufferData_S32, g_Prof.frameCount);
    put(kBufferData_F32, static_cast<float>(static_cast<double>(g_Prof.totalFrameTime) / 1000.0));
    put(kBufferData_F32, static_cast<float>(static_cast<double>(g_Prof.totalStepTime) / 1000.0));
    put(kBufferData_F32, static_cast<float>(static_cast<double>(g_Prof.totalWallTime) / 1000.0));
    put(kBufferData_S32, g_Prof.nodeCount);
    // A tree with only the root sends its count of 1 but no node values, so a reader must make the
    // same test.
    if (g_Prof.nodeCount >= 2) {
        for (int32_t i = 0; i < g_Prof.nodeCount; ++i) {
            const ProfilerNode& n = g_Prof.nodes[i];
            // The packet uses a decimal key, unlike the one in the table: kind 1 with id 42 is
            // sent as 100042.
            const uint32_t key = (n.key >> 28) * 100000u + (n.key & kIdMask);
            put(kBufferData_U32, key);
            put(kBufferData_U32, static_cast<uint32_t>(n.calls));
            put(kBufferData_U32, static_cast<uint32_t>(n.time));
            put(kBufferData_S32, n.firstChild);
            put(kBufferData_S32, n.nextSibling);
        }
    }
    put(kBufferData_U32, 0);

    // Each packet covers only the time since the one before. The marker stack is emptied with the
    // tree, because its node indices would point at dropped nodes.
    g_Prof.frameCount = 0;
    g_Prof.totalFrameTime = g_Prof.totalStepTime = g_Prof.totalWallTime = 0;
    g_Prof.stackCount = 0;
    AppendRoot();
}

std::vector<uint8_t> Profiler_Packet() {
    GeneralBuffer buffer(64, kBufferType_Grow, 1);
    Profiler_WritePacket(&buffer);
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.usedSize);
}

void Profiler_AppendPacket(std::vector<uint8_t>& out) {
    // The status request that asks for this packet clears its bit 0 to stop profiling, at once.
    if (!g_Prof.requested && !Debug_ProfilerRequested()) Profiler_StopFrame();
    const std::vector<uint8_t> packet = Profiler_Packet();
    out.insert(out.end(), packet.begin(), packet.end());
}

// The pointer is good only until the table grows or is freed, and a packet resets the contents.
const ProfilerNode* Profiler_Nodes(int32_t* count) {
    if (count)
        *count = g_Prof.nodes ? g_Prof.nodeCount : 0;
    return g_Prof.nodes;
}

// Leaves the totals and the tree as they are, so a dump covers everything since Profiler_Init or
// the last packet, and it overwrites the previous dump.
void Profiler_DumpToFile() {
    if (!g_Prof.initialised || !g_Prof.dumpEnabled || g_Prof.dumpPath.empty())
        return;
    g_DebugConsole.Output("Dumping profile data to %s\n", g_Prof.dumpPath.c_str());
    // The save area is made on its first write, as the file layer's writes make it.
    if (g_Prof.dumpInSaveArea) {
        const std::string folder = Path_GetDirectory(g_Prof.dumpPath.c_str(), false);
        if (!folder.empty() && !Directory_Exists(folder.c_str()))
            Directory_CreateChecked(folder.c_str());
    }
    FILE* file = File_OpenUTF8(g_Prof.dumpPath.c_str(), "w");
    if (!file) {
        g_DebugConsole.Output("...FAILED to open file\n");
        return;
    }
    if (!g_Prof.namesBuilt)
        BuildNames();

    // Nodes of one (kind, id) reached along different paths make one entry, in order of first appearance.
    std::vector<DumpEntry> entries;
    // Starts at 1 because node 0 is the root, which stands for no call.
    for (int32_t i = 1; i < g_Prof.nodeCount; ++i) {
        const ProfilerNode& n = g_Prof.nodes[i];
        DumpEntry* found = nullptr;
        for (DumpEntry& e : entries)
            if (e.key == n.key) {
                found = &e;
                break;
            }
        if (found) {
            found->calls += n.calls;
            found->time += n.time;
        } else {
            entries.push_back(DumpEntry{n.key, n.calls, n.time});
        }
    }
    if (!entries.empty())
        qsort(entries.data(), entries.size(), sizeof(DumpEntry), Profiler_CompareNodes);

    const double frames = g_Prof.frameCount;
    const double frameMs = static_cast<double>(g_Prof.totalFrameTime) / 1000.0;
    const double stepMs = static_cast<double>(g_Prof.totalStepTime) / 1000.0;
    Profiler_Printf(file, "%s (%s)\n", g_GameFile.path.c_str(), "Win32");
    Profiler_Printf(file, "%-30s %d", "Frame Count:", static_cast<int32_t>(g_Prof.frameCount));
    Profiler_Printf(file, "%-30s %d", "Frame total ms:", static_cast<int32_t>(frameMs));
    // Before the first measured frame the averages are 0.
    Profiler_Printf(file, "%-30s %.2f", "Average frame time(ms):", Ratio(frameMs, frames));
    Profiler_Printf(file, "%-30s %.2f", "Average step time(ms):", Ratio(stepMs, frames));
    Profiler_Printf(file, "%s", "");
    Profiler_Printf(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const DumpEntry& e : entries) {
        const double time = static_cast<double>(e.time), calls = static_cast<double>(e.calls);
        // Times are in microseconds, hence the factor 0.001. With 6000 microseconds, 4 calls and 2
        // frames the line shows 3.000 ms per frame, 1.500 ms per call and 2.000 calls per frame.
        Profiler_Printf(file, "%-50s %-12.3f %-12.3f %.3f", EntryName(e.key).c_str(), Ratio(time, frames) * 0.001,
                        Ratio(time, calls) * 0.001, Ratio(calls, frames));
    }
    fclose(file);
}

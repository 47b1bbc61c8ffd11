#pragma once
// The debugger's state and its writers, shared by the server, the notice queue and their tests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "debug/DebugPacket.h"

class CInstance;
class CodeBlock;
class ScriptObject;
class Socket;
struct RValue;

struct DebugState {
    int32_t port = 0;  // 0: the game data's port when the server starts
    bool connected = false;
    bool paused = false;
    bool waiting = false;
    bool breakpointsReceived = false;
    bool restartPending = false;
    bool quitRequested = false;
    bool profilingSuspended = false;
    bool profilerRequested = false;
    bool framePacing = true;
    bool pingEnabled = false;
    int32_t pickedInstance = -1;
    int64_t lastTick = 0;
    int64_t lastPing = 0;
    int32_t namesLimit = 0;  // 100,000 + the variable names of the last game description; 0 before one
    std::vector<float> frameSamples;
    std::string errorText;  // a run-time error kept for the run-state reply
};
extern DebugState g_Debug;

// Handles one complete packet (header included) from the debugger's connection.
void ProcessDebugPacket(Socket* connection, const uint8_t* packet, size_t size);
// Appends the reply data of one data command.
void Debug_ReadCommand(uint32_t command, DebugPacketReader& request, DebugReplyWriter& reply);
// The whole reply of a data command (1, 7, 8, 10-13, 16-19) to a request packet, header included; a batch (19)
// answers each item's sub-command in order, and nothing for an item 19.
DebugReplyWriter Debug_BuildDataReply(uint32_t command, const uint8_t* packet, size_t size);
// The reply to command 21: the debug companion file, or a single 0 word without one.
DebugReplyWriter Debug_BuildCompanionReply();

void Debug_WriteValue(DebugReplyWriter& w, const RValue* value);
void Debug_WriteStruct(DebugReplyWriter& w, ScriptObject* object);
void Debug_WriteVariables(DebugReplyWriter& w, ScriptObject* object);
void Debug_WriteGlobals(DebugReplyWriter& w, bool wanted);
void Debug_WriteLocals(DebugReplyWriter& w, ScriptObject* locals, bool wanted);
void Debug_WriteInstance(DebugReplyWriter& w, CInstance* instance);
// u16 count, then per notice u16 type and its text; the queue is emptied.
void Debug_WriteQueuedMessages(DebugReplyWriter& w);
// Number of queued notices.
int32_t Debug_QueuedMessageCount();

// A list of n items (u32 n in the request), each answered by `answer` from what it reads; the reply's count is
// the number of items the request really held (an item cut short by the packet's end is dropped).
template <typename F> void Debug_AnswerEach(DebugPacketReader& r, DebugReplyWriter& w, F answer) {
    uint32_t n = r.U32();
    size_t at = w.Placeholder();
    uint32_t written = 0;
    for (uint32_t i = 0; i < n && !r.Overrun(); ++i) {
        size_t mark = w.Size();
        answer();
        if (r.Overrun()) {
            w.bytes.resize(mark);
            break;
        }
        ++written;
    }
    w.Patch(at, written);
}

// Command 12 (arrays by handle), 16 (buffer pages), 18 (texture and surface pixels) and 22 (UI nodes' struct
// forms); handles that name nothing alive answer length 0, 0xFFFFFFFF, -1 and 0.
void Debug_ReadArrays(DebugPacketReader& request, DebugReplyWriter& reply);
void Debug_ReadBuffers(DebugPacketReader& request, DebugReplyWriter& reply);
void Debug_ReadSurfaces(DebugPacketReader& request, DebugReplyWriter& reply);
void Debug_ReadUINodes(DebugPacketReader& request, DebugReplyWriter& reply);
// The run state's render state (u32 40, render states 1-37, draw colour, draw alpha, 0; or u32 0) and texture
// list (texture count, surface count, the texture ids in use, then surface id and colour texture per surface; or
// two 0 words).
void Debug_WriteRenderState(DebugReplyWriter& w, bool wanted);
void Debug_WriteTextureList(DebugReplyWriter& w, bool wanted);
// A code entry of the game description: u32 the code block's code index, u64 the address of its first bytecode word.
void Debug_WriteCodeEntry(DebugReplyWriter& w, CodeBlock* code);
// The game description's UICC section: the count, then per instance node of the UI layers with creation code its
// code entry, its companion name at position start + its number, and its instance id.
void Debug_WriteUILayerCode(DebugReplyWriter& w, uint32_t start);

// Command 13 (paged reads of data structures), command 17 (one element set) and the six pool sizes of the run
// state: lists, stacks, maps, queues, priority queues, grids.
void Debug_ReadDataStructures(DebugPacketReader& request, DebugReplyWriter& reply);
void Debug_SetDSElement(DebugPacketReader& request, DebugReplyWriter& reply);
void Debug_WriteDSCounts(DebugReplyWriter& w);

// A code blob of the debugger's compiler: its code with the fix-ups applied and its string table. resolved is
// false when a variable name named no variable or a fix-up lay outside the code; such code is not run.
struct DebugCodeBlob {
    std::vector<uint8_t> code;
    std::vector<std::string> strings;
    bool resolved = true;
};
// Reads one blob; function ids go at the fix-up offset for watches and at offset + 4 for conditions. False when
// the blob runs past the end of the request.
bool Debug_ReadCodeBlob(DebugPacketReader& request, bool watch, DebugCodeBlob* blob);
// Runs the blob in the current frame (its self, other, locals and arguments; the global scope when no script
// runs) with run-time errors silenced; false when it could not run or raised an error.
bool Debug_RunCodeBlob(const DebugCodeBlob& blob, RValue* out);
// Command 10: u32 count, then per watch its id and value ("Unable to evaluate" when it could not run).
void Debug_ReadWatches(DebugPacketReader& request, DebugReplyWriter& reply);
using VMEvaluateHook = bool (*)(const uint8_t* code, uint32_t length, RValue* result);
VMEvaluateHook Debug_ConditionEvaluator();

// True on the thread that serves the debugger while a modal dialog blocks the main thread: the graphics device
// belongs to the main thread, so pixels are not read back there.
bool Debug_OnServiceThread();

void Debug_SetPaused(bool paused);
void Debug_PauseLoop();
void Debug_ClearBreakpoints();

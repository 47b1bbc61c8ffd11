/*
 * Lets a debugger connected over TCP inspect and control the running game. Debug_CreateServer
 * starts the server and installs the network callbacks and VM hooks; after that Debug_Tick,
 * Debug_PauseLoop or the service thread must keep calling Process on the server for packets to be
 * handled. Packets reach ProcessDebugPacket through OnPacket, which either sends a reply built in
 * a DebugReplyWriter or changes the shared state in g_Debug, g_VMStep and the breakpoint table.
 * Replies carry no field names, so the order and width of the writes is the protocol.
 * Variable-length lists usually reserve a count with Placeholder and patch it once the entries are
 * written.
 */
#include "debug/DebugServer.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "core/Thread.h"
#include "core/Timing.h"
#include "datafile/GEN8.h"
#include "datafile/GameData.h"
#include "debug/DebugHooks.h"
#include "debug/DebugMessages.h"
#include "debug/DebugPacket.h"
#include "debug/DebugServerInternal.h"
#include "debug/DebuggerRestart.h"
#include "debug/Profiler.h"
#include "instances/CEvent.h"
#include "instances/CHashMap.h"
#include "instances/CTimeLine.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "net/NetworkHooks.h"
#include "net/NetworkingFunctions.h"
#include "net/ReliableUdp.h"
#include "net/Socket.h"
#include "net/SocketServer.h"
#include "os/winsock/Winsock.h"
#include "rooms/CRoom.h"
#include "rooms/layers/LayerOperations.h"
#include "instances/PendingRoom.h"
#include "script/CodeBlock.h"
#include "script/Function.h"
#include "script/RefHandle.h"
#include "script/GC.h"
#include "script/RValue.h"
#include "script/Script.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/Variable.h"
#include "script/vm/VM.h"
#include "script/vm/VMOpcodes.h"

DebugHooks g_DebugHooks;
DebugState g_Debug;

namespace {

// Owned here. It is set by Debug_CreateServer and goes back to null when Debug_Tick carries out a
// quit request, so the service paths test it before use.
SocketServer* s_Server = nullptr;
bool s_ServerNetworkReady = false;
Socket* s_Connection = nullptr;
DebugProfileWriter s_ProfileWriter = nullptr;
// Index into g_SocketTable, or -1 when there is no ping socket.
int32_t s_PingSocket = -1;
// Highest use seen by Debug_GetMemoryUsage so far. It moves only when that function is called, so
// a peak between two calls is not recorded.
uint64_t s_PeakMemory = 0;

int64_t Now() { return Timing_Microseconds(); }

// The game sees one flag for two reasons to stand still, a pause and the initial wait for the
// debugger. Call this after changing either of them, or the game keeps acting on the old state.
void SetGamePaused() {
    if (g_DebugHooks.paused) *g_DebugHooks.paused = g_Debug.paused || g_Debug.waiting;
}

// Sends the whole reply on the connection; a non-blocking socket that is full is waited on (bounded).
void SendAll(Socket* connection, const std::vector<uint8_t>& bytes) {
    if (!connection || connection->os == INVALID_SOCKET) return;
    // send may take only part of the buffer, so the loop continues from the first unsent byte.
    size_t sent = 0;
    int stalls = 0;
    while (sent < bytes.size()) {
        int n = ws::send(connection->os, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            // Only waits in a row count towards the limit; a slow connection that still makes
            // progress is never dropped for being slow.
            stalls = 0;
            continue;
        }
        // An error other than a full buffer ends the reply at once. A full buffer is waited on up
        // to 500 times in a row at 10 ms each, about 5 seconds without progress, and then the rest
        // of the reply is given up.
        if (ws::WSAGetLastError() != WSAEWOULDBLOCK || ++stalls > 500) {
            g_DebugConsole.Output("Debugger reply lost: sent %d of %d bytes\n", int(sent), int(bytes.size()));
            return;
        }
        // select overwrites the set it is given, so it is built anew for each wait.
        WS_FD_SET write;
        WS_FD_ZERO(&write);
        WS_FD_ADD(connection->os, &write);
        WS_TIMEVAL wait{0, 10000};
        ws::select(0, nullptr, &write, nullptr, &wait);
    }
}

}  // namespace

// ---- values ----

void Debug_WriteValue(DebugReplyWriter& w, const RValue* v) {
    // The whole kind word is sent, but the layout of what follows depends only on its low 28 bits.
    // Kinds that fall to the default have no payload, so a reader must know from the kind how much
    // to read.
    w.U32(v->kind);
    switch (v->kind & 0x0FFFFFFF) {
    case RVK_Number:
    case RVK_Bool: w.F64(v->real); break;
    case RVK_String: w.Text(v->str && v->str->text ? v->str->text : "<null>"); break;
    case RVK_Array:
    case RVK_Ptr:
    case RVK_Int64:
    case RVK_Ref: w.U64(v->bits); break;
    // Only the handle and the object kind are sent, not the contents. The debugger can ask for the
    // contents by sending the handle back with command 8.
    case RVK_Struct:
        w.U64(v->bits);
        w.S32(v->obj ? static_cast<int32_t>(v->obj->objectKind) : 0);
        break;
    case RVK_Int32: w.S32(v->i32); break;
    default: break;
    }
}

namespace {

// Every set property of an object: its fixed slots, then its property map in slot order.
template <typename F> void ForEachProperty(ScriptObject* o, bool includeUnset, F f) {
    if (!o) return;
    if (o->slots) {
        const LocalsLayout* layout = o->localsLayout;
        // Without a layout the id follows from the slot index: slot 3 is id 100003 when the object
        // has the name-slots flag and plain 3 otherwise. With a layout the id comes from its table
        // instead.
        const int32_t base = (o->flags & kObjectFlag_NameSlots) ? 100000 : 0;
        // The slot array of a Locals object holds every local its code names: one never assigned is no variable.
        const bool unsetToo = includeUnset && !layout;
        for (uint32_t i = 0; i < o->slotCount; ++i)
            if (unsetToo || !RValue_IsUnset(&o->slots[i]))
                f(layout ? layout->ids[i] : base + int32_t(i), &o->slots[i]);
    }
    if (o->properties && o->properties->entries) {
        // The walk goes over the capacity, not the number of entries, because used entries are
        // scattered through the table and a hash of 0 marks an empty one.
        for (int32_t i = 0; i < o->properties->capacity; ++i) {
            auto& e = o->properties->entries[i];
            if (e.hash == 0 || !e.value) continue;
            if (includeUnset || !RValue_IsUnset(e.value)) f(int32_t(e.key), e.value);
        }
    }
}

const char* NameOf(int32_t id) {
    // Named ids start at 100000. With 50 names, 100000 to 100049 are valid and anything outside
    // gives null.
    if (id < 100000 || id - 100000 >= Variable_NameCount()) return nullptr;
    return Variable_GetName(id);
}

}  // namespace

void Debug_WriteVariables(DebugReplyWriter& w, ScriptObject* o) {
    size_t at = w.Placeholder();
    uint32_t count = 0;
    // Ids below namesLimit were covered by the name table that SendGameInfo sent, so the number is
    // enough. A later name goes out as -1 followed by its text: with a limit of 100250, id 100249
    // is sent as a number and 100250 by name.
    ForEachProperty(o, false, [&](int32_t id, RValue* v) {
        if (id < g_Debug.namesLimit) {
            w.S32(id);
        } else {
            w.S32(-1);
            w.Text(NameOf(id));
        }
        Debug_WriteValue(w, v);
        ++count;
    });
    w.Patch(at, count);
}

void Debug_WriteStruct(DebugReplyWriter& w, ScriptObject* o) {
    size_t at = w.Placeholder();
    uint32_t count = 0;
    // Own properties come first, then those of each prototype up the chain. A name set at two
    // levels is therefore sent twice, with the nearer value first.
    for (ScriptObject* p = o; p; p = p->prototype) {
        // The two built-in prototypes are left out, but the walk still goes on to whatever lies
        // above them.
        if (p->className && (!std::strcmp(p->className, "[[Instance]]") || !std::strcmp(p->className, "[[Method]]")))
            continue;
        ForEachProperty(p, false, [&](int32_t id, RValue* v) {
            // Names are sent as text here, so this list can be read without the name table.
            w.Text(NameOf(id));
            Debug_WriteValue(w, v);
            ++count;
        });
    }
    w.Patch(at, count);
}

void Debug_WriteGlobals(DebugReplyWriter& w, bool wanted) {
    size_t at = w.Placeholder();
    // The count has already been reserved, so the reply keeps its shape when globals are not asked
    // for.
    if (!wanted || !g_GlobalObject) return;
    uint32_t count = 0;
    ForEachProperty(g_GlobalObject, false, [&](int32_t id, RValue* v) {
        // Entries below the first name id have no name to show and are not counted.
        if (id < 100000) return;
        // Struct values without an object, or with an object of kind 3 or 7, are left out of the
        // list. The null test must come first because the kind is read through the pointer.
        if ((v->kind & kRValueKindMask) == RVK_Struct && (!v->obj || v->obj->objectKind == 3 || v->obj->objectKind == 7))
            return;
        const char* name = NameOf(id);
        if (id >= g_Debug.namesLimit && name) {
            w.S32(-1);
            w.Text(name);
        } else {
            // Globals are numbered from 0 here, unlike in Debug_WriteVariables, which sends the
            // full id: 100007 goes out as 7.
            w.S32(id - 100000);
        }
        Debug_WriteValue(w, v);
        ++count;
    });
    w.Patch(at, count);
}

void Debug_WriteLocals(DebugReplyWriter& w, ScriptObject* locals, bool wanted) {
    size_t at = w.Placeholder();
    if (!wanted || !locals) return;
    uint32_t count = 0;
    // Unset values are requested too, but ForEachProperty still drops unset slots when the object
    // has a locals layout. Those that remain come from the property map or from slots without a
    // layout.
    ForEachProperty(locals, true, [&](int32_t id, RValue* v) {
        w.S32(id);
        Debug_WriteValue(w, v);
        ++count;
    });
    w.Patch(at, count);
}

namespace {

float Degrees(float radians) { return radians * 180.0f / 3.1415927f; }

// The 18 words of the instance's physics body, all zero without one; the unused words are 0.0.
void WritePhysicsBlock(DebugReplyWriter& w, const CInstance* in) {
    DebugPhysicsInfo body;
    if (!g_DebugHooks.physicsInfo || !g_DebugHooks.physicsInfo(in, &body)) {
        // Both branches must write exactly 18 words, since the reader finds the fields after this
        // block by position.
        for (int i = 0; i < 18; ++i) w.U32(0);
        return;
    }
    w.U32(body.active ? 1 : 0);
    w.U32(body.fixedRotation ? 1 : 0);
    w.F32(Degrees(body.angularVelocity));
    for (int i = 0; i < 6; ++i) w.F32(0.0f);
    w.F32(Degrees(body.angle));
    w.U32(body.bullet ? 1 : 0);
    w.F32(0.0f);
    w.F32(0.0f);
    w.U32(body.dynamic ? 1 : 0);
    w.U32(body.kinematic ? 1 : 0);
    w.F32(body.inertia);
    w.F32(body.mass);
    // The last word means asleep, so the awake flag is inverted.
    w.U32(body.awake ? 0 : 1);
}

}  // namespace

// Writes the fixed fields first and the variables last. The instance must not be null, and
// inserting, removing or reordering a write shifts every later field for the reader.
void Debug_WriteInstance(DebugReplyWriter& w, CInstance* in) {
    w.U32(static_cast<uint32_t>(in->id));
    w.U32(static_cast<uint32_t>(in->object_index));
    w.F32(in->x);
    w.F32(in->y);
    w.F32(in->direction);
    w.F32(in->friction);
    w.F32(in->gravity);
    w.F32(in->gravity_direction);
    w.F32(in->hspeed);
    w.F32(in->vspeed);
    w.F32(in->speed);
    w.F32(in->xprevious);
    w.F32(in->yprevious);
    w.U32(static_cast<uint32_t>(in->sprite_index));
    w.F32(in->image_alpha);
    w.F32(in->image_angle);
    w.U32(in->image_blend);
    DebugSpriteInfo sprite;
    // The sprite's fields are meaningful only when this is true; each later use is guarded by it.
    const bool hasSprite = g_DebugHooks.spriteInfo && g_DebugHooks.spriteInfo(in->sprite_index, &sprite);
    // The image and the box as the instance layer gives them (the box recomputed when out of date).
    DebugInstanceGeometry geometry;
    // Without a geometry hook, or when it declines, the stored image index and box are used as
    // they are, and the image count falls back to the sprite's frames or 0.
    if (!g_DebugHooks.instanceGeometry || !g_DebugHooks.instanceGeometry(in, &geometry))
        geometry = {in->image_index, float(hasSprite ? sprite.frames : 0), in->bboxLeft, in->bboxTop, in->bboxRight,
                    in->bboxBottom};
    w.F32(geometry.imageIndex);
    w.U32(static_cast<uint32_t>(geometry.imageNumber));
    w.F32(in->image_speed);
    w.F32(in->image_xscale);
    w.F32(in->image_yscale);
    for (int i = 0; i < 12; ++i) w.U32(static_cast<uint32_t>(in->alarm[i]));
    // The path and timeline fields live in a separate record that an instance may lack. Defaults
    // then stand in, such as index -1 and scale 1, so that the word count does not change.
    const PathTimelineRecord* rec = in->pathRecord;
    w.U32(rec ? static_cast<uint32_t>(rec->pathIndex) : 0xFFFFFFFFu);
    w.F32(rec ? rec->pathPosition : 0.0f);
    w.F32(rec ? rec->pathPositionPrevious : 0.0f);
    w.U32(rec ? static_cast<uint32_t>(rec->pathEndAction) : 0);
    w.F32(rec ? rec->pathScale : 1.0f);
    w.F32(rec ? rec->pathSpeed : 0.0f);
    w.F32(rec ? rec->pathOrientation : 0.0f);
    w.F32(in->xstart);
    w.F32(in->ystart);
    w.U32(in->instanceFlags & kInstanceFlag_Persistent ? 1 : 0);
    w.F32(in->depth);
    w.U32(in->instanceFlags & kInstanceFlag_Visible ? 1 : 0);
    w.S32(in->mask_index);
    w.U32(in->instanceFlags & kInstanceFlag_Solid ? 1 : 0);
    w.F32(geometry.top);
    w.F32(geometry.bottom);
    w.F32(geometry.left);
    w.F32(geometry.right);
    // Size and origin are scaled with the instance: a sprite 32 wide at image_xscale 2 gives 64. A
    // mirrored instance has a negative scale and so gives negative numbers.
    w.F32(hasSprite ? float(sprite.width) * in->image_xscale : 0.0f);
    w.F32(hasSprite ? float(sprite.height) * in->image_yscale : 0.0f);
    w.F32(hasSprite ? float(sprite.originX) * in->image_xscale : 0.0f);
    w.F32(hasSprite ? float(sprite.originY) * in->image_yscale : 0.0f);
    WritePhysicsBlock(w, in);
    w.U32(rec ? static_cast<uint32_t>(rec->timelineIndex) : 0xFFFFFFFFu);
    w.U32(in->instanceFlags & kInstanceFlag_TimelineRunning ? 1 : 0);
    w.F32(rec ? rec->timelineSpeed : -1.0f);
    w.F32(rec ? rec->timelinePosition : -1.0f);
    w.U32(in->instanceFlags & kInstanceFlag_TimelineLoops ? 1 : 0);
    // A layer reference, of index -1 when the instance is on no layer or its room no longer has that layer.
    const bool onLayer = (in->instanceFlags & kInstanceFlag_OnLayer) && Room_FindLayer(Room_Current(), in->layer);
    RValue layer = RValue_Ref(RefHandle_Make(REF_Layer, static_cast<uint32_t>(onLayer ? in->layer : -1)));
    Debug_WriteValue(w, &layer);
    // Stays undefined when the instance has no sequence, so a value is written in either case.
    RValue sequence = RValue_Undefined();
    if (in->sequenceInstance) {
        sequence.kind = RVK_Struct;
        sequence.obj = in->sequenceInstance;
    }
    Debug_WriteValue(w, &sequence);
    Debug_WriteVariables(w, in);
}

namespace {

void WriteSelf(DebugReplyWriter& w, CInstance* self) {
    // The pointer may refer to an object that is not an instance, so the kind is tested before the
    // id is read. An instance takes one word; anything else is 0xFFFFFFFF followed by a value,
    // which is a struct, or unset for null.
    if (self && self->objectKind == 1) {
        w.U32(static_cast<uint32_t>(self->id));
        return;
    }
    w.U32(0xFFFFFFFFu);
    RValue v = RValue_Unset();
    if (self) {
        v.kind = RVK_Struct;
        v.obj = self;
    }
    Debug_WriteValue(w, &v);
}

void WriteCallStack(DebugReplyWriter& w, bool wanted) {
    if (!wanted) {
        // Stands where the argument count would be, and nothing else of the call stack follows.
        w.U32(0xFFFFFFFFu);
        return;
    }
    // The arguments of the running code come first and on their own, because WriteRunState has
    // already written its position, self, other and locals.
    const RValue* running = VM_Args();
    const int32_t runningCount = VM_ArgCount();
    w.U32(static_cast<uint32_t>(runningCount < 0 ? 0 : runningCount));
    for (int32_t i = 0; i < runningCount && running; ++i) Debug_WriteValue(w, &running[i]);
    size_t at = w.Placeholder();
    uint32_t count = 0;
    auto record = [&](const uint8_t* code, uint32_t pc, CInstance* self, CInstance* other, int32_t argc,
                      const RValue* args, ScriptObject* locals) {
        w.U64(reinterpret_cast<uint64_t>(code));
        w.U32(pc);
        WriteSelf(w, self);
        WriteSelf(w, other);
        w.U32(static_cast<uint32_t>(argc < 0 || !args ? 0 : argc));
        for (int32_t i = 0; args && i < argc; ++i) Debug_WriteValue(w, &args[i]);
        Debug_WriteLocals(w, locals, true);
        ++count;
    };
    for (VMFrame* f = g_VMCurrentFrame; f; f = f->previous) {
        // The newest frame is skipped here since WriteRunState has written it; every older frame
        // is suspended and is recorded in full.
        if (f != g_VMCurrentFrame)
            record(VMFrame_CodeBytes(f), f->currentInstruction, f->self, f->other, VMFrame_ArgCount(f), VMFrame_Args(f),
                   f->locals);
        // The script calls nested in the frame, newest first: each call record keeps its caller's state.
        const VMCallRecord* r = f->callRecord;
        // The marker and script-call tests end the walk at the first record that is not a script
        // call, and at most 100 records are followed per frame.
        for (int n = 0; n < 100 && r && r->marker == VM_CALLRECORD_MARKER && VMCallRecord_OfScriptCall(r); ++n) {
            // A record holds the state of its caller, so the caller's arguments belong to the
            // caller's own record. A negative callerRecord means the caller is the frame's base
            // code: no arguments are listed and the walk ends after it.
            const RValue* args = r->callerRecord >= 0 ? VMCallRecord_CallerArgs(f, r) : nullptr;
            const int32_t argc = r->callerRecord >= 0 ? VMCallRecord_Caller(r)->argCount : 0;
            record(r->callerFacts->codeBytes, r->callerPosition, r->self, r->other, argc, args, r->callerLocals);
            if (r->callerRecord < 0) break;
            r = VMCallRecord_Caller(r);
        }
    }
    w.Patch(at, count);
}

void WriteInstanceList(DebugReplyWriter& w, bool wanted) {
    size_t at = w.Placeholder();
    if (!wanted) return;
    CRoom* room = Room_Current();
    uint32_t count = 0;
    for (CInstance* in = room ? room->activeInstances.head : nullptr; in; in = in->roomNext) {
        w.U32(static_cast<uint32_t>(in->id));
        w.U32(static_cast<uint32_t>(in->object_index));
        ++count;
    }
    w.Patch(at, count);
}

// The flags pick the optional parts: 1 instance list, 2 render state, 4 texture list, 8 globals,
// 16 locals, 32 the full self instance, 64 call stack. Flags of 88, which is 64 + 16 + 8, ask for
// call stack, locals and globals.
void WriteRunState(DebugReplyWriter& w, int32_t flags) {
    VMFrame* f = g_VMCurrentFrame;
    if (f) {
        w.U64(reinterpret_cast<uint64_t>(VMFrame_CodeBytes(f)));
        w.U32(f->currentInstruction);
        WriteSelf(w, f->self);
        WriteSelf(w, f->other);
        Debug_WriteLocals(w, f->locals, flags & 16);
        // The leading 1 or 0 tells the reader whether an instance follows. It is 0 as well when
        // self is not an instance, even if bit 32 was set.
        if ((flags & 32) && f->self && f->self->objectKind == 1) {
            w.U32(1);
            Debug_WriteInstance(w, f->self);
        } else {
            w.U32(0);
        }
        WriteCallStack(w, flags & 64);
    } else {
        // With no code running, an all-ones address replaces the whole block from code address to
        // call stack.
        w.U64(0xFFFFFFFFFFFFFFFFull);
    }
    Debug_WriteGlobals(w, flags & 8);
    w.Text("");
    Debug_WriteDSCounts(w);
    WriteInstanceList(w, flags & 1);
    Debug_WriteRenderState(w, flags & 2);
    Debug_WriteTextureList(w, flags & 4);
    w.Text(g_Debug.errorText.c_str());
    // The error text is delivered once; a second request gets an empty one unless
    // Debug_SetErrorText has been called again.
    g_Debug.errorText.clear();
}

void WriteMemory(DebugReplyWriter& w) {
    uint64_t inUse, freePools, peak;
    Debug_GetMemoryUsage(&inUse, &freePools, &peak);
    w.U32(static_cast<uint32_t>(inUse));
    w.U64(freePools);
}

void SendStatus(DebugPacketReader& r, DebugReplyWriter& w) {
    uint32_t tag = r.U32();
    int32_t flags = r.S32();
    w.U32(g_Debug.paused ? 1 : 0);
    w.U32(tag);
    w.U32(static_cast<uint32_t>(g_Debug.frameSamples.size()));
    for (float s : g_Debug.frameSamples) w.F32(s);
    // Samples are handed over once. Debug_Tick stops adding at 128, so emptying the list here is
    // also what lets sampling go on.
    g_Debug.frameSamples.clear();
    w.S32(g_DebugHooks.fps ? g_DebugHooks.fps() : 0);
    WriteMemory(w);
    Debug_WriteQueuedMessages(w);
    w.Text("");
    // Both settings follow the flags of the latest status request and are not remembered: flags of
    // 0 switch the profiler request off and frame pacing on, because bit 2 means no pacing.
    g_Debug.profilerRequested = (flags & 1) != 0;
    g_Debug.framePacing = (flags & 2) == 0;
    // The writer appends straight to the reply's bytes, so it has to come last. The size in the
    // header is patched afterwards and includes what it added.
    if (s_ProfileWriter) s_ProfileWriter(w.bytes);
}

void ReadInstances(DebugPacketReader& r, DebugReplyWriter& w) {
    uint32_t n = r.U32();
    size_t at = w.Placeholder();
    uint32_t written = 0;
    // The count comes from the packet and may exceed what the packet holds, so reading stops at
    // the first overrun and the patched count tells how many were really answered.
    for (uint32_t i = 0; i < n && !r.Overrun(); ++i) {
        int32_t id = r.S32();
        if (r.Overrun()) break;
        // The id is echoed before the found flag, so the reader can match an answer even when the
        // instance is gone. A destroyed instance counts as gone although it can still be looked
        // up.
        w.U32(static_cast<uint32_t>(id));
        CInstance* in = id >= 0 ? Instance_FindById(id) : nullptr;
        if (in && !(in->instanceFlags & kInstanceFlag_Destroyed)) {
            w.U32(1);
            Debug_WriteInstance(w, in);
        } else {
            w.U32(0);
        }
        ++written;
    }
    w.Patch(at, written);
}

}  // namespace

// ---- data commands ----

void Debug_WriteCodeEntry(DebugReplyWriter& w, CodeBlock* code) {
    w.U32(static_cast<uint32_t>(code->codeIndex));
    // The address of the bytecode goes out as it is. Breakpoint requests name positions in the
    // same address space, which is why IsInstructionWord can compare them directly.
    w.U64(reinterpret_cast<uint64_t>(code->bytecode ? code->bytecode->code : nullptr));
}

DebugReplyWriter Debug_BuildDataReply(uint32_t command, const uint8_t* packet, size_t size);

// Writes only the body of one command, after the caller has written the header or the sub-command
// number. Within a batch all commands read from the same packet, so each has to consume exactly
// its own arguments or the next one is misread.
void Debug_ReadCommand(uint32_t command, DebugPacketReader& r, DebugReplyWriter& w) {
    switch (command) {
    case 1: SendStatus(r, w); break;
    case 7: ReadInstances(r, w); break;
    case 8: {
        // Handles are looked up among the collector's objects, so that a stale one is never dereferenced.
        std::unordered_set<const ScriptObject*> live;
        // The set is built once per request, so a long list of handles does not cause a scan of
        // the collector's table for each one.
        for (int32_t i = 0; g_GCObjects && i < g_GCObjectCapacity; ++i)
            if (GC_IsLive(g_GCObjects[i])) live.insert(g_GCObjects[i]);
        Debug_AnswerEach(r, w, [&] {
            uint64_t handle = r.U64();
            w.U64(handle);
            ScriptObject* o = reinterpret_cast<ScriptObject*>(static_cast<uintptr_t>(handle));
            // The order of the tests matters: the object kind is read only after the handle has
            // been found among the live objects.
            if (handle && live.count(o) && o->objectKind <= 29) {
                w.U32(1);
                Debug_WriteStruct(w, o);
            } else {
                w.U32(0);
            }
        });
        break;
    }
    case 10: Debug_ReadWatches(r, w); break;
    case 11: {
        int32_t flags = r.S32();
        // The first word tells the reader which of two layouts follows. Memory, run state, render
        // state and textures are sent only while paused; a running game gives globals, data
        // structure counts and the instance list.
        w.U32(g_Debug.paused ? 1 : 0);
        if (g_Debug.paused) {
            WriteMemory(w);
            WriteRunState(w, flags);
        } else {
            Debug_WriteGlobals(w, flags & 8);
            Debug_WriteDSCounts(w);
            WriteInstanceList(w, flags & 1);
        }
        break;
    }
    case 12: Debug_ReadArrays(r, w); break;
    case 13: Debug_ReadDataStructures(r, w); break;
    case 15: w.S32(g_Debug.pickedInstance); break;
    case 16: Debug_ReadBuffers(r, w); break;
    case 17: Debug_SetDSElement(r, w); break;
    case 18: Debug_ReadSurfaces(r, w); break;
    case 22: Debug_ReadUINodes(r, w); break;
    default: g_DebugConsole.Output("Debug_ReadCommand: unknown command %d\n", int(command)); break;
    }
}

DebugReplyWriter Debug_BuildDataReply(uint32_t command, const uint8_t* packet, size_t size) {
    DebugPacketReader r(packet, size);
    r.Skip(kDebugRequestHeader);
    DebugReplyWriter w;
    w.U32(kDebugMagic);
    // Holds the place of the size, which is patched at offset 4 at the end. It counts the whole
    // reply with its header: command 15 gives four words, so 16.
    w.U32(0);
    w.U32(command);
    // A batch is a count followed by sub-commands, each with its arguments directly behind it. The
    // answers come in the same order, each introduced by its command number.
    if (command == 19) {
        int32_t n = r.S32();
        size_t at = w.Placeholder();
        uint32_t written = 0;
        for (int32_t i = 0; i < n && !r.Overrun(); ++i) {
            uint32_t sub = r.U32();
            if (r.Overrun()) break;
            w.U32(sub);
            // A batch inside a batch is not opened, which keeps the recursion to one level. Its
            // number is still written and counted, with no body.
            if (sub != 19) Debug_ReadCommand(sub, r, w);
            ++written;
        }
        w.Patch(at, written);
    } else {
        Debug_ReadCommand(command, r, w);
    }
    w.Patch(4, static_cast<uint32_t>(w.Size()));
    return w;
}

DebugReplyWriter Debug_BuildCompanionReply() {
    DebugReplyWriter w;
    w.U32(kDebugMagic);
    w.U32(0);
    // This reply has no command word: the data starts right after magic and size. Without debug
    // data a single 0 follows, for 12 bytes in total.
    if (g_GameFile.debugData && g_GameFile.debugSize) w.Raw(g_GameFile.debugData, g_GameFile.debugSize);
    else w.U32(0);
    w.Patch(4, static_cast<uint32_t>(w.Size()));
    return w;
}

namespace {

void Send(Socket* connection, DebugReplyWriter& w) {
    // Relies on the second word being the size, as BeginReply leaves it; a writer that was started
    // in another way would have other data overwritten.
    w.Patch(4, static_cast<uint32_t>(w.Size()));
    SendAll(connection, w.bytes);
}

void BeginReply(DebugReplyWriter& w, uint32_t command) {
    w.U32(kDebugMagic);
    w.U32(0);
    w.U32(command);
}

void HandleDataCommand(uint32_t command, Socket* connection, const uint8_t* packet, size_t size) {
    DebugReplyWriter w = Debug_BuildDataReply(command, packet, size);
    SendAll(connection, w.bytes);
}

// ---- game description ----

void SendGameInfo(Socket* connection) {
    DebugReplyWriter w;
    BeginReply(w, 2);
    w.U32(0x5645525F);  // VER_
    w.U32(21);
    w.U32(0);

    w.U32(0x434F4445);  // CODE
    size_t at = w.Placeholder();
    uint32_t count = 0;
    for (CodeBlock* c = g_CodeBlockList; c; c = c->next) {
        w.U32(static_cast<uint32_t>(c->codeIndex));
        // An empty name is treated like a missing one.
        w.Text(c->name && *c->name ? c->name : nullptr);
        ++count;
    }
    w.Patch(at, count);
    g_DebugConsole.Output("%d code buffers added (%d)\n", int(count), int(w.Size()));

    w.U32(0x4F424A5F);  // OBJ_
    at = w.Placeholder();
    count = 0;
    for (int32_t i = 0; i < Object_Count(); ++i) {
        CObject* o = Object_FindByIndex(i);
        if (!o) continue;
        // Missing objects are skipped, so the index is sent with each object rather than implied
        // by its position.
        w.U32(static_cast<uint32_t>(o->index));
        w.U32(o->flags);
        w.U32(static_cast<uint32_t>(o->spriteIndex));
        w.U32(static_cast<uint32_t>(o->maskIndex));
        w.U32(static_cast<uint32_t>(o->depth));
        w.U32(static_cast<uint32_t>(o->parentIndex));
        w.Text(o->name);
        // Fifteen lists follow for every object, one per event type and in type order. The type
        // itself is not sent, so an empty list still has to write its count.
        for (int32_t type = 0; type < 15; ++type) {
            size_t eventsAt = w.Placeholder();
            uint32_t events = 0;
            for (int32_t k = 0; o->events.entries && k < o->events.capacity; ++k) {
                auto& e = o->events.entries[k];
                if (e.hash == 0 || !e.value || !e.value->code) continue;
                // The key holds the event type in its upper 32 bits and the event number in its
                // lower 32: 0x0000000200000005 is type 2, number 5. Each pass picks only the
                // entries of its own type.
                if (int32_t(e.key >> 32) != type) continue;
                w.U32(static_cast<uint32_t>(static_cast<int32_t>(e.key & 0xFFFFFFFFu)));
                Debug_WriteCodeEntry(w, e.value->code);
                w.Text(e.value->code->name && *e.value->code->name ? e.value->code->name : nullptr);
                ++events;
            }
            w.Patch(eventsAt, events);
        }
        ++count;
    }
    w.Patch(at, count);

    w.U32(0x53435254);  // SCRT
    w.U32(static_cast<uint32_t>(g_ScriptCount < 0 ? 0 : g_ScriptCount));
    for (int32_t i = 0; i < g_ScriptCount; ++i) {
        // Every index gets an entry, unused ones too, because the reader derives the script index
        // from the position in the list.
        ScriptRecord* s = g_Scripts ? g_Scripts[i] : nullptr;
        if (!s) {
            w.U32(0xFFFFFFFFu);
            w.Text("<unused>");
        } else if (!s->code || !s->code->bytecode) {
            w.U32(0xFFFFFFFFu);
            w.Text(s->name);
        } else {
            // Clearing the top bit keeps the number from ever equalling 0xFFFFFFFF, which marks a
            // script without code and so without the two addresses that follow here.
            w.U32(s->codeIndex & 0x7FFFFFFFu);
            const uint8_t* first = s->code->bytecode->code;
            w.U64(reinterpret_cast<uint64_t>(first));
            // Several scripts can share one block of bytecode, so the script's own entry point is
            // sent besides the start of the block.
            w.U64(reinterpret_cast<uint64_t>(first + s->code->startOffset));
            w.Text(s->name);
        }
    }

    w.U32(0x46554E43);  // FUNC
    w.U32(static_cast<uint32_t>(BuiltinFunctionCount));
    for (int32_t i = 0; i < BuiltinFunctionCount; ++i) w.Text(BuiltinFunctionTable[i].name);
    at = w.Placeholder();
    count = 0;
    const int32_t names = Variable_NameCount();
    // Fixes which ids the debugger can resolve from this table. It must match the range of the
    // loop below: names added later lie at or above it and are sent as text with their values.
    g_Debug.namesLimit = 100000 + names;
    for (int32_t i = 0; i < names; ++i) {
        const char* name = Variable_GetName(100000 + i);
        if (!name) continue;
        w.S32(100000 + i);
        w.Text(name);
        ++count;
    }
    w.Patch(at, count);

    w.U32(0x43434F44);  // CCOD
    w.U32(static_cast<uint32_t>(RoomList.count));
    uint32_t position = 0;  // counts instance creation code across all rooms (the companion's INST order)
    for (uint64_t i = 0; i < RoomList.count; ++i) {
        CRoom* room = RoomList.At(static_cast<int64_t>(i));
        w.Text(room ? room->name : nullptr);
        // A room without creation code gets a lone 0xFFFFFFFF with no address behind it, unlike a
        // timeline moment without code, which still gets an address of 0.
        if (room && room->creationCode && room->creationCode->bytecode) Debug_WriteCodeEntry(w, room->creationCode);
        else w.U32(0xFFFFFFFFu);
        size_t instancesAt = w.Placeholder();
        uint32_t instances = 0;
        const RoomInstanceRecords* records = room ? room->instanceRecords : nullptr;
        for (int32_t k = 0; records && k < records->count; ++k) {
            const RoomInstanceRecord* rec = records->records[k];
            // Only instances with usable creation code are listed, and the position advances only
            // for those. Counting a skipped one would pair all later instances with the wrong
            // names.
            if (!rec || rec->id < 0 || rec->creationCode < 0 || rec->creationCode >= g_CodeTableCount) continue;
            CodeBlock* code = g_CodeTable[rec->creationCode];
            if (!code || code->codeIndex < 0 || !code->bytecode) continue;
            Debug_WriteCodeEntry(w, code);
            w.Text(position < g_DebugInstanceNames.size() ? g_DebugInstanceNames[position] : nullptr);
            w.U32(static_cast<uint32_t>(rec->id));
            ++position;
            ++instances;
        }
        w.Patch(instancesAt, instances);
    }
    w.U32(0x55494343);  // UICC
    Debug_WriteUILayerCode(w, position);
    w.U32(0x544D4C4E);  // TMLN
    w.U32(static_cast<uint32_t>(g_TimeLines.count));
    for (uint64_t i = 0; i < g_TimeLines.count; ++i) {
        CTimeLine* t = g_TimeLines.At(i);
        // An empty entry is written with a placeholder name and no moments, so that later
        // timelines keep their index.
        if (!t) {
            w.Text("<undefined>");
            w.U32(0);
            continue;
        }
        w.Text(TimeLine_GetName(static_cast<int32_t>(i)));
        w.U32(static_cast<uint32_t>(t->MomentCount()));
        for (int32_t m = 0; m < t->MomentCount(); ++m) {
            w.U32(static_cast<uint32_t>(t->MomentTime(m)));
            const uint64_t action = t->MomentAction(m);
            CodeBlock* code = nullptr;
            // The low bit tells two uses of the word apart. When it is set, the rest is a script
            // index, so 9 means script 4; when it is clear, a nonzero word is the address of a
            // CEvent, which alignment keeps even.
            if (action & 1) {
                const int32_t script = static_cast<int32_t>(action >> 1);
                if (script >= 0 && script < g_ScriptCount && g_Scripts && g_Scripts[script]) code = g_Scripts[script]->code;
            } else if (action) {
                code = reinterpret_cast<CEvent*>(action)->code;
            }
            if (code) {
                Debug_WriteCodeEntry(w, code);
            } else {
                w.U32(0xFFFFFFFFu);
                w.U64(0);
            }
        }
    }
    Send(connection, w);
}

// ---- breakpoints ----

// The word at an address as the code holds it without breakpoints.
uint32_t OriginalWord(const uint32_t* address) {
    // While a breakpoint is inserted the word in the code is not the real instruction, so the
    // saved copy takes precedence over memory.
    for (const VMBreakpoint& b : g_VMBreakpoints)
        if (b.address == address) return b.savedWord;
    return *address;
}

// True when the address is the first word of an instruction of a loaded code block (not an operand word): the
// instructions are walked from the start of the block by their lengths.
bool IsInstructionWord(uint64_t position) {
    for (CodeBlock* c = g_CodeBlockList; c; c = c->next) {
        if (!c->bytecode || !c->bytecode->code) continue;
        const uint64_t first = reinterpret_cast<uint64_t>(c->bytecode->code);
        const uint64_t length = c->bytecode->length & ~3u;
        // The full four-byte word has to lie within the block; otherwise the next block is tried.
        if (position < first || position + 4 > first + length) continue;
        const uint64_t target = position - first;
        uint64_t at = 0;
        // Instructions vary in length, so only a walk from the start finds their boundaries. If
        // the first is 8 bytes long, a target of 4 takes the walk from 0 to 8, past the target,
        // and is refused, while a target of 8 is met exactly.
        while (at < target)
            at += VMWord_Length(OriginalWord(reinterpret_cast<const uint32_t*>(c->bytecode->code + at)));
        return at == target;
    }
    return false;
}

void SetBreakpoints(const uint8_t* packet, size_t size) {
    DebugPacketReader r(packet, size);
    r.Skip(kDebugRequestHeader);
    std::vector<DebugBreakpointRequest> list = DebugPacket_ReadBreakpoints(r);
    // Set even when the list is empty, because its arrival is what lets Debug_Tick end the initial
    // wait.
    g_Debug.breakpointsReceived = true;
    for (DebugBreakpointRequest& b : list) {
        // The position is a raw address from the packet and is dereferenced further down, so it
        // must first prove to be an instruction in a loaded block. Others are skipped and the rest
        // of the list is still handled.
        if (!IsInstructionWord(b.position)) continue;
        uint32_t* address = reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(b.position));
        VMBreakpoint* found = nullptr;
        VMBreakpoint* free = nullptr;
        // The scan does not stop at the first free entry, since an existing one for the same
        // address may lie behind it.
        for (int i = 0; i < kVMBreakpointCount; ++i) {
            if (g_VMBreakpoints[i].address == address) found = &g_VMBreakpoints[i];
            else if (!free && !g_VMBreakpoints[i].address) free = &g_VMBreakpoints[i];
        }
        if (b.enabled) {
            // Enabling a breakpoint that is already set changes nothing, not even its condition;
            // it has to be disabled first. With a full table the request is dropped.
            if (found || !free) continue;
            // No table entry has this address, so the word read here is the real instruction and
            // not an inserted breakpoint.
            free->savedWord = *address;
            free->address = address;
            free->conditionLength = static_cast<uint32_t>(b.condition.size());
            if (!b.condition.empty()) {
                // The request list is gone when this function returns, so the entry gets its own
                // copy. It is freed when the breakpoint is disabled or by Debug_ClearBreakpoints.
                uint8_t* copy = new uint8_t[b.condition.size()];
                std::memcpy(copy, b.condition.data(), b.condition.size());
                free->condition = copy;
            }
        } else if (found) {
            *found->address = found->savedWord;
            // The condition must be freed before the entry is reset, as the reset overwrites the
            // only pointer to it.
            delete[] found->condition;
            *found = VMBreakpoint{};
        }
    }
}

}  // namespace

void Debug_ClearBreakpoints() {
    // The code is restored while the table still holds the addresses and saved words; after the
    // reset below they are lost.
    Debug_RemoveBreakpoints();
    for (VMBreakpoint& b : g_VMBreakpoints) {
        delete[] b.condition;
        b = VMBreakpoint{};
    }
}

// ---- pausing and stepping ----

void Debug_SetPaused(bool paused) {
    // Forgets the starting point of a step but leaves g_VMStep.kind alone, so a caller that wants
    // to drop a pending step has to clear that itself.
    g_Debug.profilingSuspended = paused;
    if (paused) Profiler_StopFrame();
    g_VMStep.line = -1;
    g_VMStep.source = nullptr;
    g_VMStep.self = nullptr;
    g_Debug.paused = paused;
    SetGamePaused();
}

namespace {

int32_t CallDepth() {
    int32_t depth = 0;
    // Script calls nested inside a frame have no frame of their own and are added from its
    // counter. Two frames with 2 and 0 nested calls give 1 + 2 + 1 + 0 = 4.
    for (VMFrame* f = g_VMCurrentFrame; f; f = f->previous) depth += 1 + f->nestedCalls;
    return depth;
}

void Step(int32_t mode) {
    // Records where the step begins (line, source, self and call depth) and lets the game run
    // again. Without a current frame there is no starting point, so the line is -1 and the
    // pointers are null.
    VMFrame* f = g_VMCurrentFrame;
    g_VMStep.line = f ? VM_FrameLine(f) : -1;
    g_VMStep.source = f ? VMFrame_Source(f) : nullptr;
    g_VMStep.self = f ? f->self : nullptr;
    g_VMStep.depth = f ? CallDepth() : 0;
    g_Debug.paused = false;
    SetGamePaused();
    // A kind of 0 or more marks a step as pending, and that is what makes Debug_PauseLoop return.
    g_VMStep.kind = mode;
}

// A click of the left button while paused picks the first active instance of the room under the pointer.
void PickInstance() {
    // Remembers the button between calls so that only the change from up to down picks. Holding
    // the button does not pick again on every pass.
    static bool wasDown = false;
    const bool down = g_DebugHooks.leftButtonDown && g_DebugHooks.leftButtonDown();
    if (down == wasDown) return;
    wasDown = down;
    if (!down) return;
    // Cleared before the search, so a click on empty space leaves no instance picked.
    g_Debug.pickedInstance = -1;
    if (!g_DebugHooks.instanceAtPointer) return;
    CRoom* room = Room_Current();
    for (CInstance* in = room ? room->activeInstances.head : nullptr; in; in = in->roomNext) {
        if (in->instanceFlags & (kInstanceFlag_Destroyed | kInstanceFlag_Deactivated)) continue;
        if (g_DebugHooks.instanceAtPointer(in)) {
            g_Debug.pickedInstance = in->id;
            return;
        }
    }
}

}  // namespace

void Debug_PauseLoop() {
    g_Debug.paused = true;
    SetGamePaused();
    do {
        // The body runs before the pause is tested, so packets are handled at least once.
        // Resuming, stepping, losing the server or quitting the game all end the loop.
        PickInstance();
        g_Debug.lastTick = Now();
        // The VM is told of each pass as well, so that it counts the time spent in here as
        // serviced.
        g_VMDebugLastService = g_Debug.lastTick;
        if (g_DebugHooks.pumpMessages) g_DebugHooks.pumpMessages();
        if (s_Server) s_Server->Process();
        // Checked right after the packets, since a step request can only have arrived there.
        if (g_VMStep.kind >= 0) return;
        // The flag is tested again because a packet may just have resumed the game, which then
        // goes on without a further sleep.
        if (g_Debug.paused) Timing_Sleep(1000, false);
    } while (g_Debug.paused && s_Server && !(g_DebugHooks.quitting && g_DebugHooks.quitting()));
}

// ---- the dispatcher ----

void ProcessDebugPacket(Socket* connection, const uint8_t* packet, size_t size) {
    DebugRequestHeader header;
    if (!DebugPacket_ParseHeader(packet, size, &header)) {
        g_DebugConsole.Output("ProcessDebugPacket: malformed packet of %d bytes\n", int(size));
        return;
    }
    size = header.size;
    const uint32_t command = header.command;
    switch (command) {
    case 1: case 7: case 8: case 10: case 11: case 12: case 13: case 16: case 17: case 18: case 19:
        HandleDataCommand(command, connection, packet, size);
        break;
    case 2: SendGameInfo(connection); break;
    // Has the same effect as Debug_SetPaused(true), so a change to one belongs in the other as
    // well.
    case 3:
        g_Debug.profilingSuspended = true;
        Profiler_StopFrame();
        g_VMStep.line = -1;
        g_VMStep.source = nullptr;
        g_VMStep.self = nullptr;
        g_Debug.paused = true;
        SetGamePaused();
        break;
    case 4: Debug_SetPaused(false); break;
    case 6: {
        DebugPacketReader r(packet, size);
        r.Skip(kDebugRequestHeader);
        Step(r.S32());
        break;
    }
    case 9: SetBreakpoints(packet, size); break;
    case 14:
        Debug_RemoveBreakpoints();
        // Keeps Debug_Tick from putting the breakpoints back into the code that were just taken
        // out.
        g_Debug.restartPending = true;
        g_VMBreakpointsSuspended = true;
        g_PendingRoom = -200;
        if (g_GeneralInfo.debugByte == 0) Debug_QueueMessage(2, "Game restarted");
        // A paused game would not get as far as the restart, so it is set running again.
        if (g_Debug.paused) Debug_SetPaused(false);
        break;
    case 15: {
        DebugReplyWriter w;
        BeginReply(w, 15);
        w.S32(g_Debug.pickedInstance);
        Send(connection, w);
        break;
    }
    case 20:
        // Only noted here. This runs inside the server's own Process call, so deleting the server
        // now would pull it away from under its caller; Debug_Tick does it once the debugger has
        // disconnected.
        g_Debug.quitRequested = true;
        g_OutputConsole.Output("Got Debugger quit command\n");
        break;
    case 21: {
        DebugReplyWriter w = Debug_BuildCompanionReply();
        g_DebugConsole.Output("Debug_SendZQDebug: packet size %d\n", int(w.Size()));
        SendAll(connection, w.bytes);
        break;
    }
    default:
        g_OutputConsole.Output("ProcessDebugPacket called with unknown command %d\n", int(command));
        break;
    }
}

namespace {

void OnPacket(Socket* connection, Buffer*, const uint8_t* packet, int32_t length) {
    // The length is signed, and a negative one would become huge when converted to size_t, so it
    // is tested first.
    if (length > 0) ProcessDebugPacket(connection, packet, static_cast<size_t>(length));
}

void OnConnected(Socket* connection) {
    s_Connection = connection;
    g_Debug.connected = true;
    // Pings serve to announce the game to a debugger; once one is connected the socket is released
    // and no more are sent.
    if (s_PingSocket >= 0) {
        FreeSocket(s_PingSocket);
        s_PingSocket = -1;
    }
    g_Debug.pingEnabled = false;
}

void OnDisconnected(Socket* connection) {
    // Another socket closing must not end the current session.
    if (connection != s_Connection) return;
    s_Connection = nullptr;
    // With nobody left to resume the game, a breakpoint that stayed behind would stop it for good.
    Debug_ClearBreakpoints();
    // A pending step would stop the game with no debugger left to resume it.
    g_VMStep.kind = -1;
    Debug_SetPaused(false);
    g_Debug.connected = false;
    // Back to the values that hold without a debugger, since the last status request may have
    // changed them.
    g_Debug.framePacing = true;
    g_Debug.profilerRequested = false;
    Profiler_StopFrame();
}

bool ServerExists() { return s_Server != nullptr; }
bool GameRunning() { return g_DebugHooks.gameRunning && g_DebugHooks.gameRunning(); }

void Ping() {
    // The clock counts microseconds, so a ping goes out at most about twice a second.
    if (!g_Debug.pingEnabled || Now() - g_Debug.lastPing <= 500000) return;
    // Taken before the socket table is read, so that the entry cannot be freed by another holder
    // of the lock between the check and the send.
    std::lock_guard<std::recursive_mutex> lock(Socket_Lock());
    g_Debug.lastPing = Now();
    const char* address = g_DebugHooks.pingAddress ? g_DebugHooks.pingAddress : "";
    g_OutputConsole.Output("PingIP %s Port:%d\n", address, int(g_DebugHooks.pingPort));
    if (s_PingSocket >= 0 && s_PingSocket < kSocketTableSize && g_SocketTable[s_PingSocket].socket) {
        static const uint8_t ping[8] = {'B', 'V', 'S', ':', 'P', 'i', 'n', 'g'};
        int32_t sent = Socket_SendTo(g_SocketTable[s_PingSocket].socket, address,
                                     static_cast<uint32_t>(g_DebugHooks.pingPort), ping, 8, false);
        g_DebugConsole.Output("---sent= %d\n", int(sent));
    }
}

}  // namespace

// ---- the server ----

bool Debug_PeerAllowed(const char* address) {
    if (!address || !*address) return false;
    const std::string a = address;
    // Searching backwards from position 0 can only match at the start, so these are prefix tests
    // for loopback, in the plain and the IPv6-mapped form.
    if (a == "::1" || a.rfind("127.", 0) == 0 || a.rfind("::ffff:127.", 0) == 0) return true;
    // The configured debugger address is "host:port"; its host may connect.
    std::string host = g_DebugHooks.pingAddress ? g_DebugHooks.pingAddress : "";
    const size_t colon = host.rfind(':');
    // The port is cut off only when there is exactly one colon: "host:6502" becomes "host", while
    // an IPv6 address with several colons stays whole.
    if (colon != std::string::npos && host.find(':') == colon) host.resize(colon);
    // A plain text comparison without name lookup, so the host has to be written just as the
    // peer's address is.
    return !host.empty() && host == a;
}

bool Debug_CreateServer() {
    if (s_Server) return true;
    s_Server = new SocketServer(false);
    // Set before Start, so that no connection can arrive ahead of the check.
    s_Server->peerAllowed = Debug_PeerAllowed;
    s_ServerNetworkReady = g_network_initialised != 0;
    g_NetworkHooks.debuggerPacket = OnPacket;
    g_NetworkHooks.debuggerConnected = OnConnected;
    g_NetworkHooks.debuggerDisconnected = OnDisconnected;
    if (!s_ServerNetworkReady) {
        g_OutputConsole.Output("m_Debugger already set\n");
        delete s_Server;
        s_Server = nullptr;
        return false;
    }
    // A port that was set beforehand wins, then the one from the game's data, and 6502 if both are
    // 0.
    if (g_Debug.port == 0) g_Debug.port = static_cast<int32_t>(g_GeneralInfo.debuggerPort ? g_GeneralInfo.debuggerPort : 6502);
    bool ok = false;
    // Tries five consecutive ports, for example 6502 to 6506, so a port in use does not prevent
    // debugging. g_Debug.port ends on the one that worked.
    for (int attempt = 0; attempt < 5; ++attempt) {
        g_OutputConsole.Output("Creating Debugger server port:%d\n", int(g_Debug.port));
        if (s_Server->Start(eSocketType_tcp, static_cast<uint32_t>(g_Debug.port), 1, true) == 0) {
            ok = true;
            break;
        }
        if (attempt < 4) ++g_Debug.port;
    }
    if (!ok) {
        delete s_Server;
        s_Server = nullptr;
        return false;
    }
    g_OutputConsole.Output("[DbgServer]%d\n", int(g_Debug.port));
    // The VM is connected only once the server is listening, so a failed start leaves these hooks
    // untouched.
    g_VMDebug.serverExists = ServerExists;
    g_VMDebug.tick = Debug_Tick;
    g_VMDebug.gameRunning = GameRunning;
    g_VMDebug.pauseLoop = Debug_PauseLoop;
    g_VMDebug.evaluate = Debug_ConditionEvaluator();
    g_VMDebug.clientConnected = Debug_IsConnected;
    if (g_DebugHooks.pingAddress && *g_DebugHooks.pingAddress) {
        g_OutputConsole.Output("DebuggerCreateIPSocket\n");
        s_PingSocket = NetworkSocket_Create(eSocketType_udp);
        // The server works without a ping socket; failing to create one only leaves the pings off.
        g_Debug.pingEnabled = s_PingSocket >= 0;
    }
    // The game is held from here until Debug_Tick has seen the first breakpoint list, so
    // breakpoints in early code can take effect.
    g_Debug.waiting = true;
    if (g_DebugHooks.waitingForDebugger) *g_DebugHooks.waitingForDebugger = true;
    return true;
}

void Debug_Tick() {
    if (!s_Server) return;
    g_Debug.lastTick = Now();
    g_VMDebugLastService = g_Debug.lastTick;
    // Breakpoints are out of the code while packets are handled and go back in afterwards, so that
    // the handlers work on the real instructions.
    Debug_RemoveBreakpoints();
    s_Server->Process();
    if (!s_Server) return;
    if (!g_Debug.restartPending) Debug_InsertBreakpoints();
    // A pause that arrived during the wait keeps the wait in force until the game is resumed.
    if (g_Debug.waiting && g_Debug.breakpointsReceived && !g_Debug.paused) {
        g_Debug.waiting = false;
        if (g_DebugHooks.waitingForDebugger) *g_DebugHooks.waitingForDebugger = false;
    }
    SetGamePaused();
    Ping();
    // Frame-rate samples are taken only while frames run (not while paused or waiting for the debugger).
    if (g_Debug.paused) PickInstance();
    else if (!g_Debug.waiting && g_Debug.frameSamples.size() < 128 && g_DebugHooks.realFps)
        g_Debug.frameSamples.push_back(g_DebugHooks.realFps());
    // The quit request waits for the disconnect, which goes through OnDisconnected and so clears
    // breakpoints and pause first.
    if (g_Debug.quitRequested && !g_Debug.connected) {
        g_OutputConsole.Output("Killing debug server\n");
        g_Debug.quitRequested = false;
        delete s_Server;
        s_Server = nullptr;
        // The hooks lead to functions that expect a server, so they are dropped together with it.
        g_VMDebug = {};
    }
}

bool Debug_IsConnected() { return g_Debug.connected; }
void Debug_SetProfileWriter(DebugProfileWriter writer) { s_ProfileWriter = writer; }
bool Debug_ProfilerRequested() { return g_Debug.profilerRequested; }
bool Debug_ProfilingSuspended() { return g_Debug.profilingSuspended; }

void Debug_GetMemoryUsage(uint64_t* inUse, uint64_t* freeInPools, uint64_t* peak) {
    int64_t held = MemoryManager::HeapBytesHeld();
    int64_t pooled = MemoryManager::PooledFreeBytes();
    // Memory that the pools hold but do not use is not counted: 100 MB held with 30 MB free in
    // pools gives 70 MB. The result stops at 0 if the pools report more than is held.
    uint64_t used = held > pooled ? uint64_t(held - pooled) : 0;
    if (used > s_PeakMemory) s_PeakMemory = used;
    // Each result is optional; a caller passes null for those it does not need.
    if (inUse) *inUse = used;
    if (freeInPools) *freeInPools = pooled > 0 ? uint64_t(pooled) : 0;
    if (peak) *peak = s_PeakMemory;
}

// Kept until WriteRunState sends it. Null clears a text that has not been sent yet.
void Debug_SetErrorText(const char* text) { g_Debug.errorText = text ? text : ""; }

namespace {

Thread* s_ServiceThread = nullptr;
// Each thread has its own copy, so it is true only in code that runs on the service thread.
thread_local bool t_OnServiceThread = false;

uint32_t ServiceThread(void* argument) {
    Thread* self = static_cast<Thread*>(argument);
    t_OnServiceThread = true;
    // Packets are handled once before the first sleep, so waiting requests are answered without
    // delay.
    if (s_Server) s_Server->Process();
    while (!self->StopRequested()) {
        Timing_Sleep(16000, false);
        // The stop request is seen only between rounds, so Debug_StopServiceThread may wait for
        // one sleep and one round of packets.
        if (s_Server) s_Server->Process();
    }
    return 0;
}

}  // namespace

bool Debug_OnServiceThread() { return t_OnServiceThread; }

void Debug_StartServiceThread() {
    // Profiling is stopped even when the thread is already running.
    g_Debug.profilingSuspended = true;
    Profiler_StopFrame();
    if (s_ServiceThread) return;
    s_ServiceThread = new Thread();
    if (!s_ServiceThread->Start(ServiceThread, nullptr)) {
        // After a failed start the pointer is null again, so a later call can retry and
        // Debug_StopServiceThread has nothing to do.
        delete s_ServiceThread;
        s_ServiceThread = nullptr;
    }
}

// A pause the debugger asked for while the dialog was up is dropped: the game goes on from the dialog. The flag is
// cleared once the thread has ended, so that no late request sets it again.
void Debug_StopServiceThread() {
    // Without a thread the pause state is left as it is, so a stray call does not resume a game
    // that the debugger has paused.
    if (!s_ServiceThread) return;
    s_ServiceThread->RequestStop();
    // The thread keeps asking its Thread object whether to stop, so the object may be deleted only
    // after the join.
    s_ServiceThread->Join();
    delete s_ServiceThread;
    s_ServiceThread = nullptr;
    g_Debug.paused = false;
    SetGamePaused();
}

/*
 * Finds the handler for an event, checks that the instance may receive it, and runs its code with
 * the current-event globals set for that run. A single event goes from Event_Perform through
 * Perform_Event_Checked and PerformEvent to Event_RunHandler and Event_RunCode, while
 * Event_PerformEach can hand one handler's code to the VM for a whole series of instances. Scope
 * objects restore the current event, the nesting depth and argument_relative, so a nested event
 * leaves the outer one's state as it was. Timeline moments run through the same globals, and the
 * naming functions at the end turn those globals into text.
 */
#include "instances/Event.h"

#include <cstdio>

#include "datafile/GameData.h"
#include "instances/InstanceHooks.h"
#include "instances/PendingRoom.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/CTimeLine.h"
#include "instances/Object.h"
#include "script/CodeBlock.h"
#include "script/ProfileHooks.h"
#include "script/vm/VM.h"
#include "script/Error.h"
#include "script/Script.h"
#include "script/ScriptString.h"
#include "script/ZQBVLException.h"

int32_t g_EventType = 0;
int32_t g_EventNumber = 0;
// Normally the objectIndex of the running handler; while a timeline moment runs it holds the
// timeline index instead.
int32_t g_EventObject = -1;
int32_t g_EventDepth = 0;
int32_t g_EventDataMap = -1;
int32_t g_AsyncLoad = -1;
bool g_ArgumentRelative = false;

namespace {

// Saves the current event and restores it when the handler is done, however it ends.
struct CurrentEventScope {
    // The members copy the globals when the scope is created, so it must be declared before the
    // globals are overwritten.
    int32_t type = g_EventType, number = g_EventNumber, object = g_EventObject;
    ~CurrentEventScope() {
        g_EventType = type;
        g_EventNumber = number;
        g_EventObject = object;
    }
};

// A handler's nesting in the events under way.
struct DepthScope {
    DepthScope() { ++g_EventDepth; }
    ~DepthScope() { --g_EventDepth; }
};

// Handler code starts with argument_relative off; what was set before comes back after it.
struct RelativeScope {
    // This initializer runs before the constructor's body, so the old value is taken before the
    // flag is cleared.
    bool saved = g_ArgumentRelative;
    RelativeScope() { g_ArgumentRelative = false; }
    ~RelativeScope() { g_ArgumentRelative = saved; }
};

void SetCurrentEvent(const CEvent* handler, int32_t type, int32_t number) {
    g_EventType = type;
    g_EventNumber = number;
    // This is the handler's objectIndex, not the index of self's object, and the two can differ
    // for an inherited handler.
    g_EventObject = static_cast<int32_t>(handler->objectIndex);
}

}  // namespace

bool Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t number, bool force) {
    if (self == nullptr) return false;
    // A self that is no instance (a struct's method, a time source's callback) has no object index to read: the
    // checked dispatch refuses it with its error.
    const int32_t objectIndex = self->objectKind == kObjectKind_Instance ? self->object_index : -1;
    // The index of -1 passed for a non-instance is never looked up, because the checked dispatch
    // returns before it reaches PerformEvent.
    return Exception_Guard([&] { return Perform_Event_Checked(self, other, objectIndex, type, number, force); });
}

namespace {

// The dispatch rules after the instance test: a current room, the clean-up mark, a pending room change.
bool Admits(const CInstance* self, int32_t type, bool force) {
    CRoom* room = Instance_CurrentRoom();
    if (room == nullptr) return false;
    // Clean-up takes its own branch, so a pending room change does not hold it back; it needs the
    // created mark and no error flagged.
    if (type == EVENT_CLEANUP) {
        if (g_ErrorOccurred || !(self->instanceFlags & kInstanceFlag_Created)) return false;
    } else if (g_PendingRoom != -1 && !force) {
        // While a room change is pending, an unforced event must pass two tests: the instance or
        // the room is persistent, and the type is one of the five below. A persistent instance
        // thus still gets its alarm events but no step events.
        if (!(self->instanceFlags & kInstanceFlag_Persistent) && !g_InstanceHooks.roomPersistent(room)) return false;
        if (type != EVENT_CREATE && type != EVENT_DESTROY && type != EVENT_ALARM && type != EVENT_OTHER &&
            type != EVENT_PRECREATE)
            return false;
    }
    return true;
}

bool IsInstance(const CInstance* self) {
    if (self != nullptr && self->objectKind == kObjectKind_Instance) return true;
    // Raises the error as well as answering, so callers only have to return on false.
    Error_Raise("Attempt to dispatch event on non-instance object");
    return false;
}

}  // namespace

bool Perform_Event_Checked(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number,
                           bool force) {
    // IsInstance comes first because Admits reads self's instance flags.
    if (!IsInstance(self) || !Admits(self, type, force)) return false;
    PerformEvent(self, other, objectIndex, type, number);
    // True means that the event was admitted; PerformEvent returns silently when the object has no
    // handler for it.
    return true;
}

// Runs for every instance of an event pass: the checks and the handler's run are taken into this one function.
__attribute__((flatten)) bool Event_PerformHandler(CInstance* self, CEvent* handler, int32_t type, int32_t number) {
    return Exception_Guard([&] {
        // The caller has already found the handler, so only the dispatch rules are checked here;
        // they are tested for each instance because an earlier handler may have set a pending
        // room.
        if (!IsInstance(self) || !Admits(self, type, false)) return false;
        Event_RunHandler(self, self, handler, type, number);
        return true;
    });
}

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number) {
    // An instance's own object type is the table's entry for its index: the lookup is skipped for it.
    const bool own = self && self->objectKind == kObjectKind_Instance && self->object &&
                     self->object->index == objectIndex;
    // The index can name an object other than self's own, in which case that object's handler runs
    // on self.
    CObject* object = own ? self->object : Object_FindByIndex(objectIndex);
    if (object == nullptr) return;
    // The map already holds inherited handlers, so there is no walk up the parents here.
    CEvent* handler = object->events.Find(Event_Key(type, number));
    if (handler == nullptr) return;
    Event_RunHandler(self, other, handler, type, number);
}

void Event_RunHandler(CInstance* self, CInstance* other, CEvent* handler, int32_t type, int32_t number) {
    DepthScope depth;
    // The scope above has already counted this call, so nesting at exactly kEventMaxDepth still
    // runs and one deeper raises the error. The test comes before the current event is replaced,
    // so the globals still describe the outer event when the error is raised.
    if (g_EventDepth > kEventMaxDepth) {
        Error_Raise("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        return;
    }
    CurrentEventScope saved;
    SetCurrentEvent(handler, type, number);
    // A handler may have no code; the event then counts as handled and does nothing.
    if (handler->code) Event_RunCode(handler, self, other);
}

namespace {

// An event pass's run of one handler over a source's instances.
struct EachRun {
    // Shared by the two callbacks below through their context pointer; it lives on the stack of
    // Event_PerformEach and is valid only during that pass.
    const EventInstanceSource* source;
    CEvent* handler;
    int32_t type;
};

// The next instance the dispatch rules admit, readied as Event_RunCode and Code_Execute ready an instance's run
// (argument_relative off, the error flag clear); one that is no instance (whose error is raised) or one the
// profiler counts runs alone.
__attribute__((flatten)) CInstance* NextAdmitted(void* context, bool* alone) {
    const EachRun& run = *static_cast<const EachRun*>(context);
    for (;;) {
        CInstance* self = run.source->next(run.source->context);
        if (self == nullptr) return nullptr;
        // Handed out before Admits is called, since that would read instance flags from something
        // that is no instance; RunAlone then raises the error.
        if (self->objectKind != kObjectKind_Instance) {
            *alone = true;
            return self;
        }
        // A refused instance is skipped and the source is asked again. The rules are read afresh
        // each time, so a room change requested by one handler already applies to the next
        // instance.
        if (!Admits(self, run.type, false)) continue;
        // The pass has one RelativeScope around all its instances, so a value left by the previous
        // instance's code is cleared here.
        g_ArgumentRelative = false;
        if (Code_ExecutionOff()) continue;
        // Cleared only after Admits has run, because a clean-up event is refused while the flag is
        // set.
        g_ErrorOccurred = false;
        *alone = g_ProfileActive;
        return self;
    }
}

void RunAlone(void* context, CInstance* self) {
    const EachRun& run = *static_cast<const EachRun*>(context);
    if (!IsInstance(self)) return;
    RValue result = RValue_Undefined();
    // Depth, current event and argument_relative are already set by the scopes in
    // Event_PerformEach, so only the code itself is run here.
    Code_Execute(self, self, run.handler->code, &result);
    RValue_Free(&result);
}

}  // namespace

void Event_PerformEach(CEvent* handler, int32_t type, int32_t number, const EventInstanceSource& source) {
    CodeBlock* code = handler->code;
    // A handler without bytecode to run, or one nested past the limit (whose error each instance raises), takes
    // each instance the single way.
    const bool batched = code && (code->kind == kCodeKind_Bytecode || code->kind == kCodeKind_Bytecode2) &&
                         code->bytecode && code->bytecode->length >= 1 && g_EventDepth < kEventMaxDepth;
    // The depth test above is strict because DepthScope has not counted this pass yet: at
    // kEventMaxDepth - 1 the batch rises to the limit and may run, while at kEventMaxDepth it
    // would pass the limit, as the check in Event_RunHandler also finds.
    if (!batched) {
        while (CInstance* self = source.next(source.context)) Event_PerformHandler(self, handler, type, number);
        return;
    }
    EachRun run{&source, handler, type};
    Exception_Guard([&] {
        // One set of scopes serves the whole batch, since handler, type and number are the same
        // for every instance. Events nested inside a handler restore these globals through their
        // own scopes before the next instance runs.
        DepthScope depth;
        CurrentEventScope saved;
        SetCurrentEvent(handler, type, number);
        RelativeScope relative;
        VM_ExecuteEach(code, VMSelfSource{NextAdmitted, RunAlone, &run}, VM_ArgCount(), VM_Args());
    });
}

void Event_RunCode(CEvent* handler, CInstance* self, CInstance* other) {
    RelativeScope relative;
    if (handler == nullptr || handler->code == nullptr) return;
    RValue result = RValue_Undefined();
    // The handler is not read after this call: a timeline moment can delete its own timeline, and
    // with it the CEvent, while the code runs.
    const bool ok = Code_Execute(self, other, handler->code, &result);
    RValue_Free(&result);
    if (!ok) {
        // The text goes through "%s" so that a percent sign in the message is not taken as a
        // format; without a last error the message is empty.
        Error_Raise("%s", g_ErrorLast && g_ErrorLast->text ? g_ErrorLast->text : "");
        g_ErrorOccurred = false;
    }
}

void Event_PerformAll(int32_t type, int32_t number) {
    CRoom* room = Instance_CurrentRoom();
    // Only the start of the pass is stopped here; a room change requested during it is handled per
    // instance by Admits.
    if (g_PendingRoom != -1 || room == nullptr) return;
    // Instances created by the pass's own handlers join the list's tail and receive nothing from it.
    const int64_t stamp = g_EventPassCounter++;
    for (CInstance* inst = g_InstanceHooks.roomFirstInstance(room, false); inst;) {
        // Read before the handler runs, because the handler may change inst's links.
        CInstance* next = inst->roomNext;
        if (next) {
            // The walk is bound by memory latency: fetch the next instance while this one's handler runs.
            __builtin_prefetch(&next->instanceFlags);
            __builtin_prefetch(&next->roomNext);
        }
        if (!(inst->instanceFlags & kInstanceFlags_Inactive) && inst->creationStamp <= stamp)
            Perform_Event_Checked(inst, inst, inst->object_index, type, number);
        inst = next;
    }
}

void TimeLine_RunMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment) {
    if (g_PendingRoom != -1) return;
    CTimeLine* t = TimeLine_Find(timeline);
    // Both indices are checked again on each call, since earlier moments can delete timelines or
    // shorten this one.
    if (t == nullptr || moment < 0 || moment >= t->MomentCount()) return;
    // Copied out now, as t may be gone once the action runs.
    const uint64_t action = t->MomentAction(moment);
    if (action == 0) return;
    CurrentEventScope saved;
    g_EventObject = timeline;
    // The number is the moment's time in steps, not its position in the list.
    g_EventNumber = t->MomentTime(moment);
    g_EventType = kEventType_TimeLine;
    // A moment is run by the step, outside any script: its errors end the game as an event's do.
    Exception_Guard([&] {
        // The lowest bit tells the two kinds apart: CEvent pointers are even through alignment,
        // script codes odd. Script 5 is stored as 11, and 11 >> 1 gives 5 again.
        if (action & 1) {
            int32_t script = static_cast<int32_t>(action >> 1);
            // Indices below 100000 are moved into the range from 100000 up, so 5 becomes 100005;
            // larger ones are passed as they are.
            if (script < 100000) script += 100000;
            RValue result = RValue_Undefined();
            Script_Perform(script, self, other, 0, &result, nullptr);
            RValue_Free(&result);
        } else {
            Event_RunCode(reinterpret_cast<CEvent*>(static_cast<uintptr_t>(action)), self, other);
        }
    });
}

bool Event_CreateCodeRef(CodeBlock** out, uint64_t actionList) {
    *out = nullptr;
    // True with a null result means that there is validly no code; false is kept for offsets
    // outside the file, which a loader such as TimeLine_Load treats as a failed load.
    if (actionList == 0) return true;
    if (!GameData_InFile(actionList, 4)) {
        GameData_Fail("action list at offset %llu lies outside the file", static_cast<unsigned long long>(actionList));
        return false;
    }
    const uint32_t count = GameData_U32(g_GameFile.base + actionList);
    if (count == 0) return true;
    if (!GameData_InFile(actionList + 4, 4)) {
        GameData_Fail("action list at offset %llu lies outside the file", static_cast<unsigned long long>(actionList));
        return false;
    }
    // The count is followed by record offsets, of which only the first is used, so a longer list
    // still yields one code block.
    const uint32_t action = GameData_U32(g_GameFile.base + actionList + 4);
    if (action == 0) return true;
    // The code index is the four bytes at offset 32, so 32 + 4 = 36 bytes must be readable.
    if (!GameData_InFile(action, 36)) {
        GameData_Fail("action record at offset %u lies outside the file", action);
        return false;
    }
    const uint32_t codeIndex = GameData_U32(g_GameFile.base + action + 32);
    if (codeIndex == 0xFFFFFFFFu || !g_GameHasCode) return true;
    // The entry is kept as an index and the pointer is read from the table only after the call.
    const int32_t entry = Code_AddEntry(codeIndex);  // may move the table
    *out = g_CodeTable[entry];
    return true;
}

const char* Key_GetName(int32_t key) {
    // Shared by all calls: a formatted name lasts only until the next one is formatted, so callers
    // copy it at once.
    static char buffer[64];
    switch (key) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: break;
    }
    // Digit and letter key codes equal their ASCII characters, so 65 gives "A-key"; the ranges
    // below subtract a base, so 98 gives "Keypad-2" and 116 gives "F5".
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90))
        std::snprintf(buffer, sizeof buffer, "%c-key", static_cast<char>(key));
    else if (key >= 96 && key <= 105)
        std::snprintf(buffer, sizeof buffer, "Keypad-%d", key - 96);
    else if (key >= 112 && key <= 123)
        std::snprintf(buffer, sizeof buffer, "F%d", key - 111);
    else
        return "<unknown>";
    return buffer;
}

namespace {

const char* MouseName(int32_t n) {
    // Indexed directly by event number, so the null gaps must stay to keep later names in place:
    // 50 is "Glob Left Button" and 60 is "Mouse Wheel Up".
    static const char* const kFixed[62] = {
        "Left Button", "Right Button", "Middle Button", "No Button", "Left Pressed", "Right Pressed",
        "Middle Pressed", "Left Released", "Right Released", "Middle Released", "Mouse Enter", "Mouse Leave",
        nullptr, nullptr, nullptr, nullptr, "Joystick 1 Left", "Joystick 1 Right", "Joystick 1 Up",
        "Joystick 1 Down", nullptr, "Joystick 1 Button 1", "Joystick 1 Button 2", "Joystick 1 Button 3",
        "Joystick 1 Button 4", "Joystick 1 Button 5", "Joystick 1 Button 6", "Joystick 1 Button 7",
        "Joystick 1 Button 8", nullptr, nullptr, "Joystick 2 Left", "Joystick 2 Right", "Joystick 2 Up",
        "Joystick 2 Down", nullptr, "Joystick 2 Button 1", "Joystick 2 Button 2", "Joystick 2 Button 3",
        "Joystick 2 Button 4", "Joystick 2 Button 5", "Joystick 2 Button 6", "Joystick 2 Button 7",
        "Joystick 2 Button 8", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "Glob Left Button",
        "Glob Right Button", "Glob Middle Button", "Glob Left Pressed", "Glob Right Pressed",
        "Glob Middle Pressed", "Glob Left Released", "Glob Right Released", "Glob Middle Released", nullptr,
        "Mouse Wheel Up", "Mouse Wheel Down"};
    if (n < 0 || n >= 62 || kFixed[n] == nullptr) return "<unknown>";
    return kFixed[n];
}

const char* OtherName(int32_t n) {
    static char buffer[32];
    static const char* const kFixed[10] = {"Outside Room", "Intersect Boundary", "Game Start", "Game End",
                                           "Room Start",   "Room End",           "No More Lives", "Animation End",
                                           "End Of Path",  "No More Health"};
    if (n >= 0 && n < 10) return kFixed[n];
    // Each range is numbered from zero, so 12 gives "User Defined 2" and 41 gives "Outside View
    // 1".
    if (n >= 10 && n <= 25) std::snprintf(buffer, sizeof buffer, "User Defined %d", n - 10);
    else if (n == 30) return "Close Button";
    else if (n >= 40 && n <= 47) std::snprintf(buffer, sizeof buffer, "Outside View %d", n - 40);
    else if (n >= 50 && n <= 57) std::snprintf(buffer, sizeof buffer, "Boundary View %d", n - 50);
    else if (n == 58) return "Animation Update";
    else return "<unknown>";
    return buffer;
}

const char* AsyncName(int32_t n) {
    switch (n) {
    case 60: return "Image Loaded";
    case 61: return "Sound Loaded";
    case 62: return "HTTP";
    case 63: return "Dialog";
    case 67: return "Cloud";
    case 68: return "Networking";
    case 69: return "Steam";
    case 70: return "Social";
    case 71: return "Push";
    case 72: return "Save-Load";
    case 73: return "Audio Recording";
    case 74: return "Audio Playback";
    case 75: return "System Event";
    case 80: return "Audio Playback Ended";
    // Numbers in the gaps, such as 64 to 66, end up here.
    default: return "<unknown>";
    }
}

}  // namespace

const char* Event_GetName() {
    // Formatted names share this buffer, so a caller must copy the text if it has to outlive the
    // next call.
    static char buffer[512];
    const int32_t n = g_EventNumber;
    switch (g_EventType) {
    case EVENT_CREATE: return "Create Event";
    case EVENT_DESTROY: return "Destroy Event";
    case EVENT_ALARM: std::snprintf(buffer, sizeof buffer, "Alarm Event for alarm %d", n); break;
    case EVENT_STEP: std::snprintf(buffer, sizeof buffer, " Step Event%d", n); break;
    case EVENT_COLLISION: {
        const char* name = Object_GetName(n);
        // A null name is replaced by an empty string because "%s" must not be given null.
        std::snprintf(buffer, sizeof buffer, " Step Event%s", name ? name : "");
        break;
    }
    case EVENT_KEYBOARD: std::snprintf(buffer, sizeof buffer, "%s%s%s", "Keyboard Event for ", Key_GetName(n), " Key"); break;
    case EVENT_MOUSE: std::snprintf(buffer, sizeof buffer, "%s%s", "Mouse Event for ", MouseName(n)); break;
    case EVENT_OTHER:
        // Numbers from 60 up are asynchronous events; lower ones go to OtherName.
        if (n >= 60)
            std::snprintf(buffer, sizeof buffer, "Async Event: %s", AsyncName(n));
        else
            std::snprintf(buffer, sizeof buffer, "%s%s", "Other Event: ", OtherName(n));
        break;
    case EVENT_DRAW: return "Draw Event";
    case EVENT_KEYPRESS: std::snprintf(buffer, sizeof buffer, "%s%s%s", "Key Press Event for ", Key_GetName(n), " Key"); break;
    case EVENT_KEYRELEASE: std::snprintf(buffer, sizeof buffer, "%s%s%s", "Key Release Event for ", Key_GetName(n), " Key"); break;
    case EVENT_PRECREATE: return "PreCreate Event";
    default: return "<Unknown Event>";
    }
    return buffer;
}

/*
 * Turns requests to change room or end the game into a value in g_PendingRoom; no room is switched
 * here. Previous and next find the current room in g_RoomOrder and hand its neighbour to
 * Room_Goto, which checks that it exists. A pending -400, set along with an error, or -100, set by
 * Game_End, makes Room_Goto refuse further requests.
 */
#include "rooms/RoomGoto.h"
#include "instances/InstanceHooks.h"

#include "core/ConsoleOutput.h"
#include "datafile/GEN8.h"
#include "datafile/GameData.h"
#include "instances/PendingRoom.h"
#include "rooms/CRoom.h"
#include "rooms/RoomInstances.h"
#include "rooms/layers/LayerOperations.h"
#include "script/CodeBlock.h"
#include "script/Error.h"
#include "script/ScriptString.h"
#include "script/Variable.h"

int32_t g_TransitionKind = 0;
bool g_GameEndRunning = false;

void Room_Goto(int32_t room) {
    if (g_PendingRoom == -400 || g_PendingRoom == -100) {
        g_DebugConsole.Output("Unable to change room when exiting the game\n");
        return;
    }
    g_TransitionKind = 0;
    if (Room_Exists(room)) {
        g_PendingRoom = room;
        return;
    }
    g_PendingRoom = -400;
    Error_Raise("Unexisting room number: %d", room);
}

void Room_GotoPrevious() {
    const std::vector<int32_t>& order = g_RoomOrder;
    const int32_t n = static_cast<int32_t>(order.size());
    if (n > 0 && order[0] == g_CurrentRoomIndex) {
        g_PendingRoom = -400;
        Error_Raise("Moving to previous room before the first room.");
        return;
    }
    int32_t result = -1;
    // Index 0 is already ruled out, so the search starts at 1. With order {5, 2, 9} and current
    // room 9, i stops at 2 and room 2 is requested.
    if (n >= 2) {
        int32_t i = 1;
        while (i < n - 1 && order[i] != g_CurrentRoomIndex) ++i;
        result = order[i - 1];
    }
    Room_Goto(result);
}

void Room_GotoNext() {
    const std::vector<int32_t>& order = g_RoomOrder;
    const int32_t n = static_cast<int32_t>(order.size());
    if (n > 0 && order[n - 1] == g_CurrentRoomIndex) {
        g_PendingRoom = -400;
        Error_Raise("Moving to next room after the last room.");
        return;
    }
    int32_t result = -1;
    if (n >= 2) {
        // Searches backwards from the last room but one: with {5, 2, 9} and current room 5, i
        // reaches 0 and room 2 is requested.
        int32_t i = n - 2;
        while (i > 0 && order[i] != g_CurrentRoomIndex) --i;
        result = order[i + 1];
    }
    Room_Goto(result);
}

void Game_End() {
    if (g_InstanceHooks.debuggerRestartPending && g_InstanceHooks.debuggerRestartPending()) return;
    g_GameEndRunning = true;
    // The destructor clears the flag even when a script leaves by an exception.
    struct RunningScope {
        ~RunningScope() { g_GameEndRunning = false; }
    } running;
    CInstance* global = reinterpret_cast<CInstance*>(g_GlobalObject);
    for (int32_t i = 0; i < g_GameEndScriptCount && i < static_cast<int32_t>(g_GameEndScripts.size()); ++i) {
        CodeBlock* code = new CodeBlock(static_cast<uint32_t>(g_GameEndScripts[i]));
        struct CodeScope {
            CodeBlock* c;
            ~CodeScope() { delete c; }
        } owned{code};
        RValue result = RValue_Undefined();
        const bool ok = Code_Execute(global, global, code, &result);
        RValue_Free(&result);
        if (!ok) {
            Error_Raise("%s", g_ErrorLast && g_ErrorLast->text ? g_ErrorLast->text : "");
            g_ErrorOccurred = false;
        }
    }
    // At -1 the loop runs no script if this is called again.
    g_GameEndScriptCount = -1;
    g_PendingRoom = -100;
}

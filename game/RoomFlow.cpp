#include "game/RoomFlow.h"

#include <cstdio>

#include "audio/Audio.h"
#include "core/ConsoleOutput.h"
#include "debug/DebugMessages.h"
#include "debug/DebuggerRestart.h"
#include "game/CommandLine.h"
#include "datafile/GEN8.h"
#include "datafile/OPTN.h"
#include "game/ProgramEntry.h"
#include "game/Window.h"
#include "graphics/GR_Draw.h"
#include "graphics/RenderStateManager.h"
#include "input/Gamepad.h"
#include "input/IO.h"
#include "instances/ObjectLists.h"
#include "instances/PendingRoom.h"
#include "instances/TimeSource.h"
#include "multiplayer/RollbackFrame.h"
#include "particles/EffectsManager.h"
#include "platform/Extension.h"
#include "rooms/CRoom.h"
#include "rooms/RoomLifecycle.h"
#include "rooms/cameras/CCamera.h"
#include "script/Error.h"
#include "script/GC.h"

namespace {

// Game_EndRun has run since the last Run_Start: the run's end (its extensions' finalisation among it) is done.
bool s_runEnded = false;

// A room change, told to the remote debugger unless the general information disables it.
void SwitchRoom(int32_t room) {
    if (g_GeneralInfo.debugByte == 0) {
        char notice[512];
        std::snprintf(notice, sizeof notice, "Room switch from %s to %s", Room_GetName(g_CurrentRoomIndex),
                      Room_GetName(room));
        Debug_QueueMessage(2, notice);
    }
    Room_Switch(room);
}

}  // namespace

bool Frame_ProcessPendingRoom() {
    switch (g_PendingRoom) {
        case -400:
        case -100: g_Running = false; return true;
        case -300:
            g_PendingRoom = -1;
            IO_Clear();
            g_DebugConsole.Output("WARNING: Game load failed, null filename passed\n");
            return false;
        case -200:
            Game_EndRun();
            // A game end asked for by the events that ended the run (Room End, Game End, Clean Up) stops the game
            // instead of starting it again.
            if (PendingRoom_GameEnding()) {
                g_Running = false;
                return true;
            }
            GC_ResetStats();
            Run_Start(true);
            Debug_RestartDone();
            Gamepad_PostDiscoveredForConnected();
            return false;
        case -1: return false;
        default:
            if (g_PendingRoom >= 0) {
                SwitchRoom(g_PendingRoom);
                // The frame that asked for the change ran no collector step: it runs once the new room has started,
                // so that a game changing room every frame still collects.
                GC_Step(-1);
                // A game end asked for during the change stops the game now.
                if (PendingRoom_GameEnding()) {
                    g_Running = false;
                    return true;
                }
            } else {
                g_PendingRoom = -1;  // any other negative value names nothing to act on
            }
            return false;
    }
}

void Run_Start(bool restart) {
    s_runEnded = false;
    EffectsManager::Init();
    g_OutputConsole.Output("Done g_EffectsManager.Init()\n");
    // The run starts from the prepared state in the base entry, also when a restarted run left levels pushed.
    RenderStateManager::PopToBase();
    RenderStateManager::PushState();
    g_OutputConsole.Output("Done RenderStateManager\n");
    CreateObjectLists();
    g_OutputConsole.Output("Done ObjectLists\n");
    if (!Extension_RunInitFunctions()) return;
    g_OutputConsole.Output("Done Extension_Initialize\n");
    KeptRooms.SetLength(RoomList.count);
    Room_ForgetCarried(restart);
    if (g_PendingRoom == -1 || g_PendingRoom == -200) {
        if (g_RoomOrder.empty()) {
            // No room order: there is no first room to enter.
            g_OutputConsole.Output("Game ended before loading first room\n");
            g_Running = false;
            return;
        }
        g_PendingRoom = g_RoomOrder[0];
    } else if (g_PendingRoom == -100 || g_PendingRoom == -400) {
        g_OutputConsole.Output("Game ended before loading first room\n");
        g_Running = false;
        return;
    }
    // The room order comes from the game data: a first room that names no room of the game is refused as
    // room_goto refuses it, rather than sizing the room copies by an index of the file's choosing.
    if (!Room_Exists(g_PendingRoom)) {
        const int32_t room = g_PendingRoom;
        g_PendingRoom = -400;
        g_Running = false;
        Error_Raise("Unexisting room number: %d", room);
        return;
    }
    g_OutputConsole.Output("About to startroom\n");
    Room_Start(g_PendingRoom, true);
    if (g_PendingRoom >= 0) SwitchRoom(g_PendingRoom);
}

bool Game_RunEnded() { return s_runEnded; }

void Game_EndRun() {
    s_runEnded = true;
    Room_End(true);
    EffectsManager::Cleanup();
    g_CurrentRoomIndex = -1;
    KeptRooms.Clear();
    Camera_DestroyRoomOwned();
    // The extensions are finalised after the Game End and Clean Up events, which may still call them.
    if (!Extension_RunFinalFunctions()) return;
    Window_SetCursor(0);
    RenderStateManager::InitDefaults();
    // The draw colour goes back to the game's default and the draw alpha to opaque.
    g_DrawState.colour = g_GameOptions.drawColour;
    g_DrawState.alpha = 255;
    // Voices stop with the run.
    Audio_SoundStopAll(1);
    // Calls scheduled with call_later do not survive the run (game_restart starts without them), nor does a
    // rollback game: the restarted game creates its own from the start.
    TimeSource_ClearCallLater();
    Rollback_EndWithRun();
    GC_Step(4);
}

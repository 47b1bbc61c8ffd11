/*
 * Exposes rollback state to scripts as built-in variables, each backed by a small getter that
 * writes into the caller's RValue and returns true. The getters read the global frame record, the
 * current session or the settings at the moment of access. InitRollbackVariables binds them to
 * their names.
 */
#include "multiplayer/RollbackVariables.h"

#include <string>

#include "multiplayer/MultiplayerFunctions.h"
#include "multiplayer/RollbackFrame.h"
#include "script/RValue.h"
#include "script/Variable.h"

namespace {

bool CurrentFrame(CInstance*, int32_t, RValue* r) {
    RValue_SetInt64(r, g_RollbackFrame.currentFrame);
    return true;
}

bool ConfirmedFrame(CInstance*, int32_t, RValue* r) {
    // With no holder or no session the result is -1, which a LocalSession also reports before its
    // first IncrementFrame.
    RollbackSession* s = g_RollbackSessionHolder ? g_RollbackSessionHolder->session : nullptr;
    RValue_SetInt64(r, s ? s->ConfirmedFrame() : -1);
    return true;
}

bool EventId(CInstance*, int32_t, RValue* r) {
    RValue_SetInt64(r, g_RollbackFrame.eventId);
    return true;
}

bool EventParam(CInstance*, int32_t, RValue* r) {
    RValue_Assign(r, &g_RollbackFrame.eventParam);
    return true;
}

bool GameRunning(CInstance*, int32_t, RValue* r) {
    RValue_SetBool(r, g_RollbackFrame.gameStarted);
    return true;
}

bool ApiServer(CInstance*, int32_t, RValue* r) {
    // A non-empty api_env value wins over the host in the settings; either must come without a
    // scheme, as one is put in front.
    const std::string fromCommandLine = Rollback_CommandLineValue("api_env");
    RValue_SetString(r, ("https://" + (fromCommandLine.empty() ? g_RollbackSettings.apiHost : fromCommandLine)).c_str());
    return true;
}

}  // namespace

void InitRollbackVariables() {
    Variable_BuiltIn_Add("rollback_current_frame", CurrentFrame, nullptr);
    Variable_BuiltIn_Add("rollback_confirmed_frame", ConfirmedFrame, nullptr);
    Variable_BuiltIn_Add("rollback_event_id", EventId, nullptr);
    Variable_BuiltIn_Add("rollback_event_param", EventParam, nullptr);
    Variable_BuiltIn_Add("rollback_game_running", GameRunning, nullptr);
    Variable_BuiltIn_Add("rollback_api_server", ApiServer, nullptr);
}

#include "multiplayer/RollbackVariables.h"

#include <initializer_list>

#include "script/RValue.h"
#include "script/Variable.h"

namespace {
// Rollback multiplayer is not part of the player yet: its state reads as undefined.
bool NoSession(CInstance*, int32_t, RValue* result) {
    RValue_Clear(result);
    return true;
}
}  // namespace

void InitRollbackVariables() {
    for (const char* name : {"rollback_current_frame", "rollback_confirmed_frame", "rollback_event_id",
                             "rollback_event_param", "rollback_game_running", "rollback_api_server"})
        Variable_BuiltIn_Add(name, NoSession, nullptr);
}

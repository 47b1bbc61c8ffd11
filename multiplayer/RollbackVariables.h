#pragma once
// Registers the read-only built-in variables of rollback multiplayer: rollback_current_frame,
// rollback_confirmed_frame, rollback_event_id, rollback_event_param, rollback_game_running, rollback_api_server.

void InitRollbackVariables();

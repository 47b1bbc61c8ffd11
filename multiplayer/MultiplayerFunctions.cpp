/*
 * Gives game scripts the rollback_* built-ins and registers them by name. The setup functions
 * store choices in g_RollbackSettings, and rollback_create_game reads them to build a session
 * inside g_RollbackSessionHolder. Later calls reach that session through Session() and do without
 * it when there is none. Progress flags in g_RollbackFrame, such as gameStarted and connected,
 * decide whether input, player info or preferences can be used. Sessions are built here for sync
 * test and single player games; a networked game ends in an error, and joining in a warning and a
 * false result.
 */
#include "multiplayer/MultiplayerFunctions.h"

#include <cstring>
#include <string>

#include "core/ConsoleOutput.h"
#include "instances/CInstance.h"
#include "instances/Instance.h"
#include "io/FileHooks.h"
#include "multiplayer/RollbackFrame.h"
#include "multiplayer/RollbackGameState.h"
#include "multiplayer/RollbackInput.h"
#include "instances/RollbackFlags.h"
#include "multiplayer/lib/SyncTestSession.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/ObjectModel.h"
#include "script/RValue.h"
#include "script/ScriptObject.h"
#include "script/TextParse.h"
#include "script/Variable.h"

namespace {

// The one signature the built-ins share, so that Function_Add can take them all. A function
// answers by writing to result; one that doesn't write leaves it as the caller set it.
#define BUILTIN(name)                                                                                      \
    void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int32_t argc, [[maybe_unused]] RValue* args)

// Null both without a holder and with a holder that has no session, so callers need to test just
// one pointer.
RollbackSession* Session() { return g_RollbackSessionHolder ? g_RollbackSessionHolder->session : nullptr; }

// Tests the gameCreated flag, not the presence of a session: rollback_join_game sets the flag too,
// without making a session.
bool BeforeCreation(const char* message) {
    if (!g_RollbackSettings.gameCreated) return true;
    Error_Raise("%s", message);
    return true;
}

// The struct or instance the value designates, or null.
ScriptObject* Designated(RValue* v) {
    switch (RValue_GetKind(v)) {
        case RVK_Struct: return v->obj;
        // The low 32 bits of a reference are the instance id; the upper half is ignored here.
        case RVK_Ref: return Instance_FindById(static_cast<int32_t>(v->bits & 0xFFFFFFFFu));
        case RVK_Number:
        case RVK_Int32:
        case RVK_Int64: {
            const int32_t id = Double_Trunc32(RValue_GetReal(v));
            // Plain numbers count as instance ids from 100000 up: 100003 is looked up, while 42
            // gives null without a search.
            return id >= 100000 ? Instance_FindById(id) : nullptr;
        }
        default: return nullptr;
    }
}

// The player index from the first argument or the caller's player_id; false after the error.
bool PlayerFromCaller(CInstance* self, int32_t argc, RValue* args, const char* missing, int32_t* player) {
    // An explicit argument wins over the caller's own player_id. The index isn't checked against
    // the player count here; rollback_get_info does that itself.
    if (argc > 0) {
        *player = Arg_GetInt32(args, 0);
        return true;
    }
    // A call without a self instance ends in the same error as an instance whose player_id is
    // missing or unset.
    RValue* v = self ? self->FindProperty("player_id") : nullptr;
    if (!v || RValue_IsUnset(v)) {
        Error_Raise("%s", missing);
        return false;
    }
    *player = Double_Trunc32(RValue_GetReal(v));
    return true;
}

// Switching on also locks the random seed, and switching off doesn't unlock it.
// rollback_leave_game calls Rollback_SetActive directly, so the lock stays as it was there too.
void SetActive(bool on) {
    Rollback_SetActive(on);
    if (on) Random_SeedLocked = true;
}

BUILTIN(F_UseManualStart) {
    BeforeCreation("rollback_use_manual_start must be called before rollback_create_game and rollback_join_game.");
    g_RollbackSettings.manualStart = true;
}

BUILTIN(F_UseLateJoin) {
    BeforeCreation("rollback_use_late_join must be called before rollback_create_game and rollback_join_game.");
    g_RollbackSettings.lateJoin = true;
}

BUILTIN(F_UsePlayerPrefs) {
    BeforeCreation("rollback_use_player_prefs must be called before rollback_create_game and rollback_join_game.");
    g_RollbackSettings.usePlayerPrefs = true;
    // Encoded at the time of the call. Without an argument, preferences stored earlier stay in
    // force.
    if (argc > 0) g_RollbackSettings.ownPrefs = Rollback_EncodePrefs(&args[0]);
}

// Preferences go to one of two places. With a session holder they are serialized and handed to the
// session; without one, or in a networked game that isn't connected yet, they wait in ownPrefs,
// from where rollback_create_game passes them to the players it adds.
BUILTIN(F_SetPlayerPrefs) {
    RollbackSettings& st = g_RollbackSettings;
    if (!st.usePlayerPrefs) Error_Raise("rollback_use_player_prefs must be called before rollback_set_player_prefs.");
    if (g_RollbackFrame.gameStarted) {
        Error_Raise("rollback_set_player_prefs has to be called before rollback_start_game.");
        return;
    }
    RollbackPreferences prefs = Rollback_EncodePrefs(argc > 0 ? &args[0] : nullptr);
    // The connection matters for networked games alone: a sync test or single player game takes
    // the session branch although connected may be false.
    if (g_RollbackSessionHolder && !(st.sessionKind == kRollbackKind_Networked && !g_RollbackFrame.connected)) {
        // The session sees the whole encoding, so one longer than a record holds is refused there.
        std::vector<uint8_t> bytes = Rollback_SerializeStandalone(argc > 0 ? &args[0] : nullptr);
        // A holder without a session is reported as the same failure as a session that refuses the
        // bytes.
        RollbackSession* s = Session();
        if (!s || s->SetLocalPrefs(bytes.data(), static_cast<int32_t>(bytes.size())) != kRollback_Ok)
            Error_Raise("rollback_set_player_prefs failed to set the preferences.");
    } else {
        st.ownPrefs = prefs;
    }
}

BUILTIN(F_GetPlayerPrefs) {
    RollbackSettings& st = g_RollbackSettings;
    if (!st.usePlayerPrefs) Error_Raise("rollback_use_player_prefs must be called before rollback_get_player_prefs.");
    const int32_t player = argc > 0 ? Arg_GetInt32(args, 0) : g_RollbackFrame.localPlayer;
    // Until a networked game connects, the local player's preferences are answered from ownPrefs,
    // the place where rollback_set_player_prefs keeps them during that time.
    if (st.sessionKind == kRollbackKind_Networked && !g_RollbackFrame.connected && player == g_RollbackFrame.localPlayer &&
        st.ownPrefs.valid) {
        Rollback_DecodePrefs(st.ownPrefs, &result);
        return;
    }
    // A player with no valid received preferences gets no error; result is simply left unwritten.
    auto found = g_RollbackReceivedPrefs.find(player);
    if (found != g_RollbackReceivedPrefs.end() && found->second.valid) Rollback_DecodePrefs(found->second, &result);
}

BUILTIN(F_DefinePlayer) {
    const int32_t object = Arg_GetInt32(args, 0);
    // Naming the same object again after creation is accepted, and such a call can still change
    // the layer below.
    if (g_RollbackSettings.gameCreated && object != g_RollbackSettings.playerObject)
        Error_Raise("rollback_define_player must be called before rollback_create_game and rollback_join_game.");
    // The layer is replaced only by a string; a missing or other second argument keeps the earlier
    // one.
    if (argc > 1 && RValue_GetKind(&args[1]) == RVK_String) g_RollbackSettings.playerLayer = Arg_GetString(args, 1);
    g_RollbackSettings.playerObject = object;
}

BUILTIN(F_DefineInput) {
    BeforeCreation("rollback_define_input must be called before rollback_create_game and rollback_join_game.");
    // An argument that designates no struct or instance is passed over without an error, leaving
    // the definition as it was.
    if (ScriptObject* o = argc > 0 ? Designated(&args[0]) : nullptr) Rollback_ParseInputDefinition(o);
}

BUILTIN(F_DefineMockInput) {
    BeforeCreation("rollback_define_mock_input must be called before rollback_create_game and rollback_join_game.");
    // The definition is the second argument and the number it belongs to the first, so a call with
    // fewer than two arguments parses nothing.
    if (ScriptObject* o = argc > 1 ? Designated(&args[1]) : nullptr)
        Rollback_ParseMockInput(Double_Trunc32(RValue_GetReal(&args[0])), o);
}

// Can be called before or after creation: the value is stored in the settings and, if a session
// exists, handed to it at once.
BUILTIN(F_DefineFrameDelay) {
    g_RollbackSettings.frameDelay = Arg_GetInt32(args, 0);
    if (RollbackSession* s = Session()) s->SetFrameDelay(g_RollbackSettings.frameDelay);
}

BUILTIN(F_DefineExtraLatency) {
    g_RollbackSettings.extraLatency = Arg_GetInt32(args, 0);
    if (RollbackSession* s = Session()) s->SetExtraLatency(g_RollbackSettings.extraLatency);
}

std::string CommandLineValue(const char* key) {
    // The host may not have installed the parameter hooks; the answer is then the same as for an
    // absent key.
    if (!g_FileHooks.parameterCount || !g_FileHooks.parameterString) return "";
    const int32_t n = g_FileHooks.parameterCount();
    for (int32_t i = 1; i <= n; ++i) {
        const char* a = g_FileHooks.parameterString(i);
        // The key is matched as a prefix. For the key "api_env", the argument "api_env=test" gives
        // "test" and "api_env_b=1" gives "1", while a bare "api_env" has no "=" and the search
        // goes on to the next argument.
        if (!a || std::strncmp(a, key, std::strlen(key)) != 0) continue;
        if (const char* eq = std::strchr(a, '=')) return eq + 1;
    }
    return "";
}

// Picks the session kind, installs a new holder with a session of that kind, then adds the players
// and hands out the stored preferences. The settings must be complete by then, as the session
// constructors take manualStart and usePlayerPrefs by argument.
BUILTIN(F_CreateGame) {
    RollbackSettings& st = g_RollbackSettings;
    RollbackFrameState& f = g_RollbackFrame;
    SetActive(true);
    st.gameCreated = true;
    // Only warns; creation goes on from an unmanaged instance as well.
    if (self && self->objectKind == kObjectKind_Instance && !(self->instanceFlags & kInstanceFlag_Managed))
        g_DebugConsole.Output("Warning: Function rollback_create_game is called from an unmanaged instance.\n");
    const std::string api = CommandLineValue("api_env");
    if (!api.empty()) st.apiHost = api;
    const int32_t players = Arg_GetInt32(args, 0);
    if (players < 1 || players > 4) {
        Error_Raise("rollback_create_game, number of players set to %d but must be in the range 1 to 4.", players);
        return;
    }
    int32_t kind = kRollbackKind_SyncTest;
    // With one argument the game is a sync test. A second argument of true also means sync test;
    // false means single player for 1 player and networked for 2 to 4, which is refused below.
    if (argc > 1) kind = Arg_GetBool(args, 1) ? kRollbackKind_SyncTest : (players == 1 ? kRollbackKind_SinglePlayer : kRollbackKind_Networked);
    if (argc > 2) (void)Arg_GetString(args, 2);
    // Has to run before the session is built, since the sync test session takes
    // g_RollbackInputSize in its constructor.
    Rollback_DefaultInputDefinition();
    if (kind == kRollbackKind_Networked) {
        Error_Raise("Multiplayer rollback is only supported in the kestrin target.");
        return;
    }
    st.sessionKind = kind;
    f.playerCount = players;
    g_RollbackConfirmedFrame = -1;
    // The holder must exist before the Replace calls below, which put the session into it.
    Rollback_ReplaceHolder(new RollbackSessionHolder());
    if (kind == kRollbackKind_SyncTest) {
        g_DebugConsole.Output("Starting in local synctest mode, all events will fire twice.\n");
        SyncTestSession* s = new SyncTestSession(&g_GameSessionCallbacks, players, g_RollbackInputSize, st.manualStart,
                                                 st.usePlayerPrefs);
        g_RollbackSessionHolder->Replace(s);
        s->SetRandomInput(st.randomInput);
    } else {
        g_DebugConsole.Output("Starting in single player mode.\n");
        g_RollbackSessionHolder->Replace(new LocalSession(&g_GameSessionCallbacks, st.manualStart, st.usePlayerPrefs));
    }
    if (g_RollbackFrameHooks.setFrameHook) g_RollbackFrameHooks.setFrameHook(true);
    f.localPlayer = 0;
    RollbackSession* s = Session();
    // Player 0 is the local one and the rest are added as a different type. With 3 players,
    // indexes 0, 1 and 2 get the numbers 1, 2 and 3 and the types 0, 1 and 1.
    for (int32_t p = 0; p < players; ++p) {
        Rollback_AddPlayerRecord(p, p != 0);
        RollbackPlayer player{p == 0 ? 0u : 1u, p + 1};
        int32_t handle = 0;
        s->AddPlayer(&player, &handle);
        if (st.ownPrefs.valid) {
            // A sync test gives the same stored preferences to every player by index. A single
            // player game has just player 0, who receives them as the local player.
            const int32_t r = kind == kRollbackKind_SyncTest ? s->SetPlayerPrefs(st.ownPrefs.bytes, st.ownPrefs.length, p)
                                                           : (p == 0 ? s->SetLocalPrefs(st.ownPrefs.bytes, st.ownPrefs.length)
                                                                     : kRollback_Ok);
            if (r != kRollback_Ok) Error_Raise("rollback_create_game failed to set the default player preferences.");
            // The preferences event ran game code, which may have created another game in place of this one.
            if (Session() != s) return;
        }
    }
}

// Makes no session and answers false, but still sets gameCreated, so setup functions called
// afterwards raise their "must be called before" errors.
BUILTIN(F_JoinGame) {
    SetActive(true);
    g_RollbackSettings.gameCreated = true;
    g_DebugConsole.Output("Warning: You can only join multiplayer games in the kestrin target.\n");
    result = RValue_Bool(false);
}

BUILTIN(F_StartGame) {
    // Without a session, or once the game has started, the call does nothing, so repeating it does
    // no second start.
    if (RollbackSession* s = Session())
        if (!g_RollbackFrame.gameStarted) s->Start();
}

// Takes nothing down itself: it sets resetPending and leaves the holder in place. Clearing
// gameStarted takes effect at once, so rollback_get_input and rollback_get_info raise errors from
// here on.
BUILTIN(F_LeaveGame) {
    Rollback_SetActive(false);
    g_RollbackFrame.resetPending = true;
    g_RollbackFrame.gameStarted = false;
}

BUILTIN(F_GetInput) {
    if (!g_RollbackFrame.gameStarted) {
        Error_Raise("Do not read player input before the game has started. Call to rollback_get_input().");
        return;
    }
    int32_t player = 0;
    if (!PlayerFromCaller(self, argc, args, "Could not find player_id on this instance, you need to pass it in to rollback_get_input().",
                          &player))
        return;
    Rollback_BuildPlayerInput(player, g_RollbackSettings.sessionKind == kRollbackKind_SyncTest, &result);
}

BUILTIN(F_GetInfo) {
    if (!g_RollbackFrame.gameStarted) {
        Error_Raise("Do not read player info before the game has started. Call to rollback_get_info().");
        return;
    }
    int32_t player = 0;
    if (!PlayerFromCaller(self, argc, args, "Could not find player_id on this instance, you need to pass it in to rollback_get_info().",
                          &player))
        return;
    // result becomes a struct before the index is checked, and the setters below write into that
    // struct.
    ScriptObject* s = Object_InitStruct(&result);
    if (player < 0 || player >= g_RollbackFrame.playerCount) {
        Error_Raise("Info player_id %d is out of range.", player);
        return;
    }
    auto r = g_RollbackPlayers.find(player);
    if (r == g_RollbackPlayers.end()) {
        // A local game may have no record for a player and then answers with a made-up name, such
        // as "local player 2" for index 2. The other fields are left out of the struct in that
        // case.
        if (g_RollbackFrame.playerCount == 1 || g_RollbackSettings.sessionKind == kRollbackKind_SyncTest)
            s->SetString("player_name", ("local player " + std::to_string(player)).c_str());
        else
            Error_Raise("Failed to get user info for player_id %d.", player);
        return;
    }
    s->SetString("player_name", r->second.name.c_str());
    s->SetString("player_avatar_url", r->second.avatarUrl.c_str());
    s->SetReal("player_avatar_sprite", r->second.avatarSprite);
    s->SetString("player_type", r->second.guest ? "Guest" : "User");
    s->SetString("player_user_id", r->second.userId.c_str());
}

// The stored value is also what rollback_create_game passes to a new sync test session; a session
// that already exists is told right away.
BUILTIN(F_UseRandomInput) {
    g_RollbackSettings.randomInput = Arg_GetBool(args, 0);
    if (RollbackSession* s = Session()) s->SetRandomInput(g_RollbackSettings.randomInput);
}

BUILTIN(F_DisplayEvents) { g_RollbackSettings.displayEvents = argc > 0 ? Arg_GetBool(args, 0) : true; }

BUILTIN(F_SyncOnFrame) {
    bool ok = false;
    if (g_RollbackSessionHolder) {
        RollbackSession* s = Session();
        ok = s && s->SyncOnFrame(false) == kRollback_Ok;
        // The request is cleared whether or not the sync succeeded; the outcome reaches the script
        // only through the result.
        g_RollbackFrame.syncRequested = false;
    }
    result = RValue_Bool(ok);
}

BUILTIN(F_Chat) {
    if (g_RollbackSettings.sessionKind == kRollbackKind_Networked && !g_RollbackFrame.connected) {
        Error_Raise("Could not call rollback_chat before fully connected to the game. Try waiting for the rollback_game_info event.");
        return;
    }
    (void)Arg_GetString(args, 0);
    if (argc > 1) (void)Arg_GetInt32(args, 1);
}

#undef BUILTIN

}  // namespace

// The helper above has internal linkage, so other source files reach it through this function.
std::string Rollback_CommandLineValue(const char* key) { return CommandLineValue(key); }

// These strings are the names game code calls, so changing one breaks the scripts that use it. The
// F_ functions have internal linkage and are reached only through this registration.
void InitMultiplayerFunctions() {
    Function_Add("rollback_use_manual_start", F_UseManualStart, 0);
    Function_Add("rollback_use_late_join", F_UseLateJoin, 0);
    Function_Add("rollback_use_player_prefs", F_UsePlayerPrefs, 1);
    Function_Add("rollback_set_player_prefs", F_SetPlayerPrefs, 1);
    Function_Add("rollback_get_player_prefs", F_GetPlayerPrefs, 1);
    Function_Add("rollback_define_player", F_DefinePlayer, 1);
    Function_Add("rollback_define_input", F_DefineInput, 1);
    Function_Add("rollback_define_mock_input", F_DefineMockInput, 1);
    Function_Add("rollback_define_input_frame_delay", F_DefineFrameDelay, 1);
    Function_Add("rollback_define_extra_network_latency", F_DefineExtraLatency, 1);
    Function_Add("rollback_create_game", F_CreateGame, 1);
    Function_Add("rollback_join_game", F_JoinGame, 1);
    Function_Add("rollback_start_game", F_StartGame, 1);
    Function_Add("rollback_leave_game", F_LeaveGame, 1);
    Function_Add("rollback_get_input", F_GetInput, 1);
    Function_Add("rollback_get_info", F_GetInfo, 1);
    Function_Add("rollback_use_random_input", F_UseRandomInput, 1);
    Function_Add("rollback_display_events", F_DisplayEvents, 1);
    Function_Add("rollback_sync_on_frame", F_SyncOnFrame, 1);
    Function_Add("rollback_chat", F_Chat, 2);
}

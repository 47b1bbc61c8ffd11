// The events a session reports, the player records and the player objects.
#include <algorithm>
#include <cstring>

#include "core/ConsoleOutput.h"
#include "core/GameClock.h"
#include "core/Timing.h"
#include "builtins/InstanceBuiltins.h"
#include "instances/CInstance.h"
#include "instances/Event.h"
#include "instances/Instance.h"
#include "instances/InstanceIterator.h"
#include "instances/Object.h"
#include "multiplayer/RollbackFrame.h"
#include "multiplayer/RollbackGameState.h"
#include "multiplayer/RollbackInput.h"
#include "instances/RollbackFlags.h"
#include "rooms/CRoom.h"
#include "rooms/RoomInstances.h"
#include "rooms/layers/LayerOperations.h"
#include "script/Error.h"
#include "script/ObjectModel.h"
#include "script/ScriptObject.h"
#include "sprites/CSprite.h"
#include "sprites/SpriteTable.h"

namespace {

constexpr int32_t kEventOther = 7;
constexpr int32_t kOtherRollbackEvent = 78;

// Event handlers read the event id and the parameter from g_RollbackFrame, so both are stored
// before the event is performed on the instances. They stay there afterwards, until the next event
// or a reset overwrites them.
void Perform(int64_t code, RValue* param) {
    g_RollbackFrame.eventId = code;
    Rollback_SetEventParam(param);
    Event_PerformAll(kEventOther, kOtherRollbackEvent);
}

// Only marks the end. Rollback_Frame does the actual reset when it next starts and sees
// resetPending, so a Perform that follows this call still runs with the session and the player
// maps in place.
void EndGame() {
    g_RollbackFrame.resetPending = true;
    g_RollbackFrame.gameStarted = false;
}

// Payload text may fill its field without a terminating zero, so the length is found with strnlen:
// at most max bytes from offset are read, and a zero byte before that ends the text earlier.
std::string Text(const RollbackEvent* e, int32_t offset, int32_t max) {
    const char* p = reinterpret_cast<const char*>(e->payload + offset);
    return std::string(p, strnlen(p, static_cast<size_t>(max)));
}

CLayer* FindPlayerLayer() {
    CRoom* room = Room_Current();
    CLayer* layer = nullptr;
    if (room) {
        const std::string& name = g_RollbackSettings.playerLayer;
        layer = Room_FindLayerByName(room, name.empty() ? "Instances" : name.c_str());
    }
    if (!layer)
        Error_Raise("Could not get the layer to create players. You should pass layer name to the rollback_define_player "
                    "function or create Instances layer.");
    return layer;
}

// Makes the instance for one player and stores its id. All player_ variables are set before the
// two Event_Perform calls at the end, so code in those events can already read them; a new
// variable belongs in that same stretch.
void CreatePlayerObject(CLayer* layer, int32_t player) {
    g_DebugConsole.Output("Creating player object for player %d.\n", player);
    const int32_t object = g_RollbackSettings.playerObject;
    // An index of -1 means that no player object was defined. The player then keeps its map entry
    // without an instance, and the game has to make its own object.
    if (object == -1) {
        g_DebugConsole.Output(
            "If player objects are created manually, make sure they are managed or multiplayer may not work correctly.\n");
        return;
    }
    if (!Object_Exists(object)) {
        g_DebugConsole.Output("Could not find the provided player object: %d.\n", object);
        return;
    }
    CInstance* inst = Room_CreateInstanceOnLayer(0, 0, layer, object);
    if (!inst) return;
    if (!(inst->instanceFlags & kInstanceFlag_Managed))
        Error_Raise("Player objects must be managed when running multiplayer games.");
    // The disconnect handling looks up this id to destroy the instance. Until it is stored the
    // entry holds -1.
    g_RollbackPlayerInstances[player] = inst->id;
    auto record = g_RollbackPlayers.find(player);
    // The name comes from the player's record. Doing without one is accepted only with a single
    // player or in a sync test, where player 0 becomes "local player 0"; otherwise a missing
    // record is an error.
    if (record != g_RollbackPlayers.end()) {
        inst->SetString("player_name", record->second.name.c_str());
    } else if (g_RollbackFrame.playerCount == 1 || g_RollbackSettings.sessionKind == kRollbackKind_SyncTest) {
        inst->SetString("player_name", ("local player " + std::to_string(player)).c_str());
    } else {
        Error_Raise("Failed to get user info for player_id %d.", player);
    }
    inst->SetReal("player_id", player);
    inst->SetBool("player_local", player == g_RollbackFrame.localPlayer);
    // Without a record the remaining fields come from a default-constructed one, so the variables
    // below are set in both cases.
    const RollbackPlayerRecord r = record != g_RollbackPlayers.end() ? record->second : RollbackPlayerRecord{};
    inst->SetString("player_avatar_url", r.avatarUrl.c_str());
    inst->SetReal("player_avatar_sprite", r.avatarSprite);
    inst->SetString("player_type", r.guest ? "Guest" : "User");
    inst->SetString("player_user_id", r.userId.c_str());
    RValue prefs = RValue_Undefined();
    // player_prefs stays undefined unless valid preferences have arrived for this player; the
    // Preferences event is what fills g_RollbackReceivedPrefs.
    auto received = g_RollbackReceivedPrefs.find(player);
    if (received != g_RollbackReceivedPrefs.end() && received->second.valid) Rollback_DecodePrefs(received->second, &prefs);
    inst->SetValue("player_prefs", &prefs, 0);
    RValue_Free(&prefs);
    Event_Perform(inst, inst, 14, 0);
    inst->instanceFlags |= kInstanceFlag_Created;
    Event_Perform(inst, inst, 0, 0);
}

}  // namespace

void Rollback_AddPlayerRecord(int32_t player, bool guest) {
    // The avatar made for a player index outlives the game's records: a game created again takes it rather than
    // making another, so that creating and leaving games does not add a sprite each time.
    static std::map<int32_t, int32_t> s_avatars;
    // The lookup inserts a record if the player has none. Calling this again for a known player
    // resets its name, status and ids but keeps an avatar sprite that still exists.
    RollbackPlayerRecord& r = g_RollbackPlayers[player];
    r.name = "player " + std::to_string(player);
    r.avatarUrl.clear();
    r.status = "JOINED";
    r.guest = guest;
    r.userId.clear();
    // A sprite is looked for in order: the record's own, then the one kept for this index, then a
    // new circle. Each is checked with Sprite_Exists, because a remembered index may belong to a
    // sprite deleted since; a new one replaces the stale entry in s_avatars.
    if (r.avatarSprite < 0 || !Sprite_Exists(r.avatarSprite)) {
        auto kept = s_avatars.find(player);
        if (kept != s_avatars.end() && Sprite_Exists(kept->second)) {
            r.avatarSprite = kept->second;
        } else {
            r.avatarSprite = Sprite_CreateNew();
            Sprite_MakeCircle(r.avatarSprite);
            s_avatars[player] = r.avatarSprite;
        }
    }
}

void Rollback_SetPlayerStatus(int32_t player, const char* status) {
    // Uses find rather than operator[], because inserting an empty record here would make
    // CreatePlayerObject believe it has real information about the player.
    auto found = g_RollbackPlayers.find(player);
    if (found != g_RollbackPlayers.end()) found->second.status = status;
}

void Rollback_CreatePlayerObjects() {
    g_DebugConsole.Output("Creating %d player objects in room.\n", static_cast<int32_t>(g_RollbackPlayerInstances.size()));
    CLayer* layer = FindPlayerLayer();
    if (!layer) return;
    // The indices are copied first because CreatePlayerObject performs events, and code in them
    // could change the map while it is being walked.
    std::vector<int32_t> players;
    for (auto& [p, id] : g_RollbackPlayerInstances) players.push_back(p);
    for (int32_t p : players) CreatePlayerObject(layer, p);
}

RollbackPreferences Rollback_EncodePrefs(const RValue* value) {
    RollbackPreferences r;
    std::vector<uint8_t> bytes = Rollback_SerializeStandalone(value);
    r.length = static_cast<int32_t>(bytes.size());
    r.valid = true;
    // The copy is bounded by the fixed array, so a larger serialized value does not write past
    // r.bytes.
    std::memcpy(r.bytes, bytes.data(), std::min<size_t>(bytes.size(), sizeof r.bytes));
    return r;
}

void Rollback_DecodePrefs(const RollbackPreferences& prefs, RValue* out) {
    // The read stays within kRollbackMaxPrefsSize whatever length the record carries.
    Rollback_ReadStandalone(prefs.bytes, std::min<int32_t>(prefs.length, kRollbackMaxPrefsSize), out);
}

// Turns one session event into console output, changes to the shared state and, in nearly every
// case, a script event whose parameter is a struct. State is changed before Perform so that
// handlers see the new situation. Running and TimeSync perform no script event. The first payload
// integer is read up front as the player, but some codes use those bytes differently: TimeSync as
// a frame count, and two of the error events as part of their text.
bool GameSessionCallbacks::OnEvent(const RollbackEvent* e) {
    RollbackFrameState& f = g_RollbackFrame;
    RValue param = RValue_Undefined();
    ScriptObject* s = Object_InitStruct(&param);
    const int32_t player = e->Int(0);
    ConsoleOutput& out = g_DebugConsole;
    switch (e->code) {
        case kRollbackEvent_Connected:
            out.Output("Connected to player %d.\n", player);
            // The -1 registers the player without an instance. Rollback_CreatePlayerObjects later
            // walks the keys of this map to decide whom to make objects for.
            g_RollbackPlayerInstances[player] = -1;
            s->SetReal("player_id", player);
            Perform(e->code, &param);
            break;
        case kRollbackEvent_Synchronizing:
            // Only the first step is printed, so the percentage is 100 divided by the total: a
            // total of 5 prints 20%. A total of zero prints 0 instead of dividing by it.
            if (e->Int(1) == 1) out.Output("Synchronizing with player %d, progress: %d%%\n", player, e->Int(2) ? 100 / e->Int(2) : 0);
            s->SetReal("player_id", player);
            s->SetReal("count", e->Int(1));
            s->SetReal("total", e->Int(2));
            Perform(e->code, &param);
            break;
        case kRollbackEvent_Synchronized:
            out.Output("Synchronized with player %d.\n", player);
            s->SetReal("player_id", player);
            Perform(e->code, &param);
            break;
        case kRollbackEvent_Running: {
            out.Output("Game is running! You are player %u.\n", static_cast<uint32_t>(f.localPlayer));
            if (!f.joinedLate) g_RollbackPlayerInstances[f.localPlayer] = -1;
            // In a sync test every index gets an entry, not just the local one: a playerCount of 2
            // registers players 0 and 1.
            if (g_RollbackSettings.sessionKind == kRollbackKind_SyncTest)
                for (int32_t p = 0; p < f.playerCount; ++p) g_RollbackPlayerInstances[p] = -1;
            // For these two kinds the input buffers are made here; the PlayerAssigned case makes
            // them too, once it knows the player count.
            if (g_RollbackSettings.sessionKind == kRollbackKind_SinglePlayer ||
                g_RollbackSettings.sessionKind == kRollbackKind_SyncTest)
                Rollback_SetupInputBuffers(f.playerCount);
            // From now on Rollback_Frame performs the start event and advances frames, instead of
            // running the step with managed objects locked.
            f.gameStarted = true;
            g_RollbackCurrentFrame = f.currentFrame;
            // A late joiner begins at a frame other players have already reached, so it skips the
            // fresh start below. The others seed alike and set the selected instances to image 0,
            // since simulations only agree when they begin from equal values.
            if (f.joinedLate) break;
            Random_Seed(f.managedSeed);
            for (CInstance* inst : Rollback_SelectInstances()) inst->image_index = 0;
            break;
        }
        case kRollbackEvent_Disconnected: {
            out.Output("Disconnected from player %u.\n", static_cast<uint32_t>(player));
            auto found = g_RollbackPlayerInstances.find(player);
            if (found != g_RollbackPlayerInstances.end()) {
                // An entry of -1 never had an instance, and a stored id may no longer lead to one.
                // The entry is erased in either case, so later rooms do not create an object for
                // this player; its record stays, marked as disconnected.
                if (found->second != -1)
                    if (CInstance* inst = Instance_FindById(found->second)) Instance_DestroyWithRules(inst, inst, -1, true, false);
                g_RollbackPlayerInstances.erase(found);
            }
            s->SetReal("player_id", player);
            Rollback_SetPlayerStatus(player, "DISCONNECTED");
            Perform(e->code, &param);
            break;
        }
        case kRollbackEvent_TimeSync: {
            // The first integer is here a number of frames to wait, turned into microseconds: 3
            // frames at 60 per second give 50000. A speed of zero or less counts as 30.
            // Rollback_Frame runs no step until the deadline has passed.
            const double fps = GameSpeed_Get() > 0 ? GameSpeed_Get() : 30.0;
            f.startDelayDeadline = Timing_Microseconds() + static_cast<int64_t>(player * 1000000.0 / fps);
            break;
        }
        case kRollbackEvent_Interrupted:
            out.Output("Connection to player %u interrupted, timeout: %d\n", static_cast<uint32_t>(player), e->Int(1));
            s->SetReal("player_id", player);
            s->SetReal("timeout", e->Int(1));
            Rollback_SetPlayerStatus(player, "INTERRUPTED");
            Perform(e->code, &param);
            break;
        case kRollbackEvent_Resumed:
            out.Output("Connection to player %u resumed.\n", static_cast<uint32_t>(player));
            s->SetReal("player_id", player);
            Rollback_SetPlayerStatus(player, "RESUMED");
            Perform(e->code, &param);
            break;
        case kRollbackEvent_GameFull:
        case kRollbackEvent_VersionUnsupported:
        case kRollbackEvent_LatencyTooHigh:
            out.Output("%s", e->code == kRollbackEvent_GameFull             ? "Game is full!\n"
                             : e->code == kRollbackEvent_VersionUnsupported ? "Client version unsupported\n"
                                                                            : "Latency too high, not allowed to join game.\n");
            EndGame();
            Perform(e->code, &param);
            break;
        case kRollbackEvent_PlayerAssigned: {
            out.Output("Server says you are player %d of total %d players.\n", player, e->Int(1));
            Random_Seed(f.managedSeed);
            s->SetReal("player_id", player);
            s->SetReal("num_players", e->Int(1));
            f.currentFrame = 0;
            // A third integer of -1 means starting at frame 0. Any other value is the frame to
            // join at: 240 sets joinedLate and makes 240 the current frame.
            if (e->Int(2) != -1) {
                f.joinedLate = true;
                f.currentFrame = e->Int(2);
            }
            f.localPlayer = player;
            f.playerCount = e->Int(1);
            f.connected = true;
            if (RollbackSession* session = g_RollbackSessionHolder ? g_RollbackSessionHolder->session : nullptr) {
                session->SetFrameDelay(g_RollbackSettings.frameDelay);
                session->SetExtraLatency(g_RollbackSettings.extraLatency);
                if (g_RollbackSettings.usePlayerPrefs && g_RollbackSettings.ownPrefs.valid)
                    session->SetLocalPrefs(g_RollbackSettings.ownPrefs.bytes, g_RollbackSettings.ownPrefs.length);
            }
            // Must follow the assignment of playerCount, which decides how many players the
            // buffers serve.
            Rollback_SetupInputBuffers(f.playerCount);
            Perform(e->code, &param);
            break;
        }
        case kRollbackEvent_ProtocolUnsupported:
            // The text starts at byte 1, so its limit is one less than the payload size and
            // reading still stops at the payload's end.
            out.Output("Unsupported protocol version. Error: %s\n", Text(e, 1, kRollbackEventPayloadSize - 1).c_str());
            EndGame();
            Perform(e->code, &param);
            break;
        case kRollbackEvent_GameEnded:
            out.Output("The game has ended. Error: %s\n", Text(e, 0, kRollbackEventPayloadSize).c_str());
            // Done before the handlers run, so during this event the managed objects are already
            // inactive. The refusal events above leave that flag alone.
            Rollback_SetActive(false);
            EndGame();
            Perform(e->code, &param);
            break;
        case kRollbackEvent_Chat: {
            // The text lies at byte 8, behind the two integers for sender and receiver. A receiver
            // of -1 means everyone.
            const std::string text = Text(e, 8, kRollbackChatTextSize);
            s->SetString("message", text.c_str());
            s->SetReal("from", player);
            s->SetReal("to", e->Int(1));
            if (e->Int(1) == -1) out.Output("Received chat message from player %d to everyone: \"%s\".\n", player, text.c_str());
            else out.Output("Received chat message from player %d to %d: \"%s\".\n", player, e->Int(1), text.c_str());
            Perform(e->code, &param);
            break;
        }
        case kRollbackEvent_Preferences: {
            out.Output("Preferences set for player %d.\n", player);
            RollbackPreferences prefs;
            // The length is taken from the payload, so it is clamped before it sizes the copy: -5
            // becomes 0, and anything too large becomes kRollbackMaxPrefsSize.
            prefs.length = std::clamp(e->Int(1), 0, kRollbackMaxPrefsSize);
            prefs.valid = true;
            std::memcpy(prefs.bytes, e->payload + 8, static_cast<size_t>(prefs.length));
            RValue decoded = RValue_Undefined();
            Rollback_DecodePrefs(prefs, &decoded);
            s->SetValue("preferences", &decoded, 0);
            RValue_Free(&decoded);
            s->SetReal("player_id", player);
            // Kept in encoded form for CreatePlayerObject, which decodes it again whenever it
            // makes this player's instance, for example after a room change.
            g_RollbackReceivedPrefs[player] = prefs;
            Perform(e->code, &param);
            break;
        }
        case kRollbackEvent_PlayerJoined: {
            out.Output("Player %d joined the game.\n", player);
            CRoom* room = Room_Current();
            const std::string& name = g_RollbackSettings.playerLayer;
            // Unlike FindPlayerLayer this raises no error: without a room or a matching layer the
            // object is skipped and the script event still runs.
            if (CLayer* layer = room ? Room_FindLayerByName(room, name.empty() ? "Instances" : name.c_str()) : nullptr)
                CreatePlayerObject(layer, player);
            Perform(e->code, &param);
            break;
        }
        // Codes without a case of their own still reach the scripts, with an empty struct as
        // parameter.
        default: Perform(e->code, &param); break;
    }
    RValue_Free(&param);
    return true;
}

// Before the game starts, each registered player needs a record and a loaded avatar. With no
// registered players the answer is true, and after the start avatars are no longer looked at.
bool GameSessionCallbacks::PlayersReady() {
    if (g_RollbackFrame.gameStarted) return true;
    for (auto& [p, id] : g_RollbackPlayerInstances) {
        auto r = g_RollbackPlayers.find(p);
        if (r == g_RollbackPlayers.end() || !Sprite_Exists(r->second.avatarSprite)) return false;
        CSprite* sprite = Sprite_Data(r->second.avatarSprite);
        // A sprite of 1 by 1 pixels counts as not ready; one of 1 by 2 would pass.
        if (!sprite || (sprite->width == 1 && sprite->height == 1)) return false;
    }
    return true;
}

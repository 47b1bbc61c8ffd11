/*
 * Keeps a TCP link to a wallpaper host and exchanges JSON messages with it, each preceded by a
 * 32-bit length. Script built-ins store a configuration and a subscription list in g_state and
 * send them. Poll pings, reconnects and reads, and Wallpaper_HandleMessage turns what arrives into
 * new values and events for the game. g_state is separate from the link, so the stored texts can
 * be sent again whenever the host reports "connected".
 */
#include "net/Wallpaper.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "instances/CEvent.h"
#include "instances/Event.h"
#include "net/MessageFraming.h"
#include "net/NetworkHooks.h"
#include "net/Socket.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"

// Null until NetworkManager_Start and again after Wallpaper_Reset; sending and polling both test
// it first.
NetworkManager* g_NetworkManager = nullptr;

namespace {

// The most bytes one poll takes from the host: a host that never stops sending cannot hold the frame up.
constexpr size_t kMaxPollBytes = 16u * 1024 * 1024;

// The holders carry the live values and are roots of the collector. The texts are JSON snapshots:
// initialText keeps the configuration as first defined, so that a reset can go back to it after
// the live one has changed.
struct WallpaperState {
    RValue configHolder = RValue_Undefined();        // {"type": "config", "value": config}
    RValue subscriptionHolder = RValue_Undefined();  // {"type": "subscription_data", "value": data}
    bool haveDefinition = false, haveInitial = false, haveSubscriptions = false;
    std::string definitionText, initialText, subscriptionsText;
    bool mouseHooked = false;
};
WallpaperState g_state;

// Accepts null, so the result of FindProperty can be passed straight in.
bool IsStruct(const RValue* v) { return v && RValue_GetKind(v) == RVK_Struct && v->obj; }

// The caller owns the result and frees it with RValue_Free.
RValue NewStruct() {
    RValue v;
    v.obj = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    v.kind = RVK_Struct;
    v.flags = 0;
    Struct_Init(&v);
    return v;
}

// A holder struct kept alive as a root of the collector until it is replaced.
void SetHolder(RValue* slot, const char* type, const RValue* value) {
    // The old object leaves the roots while the slot still points at it; after the free there
    // would be nothing left to name it by. The new one becomes a root before its members are
    // added.
    if (IsStruct(slot)) GCRoots_Remove(slot->obj);
    RValue_Free(slot);
    *slot = NewStruct();
    GCRoots_Add(slot->obj);
    slot->obj->SetString("type", type);
    slot->obj->SetValue("value", value, kRValueFlagsDefault);
}

// An empty holder fails the struct test, so dropping it twice does no harm.
void DropHolder(RValue* slot) {
    if (IsStruct(slot)) GCRoots_Remove(slot->obj);
    RValue_Free(slot);
    *slot = RValue_Undefined();
}

// The hook's text is copied and then given back to the memory manager. Without a hook or a text,
// the result is the JSON word null.
std::string Json(RValue* value) {
    if (!g_NetworkHooks.valueToJson) return "null";
    char* text = g_NetworkHooks.valueToJson(value);
    std::string s = text ? text : "null";
    MemoryManager::Free(text);
    return s;
}

// Overwrites out without freeing it, so callers pass a value that holds nothing yet. After a
// failure out can still be freed, as the callers do.
bool Parse(const char* text, RValue* out) {
    *out = RValue_Undefined();
    return g_NetworkHooks.jsonToValue && g_NetworkHooks.jsonToValue(text, out);
}

// The message {"type": type, "value": value} as JSON text.
std::string Message(const char* type, const RValue* value) {
    RValue m = NewStruct();
    m.obj->SetString("type", type);
    m.obj->SetValue("value", value, kRValueFlagsDefault);
    std::string s = Json(&m);
    RValue_Free(&m);
    return s;
}

// False also when the live wallpaper mode is off, in which case the senders below silently do
// nothing.
bool Linked() { return Net_LiveWallpaper() && g_NetworkManager; }

void SendText(const std::string& text) {
    if (Linked()) g_NetworkManager->Send(text.data(), static_cast<int32_t>(text.size()));
}
void SendDefinition() {
    if (g_state.haveDefinition) SendText(g_state.definitionText);
}
void SendConfig() {
    // Serialised from the holder at each call, so it carries the current values, whereas the
    // definition and the subscriptions go out as the text saved when they were set.
    if (IsStruct(&g_state.configHolder)) SendText(Json(&g_state.configHolder));
}
void SendSubscriptions() {
    if (g_state.haveSubscriptions) SendText(g_state.subscriptionsText);
}

// Replaces the holder's value with a received struct and performs the event.
void Update(RValue* holder, const RValue* value, int32_t event) {
    // An update that arrives before the game has set up this holder is ignored without an error.
    if (!IsStruct(holder)) return;
    if (!IsStruct(value)) {
        Error_Raise("Error in LiveWallpaper config update. Expected object as argument.");
        return;
    }
    RValue* current = holder->obj->FindProperty("value");
    if (!IsStruct(current)) return;
    // The received struct replaces the old value whole rather than being merged: after {a: 1, b:
    // 2}, an update of {a: 3} leaves no b. It is stored before the event so that handlers read the
    // new value.
    holder->obj->SetValue("value", value, kRValueFlagsDefault);
    Event_PerformAll(EVENT_OTHER, event);
}

// Reads a definition array into a configuration struct; false (with the error raised) on a bad item.
bool ReadDefinition(ScriptArray* items, ScriptObject* config) {
    // Sections recurse into nested structs: a section "look" whose children hold "size" with value
    // 3 gives {look: {size: 3}}. A null array counts as empty and succeeds.
    for (int32_t i = 0; items && i < items->length; ++i) {
        RValue* item = &items->items[i];
        if (!IsStruct(item)) {
            Error_Raise("Error in LiveWallpaper config definition. Array members should be objects.");
            return false;
        }
        ScriptObject* o = item->obj;
        RValue* type = o->FindProperty("type");
        RValue* name = o->FindProperty("name");
        RValue* value = o->FindProperty("value");
        RValue* children = o->FindProperty("children");
        const bool named = name && RValue_GetKind(name) == RVK_String;
        const char* nameText = named ? Value_GetStringOrEmpty(name) : "";
        // A section without children is not an error; it falls through and is treated like an
        // ordinary item.
        if (type && RValue_GetKind(type) == RVK_String && std::strcmp(Value_GetStringOrEmpty(type), "section") == 0 &&
            children) {
            if (RValue_GetKind(children) != RVK_Array) {
                Error_Raise("Error in LiveWallpaper config definition. Expected array in children property in section.");
                return false;
            }
            RValue section = NewStruct();
            if (!ReadDefinition(children->arr, section.obj)) {
                RValue_Free(&section);
                return false;
            }
            // The children of an unnamed section are still checked, but their values are not kept.
            if (named) config->SetValue(nameText, &section, kRValueFlagsDefault);
            RValue_Free(&section);
            continue;
        }
        // Items lacking a name or a value are skipped, not rejected.
        if (!named || !value) continue;
        // Booleans share the number case and are stored through SetReal. Integers keep their
        // 32-bit or 64-bit kind. A value of another kind, such as an array, ends the whole
        // definition, nested levels included.
        switch (RValue_GetKind(value)) {
            case RVK_Number: case RVK_Bool: config->SetReal(nameText, value->real); break;
            case RVK_String: config->SetString(nameText, Value_GetStringOrEmpty(value)); break;
            case RVK_Int32: {
                RValue v = RValue_Int32(value->i32);
                config->SetValue(nameText, &v, kRValueFlagsDefault);
                break;
            }
            case RVK_Int64: config->SetInt64(nameText, value->i64); break;
            default:
                Error_Raise("Error in LiveWallpaper config definition. Unsupported value of property '%s' of kind '%i'.",
                            nameText, static_cast<int>(RValue_GetKind(value)));
                return false;
        }
    }
    return true;
}

}  // namespace

// ---- the manager ----

NetworkManager::NetworkManager() = default;

NetworkManager::~NetworkManager() { delete socket; }

void NetworkManager_Start() {
    if (g_NetworkManager) return;
    g_NetworkManager = new NetworkManager();
    g_NetworkManager->Connect();
}

// Does nothing while a socket exists, so Poll can call it at every ping and it reconnects only
// after a loss.
void NetworkManager::Connect() {
    if (socket) return;
    socket = new Socket(eSocketType_tcp);
    Network_InitOnce();
    socket->SetReceiveBuffer(static_cast<int32_t>(bufferSize));
    socket->Create();
    g_DebugConsole.Output("Connecting to %s:%i...\n", host.c_str(), port);
    // The flag is global, so it is raised for this one connect and then put back, leaving other
    // connects as they were configured. With it set, a result of 0 may only mean that the connect
    // has started.
    const uint8_t saved = g_network_async_connect;
    g_network_async_connect = 1;
    const int32_t r = socket->ConnectTcp(host.c_str(), static_cast<uint32_t>(port));
    g_network_async_connect = saved;
    if (r < 0) {
        g_DebugConsole.Output("Error connecting socket to %s:%i. Error code: %i, errno: %i!\n", host.c_str(), port, r,
                              errno);
        delete socket;
        socket = nullptr;
    }
}

int32_t NetworkManager::Send(const char* text, int32_t length) {
    if (!socket) return -1;
    // Length and text share one buffer and leave in one send call. The 16-byte ping becomes a
    // 20-byte frame, and 20 is then the result, not 16.
    std::vector<uint8_t> frame(4 + static_cast<size_t>(length));
    Frame_WriteU32(frame.data(), static_cast<uint32_t>(length));
    if (length > 0) std::memcpy(frame.data() + 4, text, static_cast<size_t>(length));
    const int r = ws::send(socket->os, frame.data(), static_cast<int>(frame.size()), static_cast<int>(socket->ioFlags));
    if (r < 0) g_DebugConsole.Output("Error sending packet. Error code: %i!\n", r);
    return r;
}

void NetworkManager::Process() {
    if (g_NetworkManager) g_NetworkManager->Poll();
}

void NetworkManager::Poll() {
    const int64_t now = Net_Microseconds();
    if (now - lastPingTime >= pingPeriod) {
        // Stamped before the attempt, so a failed connect or ping is also retried only after a
        // full period.
        lastPingTime = now;
        Connect();
        if (!socket) return;
        static const char kPing[] = "{\"type\": \"ping\"}";
        // The size less one leaves out the terminating zero. A failed ping is how a dead link is
        // noticed here: the socket is deleted, and the next ping period makes a new one.
        if (Send(kPing, static_cast<int32_t>(sizeof kPing - 1)) < 0) {
            delete socket;
            socket = nullptr;
            return;
        }
    }
    if (!socket) return;
    if (Socket_BytesWaiting(socket) < 1) return;
    std::vector<uint8_t> gathered;
    std::vector<uint8_t> chunk(bufferSize);
    for (;;) {
        const int r = ws::recv(socket->os, chunk.data(), static_cast<int>(chunk.size()), static_cast<int>(socket->ioFlags));
        g_DebugConsole.Output("NetworkManager::Process, read %i bytes.\n", r);
        if (r <= 0) break;
        gathered.insert(gathered.end(), chunk.begin(), chunk.begin() + r);
        size_t at = 0;
        // One read may hold several messages or part of one. With payloads of 5 and 3 bytes and 14
        // of the 16 bytes read, the first message moves at to 9; the second has 1 of its 3 bytes,
        // so the loop stops and those 5 bytes stay for the next read to complete.
        while (gathered.size() - at >= 4) {
            const uint32_t length = Frame_ReadU32(gathered.data() + at);
            // Subtracting from the size, which the loop test keeps from going below zero, avoids
            // adding to a received length that could be close to the 32-bit limit.
            if (gathered.size() - at - 4 < length) break;
            const std::string text(reinterpret_cast<const char*>(gathered.data() + at + 4), length);
            g_DebugConsole.Output("NetworkManager::Process, processing message of %i bytes: %s.\n",
                                  static_cast<int>(length), text.c_str());
            at += 4 + static_cast<size_t>(length);
            Wallpaper_HandleMessage(text.c_str());
            // A message handler can end the link (a failed ping is the only other way): stop reading then.
            if (!socket) return;
        }
        gathered.erase(gathered.begin(), gathered.begin() + static_cast<long>(at));
        if (gathered.size() > kMaxPollBytes) break;
    }
}

void Wallpaper_HandleMessage(const char* text) {
    RValue message;
    if (!Parse(text, &message)) {
        RValue_Free(&message);
        Error_Raise("JSON parse error of packet.");
        return;
    }
    if (!IsStruct(&message)) {
        RValue_Free(&message);
        Error_Raise("Unsupported structure of packet.");
        return;
    }
    // Both pointers reach into message, so it is freed only after the last use of them on every
    // path.
    RValue* type = message.obj->FindProperty("type");
    RValue* value = message.obj->FindProperty("value");
    if (!type || RValue_GetKind(type) != RVK_String) {
        RValue_Free(&message);
        return;
    }
    const std::string kind = Value_GetStringOrEmpty(type);
    // Stands in for a missing value, so that a "config_update" without one raises the error in
    // Update.
    RValue none = RValue_Undefined();
    const RValue* v = value ? value : &none;
    if (kind == "connected") {
        // The host's configuration is taken over before the replies, so SendConfig returns the
        // updated values. A "connected" message without a struct is still answered.
        if (IsStruct(v)) Update(&g_state.configHolder, v, kEventWallpaperConfig);
        SendDefinition();
        SendConfig();
        SendSubscriptions();
    } else if (kind == "config_update") {
        Update(&g_state.configHolder, v, kEventWallpaperConfig);
    } else if (kind == "config_reset") {
        // Parsed afresh from the snapshot at each reset, so later changes to the live
        // configuration cannot alter what a reset restores. The configuration is sent back even
        // when the reset fails.
        RValue initial;
        if (g_state.haveInitial && Parse(g_state.initialText.c_str(), &initial)) {
            Update(&g_state.configHolder, &initial, kEventWallpaperConfig);
        } else {
            Error_Raise("JSON parse error of LiveWallpaper config update.");
        }
        RValue_Free(&initial);
        SendConfig();
    } else if (kind == "subscription_data") {
        Update(&g_state.subscriptionHolder, v, kEventWallpaperSubscriptionData);
    }
    RValue_Free(&message);
}

// ---- the built-ins and variables ----

void F_WallpaperSetConfig(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (RValue_GetKind(&args[0]) != RVK_Array) {
        Error_Raise("Error in LiveWallpaper config definition. Expected array.");
        return;
    }
    RValue config = NewStruct();
    // Read into a local struct first, so a bad definition leaves the stored one in force.
    if (!ReadDefinition(args[0].arr, config.obj)) {
        RValue_Free(&config);
        Error_Raise("Error parsing LiveWallpaper initial config.");
        return;
    }
    g_state.definitionText = Message("config_definition", &args[0]);
    g_state.haveDefinition = true;
    SetHolder(&g_state.configHolder, "config", &config);
    // The snapshot is taken before the event, so changes made by its handlers are not part of it.
    // SendConfig serialises the holder after the event.
    g_state.initialText = Json(&config);
    g_state.haveInitial = true;
    RValue_Free(&config);
    Event_PerformAll(EVENT_OTHER, kEventWallpaperConfig);
    SendDefinition();
    SendConfig();
}

void F_WallpaperSetSubscriptions(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    // Unlike the configuration, which is stored and announced in any mode, subscriptions are
    // ignored outside live wallpaper mode.
    if (!Net_LiveWallpaper()) return;
    // An argument that is not an array names no subscriptions to change.
    if (RValue_GetKind(&args[0]) != RVK_Array) return;
    ScriptArray* names = args[0].arr;
    RValue list = RValue_Undefined();
    RValue_SetArray(&list, ScriptArray_Create());
    // Records whether this list names "desktop_mouse". The mouse is hooked at most once and
    // released when a later list leaves the name out.
    bool mouse = false;
    for (int32_t i = 0; names && i < names->length; ++i) {
        RValue* name = &names->items[i];
        if (RValue_GetKind(name) != RVK_String) {
            RValue_Free(&list);
            Error_Raise("Error in LiveWallpaper subscriptions definition. Array members should be strings.");
            return;
        }
        if (std::strcmp(Value_GetStringOrEmpty(name), "desktop_mouse") == 0) {
            mouse = true;
            if (!g_state.mouseHooked) {
                g_OutputConsole.Output("#######!!!!!####### Hooking Mouse Input\n");
                // Stays false when the hook is absent or reports failure, so the next list that
                // names it tries again.
                g_state.mouseHooked = g_NetworkHooks.desktopMouse && g_NetworkHooks.desktopMouse(true);
            }
        }
        Array_PushValue(list.arr, name);
    }
    if (!mouse && g_state.mouseHooked) {
        if (g_NetworkHooks.desktopMouse) g_NetworkHooks.desktopMouse(false);
        g_state.mouseHooked = false;
    }
    RValue value = NewStruct();
    value.obj->SetString("subscriber", "win_tavell");
    value.obj->SetValue("subscriptions", &list, kRValueFlagsDefault);
    g_state.subscriptionsText = Message("subscriptions", &value);
    g_state.haveSubscriptions = true;
    RValue_Free(&value);
    RValue_Free(&list);
    RValue empty = NewStruct();
    // Starts the subscription data again as an empty struct, which drops the earlier data and
    // gives Update the struct it needs before it accepts new data.
    SetHolder(&g_state.subscriptionHolder, "subscription_data", &empty);
    RValue_Free(&empty);
    SendSubscriptions();
}

// False leaves out untouched, which is the case until a configuration has been set.
bool Wallpaper_GetConfig(RValue* out) {
    if (!IsStruct(&g_state.configHolder)) return false;
    RValue* v = g_state.configHolder.obj->FindProperty("value");
    if (!v) return false;
    RValue_Assign(out, v);
    return true;
}

bool Wallpaper_GetSubscriptionData(RValue* out) {
    if (!IsStruct(&g_state.subscriptionHolder)) return false;
    RValue* v = g_state.subscriptionHolder.obj->FindProperty("value");
    if (!v) return false;
    RValue_Assign(out, v);
    return true;
}

// Returns to the state before the first start, so NetworkManager_Start can make a new link
// afterwards. The link goes first, and the mouse is released only if it was hooked.
void Wallpaper_Reset() {
    delete g_NetworkManager;
    g_NetworkManager = nullptr;
    DropHolder(&g_state.configHolder);
    DropHolder(&g_state.subscriptionHolder);
    if (g_state.mouseHooked && g_NetworkHooks.desktopMouse) g_NetworkHooks.desktopMouse(false);
    g_state.mouseHooked = false;
    g_state.haveDefinition = g_state.haveInitial = g_state.haveSubscriptions = false;
    g_state.definitionText.clear();
    g_state.initialText.clear();
    g_state.subscriptionsText.clear();
}

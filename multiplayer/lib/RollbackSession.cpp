/*
 * Runs a single-player session without rollback, and holds the start, chat and preference rules
 * that the sync-test session uses too. Start and SetPrefs record the conditions for starting; Poll
 * acts on them, and until it does AddLocalInput is refused. In each frame AddLocalInput gathers
 * bits, SyncInput hands them out and IncrementFrame clears them.
 */
#include "multiplayer/lib/RollbackSession.h"

#include <algorithm>

RollbackSessionHolder* g_RollbackSessionHolder = nullptr;

void RollbackStartRules::Poll() {
    if (running) return;
    // With usePlayerPrefs set, SetPrefs and then Start must succeed before a Poll starts the game,
    // even if manualStart is false.
    if ((manualStart || usePlayerPrefs) && !startAccepted) return;
    RollbackEvent event{};
    event.code = kRollbackEvent_Running;
    // Set before the callback, so a Poll made from within OnEvent returns at once and the event is
    // raised only once.
    running = true;
    if (callbacks) callbacks->OnEvent(&event);
}

int32_t RollbackStartRules::Start() {
    if (usePlayerPrefs && !prefsSet) return kRollback_OutOfOrder;
    startAccepted = true;
    return kRollback_Ok;
}

int32_t RollbackStartRules::Chat(const char* text, int32_t recipient) {
    RollbackEvent event{};
    event.code = kRollbackEvent_Chat;
    event.SetInt(0, 0);
    event.SetInt(1, recipient);
    // The text keeps a terminating NUL inside its 128 bytes.
    const size_t length = text ? std::min<size_t>(std::strlen(text), kRollbackChatTextSize - 1) : 0;
    // The text follows the two ints, 2 * 4 = 8 bytes in; a text of 200 bytes is cut to 127.
    if (length) std::memcpy(event.payload + 8, text, length);
    if (callbacks) callbacks->OnEvent(&event);
    return kRollback_Ok;
}

int32_t RollbackStartRules::SetPrefs(const uint8_t* data, int32_t size, int32_t player) {
    if (!usePlayerPrefs || running) return kRollback_OutOfOrder;
    // The limit fits the payload exactly: 8 bytes of ints plus 800 of data make 808.
    if (size > kRollbackMaxPrefsSize) return kRollback_PrefsTooLarge;
    RollbackEvent event{};
    event.code = kRollbackEvent_Preferences;
    event.SetInt(0, player);
    const int32_t length = std::max(size, 0);
    event.SetInt(1, length);
    if (length && data) std::memcpy(event.payload + 8, data, static_cast<size_t>(length));
    prefsSet = true;
    if (callbacks) callbacks->OnEvent(&event);
    return kRollback_Ok;
}

LocalSession::LocalSession(RollbackCallbacks* callbacks, bool manualStart, bool usePlayerPrefs) {
    rules.callbacks = callbacks;
    rules.manualStart = manualStart;
    rules.usePlayerPrefs = usePlayerPrefs;
}

int32_t LocalSession::Poll() {
    rules.Poll();
    return kRollback_Ok;
}

int32_t LocalSession::AddPlayer(const RollbackPlayer* player, int32_t* handle) {
    if (!player || player->playerNumber != 1) return kRollback_PlayerOutOfRange;
    if (handle) *handle = 0;
    return kRollback_Ok;
}

int32_t LocalSession::AddLocalInput(int32_t, const uint8_t* bytes, int32_t size) {
    if (!rules.running) return kRollback_NotRunning;
    const int32_t n = std::min<int32_t>(size, sizeof input);
    // Bits are merged, so 0x01 and then 0x04 in one frame give 0x05; bytes past the 30th are
    // dropped.
    for (int32_t i = 0; i < n && bytes; ++i) input[i] |= bytes[i];
    return kRollback_Ok;
}

int32_t LocalSession::SyncInput(uint8_t* destination, int32_t size, int32_t* disconnectFlags) {
    const int32_t n = std::clamp<int32_t>(size, 0, sizeof input);
    if (destination && n) std::memcpy(destination, input, static_cast<size_t>(n));
    if (disconnectFlags) *disconnectFlags = 0;
    return kRollback_Ok;
}

int32_t LocalSession::IncrementFrame() {
    // The count starts at -1, so the first finished frame makes ConfirmedFrame report 0.
    ++frame;
    std::memset(input, 0, sizeof input);
    return kRollback_Ok;
}

int32_t LocalSession::SetLocalPrefs(const uint8_t* data, int32_t size) { return rules.SetPrefs(data, size, 0); }

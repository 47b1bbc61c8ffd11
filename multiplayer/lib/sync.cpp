/*
 * Keeps a ring of saved game states, together with the log, assertion and checksum routines of the
 * session library. SaveCurrentFrame stores the state of frameCount in its slot and LoadFrame goes
 * back to a stored one, both through the callbacks, which also free the buffers. Init must come
 * first, as it sets those callbacks. Failed checks end the program in Rollback_Assert.
 */
#include "multiplayer/lib/sync.h"

#include <strings.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Timing.h"
#include "os/user32/MessageBoxW.h"
#include "os/user32/Utf16.h"

namespace {

constexpr uint32_t kIconExclamation = 0x30;

// The environment is read once, on the first Rollback_Log call, and decided marks that this has
// happened.
struct LogState {
    bool decided = false;
    bool on = false;
    bool toFile = false;
    FILE* file = nullptr;
    bool started = false;
    int64_t startMicros = 0;
} g_Log;

// On when the variable exists and begins with a non-zero decimal integer or equals "true" in any case.
bool EnvironmentSwitch(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return false;
    char text[1025];
    std::snprintf(text, sizeof text, "%s", value);
    if (strcasecmp(text, "true") == 0) return true;
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    // Text without leading digits counts as off: "yes" and "0" give false, while "2x" and "-1"
    // give true.
    return end != text && n != 0;
}

}  // namespace

void Rollback_LogResetForTests() {
    if (g_Log.file) std::fclose(g_Log.file);
    g_Log = LogState{};
}

void Rollback_Log(const char* format, ...) {
    if (!g_Log.decided) {
        g_Log.decided = true;
        g_Log.on = EnvironmentSwitch("rollback_log");
        if (g_Log.on) g_Log.toFile = EnvironmentSwitch("rollback_log_file");
    }
    if (!g_Log.on) return;
    if (g_Log.toFile && !g_Log.file) {
        char name[64];
        std::snprintf(name, sizeof name, "log-%d.log", static_cast<int>(getpid()));
        g_Log.file = std::fopen(name, "w");
        // If the file can't be opened, output goes to stdout and later calls don't try again.
        if (!g_Log.file) g_Log.toFile = false;
    }
    const int64_t now = Timing_Microseconds() / 1000;
    if (!g_Log.started) {
        g_Log.started = true;
        g_Log.startMicros = now;
    }
    const int64_t ms = now - g_Log.startMicros;
    FILE* out = g_Log.file ? g_Log.file : stdout;
    std::fprintf(out, "%d.%03d : ", static_cast<int>(ms / 1000), static_cast<int>(ms % 1000));
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    std::fflush(out);
}

// Does not return, so callers can go on to use what they checked. The exit status is 0.
void Rollback_Assert(const char* expression, const char* file, int32_t line) {
    char text[1024];
    std::snprintf(text, sizeof text, "Assertion: %s @ %s:%d (pid:%d)", expression, file, line,
                  static_cast<int>(getpid()));
    Rollback_Log("%s\n\n\n\n", text);
    std::u16string wide = Utf16_FromUtf8(text);
    std::u16string caption = Utf16_FromUtf8("Rollback Assertion Failed");
    MessageBoxW(nullptr, wide.c_str(), caption.c_str(), kIconExclamation);
    std::exit(0);
}

// Keeps two running sums over little-endian signed 16-bit words; sum2 adds up the successive
// values of sum1, so word order counts too. Bytes 01 00 take sum1 to 0x10000, which folds to 1,
// and sum2 to 0x1FFFF, which folds to 0x10000 and then to 1, giving 0x00010001. Zero length gives
// 0xFFFFFFFF.
uint32_t Rollback_Checksum(const uint8_t* bytes, int32_t length) {
    // Signed arithmetic with wrap-around, done in unsigned to keep the wrap defined.
    auto fold = [](uint32_t s) { return (s & 0xFFFFu) + static_cast<uint32_t>(static_cast<int32_t>(s) >> 16); };
    uint32_t sum1 = 0xFFFF, sum2 = 0xFFFF;
    int32_t words = length > 1 ? length / 2 : 0;
    const uint8_t* p = bytes;
    while (words > 0) {
        const int32_t block = words > 360 ? 360 : words;
        words -= block;
        for (int32_t i = 0; i < block; ++i, p += 2) {
            const int16_t w = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
            sum1 += static_cast<uint32_t>(static_cast<int32_t>(w));
            sum2 += sum1;
        }
        sum1 = fold(sum1);
        sum2 = fold(sum2);
    }
    if (length > 0 && (length & 1)) {
        // An odd last byte is added unsigned: 0xFF adds 255, while the word 0xFFFF adds -1.
        sum1 += bytes[length - 1];
        sum2 += sum1;
    }
    return (fold(sum2) << 16) | fold(sum1);
}

RollbackSync::~RollbackSync() {
    for (SavedFrame& f : frames) {
        if (f.state && callbacks) callbacks->Free(f.state);
        if (f.ids && callbacks) callbacks->Free(f.ids);
        f.state = nullptr;
        f.ids = nullptr;
    }
    delete[] queues;
}

void RollbackSync::Init(const RollbackSyncConfig& configuration) {
    config = configuration;
    callbacks = configuration.callbacks;
    frameCount = 0;
    delete[] queues;
    queues = nullptr;
    if (config.playerCount > 0) {
        queues = new InputQueue[config.playerCount];
        for (int32_t i = 0; i < config.playerCount; ++i) queues[i].Init(i, config.inputSize);
    }
}

void RollbackSync::SaveCurrentFrame() {
    // A state can be loaded until the save made kRollbackSavedFrames frames later takes over its
    // slot.
    SavedFrame& slot = frames[frameCount % kRollbackSavedFrames];
    if (slot.state) {
        callbacks->Free(slot.state);
        slot.state = nullptr;
    }
    if (slot.ids) {
        callbacks->Free(slot.ids);
        slot.ids = nullptr;
    }
    slot.frame = frameCount;
    // Pointers and lengths are cleared before the call, so a SaveState that stores nothing leaves
    // an empty slot, which LoadFrame refuses.
    slot.stateLength = 0;
    slot.idsLength = 0;
    callbacks->SaveState(&slot.state, &slot.stateLength, &slot.ids, &slot.idsLength);
    slot.checksum = slot.state ? Rollback_Checksum(slot.state, slot.stateLength) : Rollback_Checksum(nullptr, 0);
    Rollback_Log("=== Saved frame info %d (size: %d  checksum: %08x).\n", frameCount, slot.stateLength, slot.checksum);
    lastSavedFrame = frameCount;
}

void RollbackSync::LoadFrame(int32_t frame) {
    // A negative frame is looked up in slot 0, since a negative remainder would index before the
    // array.
    SavedFrame& slot = frames[(frame < 0 ? 0 : frame) % kRollbackSavedFrames];
    if (slot.frame != frame) Rollback_Assert("state->frame == frame", "multiplayer/lib/sync", 273);
    Rollback_Log("=== Loading frame info %d (size: %d  checksum: %08x).\n", frame, slot.stateLength, slot.checksum);
    if (!slot.state || !slot.stateLength)
        Rollback_Assert("state->state && state->state_size", "multiplayer/lib/sync", 277);
    callbacks->LoadState(slot.state, slot.stateLength, slot.ids, slot.idsLength);
    // Play resumes from here, so saving the next frame replaces the state that the earlier run
    // left in that slot.
    frameCount = frame;
    lastSavedFrame = frame;
}

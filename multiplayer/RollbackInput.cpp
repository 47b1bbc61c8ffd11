/*
 * Packs keys, mouse and gamepad into a string of bits and unpacks such bits into a struct of named
 * fields. A definition, parsed from a script struct or filled with defaults, lists labels and
 * constants sorted by constant. No bit positions are stored: an entry starts where the widths
 * before it end, so packing and unpacking must walk the same definition. Rollback_ReadLocalInput
 * packs the live devices, while Rollback_BuildPlayerInput compares a player's current and previous
 * bytes. The definition must be in place before Rollback_SetupInputBuffers, which takes its sizes
 * from g_RollbackInputSize.
 */
#include "multiplayer/RollbackInput.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "core/ConsoleOutput.h"
#include "input/Gamepad.h"
#include "input/GamepadDevice.h"
#include "input/InputState.h"
#include "multiplayer/lib/game_input.h"
#include "rooms/MouseRoomPosition.h"
#include "script/Error.h"
#include "script/ObjectModel.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/TextParse.h"
#include "script/Variable.h"

// Kept sorted by constant. It changes only together with g_RollbackInputSize, because the size is
// worked out from these entries.
std::vector<RollbackInputEntry> g_RollbackInputDefinition;
// Whole bytes for one player's input, rounded up from the sum of the entries' bit widths.
int32_t g_RollbackInputSize = 0;
RollbackInputBuffers g_RollbackInputBuffers;
std::map<int32_t, std::vector<RollbackInputEntry>> g_RollbackMockInput;

namespace {

// Number of bits needed to hold v, and 0 for 0: 250 gives 8, 500 gives 9 and 16000 gives 14.
int32_t Digits(uint32_t v) {
    int32_t n = 0;
    for (; v; v >>= 1) ++n;
    return n;
}
const int32_t kTriggerBits = Digits(250);
const int32_t kAxisBits = Digits(500);
const int32_t kWindowBits = Digits(16000);
constexpr int32_t kMaxInputBits = GAMEINPUT_MAX_BYTES * 8;

// The gap at 32775 and 32776 is left for the triggers, which carry a value of several bits instead
// of one.
bool IsGamepadButton(int32_t c) { return (c >= 32769 && c <= 32774) || (c >= 32777 && c <= 32784); }
bool IsTrigger(int32_t c) { return c == 32775 || c == 32776; }
bool IsAxis(int32_t c) { return c >= 32785 && c <= 32788; }

// Only slot 0 is ever read, and the result is null when no gamepad is counted, so callers must
// test it.
GamepadDevice* Pad() { return Gamepad_Count() > 0 ? Gamepad_Slot(0) : nullptr; }

// Axes 1 and 3 are asked for with bit 0x8000 set: 32786 becomes 0x8001, while 32785 stays 0.
float AxisOf(GamepadDevice* pad, int32_t c) {
    const int32_t axis = c - 32785;
    return pad->AxisValue(axis | ((axis == 1 || axis == 3) ? 0x8000 : 0));
}

void RoomMouse(int32_t* x, int32_t* y) {
    *x = g_InputState.deviceX[0];
    *y = g_InputState.deviceY[0];
    Mouse_GetRoomPosition(x, y);
}

// Walks the slots of the property table, so the order is the table's and not the order the script
// wrote. A null object or an empty table makes no calls, and unset values are skipped.
template <typename F> void EachProperty(ScriptObject* o, F f) {
    PropertyMap* map = o ? o->properties : nullptr;
    if (!map || !map->entries) return;
    for (int32_t i = 0; i < map->capacity; ++i) {
        if (!map->IsUsed(i)) continue;
        RValue* v = map->entries[i].value;
        if (!v || RValue_IsUnset(v)) continue;
        const char* name = Variable_GetName(static_cast<int32_t>(map->entries[i].key));
        f(name ? name : "", v);
    }
}

bool HasProperties(ScriptObject* o) {
    bool any = false;
    EachProperty(o, [&](const char*, RValue*) { any = true; });
    return any;
}

bool IsNumber(const RValue* v) {
    switch (RValue_GetKind(v)) {
        case RVK_Number: case RVK_Int32: case RVK_Int64: case RVK_Bool: return true;
        default: return false;
    }
}

}  // namespace

// The one source of widths: the size, the packing and the unpacking all add up these numbers, so a
// change here moves every later entry. Constants of no listed kind take one bit, as keyboard keys
// do.
int32_t Rollback_InputBitWidth(int32_t c) {
    if (c >= 1 && c <= 5) return 1;
    if (IsGamepadButton(c)) return 1;
    if (IsTrigger(c)) return kTriggerBits;
    if (IsAxis(c)) return kAxisBits;
    // Room coordinates can be negative, so they take the full 32 bits and are cast back to signed
    // when unpacked.
    if (c == 40960 || c == 40961) return 32;
    if (c == 40962 || c == 40963) return kWindowBits;
    return 1;
}

void Rollback_ParseInputDefinition(ScriptObject* definition) {
    if (!HasProperties(definition)) {
        Error_Raise("Empty input definition.");
        return;
    }
    // The definition is made apart and put in place at the end: an error that ends the parse (a game's code is
    // then left by an exception) leaves the definition before it, never a part of the new one beside the input
    // size of the old.
    std::vector<RollbackInputEntry> entries;
    std::set<int32_t> seen;
    int32_t bits = 0;
    // One label may be added several times with different constants, as an array such as [38, 87]
    // does; the constant is what must be unique.
    auto add = [&](const char* label, int32_t constant) {
        if (seen.count(constant)) Error_Raise("Input definition contains constant %d twice which is not allowed.", constant);
        seen.insert(constant);
        bits += Rollback_InputBitWidth(constant);
        g_DebugConsole.Output("Pushing '%s' with keycode '%d' to input definition, size %d bits.\n", label, constant,
                              bits);
        entries.push_back({label, constant});
    };
    EachProperty(definition, [&](const char* label, RValue* v) {
        if (IsNumber(v)) {
            add(label, Double_Trunc32(RValue_GetReal(v)));
        } else if (RValue_GetKind(v) == RVK_Array && v->arr) {
            for (int32_t i = 0; i < v->arr->length; ++i) {
                RValue* e = &v->arr->items[i];
                if (!IsNumber(e)) {
                    Error_Raise("Input definition with label %s is not a real value or array of reals.", label);
                    continue;
                }
                add(label, Double_Trunc32(RValue_GetReal(e)));
            }
        } else {
            Error_Raise("Input definition with label %s is not a real value or array of reals.", label);
        }
    });
    // The sessions carry 30 bytes of each player's input: a longer definition would lose its last bits and put
    // every player's input after the first at the wrong place, so it is refused and the one before stays.
    if (bits > kMaxInputBits) {
        Error_Raise("Input definition uses %d bits, more than the %d bits of a player's input.", bits, kMaxInputBits);
        return;
    }
    // Sorting makes the bit layout depend on the constants alone, not on the table order in which
    // the properties were visited.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RollbackInputEntry& a, const RollbackInputEntry& b) { return a.constant < b.constant; });
    g_RollbackInputDefinition = std::move(entries);
    // Rounds up to whole bytes: a trigger, an axis and a key make 8 + 9 + 1 = 18 bits, which is 3
    // bytes.
    g_RollbackInputSize = (bits + 7) / 8;
}

// Does nothing once a definition exists, so a parsed one is never replaced by the defaults.
void Rollback_DefaultInputDefinition() {
    if (!g_RollbackInputDefinition.empty()) return;
    g_RollbackInputDefinition = {{"w", 87},     {"a", 65},    {"s", 83},    {"d", 68},
                                 {"z", 90},     {"x", 88},    {"c", 67},    {"space", 32},
                                 {"up", 38},    {"left", 37}, {"down", 40}, {"right", 39}};
    std::stable_sort(g_RollbackInputDefinition.begin(), g_RollbackInputDefinition.end(),
                     [](const RollbackInputEntry& a, const RollbackInputEntry& b) { return a.constant < b.constant; });
    // Twelve keys of one bit each are 12 bits, rounded up to 2 bytes; this number has to follow
    // the list above.
    g_RollbackInputSize = 2;
}

// Replaces the player's whole earlier list, and only after every property was visited. Unlike the
// input definition it takes no arrays, does not refuse repeated constants and stays unsorted.
void Rollback_ParseMockInput(int32_t player, ScriptObject* definition) {
    if (!HasProperties(definition)) {
        Error_Raise("Empty mock input definition for player_id %d.", player);
        return;
    }
    std::vector<RollbackInputEntry> list;
    EachProperty(definition, [&](const char* label, RValue* v) {
        if (!IsNumber(v)) Error_Raise("Mock definition contains non-real value.");
        const int32_t key = Double_Trunc32(RValue_GetReal(v));
        g_DebugConsole.Output("Pushing '%s' with keycode '%d' to mock input definition for player_id %d.\n", label,
                              key, player);
        list.push_back({label, key});
    });
    g_RollbackMockInput[player] = std::move(list);
}

// The count n must not be negative, since it is cast to an unsigned size. The block buffers get
// one input-sized slot for each player.
void Rollback_SetupInputBuffers(int32_t n) {
    RollbackInputBuffers& b = g_RollbackInputBuffers;
    const size_t size = static_cast<size_t>(std::max(g_RollbackInputSize, 0));
    auto fit = [](std::vector<uint8_t>& v, size_t s) {
        // A buffer that already has the right size keeps its bytes, so repeating the call with the
        // same definition and player count clears nothing.
        if (v.size() != s) v.assign(s, 0);
    };
    b.playerCount = n;
    b.current.resize(static_cast<size_t>(n));
    b.previous.resize(static_cast<size_t>(n));
    fit(b.local, size);
    for (auto& v : b.current) fit(v, size);
    for (auto& v : b.previous) fit(v, size);
    fit(b.block, size * static_cast<size_t>(n));
    fit(b.previousBlock, size * static_cast<size_t>(n));
}

// The input definition and its size stay, so the buffers can be set up again without parsing.
void Rollback_ClearInputBuffers() {
    g_RollbackMockInput.clear();
    g_RollbackInputBuffers = RollbackInputBuffers{};
}

// Writes the highest bit of the value first but fills each byte from its lowest bit. Value 5 (101)
// with width 3 at position 6 sets bit 6 of byte 0 and bit 0 of byte 1. Bits are only set, never
// cleared, so the target must start as zeros.
void Rollback_WriteBits(uint8_t* bytes, int32_t position, int32_t width, uint32_t value) {
    for (int32_t i = 0; i < width; ++i) {
        const int32_t b = position + i;
        if ((value >> (width - 1 - i)) & 1u) bytes[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
    }
}

// Mirrors Rollback_WriteBits: the first bit read ends up highest, so the same position and width
// give the value back. The caller must make sure the range lies inside the bytes.
uint32_t Rollback_ReadBits(const uint8_t* bytes, int32_t position, int32_t width) {
    uint32_t v = 0;
    for (int32_t i = 0; i < width; ++i) {
        const int32_t b = position + i;
        v = (v << 1) | ((bytes[b / 8] >> (b % 8)) & 1u);
    }
    return v;
}

// The result must fit the width that Rollback_InputBitWidth gives for the same constant, as higher
// bits are not written. Without a gamepad, its constants give 0.
uint32_t Rollback_PackedValue(int32_t c) {
    const InputFrameState& f = g_InputState.frame;
    if (c >= 1 && c <= 5) return f.buttonDown[0][c - 1] ? 1 : 0;
    if (IsGamepadButton(c) || IsTrigger(c) || IsAxis(c)) {
        GamepadDevice* pad = Pad();
        if (!pad) return 0;
        if (IsGamepadButton(c)) return pad->ButtonDown(Gamepad_TranslateButton(0, c)) ? 1 : 0;
        // Scales 0 to 1 up to 0 to 250 and drops the fraction: 0.5 is sent as 125 and unpacked as
        // 125 / 250 = 0.5.
        if (IsTrigger(c)) return static_cast<uint32_t>(std::max(0.0f, pad->ButtonValue(Gamepad_TranslateButton(0, c)) * 250.0f));
        // Shifts -1 to 1 onto 0 to 500, so a centred stick is sent as 250 and unpacks to exactly
        // 0. The clamp keeps the number within its 9 bits.
        return static_cast<uint32_t>(std::clamp((AxisOf(pad, c) + 1.0f) * 500.0f * 0.5f, 0.0f, 500.0f));
    }
    if (c == 40960 || c == 40961) {
        // Each coordinate is converted on its own: room x of the window point (x, 0), room y of (0, y).
        const bool isX = c == 40960;
        int32_t x = isX ? g_InputState.deviceX[0] : 0, y = isX ? 0 : g_InputState.deviceY[0];
        Mouse_GetRoomPosition(&x, &y);
        return static_cast<uint32_t>(isX ? x : y);
    }
    if (c == 40962) return static_cast<uint32_t>(g_InputState.deviceX[0]) & ((1u << kWindowBits) - 1);
    if (c == 40963) return static_cast<uint32_t>(g_InputState.deviceY[0]) & ((1u << kWindowBits) - 1);
    if (c == 40964) return f.wheelUp[0] ? 1 : 0;
    if (c == 40965) return f.wheelDown[0] ? 1 : 0;
    if (c >= 0 && c < 256) return f.keyDown[c] ? 1 : 0;
    return 0;
}

// The returned pointer looks into the shared local buffer, so it holds only until that buffer is
// next refilled, resized or cleared.
std::pair<const uint8_t*, int32_t> Rollback_ReadLocalInput() {
    std::vector<uint8_t>& local = g_RollbackInputBuffers.local;
    // Zeroed on every call because Rollback_WriteBits cannot clear a bit left from the frame
    // before.
    local.assign(static_cast<size_t>(std::max(g_RollbackInputSize, 0)), 0);
    int32_t position = 0;
    for (const RollbackInputEntry& e : g_RollbackInputDefinition) {
        const int32_t w = Rollback_InputBitWidth(e.constant);
        if (position + w > static_cast<int32_t>(local.size()) * 8) break;
        Rollback_WriteBits(local.data(), position, w, Rollback_PackedValue(e.constant));
        position += w;
    }
    return {local.data(), static_cast<int32_t>(local.size())};
}

// Fields come from the packed bytes first; in a sync test the player's mock entries are then
// written over fields of the same name.
void Rollback_BuildPlayerInput(int32_t player, bool syncTest, RValue* result) {
    ScriptObject* s = Object_InitStruct(result);
    RollbackInputBuffers& b = g_RollbackInputBuffers;
    if (player < 0 || player >= b.playerCount) {
        Error_Raise("Input player_id %d is out of range.", player);
        return;
    }
    const std::vector<uint8_t>& now = b.current[static_cast<size_t>(player)];
    const std::vector<uint8_t>& before = b.previous[static_cast<size_t>(player)];
    // A field keeps the first non-zero value its entries give, in definition order.
    std::vector<std::pair<std::string, double>> fields;
    auto put = [&](const std::string& name, double v) {
        for (auto& f : fields)
            if (f.first == name) {
                // Lets several entries share a label: with keys 38 and 87 both under "up", the
                // field is 1 when either is down. A centred axis counts as zero too, so a later
                // entry may replace it.
                if (f.second == 0) f.second = v;
                return;
            }
        fields.push_back({name, v});
    };
    int32_t position = 0;
    const int32_t limit = static_cast<int32_t>(now.size()) * 8;
    for (const RollbackInputEntry& e : g_RollbackInputDefinition) {
        const int32_t w = Rollback_InputBitWidth(e.constant);
        if (position + w > limit) break;
        const uint32_t v = Rollback_ReadBits(now.data(), position, w);
        if (w == 1) {
            // With no previous bytes of matching length the entry counts as up before, so a held
            // button is reported as pressed.
            const uint32_t was = before.size() == now.size() ? Rollback_ReadBits(before.data(), position, 1) : 0;
            put(e.label, v);
            put(e.label + "_pressed", (v && !was) ? 1 : 0);
            put(e.label + "_released", (!v && was) ? 1 : 0);
        } else if (IsTrigger(e.constant)) {
            put(e.label, v / 250.0);
        } else if (IsAxis(e.constant)) {
            put(e.label, v / 500.0 * 2 - 1);
        } else {
            put(e.label, e.constant == 40960 || e.constant == 40961 ? static_cast<double>(static_cast<int32_t>(v))
                                                                    : static_cast<double>(v));
        }
        // Has to advance by the full width for every kind of entry, or all later fields would be
        // read from the wrong bits.
        position += w;
    }
    for (auto& f : fields) s->SetReal(f.first.c_str(), f.second);
    if (!syncTest) return;
    auto mock = g_RollbackMockInput.find(player);
    if (mock == g_RollbackMockInput.end()) return;
    const InputFrameState& fs = g_InputState.frame;
    // Mock values come from the live devices without packing, so triggers and axes keep their full
    // precision. Entries sharing a label are not merged here: the last one written stays.
    for (const RollbackInputEntry& m : mock->second) {
        const std::string& l = m.label;
        const int32_t c = m.constant;
        auto three = [&](bool held, bool pressed, bool released) {
            s->SetBool(l.c_str(), held);
            s->SetBool((l + "_pressed").c_str(), pressed);
            s->SetBool((l + "_released").c_str(), released);
        };
        if (c >= 1 && c <= 5) {
            three(fs.buttonDown[0][c - 1], fs.buttonPressed[0][c - 1], fs.buttonReleased[0][c - 1]);
        } else if (IsGamepadButton(c)) {
            // With no gamepad connected nothing is written, and the fields keep what the packed
            // input gave them, if anything.
            if (GamepadDevice* pad = Pad()) {
                const int32_t in = Gamepad_TranslateButton(0, c);
                three(pad->ButtonDown(in), pad->ButtonPressed(in), pad->ButtonReleased(in));
            }
        } else if (IsTrigger(c)) {
            if (GamepadDevice* pad = Pad()) s->SetReal(l.c_str(), pad->ButtonValue(Gamepad_TranslateButton(0, c)));
        } else if (IsAxis(c)) {
            if (GamepadDevice* pad = Pad()) s->SetReal(l.c_str(), AxisOf(pad, c));
        } else if (c == 40960 || c == 40961) {
            int32_t x, y;
            RoomMouse(&x, &y);
            s->SetReal(l.c_str(), c == 40960 ? x : y);
        } else if (c == 40962 || c == 40963) {
            s->SetReal(l.c_str(), c == 40962 ? g_InputState.deviceX[0] : g_InputState.deviceY[0]);
        } else if (c >= 0 && c < 256) {
            three(fs.keyDown[c], fs.keyPressed[c], fs.keyReleased[c]);
        } else {
            three(false, false, false);
        }
    }
}

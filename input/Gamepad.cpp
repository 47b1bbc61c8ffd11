/*
 * Keeps the table that turns a script's pad number into a device record, and builds it and tears
 * it down. Records have two owners: those made for slots 0..3 belong to the table, while the
 * DirectInput ones belong to g_dinputSlots and are merely pointed at from the table and the free
 * stack. Code that deletes through the table therefore asks IsDInputDevice first. Gamepad_Init
 * loads the libraries and then calls Gamepad_CreateSlots, which Gamepad_Shutdown undoes. The
 * translation functions turn script constants into the input numbers that GamepadDevice reads.
 */
#include "input/Gamepad.h"

#include <algorithm>
#include <new>

#include "core/ConsoleOutput.h"
#include "ds/DSMap.h"
#include "input/DirectInput.h"
#include "input/GamepadDevice.h"
#include "input/GamepadMapping.h"
#include "input/InputHooks.h"
#include "input/XInput.h"

namespace {

using DeviceTable = std::vector<GamepadDevice*>;

// A table made in static storage and never destroyed at exit: the records it holds stay reachable in a run that ends
// without the input shut-down. Making it allocates nothing, so it does not depend on the memory manager's start.
template <int Tag>
DeviceTable& LastingTable() {
    alignas(DeviceTable) static unsigned char storage[sizeof(DeviceTable)];
    // Each Tag is its own instantiation with its own storage, so the three tables stay separate
    // although they share a type.
    static DeviceTable* table = new (storage) DeviceTable();
    return *table;
}

}  // namespace

DeviceTable& g_GamepadSlots = LastingTable<0>();

namespace {

// The eight DirectInput records in slot order (owned here), and the stack of those without a device.
DeviceTable& g_dinputSlots = LastingTable<1>();
DeviceTable& g_freeStack = LastingTable<2>();  // the top is the back

void FreeDInputDevices() {
    // Slots of the table that hold these records are emptied with them.
    for (GamepadDevice*& slot : g_GamepadSlots)
        if (std::find(g_dinputSlots.begin(), g_dinputSlots.end(), slot) != g_dinputSlots.end()) slot = nullptr;
    // The table entries were emptied above while the pointers could still be matched against
    // g_dinputSlots; after this loop nothing may follow them.
    for (GamepadDevice* d : g_dinputSlots) delete d;
    g_dinputSlots.clear();
    g_freeStack.clear();
}

bool IsDInputDevice(const GamepadDevice* d) {
    return std::find(g_dinputSlots.begin(), g_dinputSlots.end(), d) != g_dinputSlots.end();
}

}  // namespace

int32_t Gamepad_Count() { return static_cast<int32_t>(g_GamepadSlots.size()); }

GamepadDevice* Gamepad_Slot(int32_t index) {
    if (index < 0 || index >= Gamepad_Count()) return nullptr;
    return g_GamepadSlots[static_cast<size_t>(index)];
}

// A linear search by pointer. A null device matches the first empty entry rather than giving -1.
int32_t Gamepad_SlotIndexOf(const GamepadDevice* device) {
    for (size_t i = 0; i < g_GamepadSlots.size(); ++i)
        if (g_GamepadSlots[i] == device) return static_cast<int32_t>(i);
    return -1;
}

void Gamepad_CreateDInputDevices() {
    FreeDInputDevices();
    for (int32_t i = 0; i < kGamepadDInputSlots; ++i) g_dinputSlots.push_back(new GamepadDevice(128, 40));
    // Pushed from 7 down to 0, so the record of slot 0 ends at the back and is popped first.
    for (int32_t i = kGamepadDInputSlots; i-- > 0;) g_freeStack.push_back(g_dinputSlots[static_cast<size_t>(i)]);
}

GamepadDevice* Gamepad_DInputDevice(int32_t i) {
    if (i < 0 || i >= static_cast<int32_t>(g_dinputSlots.size())) return nullptr;
    return g_dinputSlots[static_cast<size_t>(i)];
}

GamepadDevice* Gamepad_PopFreeDInputSlot() {
    if (g_freeStack.empty()) return nullptr;
    GamepadDevice* d = g_freeStack.back();
    g_freeStack.pop_back();
    return d;
}

// Null is ignored, so the result of a pop from an empty stack can be passed straight back. A
// record must not already be on the stack.
void Gamepad_PushFreeDInputSlot(GamepadDevice* device) {
    if (device) g_freeStack.push_back(device);
}

int32_t Gamepad_FreeDInputSlotCount() { return static_cast<int32_t>(g_freeStack.size()); }

void Gamepad_SetCount(int32_t count) {
    // Printed before the clamp, so a negative count shows as it was given.
    g_OutputConsole.Output("Attempting to set gamepadcount to %d\n", count);
    if (count < 0) count = 0;
    if (count == Gamepad_Count()) return;
    // Shrinking drops pointers without deleting records; the DirectInput ones stay owned by
    // g_dinputSlots.
    g_GamepadSlots.resize(static_cast<size_t>(count), nullptr);
}

void Gamepad_CreateSlots(int32_t n) {
    // With n = 8 the table gets 12 entries: 0..3 for XInput and 4..11 for DirectInput.
    Gamepad_SetCount(n + kGamepadXInputSlots);
    for (int32_t i = 0; i < kGamepadXInputSlots; ++i) {
        GamepadDevice*& slot = g_GamepadSlots[static_cast<size_t>(i)];
        // A second call replaces the old XInput records; a DirectInput record found here is left
        // to its owner.
        if (slot && !IsDInputDevice(slot)) delete slot;
        slot = new GamepadDevice(16, 4);
    }
    if (n > 0) {
        // Records made earlier are kept and reused; new ones are made only when there are none.
        if (g_dinputSlots.empty()) Gamepad_CreateDInputDevices();
        if (!g_InputHooks.noDirectInput) DInput_AssignSlots(n);
        // The second bound leaves entries past the eighth record null when n is larger.
        for (int32_t i = 0; i < n && i < static_cast<int32_t>(g_dinputSlots.size()); ++i)
            g_GamepadSlots[static_cast<size_t>(kGamepadXInputSlots + i)] = g_dinputSlots[static_cast<size_t>(i)];
    }
    // Runs last because it needs the XInput records in place.
    Gamepad_XInputDetect();
}

void Gamepad_Init() {
    // The mapping database, filled when a device first looks up its mapping. Its file is looked for in the save
    // area, which is known once the game data has been read.
    GamepadMapping_FreeDatabase();
    GamepadMapping_InitDatabaseOnFirstUse();
    Gamepad_XInputLoad();
    if (g_InputHooks.noDirectInput) {
        Gamepad_CreateSlots(0);
        return;
    }
    switch (DInput_Start()) {
        // Without the library the table still gets its 12 entries, so the XInput pads work and the
        // slot numbers stay the same.
        case kDInputStart_NoLibrary:
            Gamepad_CreateSlots(kGamepadDInputSlots);
            break;
        case kDInputStart_Failed:
            break;
        case kDInputStart_Ready:
            Gamepad_CreateSlots(kGamepadDInputSlots);
            break;
    }
}

void Gamepad_Shutdown() {
    for (GamepadDevice*& d : g_GamepadSlots) {
        if (d && !IsDInputDevice(d)) delete d;
        // Emptied at once, so no entry keeps a deleted pointer while the rest are freed.
        d = nullptr;
    }
    g_GamepadSlots.clear();
    FreeDInputDevices();
    DInput_Shutdown();
}

void Gamepad_PostDiscoveredForConnected() {
    for (size_t i = 0; i < g_GamepadSlots.size(); ++i) {
        const GamepadDevice* d = g_GamepadSlots[i];
        if (!d || !d->connected) continue;
        // Two entries follow, each a key, a number and a text; pad_index passes a null text
        // because its value is the number.
        int32_t map = DSMap_CreateFromValues(2, "event_type", 0.0, "gamepad discovered", "pad_index",
                                             static_cast<double>(i), nullptr);
        InputHooks_PostEventMap(map, kAsyncKind_System);
    }
}

int32_t Gamepad_TranslateButton(int32_t slot, int32_t value) {
    // Values below 32768 are raw input numbers and pass through unchanged.
    if (value < 32768) return value;
    if (slot >= 0 && slot < kGamepadXInputSlots) {
        static const int32_t kXInput[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
        // Slot 0 with 32769 takes entry 0 and gives button 12; 32784 takes entry 15 and gives
        // button 3. Other constants give -1, which reads as nothing.
        if (value >= 32769 && value <= 32784) return kXInput[value - 32769];
        return -1;
    }
    if (value >= 32769 && value <= 32784) return value - 32769;
    // The second run of constants continues after the first sixteen buttons: 32799 gives 16 and
    // 32810 gives 27.
    if (value >= 32799 && value <= 32810) return value - 32799 + 16;
    return value;
}

int32_t Gamepad_TranslateAxis(int32_t slot, int32_t value) {
    if (value < 32768) return value;
    if (slot >= 0 && slot < kGamepadXInputSlots) {
        switch (value) {
            case 32785: return 0;
            case 32786: return 0x8001;
            // Bit 0x8000 asks AxisValue to flip the sign, so this is axis 1 inverted; 0x8003 is
            // axis 3 inverted.
            case 32787: return 2;
            case 32788: return 0x8003;
            default: return 0;
        }
    }
    if (value >= 32785 && value <= 32788) return value - 32785;
    return value;
}

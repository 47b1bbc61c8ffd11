#pragma once
// The epoch that the quick way into a script call checks a code block against, in place of the global states that
// rule that way out. It changes whenever one of them may have changed: a bytecode record destroyed (a new record
// may take its address, as g_BytecodeEpoch counts), tracing or the profiler switched. The full way into a call
// stamps a block with the epoch when it finds the block checked and none of those states on (CodeBlock::quickEpoch);
// a block whose stamp is the current epoch so needs none of those tests again.
#include <cstdint>

// Never 0, the stamp of a block the full way has not stamped.
inline uint32_t g_QuickCallEpoch = 1;
inline void QuickCallEpoch_Change() {
    if (++g_QuickCallEpoch == 0) g_QuickCallEpoch = 1;
}

// A global switch that the quick way into a call rules out while it is on: read as a bool, and a store that
// changes it starts a new epoch, so that no block stamped before it takes the quick way. (A store of the value it
// holds starts none: the main loop stores the profiler's switch every frame.)
class QuickCallSwitch {
public:
    constexpr QuickCallSwitch() = default;
    operator bool() const { return on_; }
    QuickCallSwitch& operator=(bool on) {
        if (on != on_) {
            on_ = on;
            QuickCallEpoch_Change();
        }
        return *this;
    }

private:
    bool on_ = false;
};

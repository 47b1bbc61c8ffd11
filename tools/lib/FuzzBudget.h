#pragma once
// The branch budget of a fuzz run: the virtual machine calls its pump hook every 4,096 branches, and a run whose
// pump has been called budget times ends in a script error at every further branch, also while errors are
// suppressed, so that a fuzzed endless loop ends.
#include "script/Error.h"
#include "script/vm/VM.h"

inline void FuzzBudget_Pump(int& calls, int budget) {
    if (++calls < budget) return;
    g_VMBranchCount = 0xfff;
    struct Restore {
        bool saved = g_ErrorSuppress;
        ~Restore() { g_ErrorSuppress = saved; }
    } restore;
    g_ErrorSuppress = false;
    Error_Raise("fuzz: branch budget spent");
}

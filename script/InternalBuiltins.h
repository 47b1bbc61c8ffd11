#pragma once
// The internal built-ins of compiled code ("@@NewBVLObject@@", "@@try_hook@@", "$PRINT", "$FAIL", ...).

// Appends the internal built-ins to the built-in function table (called within the "Nubo.." group).
void Internal_RegisterBuiltins();

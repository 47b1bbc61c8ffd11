#include "input/IO.h"

// No input devices are connected yet: there is no state to prepare.
void IO_Init() {}
void IO_Clear() {}

#include "input/InteractionFunctions.h"

#include "input/DebugInputFunctions.h"
#include "input/Gesture.h"
#include "input/KeyboardFunctions.h"
#include "input/MouseFunctions.h"
#include "input/VirtualKeys.h"

void InitInteractionFunctions() {
    InitKeyboardFunctions();
    InitMouseFunctions();
    InitGestureFunctions();
}

void InitInputNuboFunctions() {
    InitDeviceMouseFunctions();
    InitVirtualKeyFunctions();
    InitDebugInputFunctions();
}

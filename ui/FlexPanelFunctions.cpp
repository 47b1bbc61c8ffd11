#include "ui/FlexPanelFunctions.h"

// Flex panels are not built yet: there is nothing to register.
void InitFlexPanelFunctions() {}

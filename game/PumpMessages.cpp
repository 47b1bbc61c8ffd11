#include "game/PumpMessages.h"

// No window exists yet, so there are no messages to deliver.
void PumpMessages() {}

/*
 * Defines the library's manager pointer, which starts out null.
 */
#include "ZQAL/src/DecodingManager.h"

DecodingManager* g_DecodingManager = nullptr;

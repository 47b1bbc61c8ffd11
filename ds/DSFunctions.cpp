/*
 * Registers the ds_* built-ins through one registrar per group; grids take two, because their
 * region, disk and statistics functions register apart from the basic ones.
 */
#include "ds/DSFunctions.h"

#include "ds/DS.h"
#include "ds/DSGrid.h"
#include "ds/DSList.h"
#include "ds/DSMap.h"
#include "ds/DSPriority.h"
#include "ds/DSQueue.h"
#include "ds/DSStack.h"

void InitDSFunctions() {
    DS_RegisterBuiltins();
    DSMap_RegisterBuiltins();
    DSList_RegisterBuiltins();
    DSStack_RegisterBuiltins();
    DSQueue_RegisterBuiltins();
    DSPriority_RegisterBuiltins();
    DSGrid_RegisterBuiltins();
    DSGridRegion_RegisterBuiltins();
}

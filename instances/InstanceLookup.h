#pragma once
// The instance lookups the variable layer runs for reads and writes on object indices, instance ids and all
// (script/VariableAccess.h): installed when the object tables are set up.
//
//   InstanceLookup_InstallHooks();   // done by Object_RegisterChunk
void InstanceLookup_InstallHooks();

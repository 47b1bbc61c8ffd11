#pragma once
// The machine-bound map save (ds_map_secure_save, ds_map_secure_load and their buffer forms, registered in the
// "DS.." group): an 80-character machine tag, computed from the machine's identity, followed by the map's JSON
// text and its terminating zero byte in base64. Loading refuses data whose tag is not this machine's; the JSON
// text is only encoded, not enciphered.
#include <cstddef>
#include <cstdint>
#include <string>

// What the save needs of the platform services, filled by the game at start-up: the machine's identity text
// (null, or an empty text: the identity of machines without one, "NOT SUPPORTED").
struct MapSaveHooks {
    std::string (*machineId)();
};
extern MapSaveHooks g_MapSaveHooks;

constexpr size_t kMapSaveTagLength = 80;

// The tag of an identity text (the machine's own when none is given): 80 lower-case hexadecimal digits.
std::string MapSave_BuildMachineTag();
std::string MapSave_BuildMachineTagFor(const std::string& machineId);
// Whether the first 80 characters of text are this machine's tag (compared in ten pieces of 8).
bool MapSave_CheckMachineTag(const char* text);

// The saved data of the map with that id ("{ }" for no map): tag, then base64 of the JSON text and its zero.
// builtin names the built-in saving, for the writer's errors.
std::string MapSave_Build(int32_t mapId, const char* builtin);
// The id of a new map read from saved data, or -1 (too short, another machine's tag, or text that gives no map).
int32_t MapSave_Load(const uint8_t* data, size_t size);

void MapSecureSave_Register();

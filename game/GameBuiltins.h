#pragma once
// The room and game control built-ins and the registrar of the "Game.." group, which also registers the motion,
// collision and instance built-ins.
#include <cstdint>
#include <string>

struct RValue;
class CInstance;

// Registers the "Game.." group.
void InitGameFunctions();

// game_change's working directory resolved under the current directory: "" for the current directory itself,
// else "/" and the normalised relative path. False when the text leaves the current directory (an absolute path
// elsewhere, or ".." above it).
bool GameChange_ResolveWorkingDirectory(const char* text, const std::string& currentDirectory, std::string* out);

void F_RoomGoto(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RoomGotoPrevious(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RoomGotoNext(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RoomPrevious(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RoomNext(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RoomRestart(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GameEnd(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GameRestart(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GameLoad(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GameSave(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GameSaveBuffer(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GameLoadBuffer(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GameChange(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Sleep(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SchedulerResolutionSet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SchedulerResolutionGet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

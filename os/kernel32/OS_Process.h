// Processes, inheritable shared memory and the environment on this platform.
//
// Shared memory is an anonymous memory file: its handle is a descriptor number that a child process
// started with OS_Process_Spawn inherits when it is named in the spawn's handle list (and only then).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Makes an anonymous shared memory object of size bytes, zero-filled, not inherited by default.
// 0 and the handle, or the system error.
int OS_SharedMemory_Create(size_t size, int* handle);
// Maps size bytes of the object read-write. 0 and the address, or the system error (EINVAL when the
// handle is no shared memory object of at least size bytes).
int OS_SharedMemory_Map(int handle, size_t size, void** address);
void OS_SharedMemory_Unmap(void* address, size_t size);
// Keeps the handle from being passed on to programs this process starts later.
void OS_Handle_SetNotInherited(int handle);
void OS_Handle_Close(int handle);

// Environment of this process.
bool OS_GetEnvironmentVariable(const char* name, std::string* value);
void OS_SetEnvironmentVariable(const char* name, const char* value);
void OS_RemoveEnvironmentVariable(const char* name);

// Starts the program at path with the argument list (arguments[0] is the program's name as it sees
// it) in the given working directory (null: this one), with this process's environment. Only the
// handles listed in inheritHandles are passed on. Never through a shell. 0 and the process id, or the
// system error.
int OS_Process_Spawn(const char* path, const std::vector<std::string>& arguments, const char* workingDirectory,
                     const std::vector<int>& inheritHandles, int* processId);
// True while the process runs; a process that has ended is reaped (its exit status, when exitStatus is
// given, is stored there: the exit code, or 128 + the signal number).
bool OS_Process_IsRunning(int processId, int* exitStatus = nullptr);
// Runs the program at path with the argument list to its end, never through a shell, and collects what it writes
// on its standard output (at most maxOutput bytes are kept). 0 with the exit status (the exit code, or 128 + the
// signal number), or the system error when it could not be started.
int OS_Process_Run(const char* path, const std::vector<std::string>& arguments, std::string* output,
                   int* exitStatus, size_t maxOutput = 1 << 20);
// Starts the program at path with the argument list, never through a shell, its standard output going into a pipe
// whose reading end is the output handle (closed with OS_Handle_Close). 0 and the process id, or the system error.
int OS_Process_StartPiped(const char* path, const std::vector<std::string>& arguments, int* processId,
                          int* outputHandle);
// Appends what the pipe holds to output (at most maxOutput bytes are kept); with wait it reads to the end of the
// stream, else only what is there now. True while more may come, false at the end of the stream.
bool OS_Process_ReadOutput(int handle, std::string* output, size_t maxOutput, bool wait);
// Waits for the process to end and reaps it: its exit code, 128 + the signal number, or -1.
int OS_Process_Wait(int processId);
// The first executable of that name in the directories of PATH, or "" when there is none.
std::string OS_FindProgram(const char* name);
// The id of this process.
int OS_Process_CurrentId();
// The current working directory ("" when it cannot be read).
std::string OS_GetCurrentDirectory();
// Flushes standard output and error and ends the process at once with the status.
[[noreturn]] void OS_Process_Exit(int status);

// The process's private bytes (its resident anonymous memory and swapped-out pages), or -1 when unreadable.
long long OS_Process_PrivateBytes();

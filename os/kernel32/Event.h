// Windows events in the shape the audio devices use them: auto- or manual-reset, set by one thread and waited for
// by another with a timeout.
#pragma once

#include <cstdint>

struct OS_Event;
using HANDLE = OS_Event*;

constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_TIMEOUT = 0x102;
constexpr uint32_t INFINITE = 0xFFFFFFFFu;
constexpr uint32_t EVENT_ALL_ACCESS = 0x1F0003;
constexpr uint32_t CREATE_EVENT_MANUAL_RESET = 1;
constexpr uint32_t CREATE_EVENT_INITIAL_SET = 2;

// The security attributes and name are not used. Null on failure.
HANDLE CreateEventExW(const void* security, const char16_t* name, uint32_t flags, uint32_t access);
bool SetEvent(HANDLE event);
bool ResetEvent(HANDLE event);
// WAIT_OBJECT_0 once the event is set (an auto-reset event is then cleared), WAIT_TIMEOUT after the time.
uint32_t WaitForSingleObject(HANDLE event, uint32_t milliseconds);
bool CloseHandle(HANDLE event);

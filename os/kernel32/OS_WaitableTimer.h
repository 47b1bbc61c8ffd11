// Waitable timers over timerfd, in the shape of the Windows waitable timer: armed with a due time in 100 ns units
// (negative: relative to now) and an optional completion routine that runs inside the owner's alertable wait
// (MsgWaitForMultipleObjectsEx of the window layer) once the timer has fired.
//
//   OS_WaitableTimer* t = OS_WaitableTimer_Create(true);
//   OS_WaitableTimer_Set(t, -333333, Tick, nullptr);   // one thirtieth of a second from now, once
#pragma once

#include <cstdint>

struct OS_WaitableTimer;

// Null when the timer cannot be made (errno says why).
OS_WaitableTimer* OS_WaitableTimer_Create(bool manualReset);
// Arms the timer once (no period) and clears its signalled state; 0 or an errno code. Only relative (negative or
// zero) due times are supported; a positive one gives EINVAL.
int OS_WaitableTimer_Set(OS_WaitableTimer* timer, int64_t dueTime100ns, void (*routine)(void*), void* argument);
void OS_WaitableTimer_Close(OS_WaitableTimer* timer);

// For the waits of the window layer: the descriptor that becomes readable when the timer fires,
int OS_WaitableTimer_Descriptor(const OS_WaitableTimer* timer);
// whether it has fired and not been set again (a manual-reset timer stays signalled; an auto-reset one is
// consumed by the wait that saw it),
bool OS_WaitableTimer_IsSignalled(OS_WaitableTimer* timer, bool consume);
// and the step after its descriptor became readable: records the expiry; with alertable set it runs the pending
// completion routine (at most once per arming) and returns true.
bool OS_WaitableTimer_Fired(OS_WaitableTimer* timer, bool alertable);

/*
 * Declares handlers that share one signature, which lets InitTimeFunctions register them all the
 * same way under their script names. Input comes in as argc and args, and an answer goes out
 * through result. Handlers that only act on a source, such as start or destroy, never write
 * result, so the caller must give it a starting value. The self and other instances are accepted
 * for the signature's sake and ignored by the definitions.
 */
#pragma once
// The script built-ins over time sources (the "Time.." group): time_source_*, call_later, call_cancel and the
// two tempo conversions. A time source reaches scripts as a "time_source" reference whose index is its id.
//
//   InitTimeFunctions();   // registers them in the built-in function table (declared in instances/TimeSource.h)
#include <cstdint>

// Forward declarations are enough because the signatures use these types only by reference or
// pointer.
struct RValue;
class CInstance;

void F_TimeSourceCreate(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TimeSourceDestroy(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TimeSourceStart(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TimeSourceStop(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TimeSourcePause(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TimeSourceResume(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TimeSourceReset(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TimeSourceReconfigure(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The numeric getters answer undefined when the argument names no suitable source.
void F_TimeSourceGetPeriod(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TimeSourceGetRepsCompleted(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TimeSourceGetRepsRemaining(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TimeSourceGetUnits(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TimeSourceGetTimeRemaining(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TimeSourceGetState(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TimeSourceGetParent(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Leaves result untouched for an unregistered id, unlike the getters above.
void F_TimeSourceGetChildren(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TimeSourceExists(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Both conversions compute 60 / x, with infinity for input that is not positive.
void F_TimeSecondsToBpm(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TimeBpmToSeconds(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CallLater(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CallCancel(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

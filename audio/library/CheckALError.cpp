/*
 * Fetches the pending AL error once per call and logs it with the step and place the caller names;
 * AL_NO_ERROR passes without a log line.
 */
#include "audio/library/CheckALError.h"

#include "audio/library/HostServices.h"
#include "audio/library/mixer/AL.h"

uint32_t CheckALError(const char* step, const char* file, const char* function, int32_t line) {
    const uint32_t code = zqalGetError();
    if (code != AL_NO_ERROR)
        Host_Log(2, "OpenAL Error: %d (%s)\n    After: %s\n    In file: %s\n    In function: %s\n    On line: %d\n",
                 int(code), zqalGetErrorString(code), step, file, function, int(line));
    return code;
}

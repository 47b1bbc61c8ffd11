/*
 * Registers three one-argument script functions and forwards them to the shared input recorder.
 * Starting a recording leaves the state checks to the recorder, while playback checks the
 * recording and playing flags here and sets the playing flag itself.
 */
#include "input/DebugInputFunctions.h"

#include "core/ConsoleOutput.h"
#include "input/DebugInputRecorder.h"
#include "script/Function.h"
#include "script/RValue.h"

namespace {

void F_DebugInputRecord(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    InputRecord_Start(Arg_GetInt32(args, 0));
}

void F_DebugInputSave(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    InputRecord_Save(Arg_GetString(args, 0));
}

void F_DebugInputPlayback(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    DebugInputRecorder* r = DebugInput_Recorder();
    // Both refusals come before the start call, which frees the current play buffer and overwrites
    // the random state.
    if (r->playing) {
        g_DebugConsole.Output("Input already playing back\n");
        return;
    }
    if (r->recording) {
        g_DebugConsole.Output("Input already recording, can't playback\n");
        return;
    }
    if (!InputPlayback_Start(name)) return;
    r->playing = true;
}

}  // namespace

void InitDebugInputFunctions() {
    Function_Add("debug_input_record", F_DebugInputRecord, 1);
    Function_Add("debug_input_save", F_DebugInputSave, 1);
    Function_Add("debug_input_playback", F_DebugInputPlayback, 1);
}

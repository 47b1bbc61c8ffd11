/*
 * Implements a group of script functions (posting asynchronous events, the game speed, extension
 * queries) and registers them together with many that are implemented elsewhere. The functions get
 * their arguments as an array and answer through the result reference; where one returns early
 * without assigning it, the caller's initial value stands. The extension queries share one path:
 * check the argument count, find the extension's index by name, then ask the extension table.
 * InitMiscFunctions ties the names to the functions and has to run after the command line and the
 * game's general information are loaded, since both decide what is registered.
 */
#include "game/MiscBuiltins.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/DateFunctions.h"
#include "builtins/GCFunctions.h"
#include "builtins/VariableFunctions.h"
#include "core/Base64.h"
#include "debug/DebugFunctions.h"
#include "game/Async.h"
#include "game/CommandLine.h"
#include "datafile/GEN8.h"
#include "core/GameClock.h"
#include "instances/EventBuiltins.h"
#include "platform/Clipboard.h"
#include "platform/Extension.h"
#include "platform/ExternalFunctions.h"
#include "script/Arguments.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "sprites/GifFunctions.h"
#include "ui/FlexPanelFunctions.h"

namespace {

// The index of the extension named by argument 0, after the exact argument-count check; -2 when the count
// was wrong (the message raised).
int32_t ExtensionArgument(int32_t argc, RValue* args, int32_t wanted, const char* message) {
    // The count is checked before the name is read, so a call without arguments does not touch
    // args[0]. Callers that need to tell a wrong count from an unknown name compare with -2; the
    // others rely on InTable, which refuses every negative index.
    if (argc != wanted) {
        Error_Raise("%s", message);
        return -2;
    }
    return Extension_Find(Arg_GetString(args, 0));
}

bool InTable(int32_t index) { return index >= 0 && index < Extension_Count(); }

}  // namespace

// ---- game speed ----

void F_EventPerformAsync(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t kind = Arg_GetInt32(args, 0);
    const int32_t map = Arg_GetInt32(args, 1);
    // Scripts pass the kind first and the map second; the queue function takes them the other way
    // round.
    Async_PostEventMap(map, kind);
}

// Type 0 gives the speed in frames per second, type 1 in microseconds per frame: 20000 with type 1
// becomes 1000000 / 20000 = 50 frames per second. With any other type a positive speed is ignored
// and the current one stays.
void F_GameSetSpeed(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const double speed = Arg_GetReal(args, 0);
    const int32_t type = Arg_GetInt32(args, 1);
    if (speed < 0) {
        Error_Raise("game_set_speed() - game time can't run backwards");
        return;
    }
    // Zero is settled before the type is looked at, because the type 1 conversion would divide by
    // it.
    if (speed == 0) {
        GameSpeed_Set(0);
        return;
    }
    if (type == 0) GameSpeed_Set(speed);
    else if (type == 1) GameSpeed_Set(1000000.0 / speed);
}

void F_GameGetSpeed(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t type = Arg_GetInt32(args, 0);
    // Without a set speed the answer is 0 for both types, which also keeps the division below away
    // from zero. Written as a negated comparison, the test catches a NaN as well.
    if (!(g_GameClock.framesPerSecond.load() > 0)) {
        result = RValue_Real(0);
        return;
    }
    const double fps = GameSpeed_Get();
    // At 50 frames per second, type 0 gives 50 and every other type gives 1000000 / 50 = 20000
    // microseconds.
    result = RValue_Real(type == 0 ? fps : 1000000.0 / fps);
}

// ---- extension queries ----

void ExtensionOptionValue_Get(RValue* result, const char* extensionName, const char* optionName) {
    // Wraps plain C strings as script values so that the lookup goes through the same argument
    // readers as extension_get_option_value. Null names become empty strings. The two values
    // belong to this function and are freed only after the lookup has used their text.
    RValue names[2] = {RValue_Undefined(), RValue_Undefined()};
    RValue_SetString(&names[0], extensionName ? extensionName : "");
    RValue_SetString(&names[1], optionName ? optionName : "");
    Extension_GetOption(Extension_Find(Arg_GetString(names, 0)), Arg_GetString(names, 1), result);
    RValue_Free(&names[0]);
    RValue_Free(&names[1]);
}

void F_ExtensionExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const int32_t index =
        ExtensionArgument(argc, args, 1, "extension_exists() - requires one argument to be passed in");
    // After a wrong count the result stays unassigned, whereas an unknown extension yields 0.
    if (index == -2) return;
    result = RValue_Real(index >= 0 ? 1.0 : 0.0);
}

void F_ExtensionGetVersion(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const int32_t index =
        ExtensionArgument(argc, args, 1, "extension_get_version() - requires one argument to be passed in");
    // InTable covers both the wrong count and the unknown name, and in either case no result is
    // assigned.
    if (InTable(index)) RValue_SetString(&result, Extension_GetVersion(index));
}

void F_ExtensionGetOptions(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const int32_t index =
        ExtensionArgument(argc, args, 1, "extension_get_options() - requires one argument to be passed in");
    if (!InTable(index)) return;
    ScriptObject* options = ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct);
    // The result refers to the new struct before it is filled, and Struct_Init works through that
    // result.
    RValue_SetObject(&result, options);
    Struct_Init(&result);
    const int32_t n = Extension_GetOptionCount(index);
    for (int32_t i = 0; i < n; ++i) {
        const ExtensionOption* o = Extension_GetOptionRecord(index, i);
        // Options without a record or a name are left out, so the struct can hold fewer members
        // than the option count.
        if (o == nullptr || o->name == nullptr) continue;
        RValue value = RValue_Undefined();
        ExtensionOption_Decode(*o, &value);
        {
            // Names the struct as the container that receives the value, for the collector's write
            // barrier. The inner block ends the scope before the local value is freed.
            GCContainerScope container(options);
            options->SetValue(o->name, &value, kRValueFlagsDefault);
        }
        RValue_Free(&value);
    }
}

void F_ExtensionGetOptionCount(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const int32_t index =
        ExtensionArgument(argc, args, 1, "extension_get_option_count() - requires one argument to be passed in");
    if (InTable(index)) result = RValue_Real(Extension_GetOptionCount(index));
}

void F_ExtensionGetOptionNames(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const int32_t index =
        ExtensionArgument(argc, args, 1, "extension_get_option_names() - requires one argument to be passed in");
    if (!InTable(index)) return;
    const int32_t n = Extension_GetOptionCount(index);
    // The array gets its full length up front, so entry i always belongs to option i. An option
    // without a name fills its place with an empty string instead of being skipped, unlike in
    // extension_get_options.
    ScriptArray* names = ScriptArray_CreateLength(n);
    RValue_SetArray(&result, names);
    // The strings are stored into the array's items, so the array's owner is the container during
    // the loop.
    GCContainerScope container(names->owner);
    for (int32_t i = 0; i < n; ++i) {
        const ExtensionOption* o = Extension_GetOptionRecord(index, i);
        RValue_SetString(&names->items[i], o && o->name ? o->name : "");
    }
}

void F_ExtensionGetOptionValue(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const int32_t index =
        ExtensionArgument(argc, args, 2, "extension_get_option_value() - requires two arguments to be passed in");
    // Only the wrong count stops here; the index is otherwise handed to Extension_GetOption as it
    // came from the search, without the InTable test.
    if (index == -2) return;
    Extension_GetOption(index, Arg_GetString(args, 1), &result);
}

void F_WindowPostMessage(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

// ---- registrar ----

void InitMiscFunctions() {
    // The register calls of other modules are mixed in with the single additions below, so a name
    // missing from this list may come from one of them.
    InitFlexPanelFunctions();
    // A storefront build offers no direct calls into native libraries.
    const bool storefront = g_CommandLine.steam || (g_GeneralInfo.windowFlags & kWindowFlag_Storefront) != 0;
    Function_Add("event_inherited", F_EventInherited, 0);
    Function_Add("event_perform", F_EventPerform, 2);
    Function_Add("event_perform_async", F_EventPerformAsync, 2);
    Function_Add("event_user", F_EventUser, 1);
    Function_Add("event_perform_object", F_EventPerformObject, 3);
    // Either the command-line switch or the game's window flag is enough to leave out all three
    // external functions. The choice is made once, during registration, so changing those settings
    // afterwards has no effect on it.
    if (!storefront) Function_Add("external_define", F_ExternalDefine, -1);
    if (!storefront) Function_Add("external_call", F_ExternalCall, -1);
    if (!storefront) Function_Add("external_free", F_ExternalFree, 1);
    Function_Add("window_handle", F_WindowHandle, 0);
    Function_Add("window_device", F_WindowDevice, 0);
    Function_Add("window_post_message", F_WindowPostMessage, 1);
    Function_Add("show_debug_message", F_ShowDebugMessage, -1);
    Function_Add("show_debug_message_ext", F_ShowDebugMessageExt, 2);
    Function_Add("show_debug_overlay", F_ShowDebugOverlay, -1);
    Function_Add("is_debug_overlay_open", F_IsDebugOverlayOpen, 0);
    Function_Add("show_debug_log", F_ShowDebugLog, 1);
    Function_Add("debug_event", F_DebugEvent, -1);
    Function_Add("debug_get_callstack", F_DebugGetCallstack, -1);
    Function_Add("gif_add_surface", F_GifAddSurface, 3);
    Function_Add("gif_save", F_GifSave, 2);
    Function_Add("gif_save_buffer", F_GifSaveBuffer, 1);
    Function_Add("gif_open", F_GifOpen, -1);
    VariableFunctions_Register();
    GCFunctions_Register();
    Function_Add("clipboard_has_text", F_ClipboardHasText, 0);
    Function_Add("clipboard_set_text", F_ClipboardSetText, 1);
    Function_Add("clipboard_get_text", F_ClipboardGetText, 0);
    DateFunctions_Register();
    // The names registered from here on are the ones implemented above, apart from
    // event_perform_async and window_post_message, which are added earlier.
    Function_Add("game_set_speed", F_GameSetSpeed, 2);
    Function_Add("game_get_speed", F_GameGetSpeed, 2);
    Function_Add("extension_exists", F_ExtensionExists, 1);
    Function_Add("extension_get_version", F_ExtensionGetVersion, 1);
    Function_Add("extension_get_options", F_ExtensionGetOptions, 1);
    Function_Add("extension_get_option_count", F_ExtensionGetOptionCount, 1);
    Function_Add("extension_get_option_names", F_ExtensionGetOptionNames, 1);
    Function_Add("extension_get_option_value", F_ExtensionGetOptionValue, 2);
}

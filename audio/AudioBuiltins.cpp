// The sound playback built-ins and the emitter, listener and audio-group built-ins of the "Sound.." group. Each
// reaches the audio library through a guarded operation: with audio off it gives its refused result silently,
// while the library is not running it warns and gives the refused result.
#include <cfloat>
#include <cmath>
#include <string>
#include <unordered_set>

#include "audio/Audio.h"
#include "audio/AudioBus.h"
#include "core/ConsoleOutput.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "script/ConversionScope.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/ObjectModel.h"
#include "script/RefHandle.h"
#include "script/Variable.h"

namespace {

std::unordered_set<uint32_t> s_checkedStreams;  // streamed assets whose file was found once

// Runs the call when the guard lets it through; the refused result otherwise.
template <typename T, typename F> T Guarded(const char* operation, T refused, F call) {
    // When the guard refuses, the callback does not run and the refused value comes back.
    // Otherwise the callback receives that same value and can start its out variable with it, so a
    // library call that fails without writing still ends in the refused result.
    if (!Audio_Guard(operation)) return refused;
    return call(refused);
}

// The starting point of the four play calls. 0xFFFFFFFF in the asset and emitter fields stands for
// none, offset -1 for no offset. Kind 0 is a plain play; the callers set 1 for a position and 2
// for an emitter. The empty braces zero the fields not named here, the position among them.
ZQAL_PlayParams DefaultParams() {
    ZQAL_PlayParams p{};
    p.kind = 0;
    p.assetId = 0xFFFFFFFFu;
    p.priority = 0;
    p.loop = 0;
    p.gain = 1.0;
    p.offset = -1.0;
    p.pitch = 1.0;
    p.listenerMask = 1;
    p.falloffReference = 0;
    p.falloffMax = 0;
    p.falloffFactor = 1.0f;
    p.emitterIndex = 0xFFFFFFFFu;
    return p;
}

// The clamps of every play call: gain and offset not below 0 (offset -1 means none), pitch above 0.
void Clamp(ZQAL_PlayParams& p) {
    // Written as a negated test so that NaN, for which the comparison is false, also becomes 0; a
    // test for gain < 0 would let it through.
    if (!(p.gain >= 0.0)) p.gain = 0.0;
    // The value -1 has to be let through before the clamp, or a play without an offset would turn
    // into one with offset 0.
    if (p.offset != -1.0 && !(p.offset >= 0.0)) p.offset = 0.0;
    // DBL_MIN is the smallest normal positive double, so a pitch of 0, below 0 or NaN becomes tiny
    // but stays above zero.
    if (!(p.pitch > DBL_MIN)) p.pitch = DBL_MIN;
}

bool IsUndefined(const RValue& v) { return (v.kind & kRValueKindMask) == RVK_Undefined; }

// The optional gain, offset, pitch and listener mask at first..first+3, read when the count is first+1..first+4.
void ReadOptional(ZQAL_PlayParams& p, int32_t argc, RValue* args, int32_t first) {
    // Counts the arguments past the required ones. For audio_play_sound first is 3, so 5 arguments
    // give extra = 2: gain and offset are read while pitch and mask keep their values. With more
    // than 4 extras none of them is read.
    const int32_t extra = argc - first;
    if (extra < 1 || extra > 4) return;
    // An undefined argument counts as left out, so a script can skip the gain and still pass a
    // pitch.
    if (extra >= 1 && !IsUndefined(args[first])) p.gain = Arg_GetReal(args, first);
    if (extra >= 2 && !IsUndefined(args[first + 1])) p.offset = Arg_GetReal(args, first + 1);
    if (extra >= 3 && !IsUndefined(args[first + 2])) p.pitch = Arg_GetReal(args, first + 2);
    if (extra >= 4 && !IsUndefined(args[first + 3])) p.listenerMask = Arg_GetUInt32(args, first + 3);
}

// False covers a refused guard as well as an unknown emitter, so the play calls can use it as a
// plain test before they ask for the emitter's mask.
bool EmitterExists(int32_t index) {
    return Guarded("Audio_EmitterExists", false, [&](bool) {
        uint8_t out = 0;
        Audio_CheckResult(ZQAL_EmitterExists(uint32_t(index), &out));
        return out != 0;
    });
}

uint32_t EmitterListenerMask(int32_t index) {
    return Guarded("Audio_EmitterGetListenerMask", 1u, [&](uint32_t refused) {
        // Mask 1 is also what DefaultParams sets, so a failed query leaves the play with the usual
        // mask.
        uint32_t out = refused;
        Audio_CheckResult(ZQAL_EmitterGetListenerMask(uint32_t(index), &out));
        return out;
    });
}

uint32_t SoundArg(RValue* args, int32_t index) { return uint32_t(Arg_GetRef(args, index, REF_Sound)); }

// ---- play calls

void F_AudioPlaySound(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The function is registered with -1 as its argument count, so it has to check argc before it
    // touches args.
    if (argc < 3) {
        Error_Raise("audio_play_sound requires at least 3 arguments");
        return;
    }
    ZQAL_PlayParams p = DefaultParams();
    p.assetId = SoundArg(args, 0);
    p.priority = Arg_GetReal(args, 1);
    p.loop = Arg_GetBool(args, 2);
    // The optional values are read before Clamp so that numbers from the script are limited too.
    ReadOptional(p, argc, args, 3);
    Clamp(p);
    result = RValue_Real(Audio_SoundPlay(p));
}

// The loop flag comes before the priority here, the reverse of audio_play_sound.
void F_AudioPlaySoundOn(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 4) {
        Error_Raise("audio_play_sound_on requires at least 4 arguments");
        return;
    }
    ZQAL_PlayParams p = DefaultParams();
    p.kind = 2;
    const int32_t emitter = Arg_GetInt32(args, 0);
    p.emitterIndex = uint32_t(emitter);
    p.assetId = SoundArg(args, 1);
    p.loop = Arg_GetBool(args, 2);
    p.priority = Arg_GetReal(args, 3);
    // The emitter's mask replaces the default one. It has to be read before ReadOptional, so that
    // a mask given as the eighth argument still wins.
    if (EmitterExists(emitter)) p.listenerMask = EmitterListenerMask(emitter);
    ReadOptional(p, argc, args, 4);
    Clamp(p);
    result = RValue_Real(Audio_SoundPlay(p));
}

// Plays at a fixed point: the sound, x, y, z, three falloff values, loop and priority are
// required. The optional values start at index 9, which makes the listener mask the thirteenth
// argument.
void F_AudioPlaySoundAt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 9) {
        Error_Raise("audio_play_sound_at requires at least 9 arguments");
        return;
    }
    ZQAL_PlayParams p = DefaultParams();
    p.kind = 1;
    p.assetId = SoundArg(args, 0);
    p.x = float(Arg_GetReal(args, 1));
    p.y = float(Arg_GetReal(args, 2));
    p.z = float(Arg_GetReal(args, 3));
    p.falloffReference = float(Arg_GetReal(args, 4));
    p.falloffMax = float(Arg_GetReal(args, 5));
    p.falloffFactor = float(Arg_GetReal(args, 6));
    p.loop = Arg_GetBool(args, 7);
    p.priority = Arg_GetReal(args, 8);
    ReadOptional(p, argc, args, 9);
    Clamp(p);
    result = RValue_Real(Audio_SoundPlay(p));
}

// A member of a struct by name, copied into out after out's previous value is released; false when the struct
// has no such member.
bool Member(ScriptObject* s, const char* name, RValue* out) {
    // Releasing and resetting first lets one holder serve many members in a row. The unset value
    // then tells at the end whether the property was found.
    RValue_Free(out);
    *out = RValue_Unset();
    const int32_t id = Variable_FindId(name);
    // A name without a variable id ends the search early, with out left unset.
    if (id < 0) return false;
    Object_GetOwnProperty(s, out, id);
    return !RValue_IsUnset(out);
}

// A plain number is read straight from its field; other kinds go through the general conversion.
double MemberNumber(const RValue& v) { return (v.kind & kRValueKindMask) == RVK_Number ? v.real : RValue_ToReal(&v); }

// The struct form of the play calls, in which each member is optional. A struct with just sound
// and gain 0.5 plays without loop, at pitch 1, with no emitter or position. The one hard
// requirement is that the argument is a struct with an object behind it.
void F_AudioPlaySoundExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    if ((args[0].kind & kRValueKindMask) != RVK_Struct || args[0].obj == nullptr) {
        Error_Raise("Error: audio_play_sound_ext -> argument must be a struct");
        return;
    }
    ScriptObject* s = args[0].obj;
    ZQAL_PlayParams p = DefaultParams();
    // The members read are copies (a string or array member holds a reference), released however the call ends.
    HeldValue held, heldMember;
    // Each Member call refills v and releases what it held before, so a value has to be used
    // before the next member is read.
    RValue& v = held.v;
    if (Member(s, "sound", &v)) p.assetId = uint32_t(RValue_ToInt32(&v));
    if (Member(s, "priority", &v)) p.priority = MemberNumber(v);
    if (Member(s, "loop", &v)) p.loop = RValue_ToBool(&v);
    if (Member(s, "gain", &v)) p.gain = MemberNumber(v);
    if (Member(s, "offset", &v)) p.offset = MemberNumber(v);
    if (Member(s, "pitch", &v)) p.pitch = MemberNumber(v);
    // An emitter takes precedence: position is looked up just when the struct has no emitter
    // member.
    if (Member(s, "emitter", &v)) {
        p.kind = 2;
        const int32_t e = RValue_ToInt32(&v);
        p.emitterIndex = uint32_t(e);
        if (EmitterExists(e)) p.listenerMask = EmitterListenerMask(e);
    } else if (Member(s, "position", &v)) {
        p.kind = 1;
        // A position that is not a struct still makes the play positional, at (0, 0, 0) with the
        // default falloff.
        if ((v.kind & kRValueKindMask) == RVK_Struct && v.obj != nullptr) {
            ScriptObject* pos = v.obj;
            // The second holder is needed because pos belongs to the value in v; reading its
            // members into v would release that value while it is still in use.
            RValue& m = heldMember.v;
            if (Member(pos, "x", &m)) p.x = float(MemberNumber(m));
            if (Member(pos, "y", &m)) p.y = float(MemberNumber(m));
            if (Member(pos, "z", &m)) p.z = float(MemberNumber(m));
            if (Member(pos, "falloff_ref", &m)) p.falloffReference = float(MemberNumber(m));
            if (Member(pos, "falloff_max", &m)) p.falloffMax = float(MemberNumber(m));
            if (Member(pos, "falloff_fac", &m)) p.falloffFactor = float(MemberNumber(m));
        }
    }
    // Read after the emitter branch, so a mask named in the struct overrides the one taken from
    // the emitter.
    if (Member(s, "listener_mask", &v)) p.listenerMask = uint32_t(RValue_ToInt32(&v));
    Clamp(p);
    result = RValue_Real(Audio_SoundPlay(p));
}

// ---- sound operations

template <typename Op> void Void(const char* name, Op op) {
    // Puts guard, call and result check in one place for operations that give nothing back. The
    // library call has to sit inside op, because op is what gets skipped when the guard refuses.
    if (Audio_Guard(name)) Audio_CheckResult(op());
}

void F_AudioStopSound(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    // Arguments are converted before the guard, here and in the operations below, so the
    // conversion happens even when audio is off.
    const uint32_t id = uint32_t(Arg_GetInt32(args, 0));
    Void("Audio_SoundStop", [&] { return ZQAL_AudioStop(id); });
}
void F_AudioPauseSound(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t id = uint32_t(Arg_GetInt32(args, 0));
    Void("Audio_SoundPause", [&] { return ZQAL_AudioPause(id); });
}
void F_AudioResumeSound(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t id = uint32_t(Arg_GetInt32(args, 0));
    Void("Audio_SoundResume", [&] { return ZQAL_AudioResume(id); });
}
// Scripts get the non-immediate form, as 0 is passed for the immediate flag.
void F_AudioStopAll(RValue&, CInstance*, CInstance*, int32_t, RValue*) { Audio_SoundStopAll(0); }
void F_AudioPauseAll(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    Void("Audio_SoundPauseAll", [] { return ZQAL_AudioPauseAll(); });
}
void F_AudioResumeAll(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    Void("Audio_SoundResumeAll", [] { return ZQAL_AudioResumeAll(); });
}

// Shared by the yes/no queries: op is the library function, name the label the guard's warning
// prints. The byte starts at 0, so the answer is false unless the library sets it.
bool SoundFlag(const char* name, ZQAL_Result (*op)(uint32_t, uint8_t*), uint32_t id) {
    return Guarded(name, false, [&](bool) {
        uint8_t out = 0;
        Audio_CheckResult(op(id, &out));
        return out != 0;
    });
}

void F_AudioIsPlaying(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The flag goes back as a real, 1.0 or 0.0, whereas audio_sound_get_loop returns a bool.
    result = RValue_Real(SoundFlag("Audio_SoundIsPlaying", ZQAL_AudioIsPlaying, uint32_t(Arg_GetInt32(args, 0))));
}
void F_AudioIsPaused(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(SoundFlag("Audio_SoundIsPaused", ZQAL_AudioIsPaused, uint32_t(Arg_GetInt32(args, 0))));
}

void F_AudioExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const RValue& a = args[0];
    const uint32_t kind = a.kind & kRValueKindMask;
    int32_t id;
    // The kind is sorted out before the library is asked. Undefined and structs become -1, and a
    // reference counts when its type is a sound: one to another asset type with index 5 is not
    // mistaken for sound 5. The -1 reaches the library as 0xFFFFFFFF.
    if (kind == RVK_Undefined || kind == RVK_Struct)
        id = -1;
    else if (kind == RVK_Ref)
        id = RefHandle_Type(a.bits) == REF_Sound ? RefHandle_Index(a.bits) : -1;
    else
        id = Arg_GetInt32(args, 0);
    result = RValue_Real(SoundFlag("Audio_SoundExists", ZQAL_AudioExists, uint32_t(id)));
}
// Asks the same library question as audio_exists and warns under the same name, but converts the
// argument straight to an integer without sorting its kind first.
void F_AudioSoundIsPlayable(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(SoundFlag("Audio_SoundExists", ZQAL_AudioExists, uint32_t(Arg_GetInt32(args, 0))));
}

void F_AudioGetType(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t id = uint32_t(Arg_GetInt32(args, 0));
    result = RValue_Real(Guarded("Audio_SoundGetType", -1.0, [&](double) {
        // All bits set means no type. It is turned into -1 by hand, since a direct conversion to
        // double would give 4294967295.
        uint32_t out = 0xFFFFFFFFu;
        Audio_CheckResult(ZQAL_AudioGetType(id, &out));
        return out == 0xFFFFFFFFu ? -1.0 : double(out);
    }));
}

void F_AudioGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t id = uint32_t(Arg_GetInt32(args, 0));
    // Null stands for both a refused call and a sound without a name, and the script then gets a
    // placeholder text instead. The pointer belongs to the library and is not freed here.
    const char* name = Guarded("Audio_SoundGetName", static_cast<const char*>(nullptr), [&](const char*) {
        const char* out = nullptr;
        Audio_CheckResult(ZQAL_AudioGetName(id, &out));
        return out;
    });
    RValue_SetString(&result, name ? name : "<undefined>");
}

void F_AudioSoundGetAsset(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t id = uint32_t(Arg_GetInt32(args, 0));
    const uint32_t asset = Guarded("Audio_SoundGetIdFromVoice", 0xFFFFFFFFu, [&](uint32_t refused) {
        uint32_t out = refused;
        Audio_CheckResult(ZQAL_AudioGetAsset(id, &out));
        return out;
    });
    // When there is no asset, result is left as the caller set it up.
    if (asset != 0xFFFFFFFFu) result = RValue_Ref(RefHandle_Make(REF_Sound, asset));
}

// The refused value also seeds the out variable, so each query picks its own answer for failure:
// -1 for a length, 0 for a gain or track position, 1 for a pitch.
float SoundFloat(const char* name, float refused, ZQAL_Result (*op)(uint32_t, float*), uint32_t id) {
    return Guarded(name, refused, [&](float r) {
        float out = r;
        Audio_CheckResult(op(id, &out));
        return out;
    });
}

// The double counterpart of SoundFloat, used for the loop points; 0 serves as its one fallback.
double SoundDouble(const char* name, ZQAL_Result (*op)(uint32_t, double*), uint32_t id) {
    return Guarded(name, 0.0, [&](double) {
        double out = 0.0;
        Audio_CheckResult(op(id, &out));
        return out;
    });
}

void F_AudioSoundGain(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const uint32_t id = uint32_t(Arg_GetInt32(args, 0));
    const float gain = Arg_GetFloat(args, 1);
    // A missing or undefined third argument gives a time of 0 milliseconds.
    const int32_t ms = argc > 2 && !IsUndefined(args[2]) ? Arg_GetInt32(args, 2) : 0;
    Void("Audio_SoundSetGain", [&] { return ZQAL_AudioSetGain(id, gain, ms); });
}
void F_AudioSoundPitch(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t id = uint32_t(Arg_GetInt32(args, 0));
    const float pitch = Arg_GetFloat(args, 1);
    Void("Audio_SoundSetPitch", [&] { return ZQAL_AudioSetPitch(id, pitch); });
}
void F_AudioSoundLength(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // A length of -1 tells a refused query apart from a sound of length 0.
    result = RValue_Real(SoundFloat("Audio_SoundGetDuration", -1.0f, ZQAL_AudioGetLength, uint32_t(Arg_GetInt32(args, 0))));
}
void F_AudioSoundGetGain(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(SoundFloat("Audio_SoundGetGain", 0.0f, ZQAL_AudioGetGain, uint32_t(Arg_GetInt32(args, 0))));
}
void F_AudioSoundGetPitch(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(SoundFloat("Audio_SoundGetPitch", 1.0f, ZQAL_AudioGetPitch, uint32_t(Arg_GetInt32(args, 0))));
}
void F_AudioSoundSetTrackPosition(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t id = uint32_t(Arg_GetInt32(args, 0));
    const float seconds = Arg_GetFloat(args, 1);
    Void("Audio_SoundSetPlaybackPosition", [&] { return ZQAL_AudioSetPlaybackPosition(id, seconds); });
}
void F_AudioSoundGetTrackPosition(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(SoundFloat("Audio_SoundGetPlaybackPosition", 0.0f, ZQAL_AudioGetPlaybackPosition,
                                    uint32_t(Arg_GetInt32(args, 0))));
}
void F_AudioSoundLoop(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t id = uint32_t(Arg_GetInt32(args, 0));
    // The library takes the flag as a byte, so the script's value is first reduced to exactly 0 or
    // 1.
    const uint8_t loop = Arg_GetBool(args, 1) ? 1 : 0;
    Void("Audio_LoopSetState", [&] { return ZQAL_AudioSetLoop(id, loop); });
}
void F_AudioSoundGetLoop(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Bool(SoundFlag("Audio_LoopGetState", ZQAL_AudioGetLoop, uint32_t(Arg_GetInt32(args, 0))));
}
void F_AudioSoundLoopStart(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t id = uint32_t(Arg_GetInt32(args, 0));
    const double s = Arg_GetReal(args, 1);
    Void("Audio_LoopSetStart", [&] { return ZQAL_AudioSetLoopStart(id, s); });
}
void F_AudioSoundGetLoopStart(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(SoundDouble("Audio_LoopGetStart", ZQAL_AudioGetLoopStart, uint32_t(Arg_GetInt32(args, 0))));
}
void F_AudioSoundLoopEnd(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t id = uint32_t(Arg_GetInt32(args, 0));
    const double s = Arg_GetReal(args, 1);
    Void("Audio_LoopSetEnd", [&] { return ZQAL_AudioSetLoopEnd(id, s); });
}
void F_AudioSoundGetLoopEnd(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(SoundDouble("Audio_LoopGetEnd", ZQAL_AudioGetLoopEnd, uint32_t(Arg_GetInt32(args, 0))));
}
void F_AudioSoundGetListenerMask(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t id = uint32_t(Arg_GetInt32(args, 0));
    // The fallback is 0, no listener bit, unlike the 1 used for emitters. The cast to int32 keeps
    // the bits, so a mask with bit 31 set comes back negative: 0x80000000 as -2147483648.
    result = RValue_Int32(int32_t(Guarded("Audio_SoundGetListenerMask", 0u, [&](uint32_t) {
        uint32_t out = 0;
        Audio_CheckResult(ZQAL_AudioGetListenerMask(id, &out));
        return out;
    })));
}
void F_AudioSoundSetListenerMask(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t id = uint32_t(Arg_GetInt32(args, 0));
    const uint32_t mask = Arg_GetUInt32(args, 1);
    Void("Audio_SoundSetListenerMask", [&] { return ZQAL_AudioSetListenerMask(id, mask); });
}

// ---- the engine

void F_AudioSystem(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Int32(1); }
// Of the three system queries this one asks the library. audio_system answers 1 and
// audio_system_is_initialised answers true whatever the audio state is.
void F_AudioSystemIsAvailable(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Bool(Audio_EngineIsAvailable());
}
void F_AudioSystemIsInitialised(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Bool(true);
}
void F_AudioChannelNum(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t n = Arg_GetInt32(args, 0);
    Void("Audio_EngineSetNumVoices", [&] { return ZQAL_EngineSetNumVoices(n); });
}
void F_AudioDebug(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const bool on = Arg_GetBool(args, 0);
    // Tested here directly instead of through Void, because two steps depend on it: when refused,
    // neither the engine's debug word nor the library's mode changes.
    if (!Audio_Guard("Audio_EngineSetDebugMode")) return;
    // The word is replaced as a whole, not changed bit by bit. The pointer may be null when the
    // game supplies no such word.
    if (g_AudioHooks.debugOptionWord) *g_AudioHooks.debugOptionWord = on ? 0x40000010u : 0u;
    Audio_CheckResult(ZQAL_EngineSetDebug(on ? 1 : 0));
}
// Needs no guard, as it changes an engine flag and makes no library call. Audio_CheckResult reads
// the flag at each failure, so the change counts from the next checked result.
void F_AudioThrowOnError(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    g_AudioThrowOnError = Arg_GetBool(args, 0);
}
void F_LinToDb(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double v = Arg_GetReal(args, 0);
    // Minus infinity is the decibel value of gain 0, so a refused conversion reads as silence.
    result = RValue_Real(Guarded("Audio_LinToDb", -INFINITY, [&](double refused) {
        double out = refused;
        Audio_CheckResult(ZQAL_LinToDb(v, &out));
        return out;
    }));
}
void F_DbToLin(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double v = Arg_GetReal(args, 0);
    // 0 is silence on the linear scale, the counterpart of the fallback in F_LinToDb.
    result = RValue_Real(Guarded("Audio_DbToLin", 0.0, [&](double) {
        double out = 0.0;
        Audio_CheckResult(ZQAL_DbToLin(v, &out));
        return out;
    }));
}

// The music calls of older versions only say that they are gone.
#define DEPRECATED(fn, name)                                                                 \
    void fn(RValue&, CInstance*, CInstance*, int32_t, RValue*) {                            \
        g_DebugConsole.Output("%s :: deprecated function\n", name);                        \
    }
// Each of these lines defines a function that ignores its arguments and prints its script name.
// They are still registered below, so a script that calls one gets the message and carries on.
DEPRECATED(F_AudioPlayMusic, "audio_play_music")
DEPRECATED(F_AudioStopMusic, "audio_stop_music")
DEPRECATED(F_AudioPauseMusic, "audio_pause_music")
DEPRECATED(F_AudioResumeMusic, "audio_resume_music")
DEPRECATED(F_AudioMusicGain, "audio_music_gain")
#undef DEPRECATED
void F_AudioMusicIsPlaying(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    g_DebugConsole.Output("audio_music_is_playing :: deprecated function\n");
    // This one also has to answer, since a script tests the value it returns.
    result = RValue_Bool(false);
}

// ---- emitters, the listener and audio groups

void F_AudioEmitterCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Int32(Guarded("Audio_EmitterCreate", -1, [](int32_t refused) {
        uint32_t out = 0;
        // The result code decides here and not the value of out, which starts at 0 and could be
        // taken for an emitter index. A failed creation therefore gives -1.
        return Audio_CheckResult(ZQAL_EmitterCreate(&out)) == ZQAL_OK ? int32_t(out) : refused;
    }));
}
void F_AudioEmitterFree(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t e = uint32_t(Arg_GetInt32(args, 0));
    Void("Audio_EmitterFree", [&] { return ZQAL_EmitterFree(e); });
}
void F_AudioEmitterExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The shared helper is used by the play calls too, so a script and a play on an emitter get
    // the same answer.
    result = RValue_Bool(EmitterExists(Arg_GetInt32(args, 0)));
}
void F_AudioEmitterPosition(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t e = uint32_t(Arg_GetInt32(args, 0));
    const double x = Arg_GetReal(args, 1), y = Arg_GetReal(args, 2), z = Arg_GetReal(args, 3);
    Void("Audio_EmitterSetPosition", [&] { return ZQAL_EmitterSetPosition(e, x, y, z); });
}
void F_AudioEmitterGain(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const uint32_t e = uint32_t(Arg_GetInt32(args, 0));
    const double g = Arg_GetReal(args, 1);
    // The same rule as in audio_sound_gain: without a third argument the time is 0 milliseconds.
    const int32_t ms = argc > 2 && !IsUndefined(args[2]) ? Arg_GetInt32(args, 2) : 0;
    Void("Audio_EmitterSetGain", [&] { return ZQAL_EmitterSetGain(e, g, ms); });
}
void F_AudioEmitterGetGain(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t e = uint32_t(Arg_GetInt32(args, 0));
    result = RValue_Real(Guarded("Audio_EmitterGetGain", 0.0, [&](double) {
        // The library writes a float through the pointer, so the local has to be one; it is
        // widened to double on return.
        float out = 0.0f;
        Audio_CheckResult(ZQAL_EmitterGetGain(e, &out));
        return double(out);
    }));
}
// The loading itself is done by the guarded Audio_GroupLoad, whose answer goes to the script
// unchanged.
void F_AudioGroupLoad(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Bool(Audio_GroupLoad(uint32_t(Arg_GetInt32(args, 0))));
}
void F_AudioGroupIsLoaded(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t g = uint32_t(Arg_GetInt32(args, 0));
    result = RValue_Bool(Guarded("Audio_GroupIsLoaded", false, [&](bool) {
        uint32_t state = 0;
        // True needs both a successful call and state 2. The starting 0 and other states read as
        // not loaded.
        return Audio_CheckResult(ZQAL_GroupIsLoaded(g, &state)) == ZQAL_OK && state == 2;
    }));
}

}  // namespace

// The common end of the four play built-ins; the params are expected to be clamped already. It
// looks for the file of a streamed sound, then starts the play and returns the id the library
// gave, or -1.
int32_t Audio_SoundPlay(const ZQAL_PlayParams& params) {
    if (!Audio_Guard("Audio_SoundPlay")) return -1;
    const char* path = nullptr;
    // This result is not passed to Audio_CheckResult, so a sound without a file path prints no
    // error and goes straight to the play. The set is asked last and spares a file test on each
    // repeated play.
    if (ZQAL_AudioGetFilePath(params.assetId, &path) == ZQAL_OK && path != nullptr &&
        s_checkedStreams.count(params.assetId) == 0) {
        // A found file is remembered, so later plays skip the test. A missing one raises an error
        // and is not remembered, which means the next play looks for it again.
        const std::string readPath = File_GetBundlePath(path);
        if (!readPath.empty() && File_Exists(readPath.c_str()))
            s_checkedStreams.insert(params.assetId);
        else
            Error_Raise("Failed to find streamed sound with path '%s'\n", path);
    }
    // All bits set becomes -1 in the signed return value, so a play that yields no id looks the
    // same to a script as a refused one.
    uint32_t id = 0xFFFFFFFFu;
    Audio_CheckResult(ZQAL_AudioPlay(&params, &id));
    return int32_t(id);
}

// Passing true lets plays skip the file test; passing false makes the next play test the file
// again. Both are harmless when repeated, as the set holds each id once.
void Audio_MarkStreamChecked(uint32_t assetId, bool checked) {
    if (checked) s_checkedStreams.insert(assetId);
    else s_checkedStreams.erase(assetId);
}

void Audio_SoundStopAll(uint8_t immediate) {
    // The built-in passes 0 through here; engine code can call it with another value to ask for
    // the immediate form.
    if (Audio_Guard("Audio_SoundStopAll")) Audio_CheckResult(ZQAL_AudioStopAll(immediate));
}

void Audio_RegisterBuiltins() {
    // The last number is the argument count. The value -1 goes with the three play functions that
    // check argc themselves and take optional arguments.
    Function_Add("audio_play_sound", F_AudioPlaySound, -1);
    Function_Add("audio_play_sound_on", F_AudioPlaySoundOn, -1);
    Function_Add("audio_play_sound_at", F_AudioPlaySoundAt, -1);
    // Declared with one argument, so the function reads args[0] without looking at argc.
    Function_Add("audio_play_sound_ext", F_AudioPlaySoundExt, 1);
    Function_Add("audio_stop_sound", F_AudioStopSound, 1);
    Function_Add("audio_pause_sound", F_AudioPauseSound, 1);
    Function_Add("audio_resume_sound", F_AudioResumeSound, 1);
    Function_Add("audio_stop_all", F_AudioStopAll, 0);
    Function_Add("audio_pause_all", F_AudioPauseAll, 0);
    Function_Add("audio_resume_all", F_AudioResumeAll, 0);
    Function_Add("audio_is_playing", F_AudioIsPlaying, 1);
    Function_Add("audio_is_paused", F_AudioIsPaused, 1);
    Function_Add("audio_exists", F_AudioExists, 1);
    Function_Add("audio_sound_is_playable", F_AudioSoundIsPlayable, 1);
    Function_Add("audio_get_type", F_AudioGetType, 1);
    Function_Add("audio_get_name", F_AudioGetName, 1);
    Function_Add("audio_sound_get_asset", F_AudioSoundGetAsset, 1);
    Function_Add("audio_sound_gain", F_AudioSoundGain, 2);
    Function_Add("audio_sound_pitch", F_AudioSoundPitch, 2);
    Function_Add("audio_sound_length", F_AudioSoundLength, 1);
    Function_Add("audio_sound_get_gain", F_AudioSoundGetGain, 1);
    Function_Add("audio_sound_get_pitch", F_AudioSoundGetPitch, 1);
    Function_Add("audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2);
    Function_Add("audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1);
    Function_Add("audio_sound_loop", F_AudioSoundLoop, 2);
    Function_Add("audio_sound_get_loop", F_AudioSoundGetLoop, 1);
    Function_Add("audio_sound_loop_start", F_AudioSoundLoopStart, 2);
    Function_Add("audio_sound_get_loop_start", F_AudioSoundGetLoopStart, 1);
    Function_Add("audio_sound_loop_end", F_AudioSoundLoopEnd, 2);
    Function_Add("audio_sound_get_loop_end", F_AudioSoundGetLoopEnd, 1);
    Function_Add("audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1);
    Function_Add("audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2);
    Function_Add("audio_system", F_AudioSystem, 0);
    Function_Add("audio_system_is_available", F_AudioSystemIsAvailable, 0);
    Function_Add("audio_system_is_initialised", F_AudioSystemIsInitialised, 0);
    Function_Add("audio_channel_num", F_AudioChannelNum, 1);
    Function_Add("audio_debug", F_AudioDebug, 1);
    Function_Add("audio_throw_on_error", F_AudioThrowOnError, 1);
    Function_Add("lin_to_db", F_LinToDb, 1);
    Function_Add("db_to_lin", F_DbToLin, 1);
    Function_Add("audio_play_music", F_AudioPlayMusic, 2);
    Function_Add("audio_stop_music", F_AudioStopMusic, 0);
    Function_Add("audio_pause_music", F_AudioPauseMusic, 0);
    Function_Add("audio_resume_music", F_AudioResumeMusic, 0);
    Function_Add("audio_music_gain", F_AudioMusicGain, 2);
    Function_Add("audio_music_is_playing", F_AudioMusicIsPlaying, 0);
    Function_Add("audio_emitter_create", F_AudioEmitterCreate, 0);
    Function_Add("audio_emitter_free", F_AudioEmitterFree, 1);
    Function_Add("audio_emitter_exists", F_AudioEmitterExists, 1);
    Function_Add("audio_emitter_position", F_AudioEmitterPosition, 4);
    Function_Add("audio_emitter_gain", F_AudioEmitterGain, 2);
    Function_Add("audio_emitter_get_gain", F_AudioEmitterGetGain, 1);
    Function_Add("audio_group_load", F_AudioGroupLoad, 1);
    Function_Add("audio_group_is_loaded", F_AudioGroupIsLoaded, 1);
    // The queue and bus built-ins are registered from here as well, so a caller needs just this
    // one call for them too.
    Audio_RegisterQueueBuiltins();
    Audio_RegisterBusBuiltins();
}

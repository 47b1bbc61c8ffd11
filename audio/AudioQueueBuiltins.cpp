// The built-ins that make sounds from engine buffers (buffer sounds and play queues), play sounds in step (sync
// groups) and stream sounds from files, and the remaining emitter, listener and audio-group built-ins. A buffer's
// use count rises for each buffer sound made from it and each region queued from it, so it cannot be deleted
// while the library reads it.
#include <string>
#include <vector>

#include "audio/Audio.h"
#include "audio/AudioTick.h"
#include "core/ConsoleOutput.h"
#include "ds/DSMap.h"
#include "io/Buffer.h"
#include "io/BufferTable.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "script/BuiltinAdd.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"

namespace {

// Each built-in reads its script arguments into locals, then makes its library call behind
// Audio_Guard, mostly through Guarded or Void, and passes the library's result code to
// Audio_CheckResult. A refused guard or a failed call gives the script a fixed fallback such as
// -1, 0 or false. Creating a buffer sound or queueing a region first runs CheckedBuffer and raises
// the buffer's use count only once the library has returned an id; freeing a buffer sound lowers
// it again. Audio_RegisterQueueBuiltins binds the functions to their script names.
constexpr int32_t kBufferU8 = 1, kBufferS16 = 4;
// Both ends are allowed: 8000 and 48000 pass, 7999 and 48001 are refused.
constexpr int32_t kMinRate = 8000, kMaxRate = 48000;

// An index of -1 becomes 0xFFFFFFFF in the reference, which is how the functions below report that
// no sound was made.
RValue SoundRef(int32_t index) { return RValue_Ref(RefHandle_Make(REF_Sound, uint32_t(index))); }

// T is deduced from the fallback and so fixes the type of the answer: false gives bool, -1 int32
// and 0.0 double. The fallback is also handed to the callback, so that a failure inside it can
// return the same value as a refused guard.
template <typename T, typename F> T Guarded(const char* operation, T refused, F call) {
    if (!Audio_Guard(operation)) return refused;
    return call(refused);
}
// For calls that have nothing to return. The library call is wrapped in op so that it is not made
// at all when the guard refuses; a failure goes to Audio_CheckResult and the script gets no value
// for it.
template <typename Op> void Void(const char* name, Op op) {
    if (Audio_Guard(name)) Audio_CheckResult(op());
}
// The mask strips other bits from kind before the comparison, so a plain == on kind could miss an
// undefined value.
bool IsUndefined(const RValue& v) { return (v.kind & kRValueKindMask) == RVK_Undefined; }

// The buffer checks shared by buffer sounds and queued regions; null after the error naming the first that fails.
Buffer* CheckedBuffer(const char* fn, const char* verb, int32_t id, int32_t offset, int32_t length,
                      const int32_t* format, const int32_t* rate, const uint32_t* channels) {
    Buffer* b = Buffer_Get(id);
    // A negative id is refused whatever the lookup returned. The comma expression raises the error
    // and then yields null, so callers have to test the returned pointer and stop.
    if (id < 0 || b == nullptr) return Error_Raise("%s: invalid buffer id: %d\n", fn, id), nullptr;
    if (b->type == kBufferType_Grow) return Error_Raise("%s: unsupported buffer type (buffer_grow)\n", fn), nullptr;
    if (b->usedSize == 0) return Error_Raise("%s: buffer with index %d is empty\n", fn, id), nullptr;
    // A null format, rate or channels skips its check. Buffer sounds pass all three; queued
    // regions pass none, as those properties were given when the queue was created.
    if (format && *format != kBufferU8 && *format != kBufferS16)
        return Error_Raise("%s: unsupported format (use buffer_u8 or buffer_s16)\n", fn), nullptr;
    if (rate && (*rate < kMinRate || *rate > kMaxRate))
        return Error_Raise("%s: unsupported sample rate (use a value between 8kHz and 48kHz)\n", fn), nullptr;
    // A negative offset has to be refused before the sum below: offset -10 with length 20 adds up
    // to 10 and would pass the size check while starting ahead of the data.
    if (offset < 0) return Error_Raise("%s: offset cannot be a negative value\n", fn), nullptr;
    // Summed in 64 bits: a sum past the largest int32 is as much beyond the data as any other.
    if (int64_t(offset) + int64_t(length) > int64_t(b->usedSize))
        return Error_Raise("%s: not enough data in buffer to %s with offset %d%s length %d", fn, verb, offset,
                           format ? "" : " and", length),
               nullptr;
    // The count is unsigned, so a negative script value arrives as a huge number and is refused by
    // this one comparison. 0, 1 and 2 pass.
    if (channels && *channels > 2)
        return Error_Raise("%s: channels should be audio_mono, audio_stereo, or audio_3d", fn), nullptr;
    // The size check lets short lengths through: with 100 bytes used, offset 100 and length 0 sum
    // to 100, and offset 50 with length -5 to 45. Both are stopped here.
    if (length < 1) return Error_Raise("%s: length must be greater than zero", fn), nullptr;
    return b;
}

// Gives back one use taken by a buffer sound. An id with no buffer behind it is ignored; a count
// that falls below zero is reported on the console and not raised as a script error.
void ReleaseBufferUse(int32_t id) {
    if (Buffer* b = Buffer_Get(id))
        if (--b->useCount < 0) g_DebugConsole.Output("Decrementing buffer ref count to less than zero\n");
}

void F_AudioCreateBufferSound(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0), format = Arg_GetInt32(args, 1), rate = Arg_GetInt32(args, 2);
    const int32_t offset = Arg_GetInt32(args, 3), length = Arg_GetInt32(args, 4);
    const uint32_t channels = uint32_t(Arg_GetInt32(args, 5));
    // Set before the first check, so each early return below leaves the script with the -1
    // reference.
    result = SoundRef(-1);
    if (!Audio_Guard("Audio_BufferSoundCreate")) return;
    Buffer* b = CheckedBuffer("audio_create_buffer_sound", "create sound", id, offset, length, &format, &rate,
                              &channels);
    if (b == nullptr) return;
    uint32_t out = 0xFFFFFFFFu;
    // The library is given the buffer's id beside its data; ZQAL_BufferSoundFree later hands that
    // id back, which is how the right use count is found. The format goes over as 1 for u8 and 2
    // for s16, not as the script constants 1 and 4.
    Audio_CheckResult(ZQAL_BufferSoundCreate(b->data, uint32_t(id), format == kBufferU8 ? 1 : 2, uint32_t(rate),
                                             offset, length, channels, &out));
    // Success is judged by the id, which keeps its starting value when no sound was made. The use
    // count must not rise in that case, since no sound exists whose freeing would lower it.
    if (out == 0xFFFFFFFFu) return;
    ++b->useCount;
    result = SoundRef(int32_t(out));
}

void F_AudioFreeBufferSound(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t sound = uint32_t(Arg_GetInt32(args, 0));
    result = RValue_Bool(Guarded("Audio_BufferSoundFree", false, [&](bool) {
        // The library fills in the id of the buffer the sound was made from. If it stays
        // 0xFFFFFFFF nothing was freed, so no use is given back and the script gets false.
        uint32_t buffer = 0xFFFFFFFFu;
        Audio_CheckResult(ZQAL_BufferSoundFree(sound, &buffer));
        if (buffer == 0xFFFFFFFFu) return false;
        ReleaseBufferUse(int32_t(buffer));
        return true;
    }));
}

void F_AudioCreatePlayQueue(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t format = Arg_GetInt32(args, 0), rate = Arg_GetInt32(args, 1);
    const uint32_t channels = uint32_t(Arg_GetInt32(args, 2));
    result = RValue_Int32(Guarded("Audio_QueueCreate", -1, [&](int32_t refused) {
        // The same limits as in CheckedBuffer, tested here because no buffer is involved yet. Each
        // failing test raises its error and answers -1 without creating a queue.
        if (channels > 2)
            return Error_Raise("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d"),
                   refused;
        if (rate < kMinRate || rate > kMaxRate)
            return Error_Raise("audio_create_play_queue: unsupported sample rate (use a value between 8kHz and "
                               "48kHz)\n"),
                   refused;
        if (format != kBufferU8 && format != kBufferS16)
            return Error_Raise("audio_create_play_queue: unsupported format (use buffer_u8 or buffer_s16)"),
                   refused;
        uint32_t out = 0xFFFFFFFFu;
        Audio_CheckResult(ZQAL_QueueCreate(format == kBufferU8 ? 1 : 2, uint32_t(rate), channels, 1, &out));
        // No separate failure test is needed: an id left at 0xFFFFFFFF converts to -1, the same
        // value as the fallback.
        return int32_t(out);
    }));
}

void F_AudioFreePlayQueue(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t queue = uint32_t(Arg_GetInt32(args, 0));
    result = RValue_Bool(Guarded("Audio_QueueFree", false, [&](bool) {
        if (Audio_CheckResult(ZQAL_QueueFree(queue)) != ZQAL_OK) return false;
        // Queue events are generated within this call, straight after the queue is gone; a free
        // the library refuses generates none.
        Audio_GenerateQueueEvents();
        return true;
    }));
}

void F_AudioQueueSound(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t queue = Arg_GetInt32(args, 0), id = Arg_GetInt32(args, 1);
    const int32_t offset = Arg_GetInt32(args, 2), length = Arg_GetInt32(args, 3);
    result = RValue_Int32(Guarded("Audio_QueueBuffer", -1, [&](int32_t refused) {
        // The three nulls leave out the format, rate and channel checks and also select the "and"
        // wording of the size error.
        Buffer* b = CheckedBuffer("audio_queue_sound", "queue sound", id, offset, length, nullptr, nullptr, nullptr);
        if (b == nullptr) return refused;
        uint32_t out = 0xFFFFFFFFu;
        Audio_CheckResult(ZQAL_QueueBuffer(uint32_t(queue), b->data, uint32_t(id), offset, length, &out));
        if (out == 0xFFFFFFFFu) return refused;
        // One use per queued region: the same buffer queued twice counts two. A region the library
        // refused has already returned above and takes none.
        ++b->useCount;
        return int32_t(out);
    }));
}

// ---- recording

void RefuseInWallpaper(const char* name) {
    if (g_AudioHooks.wallpaper) Error_Raise("Error :: %s invalid in a Live Wallpaper\n", name);
}

void F_AudioStartRecording(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    RefuseInWallpaper("audio_start_recording");
    const int32_t index = Arg_GetInt32(args, 0);
    result = RValue_Int32(Guarded("Audio_InputStart", -1, [&](int32_t refused) {
        uint32_t h = 0;
        // The result code decides, not the handle, so a handle of 0 from a successful start is
        // passed on as it is.
        return Audio_CheckResult(ZQAL_InputStart(index, &h)) == ZQAL_OK ? int32_t(h) : refused;
    }));
}
void F_AudioStopRecording(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    RefuseInWallpaper("audio_stop_recording");
    const uint32_t h = uint32_t(Arg_GetInt32(args, 0));
    result = RValue_Int32(Guarded("Audio_InputStop", -1, [&](int32_t refused) {
        // The answer is 0 for success and -1 for failure, so a script must not treat it as a
        // boolean.
        return Audio_CheckResult(ZQAL_InputStop(h)) == ZQAL_OK ? 0 : refused;
    }));
}
void F_AudioGetRecorderCount(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    // Answers 0 without raising an error, unlike the other recording functions, so a script can
    // ask for the number of recorders in a wallpaper too.
    if (g_AudioHooks.wallpaper) {
        result = RValue_Int32(0);
        return;
    }
    result = RValue_Int32(Guarded("Audio_InputGetCount", 0, [](int32_t) {
        uint32_t n = 0;
        Audio_CheckResult(ZQAL_InputGetCount(&n));
        return int32_t(n);
    }));
}
void F_AudioGetRecorderInfo(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    RefuseInWallpaper("audio_get_recorder_info");
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t map = Guarded("Audio_InputGetInfo", -1, [&](int32_t refused) {
        const char* name = nullptr;
        // A success without a name also counts as a failure, so the map is built only with a real
        // string in hand.
        if (Audio_CheckResult(ZQAL_InputGetInfo(index, &name)) != ZQAL_OK || name == nullptr) return refused;
        // After the number of entries, each entry is a key, a number and a string; the string is
        // null where the number is the value. The leading 5 has to match the entries that follow.
        // The data format 4 equals kBufferS16.
        return DSMap_CreateFromValues(5, "name", 0.0, name, "index", double(index), nullptr, "data_format", 4.0,
                                      nullptr, "sample_rate", 16000.0, nullptr, "channels", 0.0, nullptr);
    });
    // The map goes out as a typed reference, whereas audio_listener_get_data returns its map as a
    // plain integer. A failure gives a reference holding -1.
    result = RValue_Ref(RefHandle_Make(REF_DsMap, uint32_t(map)));
}

// ---- sync groups

void F_AudioCreateSyncGroup(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Anything from 1 up means looping; 0 and negative numbers mean no looping.
    const uint8_t looping = Arg_GetInt32(args, 0) >= 1;
    result = RValue_Int32(Guarded("Audio_SyncGroupCreate", -1, [&](int32_t refused) {
        uint32_t out = 0;
        return Audio_CheckResult(ZQAL_SyncGroupCreate(looping, &out)) == ZQAL_OK ? int32_t(out) : refused;
    }));
}
void F_AudioDestroySyncGroup(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t g = uint32_t(Arg_GetInt32(args, 0));
    Void("Audio_SyncGroupFree", [&] { return ZQAL_SyncGroupFree(g); });
}
void F_AudioPlayInSyncGroup(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t g = uint32_t(Arg_GetInt32(args, 0));
    // The sound is read as a typed sound reference, while the sync group is a plain number.
    const uint32_t sound = uint32_t(Arg_GetRef(args, 1, REF_Sound));
    result = RValue_Int32(Guarded("Audio_SyncGroupAddSound", -1, [&](int32_t refused) {
        uint32_t track = 0;
        // The script gets the track number the library assigned within the group, or -1 when the
        // sound was not added.
        return Audio_CheckResult(ZQAL_SyncGroupPlayAudio(g, sound, &track)) == ZQAL_OK ? int32_t(track) : refused;
    }));
}
// Defines a built-in that passes its one argument, the group, to a library function of that shape.
// None of them writes result, so the script cannot tell from the call whether it worked.
#define SYNC_CALL(fn, name, op)                                          \
    void fn(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {    \
        const uint32_t g = uint32_t(Arg_GetInt32(args, 0));              \
        Void(name, [&] { return op(g); });                               \
    }
SYNC_CALL(F_AudioStartSyncGroup, "Audio_SyncGroupPlay", ZQAL_SyncGroupPlay)
SYNC_CALL(F_AudioStopSyncGroup, "Audio_SyncGroupStop", ZQAL_SyncGroupStop)
SYNC_CALL(F_AudioPauseSyncGroup, "Audio_SyncGroupPause", ZQAL_SyncGroupPause)
SYNC_CALL(F_AudioResumeSyncGroup, "Audio_SyncGroupResume", ZQAL_SyncGroupResume)
#undef SYNC_CALL
void F_AudioSyncGroupGetTrackPos(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t g = uint32_t(Arg_GetInt32(args, 0));
    result = RValue_Real(Guarded("Audio_SyncGroupGetPlaybackPosition", 0.0, [&](double) {
        // Starts at 0, so a call that writes nothing reports position 0, the same as a refused
        // guard.
        float out = 0.0f;
        Audio_CheckResult(ZQAL_SyncGroupGetPlaybackPosition(g, &out));
        return double(out);
    }));
}
// Shared by the playing and paused queries, which differ only in the library function passed as
// op. The byte it writes becomes a bool, with any non-zero value counting as true; a byte left
// unwritten gives false.
bool SyncFlag(const char* name, ZQAL_Result (*op)(uint32_t, uint8_t*), uint32_t g) {
    return Guarded(name, false, [&](bool) {
        uint8_t out = 0;
        Audio_CheckResult(op(g, &out));
        return out != 0;
    });
}
void F_AudioSyncGroupIsPlaying(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Bool(SyncFlag("Audio_SyncGroupIsPlaying", ZQAL_SyncGroupIsPlaying, uint32_t(Arg_GetInt32(args, 0))));
}
void F_AudioSyncGroupIsPaused(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Bool(SyncFlag("Audio_SyncGroupIsPaused", ZQAL_SyncGroupIsPaused, uint32_t(Arg_GetInt32(args, 0))));
}
void F_AudioSyncGroupDebug(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

// ---- streams

void F_AudioCreateStream(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Copied into a string of its own, since the name is used for two path lookups and for the
    // error text.
    const std::string name = Arg_GetString(args, 0);
    result = SoundRef(-1);
    if (!Audio_Guard("Audio_StreamCreate")) return;
    // The save area is searched first and the bundle second, so a saved file takes the place of a
    // bundled file of the same name. An empty path counts as not found. When neither place has the
    // file, the error is raised and result stays the -1 reference.
    std::string path = File_GetSavePath(name.c_str());
    if (path.empty() || !File_Exists(path.c_str())) {
        path = File_GetBundlePath(name.c_str());
        if (path.empty() || !File_Exists(path.c_str())) {
            Error_Raise("audio_create_stream: could not find file '%s'\n", name.c_str());
            return;
        }
    }
    uint32_t out = 0xFFFFFFFFu;
    // Only a stream the library reports as created is marked; F_AudioDestroyStream takes the mark
    // away again, so the two have to stay paired.
    if (Audio_CheckResult(ZQAL_StreamCreate(path.c_str(), 1, &out)) == ZQAL_OK) Audio_MarkStreamChecked(out, true);
    if (out != 0xFFFFFFFFu) result = SoundRef(int32_t(out));
}

void F_AudioDestroyStream(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t id = uint32_t(Arg_GetInt32(args, 0));
    result = RValue_Real(Guarded("Audio_StreamFree", -1.0, [&](double refused) {
        if (Audio_CheckResult(ZQAL_StreamFree(id)) != ZQAL_OK) return refused;
        // The mark is removed only after the library has freed the stream; a refused free returns
        // earlier and leaves it in place.
        Audio_MarkStreamChecked(id, false);
        return 1.0;
    }));
}

// ---- emitters, listeners, groups

double EmitterComponent(const char* name, ZQAL_Result (*op)(uint32_t, float*), uint32_t e, int i) {
    // The library returns three components at once and i, from 0 to 2, picks one. A script reading
    // x, y and z thus makes three library calls.
    return Guarded(name, 0.0, [&](double) {
        float v[3] = {0, 0, 0};
        return Audio_CheckResult(op(e, v)) == ZQAL_OK ? double(v[i]) : 0.0;
    });
}
// Each getter is a library function plus a component index: audio_emitter_get_vy, for example,
// fetches the velocity and returns v[1].
#define EMITTER_GET(fn, op, name, i)                                                          \
    void fn(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {                  \
        result = RValue_Real(EmitterComponent(name, op, uint32_t(Arg_GetInt32(args, 0)), i)); \
    }
EMITTER_GET(F_AudioEmitterGetX, ZQAL_EmitterGetPosition, "Audio_EmitterGetPosition", 0)
EMITTER_GET(F_AudioEmitterGetY, ZQAL_EmitterGetPosition, "Audio_EmitterGetPosition", 1)
EMITTER_GET(F_AudioEmitterGetZ, ZQAL_EmitterGetPosition, "Audio_EmitterGetPosition", 2)
EMITTER_GET(F_AudioEmitterGetVX, ZQAL_EmitterGetVelocity, "Audio_EmitterGetVelocity", 0)
EMITTER_GET(F_AudioEmitterGetVY, ZQAL_EmitterGetVelocity, "Audio_EmitterGetVelocity", 1)
EMITTER_GET(F_AudioEmitterGetVZ, ZQAL_EmitterGetVelocity, "Audio_EmitterGetVelocity", 2)
#undef EMITTER_GET

void F_AudioEmitterVelocity(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t e = uint32_t(Arg_GetInt32(args, 0));
    // Script arguments are converted before the guard is asked, here and in the other setters, so
    // the lambda holds finished numbers and does not touch args.
    const double x = Arg_GetReal(args, 1), y = Arg_GetReal(args, 2), z = Arg_GetReal(args, 3);
    Void("Audio_EmitterSetVelocity", [&] { return ZQAL_EmitterSetVelocity(e, x, y, z); });
}
void F_AudioEmitterFalloff(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t e = uint32_t(Arg_GetInt32(args, 0));
    const double r = Arg_GetReal(args, 1), m = Arg_GetReal(args, 2), f = Arg_GetReal(args, 3);
    Void("Audio_EmitterSetFalloff", [&] { return ZQAL_EmitterSetFalloff(e, r, m, f); });
}
void F_AudioEmitterPitch(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t e = uint32_t(Arg_GetInt32(args, 0));
    const double p = Arg_GetReal(args, 1);
    Void("Audio_EmitterSetPitch", [&] { return ZQAL_EmitterSetPitch(e, p); });
}
void F_AudioEmitterGetPitch(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t e = uint32_t(Arg_GetInt32(args, 0));
    result = RValue_Real(Guarded("Audio_EmitterGetPitch", 1.0, [&](double refused) {
        // Starts at the fallback of 1, so an emitter whose pitch cannot be read reports a pitch of
        // 1, not silence or 0.
        float out = float(refused);
        Audio_CheckResult(ZQAL_EmitterGetPitch(e, &out));
        return double(out);
    }));
}
void F_AudioEmitterGetListenerMask(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t e = uint32_t(Arg_GetInt32(args, 0));
    result = RValue_Int32(Guarded("Audio_EmitterGetListenerMask", 1, [&](int32_t refused) {
        // An unread mask reports 1, that is, only the lowest bit set.
        uint32_t out = uint32_t(refused);
        Audio_CheckResult(ZQAL_EmitterGetListenerMask(e, &out));
        // The 32 mask bits are returned as a signed integer, so a mask with the top bit set reads
        // as negative: 0x80000000 comes back as -2147483648.
        return int32_t(out);
    }));
}
void F_AudioEmitterSetListenerMask(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t e = uint32_t(Arg_GetInt32(args, 0));
    const uint32_t mask = Arg_GetUInt32(args, 1);
    Void("Audio_EmitterSetListenerMask", [&] { return ZQAL_EmitterSetListenerMask(e, mask); });
}

// first is the index of the x argument: 0 for the functions that always address listener 0, and 1
// for those whose argument 0 is the listener. The velocity and orientation helpers use their index
// in the same way.
void ListenerPosition(int32_t l, RValue* args, int first) {
    const double x = Arg_GetReal(args, first), y = Arg_GetReal(args, first + 1), z = Arg_GetReal(args, first + 2);
    Void("Audio_ListenerSetPosition", [&] { return ZQAL_ListenerSetPosition(l, x, y, z); });
}
void ListenerVelocity(int32_t l, RValue* args, int first) {
    const double x = Arg_GetReal(args, first), y = Arg_GetReal(args, first + 1), z = Arg_GetReal(args, first + 2);
    Void("Audio_ListenerSetVelocity", [&] { return ZQAL_ListenerSetVelocity(l, x, y, z); });
}
void ListenerOrientation(int32_t l, RValue* args, int f) {
    // Six consecutive arguments are passed on in script order, so with a listener number in front
    // the call needs seven.
    double v[6];
    for (int i = 0; i < 6; ++i) v[i] = Arg_GetReal(args, f + i);
    Void("Audio_ListenerSetOrientation",
         [&] { return ZQAL_ListenerSetOrientation(l, v[0], v[1], v[2], v[3], v[4], v[5]); });
}
void F_AudioListenerPosition(RValue&, CInstance*, CInstance*, int32_t, RValue* a) { ListenerPosition(0, a, 0); }
void F_AudioListenerVelocity(RValue&, CInstance*, CInstance*, int32_t, RValue* a) { ListenerVelocity(0, a, 0); }
void F_AudioListenerOrientation(RValue&, CInstance*, CInstance*, int32_t, RValue* a) { ListenerOrientation(0, a, 0); }
void F_AudioListenerSetPosition(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
    ListenerPosition(Arg_GetInt32(a, 0), a, 1);
}
void F_AudioListenerSetVelocity(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
    ListenerVelocity(Arg_GetInt32(a, 0), a, 1);
}
void F_AudioListenerSetOrientation(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
    ListenerOrientation(Arg_GetInt32(a, 0), a, 1);
}
void F_AudioListenerGetData(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t l = Arg_GetInt32(args, 0);
    result = RValue_Int32(Guarded("Audio_ListenerGetData", -1, [&](int32_t refused) {
        // Left uninitialised, so it may be read only after the result check has passed.
        float d[12];
        if (Audio_CheckResult(ZQAL_ListenerGetData(l, d)) != ZQAL_OK) return refused;
        // The twelve floats are four triples in the order position, velocity, look-at and up; 3 to
        // 5, for instance, are the velocity. The leading 12 has to match the number of entries.
        return DSMap_CreateFromValues(12, "x", double(d[0]), nullptr, "y", double(d[1]), nullptr, "z", double(d[2]),
                                      nullptr, "vx", double(d[3]), nullptr, "vy", double(d[4]), nullptr, "vz",
                                      double(d[5]), nullptr, "lookat_x", double(d[6]), nullptr, "lookat_y",
                                      double(d[7]), nullptr, "lookat_z", double(d[8]), nullptr, "up_x", double(d[9]),
                                      nullptr, "up_y", double(d[10]), nullptr, "up_z", double(d[11]), nullptr);
    }));
}
void F_AudioGetListenerCount(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(Guarded("Audio_ListenerGetCount", 0.0, [](double) {
        uint32_t n = 0;
        Audio_CheckResult(ZQAL_ListenerGetCount(&n));
        return double(n);
    }));
}
void F_AudioGetListenerInfo(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t l = Arg_GetInt32(args, 0);
    result = RValue_Real(Guarded("Audio_ListenerGetInfo", -1.0, [&](double refused) {
        ZQAL_ListenerInfo info{};
        // A failure gives -1, which is also not a usable map id; on success the script gets the
        // new map's id as a real number.
        if (Audio_CheckResult(ZQAL_ListenerGetInfo(l, &info)) != ZQAL_OK) return refused;
        return double(DSMap_CreateFromValues(3, "name", 0.0, info.name, "mask", double(info.mask), nullptr, "index",
                                             double(info.index), nullptr));
    }));
}
void F_AudioGetListenerMask(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Int32(Guarded("Audio_ListenerGetGlobalMask", 0, [](int32_t) {
        uint32_t m = 0;
        // This is the mask of the whole engine, not of one listener, although the guard is given a
        // listener operation name.
        Audio_CheckResult(ZQAL_EngineGetListenerMask(&m));
        return int32_t(m);
    }));
}
void F_AudioSetListenerMask(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t m = Arg_GetUInt32(args, 0);
    Void("Audio_ListenerSetGlobalMask", [&] { return ZQAL_EngineSetListenerMask(m); });
}
void F_AudioMasterGain(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const float g = float(Arg_GetReal(args, 0));
    // Acts on listener 0 alone, so it equals audio_set_master_gain with a first argument of 0.
    Void("Audio_ListenerSetGain", [&] { return ZQAL_ListenerSetGain(0, g); });
}
void F_AudioGetMasterGain(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t l = Arg_GetInt32(args, 0);
    result = RValue_Real(Guarded("Audio_ListenerGetGain", 0.0, [&](double) {
        float g = 0.0f;
        Audio_CheckResult(ZQAL_ListenerGetGain(l, &g));
        return double(g);
    }));
}
void F_AudioSetMasterGain(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t l = Arg_GetInt32(args, 0);
    const float g = float(Arg_GetReal(args, 1));
    Void("Audio_ListenerSetGain", [&] { return ZQAL_ListenerSetGain(l, g); });
}
void F_AudioFalloffSetModel(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t m = uint32_t(Arg_GetInt32(args, 0));
    Void("Audio_EngineSetFalloffModel", [&] { return ZQAL_EngineSetFalloffModel(m); });
}

void F_AudioGroupUnload(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t g = uint32_t(Arg_GetInt32(args, 0));
    // True means only that the library accepted the unload; every refusal gives false.
    result = RValue_Bool(Guarded("Audio_GroupUnload", false,
                                 [&](bool) { return Audio_CheckResult(ZQAL_GroupUnload(g)) == ZQAL_OK; }));
}
void F_AudioGroupLoadProgress(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t g = uint32_t(Arg_GetInt32(args, 0));
    result = RValue_Real(Guarded("Audio_GroupGetLoadProgress", 0.0, [&](double) {
        // The library writes a double here, not the float used by the other queries, so the
        // variable must keep this type.
        double p = 0.0;
        Audio_CheckResult(ZQAL_GroupGetLoadProgress(g, &p));
        return p;
    }));
}
void F_AudioGroupName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t g = uint32_t(Arg_GetInt32(args, 0));
    // The cast is needed because T comes from the fallback: a bare nullptr would make it
    // std::nullptr_t, which cannot carry the name out.
    const char* name = Guarded("Audio_GroupGetName", static_cast<const char*>(nullptr), [&](const char*) {
        const char* out = nullptr;
        Audio_CheckResult(ZQAL_GroupGetName(g, &out));
        return out;
    });
    // A refused guard, a failed lookup and an empty name all end as the text "<undefined>", so the
    // script is given a string in every case.
    RValue_SetString(&result, name && *name ? name : "<undefined>");
}
void F_AudioGroupStopAll(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t g = uint32_t(Arg_GetInt32(args, 0));
    Void("Audio_GroupStopAll", [&] { return ZQAL_GroupStopAll(g); });
}
void F_AudioGroupSetGain(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const uint32_t g = uint32_t(Arg_GetInt32(args, 0));
    const float gain = Arg_GetFloat(args, 1);
    // The third argument is optional: absent or undefined counts as 0.
    const int32_t ms = argc > 2 && !IsUndefined(args[2]) ? Arg_GetInt32(args, 2) : 0;
    // A negative time is raised to 0 before the conversion; -5 would otherwise turn into
    // 4294967291.
    Void("Audio_GroupSetGain", [&] { return ZQAL_GroupSetGain(g, gain, uint32_t(ms < 0 ? 0 : ms)); });
}
void F_AudioGroupGetGain(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t g = uint32_t(Arg_GetInt32(args, 0));
    result = RValue_Real(Guarded("Audio_GroupGetGain", 0.0, [&](double) {
        float out = 0.0f;
        Audio_CheckResult(ZQAL_GroupGetGain(g, &out));
        return double(out);
    }));
}
void F_AudioGroupGetAssets(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t g = uint32_t(Arg_GetInt32(args, 0));
    // The count is asked first to size the vector that the second call fills, so the vector must
    // hold n elements before its data pointer is handed over. A failed or zero count returns the
    // empty fallback without that second call.
    std::vector<uint32_t> ids = Guarded("Audio_GroupGetAssetIds", std::vector<uint32_t>{}, [&](std::vector<uint32_t> none) {
        uint32_t n = 0;
        if (Audio_CheckResult(ZQAL_GroupGetAssetCount(g, &n)) != ZQAL_OK || n == 0) return none;
        std::vector<uint32_t> out(n);
        Audio_CheckResult(ZQAL_GroupGetAssetIdsByIndex(g, out.data()));
        return out;
    });
    // Built outside the guarded part, so a refused guard, a failed count or an empty group gives
    // the script an empty array and not a missing value.
    ScriptArray* array = ScriptArray_Create();
    for (uint32_t id : ids) {
        const RValue v = RValue_Int32(int32_t(id));
        Array_PushValue(array, &v);
    }
    RValue_SetArray(&result, array);
}
void F_AudioSoundGetAudioGroup(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const uint32_t id = uint32_t(Arg_GetInt32(args, 0));
    result = RValue_Int32(Guarded("Audio_SoundGetGroupId", -1, [&](int32_t refused) {
        // Starts as 0xFFFFFFFF, which converts back to -1 when the library writes no group.
        uint32_t g = uint32_t(refused);
        Audio_CheckResult(ZQAL_AudioGetGroup(id, &g));
        return int32_t(g);
    }));
}

}  // namespace

void Audio_RegisterQueueBuiltins() {
    // The last number is the argument count of the script function. The handlers index args
    // directly, and only F_AudioGroupSetGain looks at argc, so a handler changed to read one more
    // argument needs its count here changed with it.
    Function_Add("audio_create_buffer_sound", F_AudioCreateBufferSound, 6);
    Function_Add("audio_free_buffer_sound", F_AudioFreeBufferSound, 1);
    Function_Add("audio_create_play_queue", F_AudioCreatePlayQueue, 3);
    // Registered with no arguments, it reads one (the queue): a call without it reads undefined there.
    Builtin_Add<F_AudioFreePlayQueue, 1>("audio_free_play_queue", 0);
    Function_Add("audio_queue_sound", F_AudioQueueSound, 4);
    Function_Add("audio_start_recording", F_AudioStartRecording, 1);
    Function_Add("audio_stop_recording", F_AudioStopRecording, 1);
    Function_Add("audio_get_recorder_count", F_AudioGetRecorderCount, 0);
    Function_Add("audio_get_recorder_info", F_AudioGetRecorderInfo, 1);
    Function_Add("audio_create_sync_group", F_AudioCreateSyncGroup, 1);
    Function_Add("audio_destroy_sync_group", F_AudioDestroySyncGroup, 1);
    Function_Add("audio_play_in_sync_group", F_AudioPlayInSyncGroup, 4);
    Function_Add("audio_start_sync_group", F_AudioStartSyncGroup, 1);
    Function_Add("audio_stop_sync_group", F_AudioStopSyncGroup, 1);
    Function_Add("audio_pause_sync_group", F_AudioPauseSyncGroup, 1);
    Function_Add("audio_resume_sync_group", F_AudioResumeSyncGroup, 1);
    Function_Add("audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1);
    Function_Add("audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1);
    Function_Add("audio_sync_group_is_paused", F_AudioSyncGroupIsPaused, 1);
    Function_Add("audio_sync_group_debug", F_AudioSyncGroupDebug, 1);
    Function_Add("audio_create_stream", F_AudioCreateStream, 1);
    Function_Add("audio_destroy_stream", F_AudioDestroyStream, 1);
    Function_Add("audio_emitter_velocity", F_AudioEmitterVelocity, 4);
    Function_Add("audio_emitter_falloff", F_AudioEmitterFalloff, 4);
    Function_Add("audio_emitter_pitch", F_AudioEmitterPitch, 2);
    Function_Add("audio_emitter_get_pitch", F_AudioEmitterGetPitch, 1);
    Function_Add("audio_emitter_get_x", F_AudioEmitterGetX, 1);
    Function_Add("audio_emitter_get_y", F_AudioEmitterGetY, 1);
    Function_Add("audio_emitter_get_z", F_AudioEmitterGetZ, 1);
    Function_Add("audio_emitter_get_vx", F_AudioEmitterGetVX, 1);
    Function_Add("audio_emitter_get_vy", F_AudioEmitterGetVY, 1);
    Function_Add("audio_emitter_get_vz", F_AudioEmitterGetVZ, 1);
    Function_Add("audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1);
    Function_Add("audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2);
    Function_Add("audio_listener_position", F_AudioListenerPosition, 3);
    Function_Add("audio_listener_velocity", F_AudioListenerVelocity, 3);
    Function_Add("audio_listener_orientation", F_AudioListenerOrientation, 6);
    Function_Add("audio_listener_set_position", F_AudioListenerSetPosition, 4);
    Function_Add("audio_listener_set_velocity", F_AudioListenerSetVelocity, 4);
    Function_Add("audio_listener_set_orientation", F_AudioListenerSetOrientation, 7);
    Function_Add("audio_listener_get_data", F_AudioListenerGetData, 1);
    Function_Add("audio_get_listener_count", F_AudioGetListenerCount, 0);
    // Registered with no arguments, it reads one (the listener), as audio_free_play_queue.
    Builtin_Add<F_AudioGetListenerInfo, 1>("audio_get_listener_info", 0);
    Function_Add("audio_get_listener_mask", F_AudioGetListenerMask, 0);
    Function_Add("audio_set_listener_mask", F_AudioSetListenerMask, 1);
    Function_Add("audio_master_gain", F_AudioMasterGain, 1);
    Function_Add("audio_get_master_gain", F_AudioGetMasterGain, 1);
    Function_Add("audio_set_master_gain", F_AudioSetMasterGain, 2);
    Function_Add("audio_falloff_set_model", F_AudioFalloffSetModel, 1);
    Function_Add("audio_group_unload", F_AudioGroupUnload, 1);
    Function_Add("audio_group_load_progress", F_AudioGroupLoadProgress, 1);
    Function_Add("audio_group_name", F_AudioGroupName, 1);
    Function_Add("audio_group_stop_all", F_AudioGroupStopAll, 1);
    Function_Add("audio_group_set_gain", F_AudioGroupSetGain, 2);
    Function_Add("audio_group_get_gain", F_AudioGroupGetGain, 1);
    Function_Add("audio_group_get_assets", F_AudioGroupGetAssets, 1);
    Function_Add("audio_sound_get_audio_group", F_AudioSoundGetAudioGroup, 1);
}

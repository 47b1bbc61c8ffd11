// The video_* built-ins, and video_draw's surface: the frames of the playing video are written into a buffer of
// the frame's size and copied from it into a surface of the same size, both made and remade here.
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "audio/Audio.h"
#include "core/ConsoleOutput.h"
#include "graphics/Surface.h"
#include "io/Buffer.h"
#include "io/BufferTable.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "platform/Video.h"
#include "script/BuiltinAdd.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"

namespace {

// The numbers scripts see, which differ from VideoState: a paused video is 5 there and 3 here.
constexpr uint32_t kStatus_Closed = 0, kStatus_Preparing = 1, kStatus_Playing = 2, kStatus_Paused = 3;

// video_draw's surface and buffer and their size; all -1 while there is no video surface.
struct VideoSurfaceState {
    int32_t surface = -1;
    int32_t buffer = -1;
    int32_t width = -1;
    int32_t height = -1;
} g_VideoSurface;

RValue SurfaceRef(int32_t id) {
    return RValue_Ref(RefHandle_Make(REF_Surface, uint32_t(id)));
}

// Fills the array video_draw returns: the status (0 for a usable picture, -1 for none), the
// surface, and a third entry that is a reference to surface -1.
void DrawResult(RValue& result, double status, int32_t surface) {
    ScriptArray* a = ScriptArray_CreateLength(3);
    a->items[0] = RValue_Real(status);
    a->items[1] = SurfaceRef(surface);
    a->items[2] = SurfaceRef(-1);
    RValue_SetArray(&result, a);
}

void FreeSurfaceAndBuffer() {
    VideoSurfaceState& v = g_VideoSurface;
    if (v.surface >= 0 && GR_Surface_Exists(v.surface)) {
        // Drawing still waiting in the batch may use this surface, so it is flushed before the
        // surface goes.
        GR_Batch_Flush();
        GR_Surface_Free(v.surface);
        GR_Surface_Remove(v.surface);
    }
    if (v.buffer >= 0)
        Buffer_DeleteIfUnused(v.buffer);
    v = VideoSurfaceState{};
}

// A surface of the size without a depth buffer and a fixed buffer of its pixels.
void MakeSurfaceAndBuffer(int32_t width, int32_t height, int32_t alignment) {
    VideoSurfaceState& v = g_VideoSurface;
    // The depth setting is shared by all surfaces, so it is switched off just for this creation
    // and then put back; otherwise surfaces the game creates later would lose their depth buffers.
    const uint8_t depth = g_Surfaces.depthEnabled;
    g_Surfaces.depthEnabled = 0;
    v.surface = GR_Surface_Create(width, height, -1, kTexFormat_RGBA8);
    g_Surfaces.depthEnabled = depth;
    // Four bytes a pixel with rows back to back, the layout Video_ConvertFrame writes: 1280 x 720
    // needs 3686400 bytes.
    v.buffer = Buffer_Create(width * height * 4, kBufferType_Fixed, alignment);
    v.width = width;
    v.height = height;
}

// New and ending videos fall under the default, so a script sees closed right after video_close,
// before the tick has released anything.
uint32_t StatusNumber(uint32_t state) {
    switch (state) {
    case kVideoState_Preparing:
        return kStatus_Preparing;
    case kVideoState_Playing:
        return kStatus_Playing;
    case kVideoState_Paused:
        return kStatus_Paused;
    default:
        return kStatus_Closed;
    }
}

void F_VideoOpen(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    const char* path = Arg_GetString(args, 0);
    if (!path)
        path = "";
    // A file in the game's folder is preferred; when there is none, the text is passed on as the
    // script gave it.
    const std::string inGame = File_GetBundlePath(path);
    Video_Open(!inGame.empty() && File_Exists(inGame.c_str()) ? inGame.c_str() : path);
}

void F_VideoClose(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(0);
    // Only asks for the end, which Video_Tick carries out. A closed video is left alone, since
    // marking it again would post a second "video_end".
    if (VideoPlayer* p = Video_Player(); p && p->state.load() != kVideoState_Closed)
        p->SetState(kVideoState_Ending);
}

void F_VideoDraw(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(0);
    VideoPlayer* p = Video_Player();
    VideoSurfaceState& v = g_VideoSurface;
    if (!p || p->state.load() == kVideoState_Closed) {
        FreeSurfaceAndBuffer();
        DrawResult(result, -1, -1);
        return;
    }
    // A paused video returns its surface with the last picture and reads nothing. If it was paused
    // before its first draw, the surface is still -1.
    if (p->state.load() == kVideoState_Paused) {
        DrawResult(result, 0, v.surface);
        return;
    }
    // A surface that is gone (freed by the game's code, or lost with the display) is made again: drawing into a
    // missing one would show the game nothing from then on.
    if (v.surface >= 0 && !GR_Surface_Exists(v.surface))
        FreeSurfaceAndBuffer();
    // Makes sure that there is a surface and a buffer even when the frame size is 0. With a known
    // size, the next step replaces this pair in the same call.
    if (v.surface < 0)
        MakeSurfaceAndBuffer(1, 1, 4);
    // Also catches a size that changed during an earlier Update, such as from 1280 x 720 to 640 x
    // 360.
    if (p->frameWidth != 0 && p->frameHeight != 0 &&
        (int32_t(p->frameWidth) != v.width || int32_t(p->frameHeight) != v.height)) {
        const int32_t w = int32_t(p->frameWidth), h = int32_t(p->frameHeight);
        FreeSurfaceAndBuffer();
        MakeSurfaceAndBuffer(w, h, 1);
    }
    Buffer* b = Buffer_Get(v.buffer);
    // Update gets the size the buffer was made for, not the player's frame size, which may change
    // while it reads.
    const int32_t updated = b ? p->Update(b->data, uint32_t(v.width), uint32_t(v.height)) : 0;
    if (updated == 0) {
        DrawResult(result, -1, -1);
        return;
    }
    // A result of 2 means nothing new, so the surface keeps the previous frame and is returned
    // with status 0.
    if (updated == 1)
        b->SetSurface(v.surface, 0);
    DrawResult(result, p->state.load() == kVideoState_Closed ? -1 : 0, v.surface);
}

void F_VideoSetVolume(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    Video_SetVolume(Arg_GetReal(args, 0));
}

void F_VideoPause(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(0);
    if (VideoPlayer* p = Video_Player()) {
        uint32_t expected = kVideoState_Playing;
        // Pauses only a playing video, in one atomic step. A plain store could overwrite the
        // ending state, and the tick would then not close the video.
        p->state.compare_exchange_strong(expected, kVideoState_Paused);
    }
}

void F_VideoResume(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(0);
    if (VideoPlayer* p = Video_Player()) {
        uint32_t expected = kVideoState_Paused;
        // The counterpart of the pause: an ending or closed video is not brought back to playing.
        p->state.compare_exchange_strong(expected, kVideoState_Playing);
    }
}

void F_VideoEnableLoop(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    // Without a player the setting is lost, so a script has to open a video first. Values above
    // 0.5 count as true.
    if (VideoPlayer* p = Video_Player())
        p->looping = Arg_GetReal(args, 0) > 0.5;
}

void F_VideoSeekTo(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    VideoPlayer* p = Video_Player();
    if (!p)
        return;
    // The capabilities outlive a closed video while its reader does not, so both are checked.
    if (!(p->characteristics & MFMEDIASOURCE_CAN_SEEK) || !p->reader) {
        g_DebugConsole.Output("Error seeking video (No capability)\n");
        return;
    }
    // Milliseconds become 100-ns units: 1500 gives 15000000. The limit of 9.2e14 keeps the product
    // within 64 bits, and a NaN fails both comparisons and becomes -1.
    const double ms = Arg_GetReal(args, 0);
    // The position is taken as an unsigned count of 100-ns units; a negative or huge one cannot be reached.
    const int64_t position = ms >= 0 && ms < 9.2e14 ? int64_t(ms * 10000.0) : -1;
    const HRESULT hr = position >= 0 ? MFSourceReader_SetCurrentPosition(p->reader, position) : E_INVALIDARG;
    if (FAILED(hr)) {
        g_DebugConsole.Output("Error seeking video");
        g_DebugConsole.Output(" Error: %.2X.\n", uint32_t(hr));
        return;
    }
    // Playback goes on from the new position: the clock and the last frame's end move there with the reader, so
    // that the next draw shows the frame at the position (forwards or back).
    p->playbackClock = position;
    // With both values equal, Update does not see a frame still due and reads at the next draw.
    p->frameEndTime = position;
}

void F_VideoGetDuration(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    const VideoPlayer* p = Video_Player();
    // Whole milliseconds, the rest cut off: 12345678 units give 1234.
    result = RValue_Real(p ? double(p->duration / 10000) : 0);
}

void F_VideoGetPosition(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    const VideoPlayer* p = Video_Player();
    // This is the end of the last frame taken, not the clock: once a first frame of 400000 units
    // is read, the position is 40.
    result = RValue_Real(p ? double(p->frameEndTime / 10000) : 0);
}

void F_VideoGetStatus(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    const VideoPlayer* p = Video_Player();
    result = RValue_Real(p ? StatusNumber(p->state.load()) : 0);
}

void F_VideoGetFormat(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(0);
}

void F_VideoIsLooping(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    const VideoPlayer* p = Video_Player();
    result = RValue_Real(p && p->looping ? 1 : 0);
}

void F_VideoGetVolume(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    const VideoAudioQueue* q = Video_AudioQueue();
    // A video without sound reports 1. With a queue, the gain is reported only while its sound
    // plays and 0 otherwise, so the result can differ from the volume that was set.
    if (!Video_Player() || !q) {
        result = RValue_Real(1);
        return;
    }
    uint8_t playing = 0;
    const bool isPlaying = q->soundId >= 0 && Audio_Guard("Audio_SoundIsPlaying") &&
                           ZQAL_AudioIsPlaying(uint32_t(q->soundId), &playing) == ZQAL_OK && playing;
    result = RValue_Real(isPlaying ? q->gain : 0);
}

} // namespace

// The functions read args[0] without checking argc, so the argument counts given here have to
// match what each one reads.
void InitVideoFunctions() {
    Function_Add("video_open", F_VideoOpen, 1);
    Function_Add("video_close", F_VideoClose, 0);
    Function_Add("video_draw", F_VideoDraw, 0);
    Function_Add("video_set_volume", F_VideoSetVolume, 1);
    Function_Add("video_pause", F_VideoPause, 0);
    Function_Add("video_resume", F_VideoResume, 0);
    Function_Add("video_enable_loop", F_VideoEnableLoop, 1);
    Function_Add("video_seek_to", F_VideoSeekTo, 1);
    Function_Add("video_get_duration", F_VideoGetDuration, 0);
    Function_Add("video_get_position", F_VideoGetPosition, 0);
    Function_Add("video_get_status", F_VideoGetStatus, 0);
    Function_Add("video_get_format", F_VideoGetFormat, 0);
    Function_Add("video_is_looping", F_VideoIsLooping, 0);
    Function_Add("video_get_volume", F_VideoGetVolume, 0);
}

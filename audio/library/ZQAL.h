// The interface of the audio library: every operation returns a ZQAL_Result (Audio_Main.h) and writes its outputs
// through pointers. Ids share one space: sound assets from 0, buffer sounds from 100000, play queues from 200000,
// streams from 300000 and sound instances (one per play) from 400000.
//
//   ZQAL_SetAllocator(nullptr); ... ZQAL_SetThread(nullptr);   // host services first
//   ZQAL_Init();
//   SoundAssetDesc desc{"snd_hit", nullptr, 101, 1.0f, 0, 0, -1.0f};
//   uint32_t asset; ZQAL_AudioAdd(&desc, &asset); ZQAL_GroupSetAssetData(0, 0, image);
//   ZQAL_PlayParams p = ZQAL_PlayParams_Default(); p.assetId = asset;
//   uint32_t instance; ZQAL_AudioPlay(&p, &instance);
//   ZQAL_Tick();  // once per frame, then poll ZQAL_PollEndOfPlayback until it gives 8
#pragma once

#include <cstdint>

#include "audio/library/Audio_Main.h"

// An id below 400000 divided by kAssetClassSize gives its kind, and the rest its place there:
// 200003 / 100000 = 2 means a play queue, and 200003 - kQueueIdBase = 3.
constexpr uint32_t kBufferSoundIdBase = 100000;
constexpr uint32_t kQueueIdBase = 200000;
constexpr uint32_t kStreamIdBase = 300000;
constexpr uint32_t kFirstSoundInstanceId = 400000;
// The bases are multiples of this width, so a range that grew past 100000 entries would run into
// the next one; only the instance range has no base above it. Changing the width means moving the
// bases too.
constexpr uint32_t kAssetClassSize = 100000;

// Filled by position in the example above, so the field order is part of the interface. There are
// no default values: fields left out of a braced list become 0, and a duration of 0 differs from
// the -1 that marks it as not given.
struct SoundAssetDesc {
    const char* name;
    const char* filePath;  // null unless streamed
    int32_t kind;          // 100 streamed, 101 uncompressed, 102 compressed, 103 decoded when prepared; older forms below
    float gain;
    // Signed here, while the group calls take uint32_t: a -1 passed on unchecked becomes
    // 4294967295.
    int32_t groupId;
    // Together with groupId this is the pair handed to ZQAL_GroupSetAssetData to supply the
    // sound's data, (0, 0) in the example above.
    int32_t audioFileIndex;
    float duration;  // -1 when not given
};

// Has no default values, so a plain local variable starts with indeterminate fields; begin with
// ZQAL_PlayParams_Default() and overwrite what differs.
struct ZQAL_PlayParams {
    uint32_t kind;  // 0 plain, 1 at a position, 2 on an emitter
    uint32_t assetId;
    double priority;
    uint8_t loop;
    double gain;
    // 0 is a real offset, the start of the sound, so "none" needs a value of its own; zeroing the
    // whole struct gives 0, not none.
    double offset;  // -1 for none
    double pitch;
    uint32_t listenerMask;
    float x, y, z;
    float falloffReference, falloffMax, falloffFactor;
    uint32_t emitterIndex;
};

// Carries both ids because one asset can have several plays: soundInstanceId tells which play
// ended, assetId which sound it was.
struct ZQAL_EndOfPlaybackNotice {
    uint32_t soundInstanceId;
    uint32_t assetId;
    uint8_t wasStopped;
};

struct ZQAL_DebugSourceRow {
    uint32_t sourceId;
    int32_t bufferId;
    const char* bufferName;
    int32_t syncedWith;
    uint32_t queuedBuffers;
    // Divide by 65535 to get the gain back: 65535 is 1.0 and 13107 is 0.2.
    int32_t gain;  // x 65535
    uint32_t positionFrames;
    float positionSeconds;
    // These are not the AL_ state codes, and no fixed offset converts them: AL_PLAYING is 1 above
    // AL_INITIAL, but here playing is 2 above initial because pending comes between.
    uint32_t state;  // 0 initial, 1 pending, 2 playing, 3 paused, 4 fading, 5 stopped
};

// samples points at frames * channels floats, so 512 frames of 2 channels make 1024 values.
struct ZQAL_DebugOutputBuffer {
    const float* samples;
    uint32_t frames;
    uint32_t channels;
};

struct ZQAL_QueueFinishedBuffer {
    uint32_t queueId;
    // Test for -1 before using this as an id: converted to uint32_t it becomes 4294967295, which
    // lies above kFirstSoundInstanceId and so looks like a sound instance.
    int32_t bufferId;  // -1 when no buffer sound matched the played buffer
    uint8_t shutdown;
};

struct ZQAL_ListenerInfo {
    const char* name;
    uint32_t mask;
    uint32_t index;
};

// Lifecycle and tick.
ZQAL_Result ZQAL_Init();
ZQAL_Result ZQAL_Tick();
ZQAL_Result ZQAL_SubTick();
ZQAL_Result ZQAL_Quit();
ZQAL_Result ZQAL_EngineIsAvailable(uint8_t* out);
// Gives one notice per call, hence the polling loop; once the result is 8 there is no notice in
// out to read.
ZQAL_Result ZQAL_PollEndOfPlayback(ZQAL_EndOfPlaybackNotice* out);
ZQAL_Result ZQAL_EngineSetDebug(uint8_t on);
ZQAL_Result ZQAL_DebugGetOutputBuffer(ZQAL_DebugOutputBuffer* out);
// Ends the use of what ZQAL_DebugGetOutputBuffer gave, so finish with its samples pointer first.
ZQAL_Result ZQAL_DebugReleaseOutputBuffer();
ZQAL_Result ZQAL_DebugGetSourceCount(uint32_t* out);
// No capacity is passed: out needs room for as many rows as ZQAL_DebugGetSourceCount reports,
// asked for just before.
ZQAL_Result ZQAL_DebugGetSourceInfo(ZQAL_DebugSourceRow* out);
ZQAL_Result ZQAL_DebugGetEmitterInfo(int32_t* highest, uint32_t* slots, uint32_t* active);

// Voices.
ZQAL_Result ZQAL_AudioPlay(const ZQAL_PlayParams* params, uint32_t* outId);
ZQAL_Result ZQAL_AudioStopAll(uint8_t immediate);
ZQAL_Result ZQAL_AudioPauseAll();
ZQAL_Result ZQAL_AudioResumeAll();
ZQAL_Result ZQAL_EngineSetNumVoices(int32_t count);

// Sounds by asset or instance id.
ZQAL_Result ZQAL_AudioExists(uint32_t id, uint8_t* out);
// The range of the id picks the target in these calls: 5 is an asset, 400005 a single play of one.
ZQAL_Result ZQAL_AudioGetLength(uint32_t id, float* out);
ZQAL_Result ZQAL_AudioGetGain(uint32_t id, float* out);
ZQAL_Result ZQAL_AudioGetPitch(uint32_t id, float* out);
ZQAL_Result ZQAL_AudioGetGroup(uint32_t id, uint32_t* out);
ZQAL_Result ZQAL_AudioGetAsset(uint32_t id, uint32_t* out);
ZQAL_Result ZQAL_AudioGetName(uint32_t id, const char** out);
ZQAL_Result ZQAL_AudioGetFilePath(uint32_t id, const char** out);
ZQAL_Result ZQAL_AudioGetType(uint32_t id, uint32_t* out);
ZQAL_Result ZQAL_AudioGetListenerMask(uint32_t id, uint32_t* out);
ZQAL_Result ZQAL_AudioGetLoopStart(uint32_t id, double* out);
ZQAL_Result ZQAL_AudioGetLoopEnd(uint32_t id, double* out);
ZQAL_Result ZQAL_AudioGetLoop(uint32_t id, uint8_t* out);
ZQAL_Result ZQAL_AudioIsPlaying(uint32_t id, uint8_t* out);
ZQAL_Result ZQAL_AudioIsPaused(uint32_t id, uint8_t* out);
ZQAL_Result ZQAL_AudioPause(uint32_t id);
ZQAL_Result ZQAL_AudioResume(uint32_t id);
ZQAL_Result ZQAL_AudioStop(uint32_t id);
// The time is in milliseconds, while positions and loop points are in seconds: 1500 here is 1.5 s.
ZQAL_Result ZQAL_AudioSetGain(uint32_t id, float gain, int32_t milliseconds);
ZQAL_Result ZQAL_AudioSetPitch(uint32_t id, float pitch);
ZQAL_Result ZQAL_AudioSetListenerMask(uint32_t id, uint32_t mask);
ZQAL_Result ZQAL_AudioGetPlaybackPosition(uint32_t id, float* out);
ZQAL_Result ZQAL_AudioSetPlaybackPosition(uint32_t id, float seconds);
// Loop points are doubles where positions are floats. Near 600 s neighbouring floats lie about
// 0.00006 s apart, nearly 3 samples at 44100 Hz, too coarse for an exact loop seam.
ZQAL_Result ZQAL_AudioSetLoopStart(uint32_t id, double seconds);
ZQAL_Result ZQAL_AudioSetLoopEnd(uint32_t id, double seconds);
ZQAL_Result ZQAL_AudioSetLoop(uint32_t id, uint8_t loop);
ZQAL_Result ZQAL_AudioGetAssetCount(uint32_t* out);
// Writes a list without being told its capacity; size the array from ZQAL_AudioGetAssetCount, with
// no ZQAL_AudioAdd in between.
ZQAL_Result ZQAL_AudioGetAssetIds(uint32_t* out);
ZQAL_Result ZQAL_AudioGetIndexByName(const char* name, uint32_t* out);

// Sound assets and streams.
ZQAL_Result ZQAL_AudioAdd(const SoundAssetDesc* desc, uint32_t* outIndex);
// No length is passed, so the size of the sound has to come from the image itself.
ZQAL_Result ZQAL_GroupSetAssetData(uint32_t groupId, uint32_t audioFileIndex, const uint8_t* image);
ZQAL_Result ZQAL_StreamCreate(const char* path, uint8_t compressed, uint32_t* outId);
ZQAL_Result ZQAL_StreamFree(uint32_t id);

// Buffer sounds and play queues.
ZQAL_Result ZQAL_BufferSoundCreate(const uint8_t* data, uint32_t engineBufferId, uint32_t bytesPerSample,
                                   uint32_t sampleRate, int32_t offset, int32_t length, uint32_t channelLayout,
                                   uint32_t* outId);
ZQAL_Result ZQAL_BufferSoundFree(uint32_t id, uint32_t* outEngineBufferId);
// The sample format is fixed here for the whole queue: ZQAL_QueueBuffer has no format arguments,
// so the buffers given to one queue must share it.
ZQAL_Result ZQAL_QueueCreate(uint32_t bytesPerSample, uint32_t sampleRate, uint32_t channelLayout,
                             uint8_t reportFinished, uint32_t* outId);
ZQAL_Result ZQAL_QueueBuffer(uint32_t queueId, const uint8_t* data, uint32_t engineBufferId, int32_t offset,
                             int32_t length, uint32_t* outSoundId);
ZQAL_Result ZQAL_QueueFree(uint32_t queueId);
ZQAL_Result ZQAL_QueueGetNumBuffers(uint32_t queueId, uint32_t* out);
ZQAL_Result ZQAL_QueueGetFinishedCount(uint32_t* out);
// Covers the queues together, which is why each entry names its queueId. Size the array from
// ZQAL_QueueGetFinishedCount.
ZQAL_Result ZQAL_QueueGetFinishedBuffers(ZQAL_QueueFinishedBuffer* out);

// Buses and effects.
ZQAL_Result ZQAL_BusCreate(uint32_t* outId);
ZQAL_Result ZQAL_BusFree(uint32_t busId);
ZQAL_Result ZQAL_BusGetParameter(uint32_t busId, uint32_t parameter, double* out);
ZQAL_Result ZQAL_BusSetParameter(uint32_t busId, uint32_t parameter, double value);
ZQAL_Result ZQAL_BusGetEffect(uint32_t busId, uint32_t slot, uint32_t* outHandle);
ZQAL_Result ZQAL_BusSetEffect(uint32_t busId, uint32_t slot, uint32_t handle);
ZQAL_Result ZQAL_BusClearEffect(uint32_t busId, int32_t slot);
ZQAL_Result ZQAL_BusGetEmitterCount(uint32_t busId, uint32_t* out);
ZQAL_Result ZQAL_BusGetEmitterIds(uint32_t busId, uint32_t* out);
ZQAL_Result ZQAL_BusClearEmitters(uint32_t busId);
// params comes without a count, so the number of doubles it must hold follows from type.
ZQAL_Result ZQAL_EffectCreate(uint32_t type, const double* params, uint32_t* outHandle);
ZQAL_Result ZQAL_EffectFree(uint32_t handle);
ZQAL_Result ZQAL_EffectSetParameter(uint32_t handle, uint32_t parameter, double value);
ZQAL_Result ZQAL_EffectSetSubEffect(uint32_t eqHandle, uint32_t index, uint32_t handle);
ZQAL_Result ZQAL_DbToLin(double decibels, double* out);
// A linear value of 0 has no finite decibel equivalent, so silence does not survive a round trip
// through ordinary decibel numbers.
ZQAL_Result ZQAL_LinToDb(double linear, double* out);
ZQAL_Result ZQAL_EngineGetSampleRate(uint32_t* out);

// Emitters, the listener and falloff.
ZQAL_Result ZQAL_EmitterCreate(uint32_t* outIndex);
ZQAL_Result ZQAL_EmitterExists(uint32_t index, uint8_t* out);
ZQAL_Result ZQAL_EmitterFree(uint32_t index);
ZQAL_Result ZQAL_EmitterSetPosition(uint32_t index, double x, double y, double z);
ZQAL_Result ZQAL_EmitterSetVelocity(uint32_t index, double x, double y, double z);
// Reads back floats although the setter takes doubles, so a value such as 0.1 need not compare
// equal to what was set.
ZQAL_Result ZQAL_EmitterGetPosition(uint32_t index, float* out3);
ZQAL_Result ZQAL_EmitterGetVelocity(uint32_t index, float* out3);
ZQAL_Result ZQAL_EmitterSetFalloff(uint32_t index, double reference, double maximum, double factor);
ZQAL_Result ZQAL_EmitterSetGain(uint32_t index, double gain, int32_t milliseconds);
ZQAL_Result ZQAL_EmitterGetGain(uint32_t index, float* out);
ZQAL_Result ZQAL_EmitterSetPitch(uint32_t index, double pitch);
ZQAL_Result ZQAL_EmitterGetPitch(uint32_t index, float* out);
ZQAL_Result ZQAL_EmitterSetListenerMask(uint32_t index, uint32_t mask);
ZQAL_Result ZQAL_EmitterGetListenerMask(uint32_t index, uint32_t* out);
ZQAL_Result ZQAL_EmitterSetBus(uint32_t index, uint32_t busId);
ZQAL_Result ZQAL_EmitterGetBus(uint32_t index, uint32_t* outBusId);
ZQAL_Result ZQAL_ListenerGetCount(uint32_t* out);
ZQAL_Result ZQAL_ListenerGetInfo(int32_t index, ZQAL_ListenerInfo* out);
// out12 needs room for 12 floats, the size of four vectors of three.
ZQAL_Result ZQAL_ListenerGetData(int32_t index, float* out12);
ZQAL_Result ZQAL_ListenerSetPosition(int32_t index, double x, double y, double z);
ZQAL_Result ZQAL_ListenerSetVelocity(int32_t index, double x, double y, double z);
// The at and up vectors must not be parallel: the sideways axis is their cross product, which
// would then be zero and leave left and right undefined.
ZQAL_Result ZQAL_ListenerSetOrientation(int32_t index, double atX, double atY, double atZ, double upX, double upY,
                                        double upZ);
ZQAL_Result ZQAL_ListenerGetGain(int32_t index, float* out);
ZQAL_Result ZQAL_ListenerSetGain(int32_t index, float gain);
ZQAL_Result ZQAL_EngineGetListenerMask(uint32_t* out);
ZQAL_Result ZQAL_EngineSetListenerMask(uint32_t mask);
ZQAL_Result ZQAL_EngineSetFalloffModel(uint32_t model);

// Audio groups.
ZQAL_Result ZQAL_GroupCreate(const char* name, const char* fileName, uint32_t* outId);
ZQAL_Result ZQAL_GroupGetCount(uint32_t* out);
ZQAL_Result ZQAL_GroupGetName(uint32_t groupId, const char** out);
ZQAL_Result ZQAL_GroupGetFileName(uint32_t groupId, const char** out);
ZQAL_Result ZQAL_GroupGetAssetCount(uint32_t groupId, uint32_t* out);
ZQAL_Result ZQAL_GroupGetAssetIdsByIndex(uint32_t groupId, uint32_t* out);
// Writes a state number, not a yes or no, so do not treat every non-zero value as loaded.
ZQAL_Result ZQAL_GroupIsLoaded(uint32_t groupId, uint32_t* outState);
ZQAL_Result ZQAL_GroupGetLoadProgress(uint32_t groupId, double* out);
ZQAL_Result ZQAL_GroupLoad(uint32_t groupId, void* data);
ZQAL_Result ZQAL_GroupUnload(uint32_t groupId);
ZQAL_Result ZQAL_GroupGetGain(uint32_t groupId, float* out);
ZQAL_Result ZQAL_GroupSetGain(uint32_t groupId, float gain, uint32_t milliseconds);
ZQAL_Result ZQAL_GroupStopAll(uint32_t groupId);
ZQAL_Result ZQAL_GroupPollLoaded(uint32_t* outId);
// The counterpart of the data pointer given to ZQAL_GroupLoad: keep that memory until its pointer
// comes back here.
ZQAL_Result ZQAL_GroupPollReleasedData(void** outData);

// Sync groups.
ZQAL_Result ZQAL_SyncGroupCreate(uint8_t looping, uint32_t* outId);
// The freed slot is open to the next ZQAL_SyncGroupCreate, which takes the first empty one, so an
// old id kept by the caller may later name a different group.
ZQAL_Result ZQAL_SyncGroupFree(uint32_t id);
// The order of these calls matters: the first asset added becomes the track whose source the
// others are tied to.
ZQAL_Result ZQAL_SyncGroupPlayAudio(uint32_t id, uint32_t assetId, uint32_t* outTrack);
ZQAL_Result ZQAL_SyncGroupPlay(uint32_t id);
ZQAL_Result ZQAL_SyncGroupPause(uint32_t id);
ZQAL_Result ZQAL_SyncGroupResume(uint32_t id);
ZQAL_Result ZQAL_SyncGroupStop(uint32_t id);
ZQAL_Result ZQAL_SyncGroupIsPlaying(uint32_t id, uint8_t* out);
ZQAL_Result ZQAL_SyncGroupIsPaused(uint32_t id, uint8_t* out);
ZQAL_Result ZQAL_SyncGroupGetPlaybackPosition(uint32_t id, float* out);

// Audio inputs (capture at 16 kHz, mono, 16-bit; sizes in bytes).
ZQAL_Result ZQAL_InputGetCount(uint32_t* out);
ZQAL_Result ZQAL_InputGetInfo(int32_t index, const char** out);
ZQAL_Result ZQAL_InputStart(int32_t index, uint32_t* outHandle);
ZQAL_Result ZQAL_InputStop(uint32_t handle);
ZQAL_Result ZQAL_InputGetActiveCount(uint32_t* out);
// The handle of the active input at a position (0 .. active count - 1) in ascending handle order: handles are given
// back and reused, so the handles in use need not be 0 .. count - 1.
ZQAL_Result ZQAL_InputGetActiveHandle(uint32_t position, uint32_t* outHandle);
// At 16000 samples of 2 bytes a second, 3200 bytes are 100 ms of sound.
ZQAL_Result ZQAL_InputGetAvailable(uint32_t handle, uint32_t* outBytes);
// Ask for an even number of bytes, since each sample takes two and an odd count would split one.
ZQAL_Result ZQAL_InputRead(uint32_t handle, uint8_t* buffer, int32_t bytes);
// Stops every capturing input and forgets them all (ZQAL_Quit); handles count from 0 again.
void Audio_InputQuit();

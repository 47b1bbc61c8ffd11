// The OpenAL-like interface of the audio core: sources, buffers, the listener and the error word (zqal...), and
// contexts, devices and capture (zqalc...). Objects are u32 names counting up from 1 (0 names nothing); properties
// are chosen by enum numbers; a failing call stores an error code that zqalGetError reads and clears.
//
//   ALCdevice_struct* device = zqalcOpenDevice();        // the default output, else the null device
//   ALCcontext* context = zqalcCreateContext(device);
//   zqalcMakeContextCurrent(context);
//   uint32_t source, buffer;
//   zqalGenSources(1, &source); zqalGenBuffers(1, &buffer);
//   zqalBufferData(buffer, AL_FORMAT_MONO16, samples, bytes, 44100);
//   zqalSourcei(source, AL_BUFFER, buffer); zqalSourcePlay(source);
#pragma once

#include <cstdint>

struct ALCcontext;
class ALCdevice_struct;
class PcmData;

// Error codes.
constexpr uint32_t AL_NO_ERROR = 0;
constexpr uint32_t AL_INVALID_NAME = 0xA001;
constexpr uint32_t AL_INVALID_ENUM = 0xA002;
constexpr uint32_t AL_INVALID_VALUE = 0xA003;
constexpr uint32_t AL_INVALID_OPERATION = 0xA004;
constexpr uint32_t AL_OUT_OF_MEMORY = 0xA005;

// Source and listener properties.
constexpr uint32_t AL_SOURCE_RELATIVE = 0x202;
constexpr uint32_t AL_CONE_INNER_ANGLE = 0x1001;
constexpr uint32_t AL_CONE_OUTER_ANGLE = 0x1002;
constexpr uint32_t AL_PITCH = 0x1003;
constexpr uint32_t AL_POSITION = 0x1004;
// Has the same number as ALC_DEVICE_SPECIFIER. Source properties and device queries go to
// different functions, so the two number spaces may overlap.
constexpr uint32_t AL_DIRECTION = 0x1005;
constexpr uint32_t AL_VELOCITY = 0x1006;
constexpr uint32_t AL_LOOPING = 0x1007;
constexpr uint32_t AL_BUFFER = 0x1009;
constexpr uint32_t AL_GAIN = 0x100A;
constexpr uint32_t AL_MIN_GAIN = 0x100D;
constexpr uint32_t AL_MAX_GAIN = 0x100E;
constexpr uint32_t AL_ORIENTATION = 0x100F;
constexpr uint32_t AL_SOURCE_STATE = 0x1010;
constexpr uint32_t AL_BUFFERS_QUEUED = 0x1015;
constexpr uint32_t AL_BUFFERS_PROCESSED = 0x1016;
constexpr uint32_t AL_LOOP_POINT_START = 0x1018;
constexpr uint32_t AL_LOOP_POINT_END = 0x1019;
constexpr uint32_t AL_PENDING_STATE = 0x101C;
constexpr uint32_t AL_REFERENCE_DISTANCE = 0x1020;
constexpr uint32_t AL_ROLLOFF_FACTOR = 0x1021;
constexpr uint32_t AL_CONE_OUTER_GAIN = 0x1022;
constexpr uint32_t AL_MAX_DISTANCE = 0x1023;
// The three offsets express one position in different units: 1 s into 44100 Hz 16-bit stereo is
// sample offset 44100 and byte offset 176400.
constexpr uint32_t AL_SEC_OFFSET = 0x1024;
constexpr uint32_t AL_SAMPLE_OFFSET = 0x1025;
constexpr uint32_t AL_BYTE_OFFSET = 0x1026;
constexpr uint32_t AL_SOURCE_TYPE = 0x1027;
constexpr uint32_t AL_STATIC = 0x1028;
constexpr uint32_t AL_STREAMING = 0x1029;
// In hex this does not follow 0x1029 directly: 0x102A to 0x102D between them are taken by the
// source properties below, so check both lists before adding a number.
constexpr uint32_t AL_UNDETERMINED = 0x1030;
constexpr uint32_t AL_SOURCE_BUS = 0x102A;
constexpr uint32_t AL_SOURCE_STREAM_FEEDER = 0x102B;
constexpr uint32_t AL_SOURCE_SYNC_LEADER = 0x102C;
constexpr uint32_t AL_SOURCE_REPORT_PROCESSED = 0x102D;
constexpr uint32_t AL_DOPPLER_FACTOR = 0xC000;
constexpr uint32_t AL_DISTANCE_MODEL = 0xD000;
constexpr uint32_t AL_SOURCE_NON_SPATIAL = 0xE000;

// Source states.
constexpr uint32_t AL_INITIAL = 0x1011;
constexpr uint32_t AL_PLAYING = 0x1012;
constexpr uint32_t AL_PAUSED = 0x1013;
constexpr uint32_t AL_STOPPED = 0x1014;
// Pending and fading lie outside the run 0x1011 to 0x1014, so a range test over that run misses
// them; compare states one by one.
constexpr uint32_t AL_PENDING = 0x101A;
constexpr uint32_t AL_FADING = 0x101B;

// Distance models.
constexpr uint32_t AL_NONE = 0;
// The models must stay one unbroken run, because zqalDistanceModel accepts them by testing the
// first and last. A model added after 0xD008 needs that upper bound moved as well.
constexpr uint32_t AL_INVERSE_DISTANCE = 0xD001;
constexpr uint32_t AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr uint32_t AL_LINEAR_DISTANCE = 0xD003;
constexpr uint32_t AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr uint32_t AL_EXPONENT_DISTANCE = 0xD005;
constexpr uint32_t AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;
constexpr uint32_t AL_INVERSE_DISTANCE_FADE = 0xD007;
constexpr uint32_t AL_EXPONENT_DISTANCE_FADE = 0xD008;

// Formats (channel layouts and sample widths in ALFormat.h).
constexpr uint32_t AL_FORMAT_MONO8 = 0x1100;
constexpr uint32_t AL_FORMAT_MONO16 = 0x1101;
constexpr uint32_t AL_FORMAT_STEREO8 = 0x1102;
constexpr uint32_t AL_FORMAT_STEREO16 = 0x1103;
constexpr uint32_t AL_FORMAT_QUAD8 = 0x1204;
constexpr uint32_t AL_FORMAT_QUAD16 = 0x1205;
constexpr uint32_t AL_FORMAT_QUAD32 = 0x1206;
constexpr uint32_t AL_FORMAT_51CHN8 = 0x120A;
constexpr uint32_t AL_FORMAT_51CHN16 = 0x120B;
constexpr uint32_t AL_FORMAT_51CHN32 = 0x120C;
constexpr uint32_t AL_FORMAT_61CHN8 = 0x120D;
constexpr uint32_t AL_FORMAT_61CHN16 = 0x120E;
constexpr uint32_t AL_FORMAT_61CHN32 = 0x120F;
constexpr uint32_t AL_FORMAT_71CHN8 = 0x1210;
constexpr uint32_t AL_FORMAT_71CHN16 = 0x1211;
constexpr uint32_t AL_FORMAT_71CHN32 = 0x1212;
// A second pair of numbers for the 8-bit and 16-bit quad formats; code that switches on the format
// has to handle both pairs.
constexpr uint32_t AL_FORMAT_QUAD8_LOKI = 0x10004;
constexpr uint32_t AL_FORMAT_QUAD16_LOKI = 0x10005;
constexpr uint32_t AL_FORMAT_MONO_FLOAT32 = 0x10010;
constexpr uint32_t AL_FORMAT_STEREO_FLOAT32 = 0x10011;
constexpr uint32_t AL_FORMAT_MONO_DOUBLE = 0x10012;
constexpr uint32_t AL_FORMAT_STEREO_DOUBLE = 0x10013;

// Device queries.
constexpr uint32_t ALC_DEVICE_SPECIFIER = 0x1005;
constexpr uint32_t ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr uint32_t ALC_CAPTURE_SAMPLES = 0x312;

// Errors.
uint32_t zqalGetError();
const char* zqalGetErrorString(uint32_t code);

// Contexts.
ALCcontext* zqalcCreateContext(ALCdevice_struct* device);
// Deletes the context's sources and buffers along with it, so their ids and records are dead
// afterwards. The device is not closed; that takes zqalcCloseDevice.
void zqalcDestroyContext(ALCcontext* context);
// Returns true for whatever it is given. Null is accepted and leaves no context current, after
// which zqalcSetPlayListenerMask and zqalDistanceModel do nothing.
bool zqalcMakeContextCurrent(ALCcontext* context);
ALCcontext* zqalcGetCurrentContext();
ALCdevice_struct* zqalcGetContextsDevice(ALCcontext* context);
void zqalcSetContextsDevice(ALCcontext* context, ALCdevice_struct* device);
void zqalcSetPlayListenerMask(uint32_t mask);
void zqalDistanceModel(uint32_t model);

// Devices.
ALCdevice_struct* zqalcOpenDevice();
bool zqalcCloseDevice(ALCdevice_struct* device);
void zqalcGetIntegerv(ALCdevice_struct* device, uint32_t param, int32_t size, int32_t* out);
const char* zqalcGetString(ALCdevice_struct* device, uint32_t param);

// Capture.
ALCdevice_struct* zqalcCaptureOpenDevice(const char* name, uint32_t frequency, uint32_t format, int32_t bufferSamples);
void zqalcCaptureStart(ALCdevice_struct* device);
bool zqalcCaptureStop(ALCdevice_struct* device);
// Deletes a capture device (its stream closed, its ring freed); null does nothing.
void zqalcCaptureCloseDevice(ALCdevice_struct* device);
// count is in samples, not bytes as in ZQAL_InputRead: 1600 mono 16-bit samples need 3200 bytes at
// destination.
uint32_t zqalcCaptureSamples(ALCdevice_struct* device, void* destination, uint32_t count);

// Sources.
void zqalGenSources(int32_t n, uint32_t* ids);
void zqalDeleteSources(int32_t n, const uint32_t* ids);
void zqalSourcePlay(uint32_t id);
// Use this to start sources together. With a loop of single calls the mixing thread could render a
// block between two starts, leaving the later sources behind by that block.
void zqalSourcePlayv(int32_t n, const uint32_t* ids);
void zqalSourcePause(uint32_t id);
void zqalSourcePausev(int32_t n, const uint32_t* ids);
void zqalSourceStop(uint32_t id);
void zqalSourceStopv(int32_t n, const uint32_t* ids);
void zqalSourceStopFade(uint32_t id, uint8_t* stopped);
// stopped must have n entries, one flag for each id in the same order.
void zqalSourceStopFadev(int32_t n, const uint32_t* ids, uint8_t* stopped);
void zqalSourceRewind(uint32_t id);
void zqalSourceQueueBuffers(uint32_t id, int32_t n, const uint32_t* buffers);
void zqalSourcef(uint32_t id, uint32_t param, float value);
void zqalSource3f(uint32_t id, uint32_t param, float x, float y, float z);
void zqalSourcei(uint32_t id, uint32_t param, int32_t value);
void zqalSourcePointer(uint32_t id, uint32_t param, void* pointer);
void zqalSourceListenerMask(uint32_t id, uint32_t mask);
void zqalSourceLoopPoint(uint32_t id, uint32_t param, double seconds);
void zqalGetSourcef(uint32_t id, uint32_t param, float* out);
void zqalGetSourcei(uint32_t id, uint32_t param, int32_t* out);

// Buffers.
void zqalGenBuffers(int32_t n, uint32_t* ids);
void zqalDeleteBuffers(int32_t n, const uint32_t* ids);
bool zqalIsBuffer(uint32_t id);
// size is in bytes and frequency in samples per second: one second of AL_FORMAT_MONO16 at 44100 Hz
// is 88200 bytes.
void zqalBufferData(uint32_t id, uint32_t format, const void* data, int32_t size, int32_t frequency);
void zqalBufferPcmData(PcmData* block);
void zqalBufferSetName(uint32_t id, const char* name);
// From then on zqalcDestroyContext passes the buffer's data to Host_Free, so the memory must come
// from the host allocator and must not be freed by the caller too.
void zqalBufferSetOwnsData(uint32_t id);
// Since 0 names no object, a result of 0 cannot be used as a buffer.
uint32_t zqalBufferFromWavImage(const uint8_t* bytes, uint32_t length);

// Listener.
void zqalListener3f(uint32_t param, float x, float y, float z);
void zqalListenerf(uint32_t param, float value);
// The length of values depends on param: AL_POSITION and AL_VELOCITY read three floats,
// AL_ORIENTATION six, the at vector followed by the up vector.
void zqalListenerfv(uint32_t param, const float* values);

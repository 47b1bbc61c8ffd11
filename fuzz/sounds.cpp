// Feeds arbitrary bytes to the game data loader with the sound, audio-group and audio-data readers registered,
// prepares every sound whose file image the data attached (WAV images become buffers of a context that no device
// plays), and reads the same bytes as an audio group's data file. Malformed chunks must fail the load cleanly, and
// no image may be read outside the bytes it came from.
#include <cstdint>
#include <vector>

#include "audio/library/AudioGroup.h"
#include "audio/library/Audio_State.h"
#include "audio/library/SoundAsset.h"
#include "audio/library/mixer/AL.h"
#include "audio/library/mixer/ALCdevice.h"
#include "audio/Audio.h"
#include "audio/AudioTick.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "fuzz/FuzzHarness.h"
#include "script/GC.h"

namespace {

void Quiet(int32_t, const char*, ...) {}

bool Init() {
    FuzzHarness_Init(Audio_RegisterChunks);
    ZQAL_SetAllocator(nullptr);
    ZQAL_SetFilesystem(nullptr);
    ZQAL_LoggingCallbacks log{Quiet};
    ZQAL_SetLogging(&log);
    ZQAL_SetMutex(nullptr);
    ZQAL_SetThread(nullptr);
    static ALCdevice_struct device;
    zqalcMakeContextCurrent(zqalcCreateContext(&device));
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Init();
    static uint32_t runs = 0;
    static volatile uint64_t sink = 0;
    (void)ready;
    if (GameData_LoadBuffer(data, size))
        for (SoundAsset* a : g_ZQAL.assets)
            if (a) {
                Prepare(a);
                sink = sink + uint32_t(a->coreBuffer) + a->compressedLength;
            }
    Audio_FreeAllAssets();
    g_AudioGroupManager.Clear();
    g_NextAudioGroupId = 0;
    GameData_Reset();
    std::vector<const uint8_t*> entries;
    uint32_t tag, word;
    if (Audio_GroupFileEntries(data, uint32_t(size), &entries, &tag, &word))
        for (const uint8_t* e : entries)
            if (e) {
                uint32_t n = e[0] | e[1] << 8 | e[2] << 16 | uint32_t(e[3]) << 24;
                sink = sink + (n ? e[4 + n - 1] : 0);  // the last byte of the entry lies inside the data
            }
    if (++runs % 512 == 0) GC_CollectAll();
    return 0;
}

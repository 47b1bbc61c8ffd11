/*
 * Keeps the four asset tables of g_ZQAL and turns an asset's file image into something a voice can
 * play. Assets enter through ZQAL_AudioAdd, ZQAL_StreamCreate or the two slot takers at the end,
 * and the position in the table becomes part of the id. An added asset then gets its image from
 * ZQAL_GroupSetAssetData, after which Audio_PrepareGroupAssets leaves either a core buffer or a
 * pointer into the image for the decoders. An asset releases its core buffer when destroyed but
 * leaves the image memory alone.
 */
#include "audio/library/SoundAsset.h"

#include <cstring>

#include "audio/library/AudioGroup.h"
#include "audio/library/Audio_Noise.h"
#include "audio/library/Audio_State.h"
#include "audio/library/CheckALError.h"
#include "audio/library/CompressedAudioStream.h"
#include "audio/library/mixer/AL.h"

namespace {

constexpr const char* kFile = "ZQAL/src/Audio_Main";

// The memcpy reads the leading length without asking for an aligned image pointer; the value is
// taken in the machine's own byte order.
uint32_t ImageLength(const uint8_t* image) {
    uint32_t n;
    std::memcpy(&n, image, 4);
    return n;
}

// Slots emptied earlier by ZQAL_StreamFree may still be in the table; deleting null does nothing,
// so they need no test.
void DestroyTable(std::vector<SoundAsset*>& table) {
    for (SoundAsset*& a : table) {
        delete a;
        a = nullptr;
    }
    table.clear();
}

// A new slot of a run-time table: the first empty one, else a new one at the end; its id is base + slot.
uint32_t TakeSlot(std::vector<SoundAsset*>& table, uint32_t base, SoundAsset* asset) {
    // The lowest gap is reused, so a freed id can later name a new asset: with slots {A, null, C}
    // the next asset gets base + 1, and the one after that base + 3.
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == nullptr) {
            table[i] = asset;
            return base + uint32_t(i);
        }
    table.push_back(asset);
    return base + uint32_t(table.size() - 1);
}

}  // namespace

SoundAsset::~SoundAsset() {
    FreeALBuffer(this);
    queueVoice = nullptr;
}

// With duration 10, a loopEnd of 4 gives 4 and a loopEnd of 0 gives 10. With the initial duration
// of -1 the result is 0, even if a loopEnd is stored.
double SoundAsset::GetEffectiveLoopEnd() const {
    if (duration < 0.0) return 0.0;
    return loopEnd > 0.0 ? loopEnd : duration;
}

void SoundAsset::SetLoopStart(double value) {
    double result = value;
    if (value < 0.0) {
        result = 0.0;
        Host_Log(3, "Warning: Loop start was clipped to %f as it cannot be negative (%f)\n", 0.0, value);
    } else {
        // While the duration is unknown this end is 0, so a positive loop start is clipped to 0
        // until a probe or descriptor supplies the duration.
        const double e = GetEffectiveLoopEnd();
        if (value > e) {
            result = e;
            Host_Log(3, "Warning: Loop start (%f) was clipped to %f as it cannot be greater than the loop end (%f)\n",
                     value, e, e);
        }
    }
    loopStart = result;
}

void SoundAsset::SetLoopEnd(double value) {
    // A value of 0 means "the end of the sound" and must be storable whatever the loop start is,
    // so the loop start is the lower limit for positive values only. With loopStart 2 and duration
    // 10, 0 stays 0, 1 becomes 2, 12 becomes 10 and -1 becomes 0.
    const double lower = value > 0.0 ? loopStart : 0.0;
    const double upper = duration > 0.0 ? duration : 0.0;
    if (duration < 0.0) Host_Log(3, "Warning: Asset duration is not currently known - using %f\n", 0.0);
    double result = value;
    if (value < lower) {
        result = lower;
        Host_Log(3, "Warning: Loop end (%f) was clipped to %f as it cannot be less than the loop start (%f)\n", value,
                 result, lower);
    } else if (value > upper) {
        result = upper;
        Host_Log(3, "Warning: Loop end (%f) was clipped to %f as it cannot be greater than the duration\n", value,
                 result);
    }
    loopEnd = result;
}

SoundAsset* Audio_GetAssetById(uint32_t id) {
    if (int32_t(id) < 0) return nullptr;
    // An id is class * kAssetClassSize + slot, so 2 * kAssetClassSize + 5 is slot 5 of the queue
    // table.
    const uint32_t index = id % kAssetClassSize;
    const std::vector<SoundAsset*>* table;
    switch (id / kAssetClassSize) {
    case 1: table = &g_ZQAL.bufferSounds; break;
    case 2: table = &g_ZQAL.queues; break;
    case 3: table = &g_ZQAL.streams; break;
    default: table = &g_ZQAL.assets; break;
    }
    return index < table->size() ? (*table)[index] : nullptr;
}

// Meant for an asset that holds no core buffer: the buffer id is overwritten here, not deleted. A
// descriptor without a file path leaves the asset's own path as it was.
void Audio_InitAsset(SoundAsset* asset, const SoundAssetDesc* desc) {
    asset->name = desc->name ? desc->name : "";
    if (desc->filePath) asset->filePath = desc->filePath;
    asset->gain.Start(desc->gain, 0);
    asset->pitch = 1.0f;
    asset->audioFileIndex = desc->audioFileIndex;
    asset->fileImage = nullptr;
    asset->coreBuffer = 0;
    asset->duration = double(desc->duration);
    asset->startOffset = 0.0f;
    asset->groupId = desc->groupId;
    // The kind decides which way Prepare goes. Below 100 it is a plain switch: 0 gives an
    // uncompressed in-memory sound, 1 a compressed stream. From 100 on, 100 is a compressed
    // stream, 102 stays compressed in memory, 103 is decoded once at load, and another value such
    // as 101 sets none of the flags and is handled as a WAV image.
    const int32_t kind = desc->kind;
    if (kind < 100) {
        asset->streamed = asset->compressed = kind > 0 ? 1 : 0;
    } else {
        asset->streamed = kind == 100;
        asset->compressed = kind == 100 || kind == 102;
        asset->decompressOnLoad = kind == 103;
    }
    asset->compressedData = nullptr;
    asset->compressedLength = 0;
}

ZQAL_Result ZQAL_AudioAdd(const SoundAssetDesc* desc, uint32_t* outIndex) {
    if (desc == nullptr || outIndex == nullptr)
        return ZQAL_SetLastError(ZQAL_INVALID_PARAMETER, "A given parameter was nullptr\n");
    auto* asset = new SoundAsset();
    Audio_InitAsset(asset, desc);
    uint32_t index = 0;
    bool placed = false;
    for (size_t i = 0; i < g_ZQAL.assets.size(); ++i) {
        if (g_ZQAL.assets[i] != nullptr) continue;
        // assetNames runs parallel to assets. A gap with a name still beside it counts as taken
        // and ends the search with an error; the new asset is deleted because no table holds it
        // yet.
        if (!g_ZQAL.assetNames[i].empty()) {
            delete asset;
            return ZQAL_SetLastError(ZQAL_FAILED, "Audio index already contains asset data\n");
        }
        g_ZQAL.assets[i] = asset;
        g_ZQAL.assetNames[i] = asset->name;
        index = uint32_t(i);
        placed = true;
        break;
    }
    if (!placed) {
        g_ZQAL.assets.push_back(asset);
        g_ZQAL.assetNames.push_back(asset->name);
        index = uint32_t(g_ZQAL.assets.size() - 1);
    }
    g_ZQAL.nameToIndex.emplace(asset->name, index);
    // When the manager has no such group, the asset still keeps its index and the call succeeds.
    if (AudioGroup* group = g_AudioGroupManager.GetGroup(uint32_t(asset->groupId))) group->AddAsset(asset);
    *outIndex = index;
    return ZQAL_OK;
}

void FreeALBuffer(SoundAsset* asset) {
    // Both 0 and -1 stand for "no buffer". Setting -1 after the delete makes a second call, such
    // as the one from the destructor, do nothing.
    if (asset->coreBuffer > 0 && zqalIsBuffer(uint32_t(asset->coreBuffer))) {
        const uint32_t id = uint32_t(asset->coreBuffer);
        zqalDeleteBuffers(1, &id);
        CheckALError("Deleting buffer", kFile, "FreeALBuffer", __LINE__);
        asset->coreBuffer = -1;
    }
}

ZQAL_Result ZQAL_GroupSetAssetData(uint32_t groupId, uint32_t audioFileIndex, const uint8_t* image) {
    for (SoundAsset* a : g_ZQAL.assets) {
        if (a == nullptr || uint32_t(a->groupId) != groupId || uint32_t(a->audioFileIndex) != audioFileIndex) continue;
        // The old buffer has to go first, since Prepare later overwrites coreBuffer with a new id.
        // Only the pointer to the image is kept, so the caller's memory must stay valid while the
        // asset uses it, and Prepare must run before the new data is played.
        FreeALBuffer(a);
        a->fileImage = image;
        return ZQAL_OK;
    }
    return ZQAL_SetLastError(ZQAL_INVALID_HANDLE,
                             "An audio asset from the given audio group with the given index could not be found\n");
}

void Prepare(SoundAsset* asset) {
    // A streamed asset is read from its file path, so its image is not used.
    if (asset->fileImage == nullptr || asset->streamed) return;
    const uint32_t n = ImageLength(asset->fileImage);
    const uint8_t* bytes = asset->fileImage + 4;
    // Decoding at load leaves a core buffer, and the asset then plays without a decoding worker as
    // long as its compressed flag is clear.
    if (asset->decompressOnLoad) {
        asset->compressedData = bytes;
        asset->compressedLength = n;
        asset->coreBuffer = DecodeMemoryStream(asset);
        // DecodeMemoryStream leaves the decoded samples allocated when it succeeds; the flag hands
        // them to the buffer, which otherwise would not own them.
        if (asset->coreBuffer > 0) {
            zqalBufferSetOwnsData(uint32_t(asset->coreBuffer));
            CheckALError("Flagging buffer", kFile, "Prepare", __LINE__);
        }
    } else if (asset->compressed) {
        asset->compressedData = bytes;
        asset->compressedLength = n;
    } else {
        const uint32_t id = zqalBufferFromWavImage(bytes, n);
        if (CheckALError("Creating buffer from image", kFile, "Prepare", __LINE__) == AL_NO_ERROR && id != 0)
            asset->coreBuffer = int32_t(id);
        else
            Host_Log(2, "Error: Failed to create AL buffer from file image\n");
    }
}

// Decodes the whole compressed image into a new core buffer and returns its id, or 0 after undoing
// everything it allocated.
int32_t DecodeMemoryStream(SoundAsset* asset) {
    Host_Log(4, "Decoding %s...\n", asset->name.c_str());
    uint32_t buffer = 0;
    zqalGenBuffers(1, &buffer);
    CheckALError("Generating buffer", kFile, "DecodeMemoryStream", __LINE__);
    PcmData* block = nullptr;
    DecodeVorbisMemory(block, asset->compressedData, int64_t(asset->compressedLength));
    if (block == nullptr || block->GetSize() == 0) {
        // The samples are a separate allocation from the block, so they are freed on their own,
        // and before the block that holds the pointer to them.
        if (block) Host_Free(block->GetData());
        delete block;
        zqalDeleteBuffers(1, &buffer);
        return 0;
    }
    zqalBufferData(buffer, block->GetFormat(), block->GetData(), int32_t(block->GetSize()),
                   int32_t(block->GetFrequency()));
    const bool ok = CheckALError("Buffering data", kFile, "DecodeMemoryStream", __LINE__) == AL_NO_ERROR;
    // Taken out before the block is deleted, because the failure path below still has to free the
    // samples.
    uint8_t* samples = block->GetData();
    delete block;
    if (!ok) {
        // The buffer refused the samples, so nothing owns them.
        Host_Free(samples);
        zqalDeleteBuffers(1, &buffer);
        return 0;
    }
    return int32_t(buffer);
}

// Assets whose image has not been set are passed over by Prepare, so it must run after the images
// are in place.
void Audio_PrepareGroupAssets(int32_t groupId) {
    if (g_AudioGroupManager.GetGroup(uint32_t(groupId)) == nullptr) return;
    for (SoundAsset* a : g_ZQAL.assets)
        if (a != nullptr && a->groupId == groupId) Prepare(a);
}

bool Audio_GroupHasNoActiveVoices(int32_t groupId) {
    for (AudioNoise* v : g_ZQAL.voices) {
        if (!v->inUse) continue;
        // A voice whose asset id no longer resolves counts for no group.
        if (SoundAsset* a = Audio_GetAssetById(v->assetId); a != nullptr && a->groupId == groupId) return false;
    }
    return true;
}

// An asset in memory can be probed only once Prepare has set compressedData. A failed probe leaves
// the duration as it was.
void Audio_ProbeAssetDuration(SoundAsset* asset) {
    StreamInfo info;
    bool ok;
    if (asset->streamed)
        ok = asset->compressed ? VorbisFileStream_ProbeFile(asset->filePath.c_str(), info)
                               : WavFileStream_ProbeFile(asset->filePath.c_str(), info);
    else
        ok = asset->compressedData != nullptr &&
             VorbisMemoryStream_Probe(asset->compressedData, int64_t(asset->compressedLength), info);
    if (ok) asset->duration = info.duration;
}

ZQAL_Result ZQAL_StreamCreate(const char* path, uint8_t compressed, uint32_t* outId) {
    if (outId == nullptr || path == nullptr)
        return ZQAL_SetLastError(ZQAL_INVALID_PARAMETER, "A given parameter was nullptr\n");
    auto* asset = new SoundAsset();
    const uint32_t id = TakeSlot(g_ZQAL.streams, kStreamIdBase, asset);
    asset->coreBuffer = 0;
    asset->channelCount = 1;
    asset->streamed = 1;
    asset->compressed = compressed != 0;
    asset->name = path;
    asset->filePath = path;
    // A file that cannot be probed is no error here: the stream still gets its id, with the
    // duration left at -1, meaning unknown.
    Audio_ProbeAssetDuration(asset);
    *outId = id;
    return ZQAL_OK;
}

ZQAL_Result ZQAL_StreamFree(uint32_t id) {
    const uint32_t slot = id - kStreamIdBase;
    if (id < kStreamIdBase || slot >= g_ZQAL.streams.size() || g_ZQAL.streams[slot] == nullptr)
        return ZQAL_SetLastError(ZQAL_INVALID_HANDLE, "Index did not map to an existing audio stream\n");
    // Voices refer to the asset by id, so they are stopped while that id still resolves and the
    // asset still exists.
    for (AudioNoise* v : g_ZQAL.voices)
        if (v->assetId == id) Audio_StopSoundNoise(v, 1);
    delete g_ZQAL.streams[slot];
    // The slot is emptied, not erased, so the ids of later streams keep their meaning and TakeSlot
    // can fill the gap.
    g_ZQAL.streams[slot] = nullptr;
    return ZQAL_OK;
}

void Audio_FreeAllAssets() {
    DestroyTable(g_ZQAL.assets);
    DestroyTable(g_ZQAL.bufferSounds);
    DestroyTable(g_ZQAL.queues);
    DestroyTable(g_ZQAL.streams);
    // The names go together with the assets: a name left behind would put later names at other
    // indexes than their assets.
    g_ZQAL.assetNames.clear();
    g_ZQAL.nameToIndex.clear();
}

uint32_t Audio_TakeBufferSoundSlot(SoundAsset* asset) { return TakeSlot(g_ZQAL.bufferSounds, kBufferSoundIdBase, asset); }
uint32_t Audio_TakeQueueSlot(SoundAsset* asset) { return TakeSlot(g_ZQAL.queues, kQueueIdBase, asset); }

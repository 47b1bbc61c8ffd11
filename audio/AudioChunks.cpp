// The sound, audio-group and audio-data chunks of the game data file, handed to the audio library as they are read
// (before the library starts: its tables are filled first and group 0 is prepared by its start). Every offset and
// length is checked against the file; a record that does not fit fails the load with what was wrong.
#include <cstring>
#include <string>

#include "audio/Audio.h"
#include "audio/library/AudioGroup.h"
#include "audio/library/SoundAsset.h"
#include "datafile/GameData.h"
#include "io/FileSandbox.h"

namespace {

// Walks three tables of record offsets and turns each entry into one library call, in table order:
// a sound description, a group, or the image of an audio file for group 0. An entry whose offset
// is 0 still makes its call, with placeholder values or a null image, so no table position is
// skipped. Audio_RegisterChunks ties the loaders to their chunk tags, and Audio_FreeGameData drops
// the assets and groups again.
constexpr uint32_t kSoundRecordSize = 40;  // ten u32 words
constexpr int32_t kKindStreamedFile = 100;

bool SOND_Load(const ChunkView& c) {
    uint32_t count;
    if (!GameData_ChunkCount(c, 4, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = GameData_U32(c.data + 4 + size_t(i) * 4);
        SoundAssetDesc desc{"unused", nullptr, 102, 1.0f, -1, -1, -1.0f};
        // Declared outside the branch because desc.filePath points into this string, which must
        // live until ZQAL_AudioAdd has run.
        std::string path;
        if (record != 0) {
            if (!GameData_InFile(record, kSoundRecordSize)) {
                GameData_Fail("SOND: sound %u at offset %u lies outside the file", i, record);
                return false;
            }
            // The words at bytes 8, 16 and 24 of the record are not read, and the one at 12 only
            // for a streamed file.
            const uint8_t* r = g_GameFile.base + record;
            const char* name;
            if (!GameData_Name(GameData_U32(r), &name, "SOND name")) return false;
            desc.name = name ? name : "";
            desc.kind = int32_t(GameData_U32(r + 4));
            if (desc.kind == kKindStreamedFile) {
                const char* file;
                if (!GameData_Name(GameData_U32(r + 12), &file, "SOND file name")) return false;
                path = File_GetBundlePath(file ? file : "");
                desc.filePath = path.c_str();
            }
            // The word holds the bits of a float, so it is copied, not converted from an integer;
            // memcpy also asks no alignment of the record.
            std::memcpy(&desc.gain, r + 20, 4);
            desc.groupId = int32_t(GameData_U32(r + 28));
            desc.audioFileIndex = int32_t(GameData_U32(r + 32));
            std::memcpy(&desc.duration, r + 36, 4);
        }
        uint32_t id = 0xFFFFFFFFu;
        // The outcome is not used here: a sound the library refuses does not stop the load, while
        // a malformed record does.
        Audio_CheckResult(ZQAL_AudioAdd(&desc, &id));
    }
    return true;
}

bool AGRP_Load(const ChunkView& c) {
    uint32_t count;
    if (!GameData_ChunkCount(c, 4, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = GameData_U32(c.data + 4 + size_t(i) * 4);
        const char* name = "unused";
        const char* file = "unused.dat";
        if (record != 0) {
            if (!GameData_InFile(record, 8)) {
                GameData_Fail("AGRP: group %u at offset %u lies outside the file", i, record);
                return false;
            }
            const uint8_t* r = g_GameFile.base + record;
            if (!GameData_Name(GameData_U32(r), &name, "AGRP name")) return false;
            if (!GameData_Name(GameData_U32(r + 4), &file, "AGRP file name")) return false;
            // A name that comes back null becomes an empty string; the "unused" names remain only
            // for entries of offset 0.
            if (!name) name = "";
            if (!file) file = "";
        }
        uint32_t id = 0xFFFFFFFFu;
        Audio_CheckResult(ZQAL_GroupCreate(name, file, &id));
    }
    return true;
}

bool AUDO_Load(const ChunkView& c) {
    uint32_t count;
    if (!GameData_ChunkCount(c, 4, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = GameData_U32(c.data + 4 + size_t(i) * 4);
        const uint8_t* image = nullptr;
        if (entry != 0) {
            // The short-circuit makes sure the length word lies in the file before it is read. The
            // data start is summed in 64 bits: an entry of 0xFFFFFFFE plus 4 gives 0x100000002
            // instead of wrapping round to 2.
            if (!GameData_InFile(entry, 4) || !GameData_InFile(uint64_t(entry) + 4, GameData_U32(g_GameFile.base + entry))) {
                GameData_Fail("AUDO: audio file %u at offset %u does not fit in the file", i, entry);
                return false;
            }
            // The image begins at the length word, not at the data behind it, so the library gets
            // the length along with the bytes.
            image = g_GameFile.base + entry;
        }
        Audio_CheckResult(ZQAL_GroupSetAssetData(0, i, image));
    }
    return true;
}

}  // namespace

void Audio_RegisterChunks() {
    GameData_RegisterChunk("SOND", SOND_Load);
    GameData_RegisterChunk("AGRP", AGRP_Load);
    GameData_RegisterChunk("AUDO", AUDO_Load);
}

void Audio_FreeGameData() {
    // The mixer of a running library may still read the assets.
    if (g_AudioState == kAudioState_Up) return;
    // The id counter goes back to 0 together with the emptied manager, so a later load does not
    // continue the old numbering.
    Audio_FreeAllAssets();
    g_AudioGroupManager.Clear();
    g_NextAudioGroupId = 0;
}

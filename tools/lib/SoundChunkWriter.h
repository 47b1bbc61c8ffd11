#pragma once
// Writes the sound (SOND), audio-group (AGRP) and audio-data (AUDO) chunks, the data files of further audio groups,
// and WAV file images to put in them.
//
//   SoundChunk_Add(w, {{"snd_beep"}});                 // asset 0: uncompressed, group 0, audio file 0
//   AudioGroupChunk_Add(w, {{"audiogroup_default", ""}});
//   AudioDataChunk_Add(w, {Wav_Mono16(8000, samples)}); // after SOND: the reader attaches files to its assets
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/GameDataWriter.h"

struct SoundSpec {
    std::string name;
    int32_t kind = 101;  // 100 streamed, 101 uncompressed, 102 compressed, 103 decoded when prepared
    std::string file;    // the streamed file's name (kind 100)
    float gain = 1.0f;
    int32_t group = 0;
    int32_t audioFile = 0;  // index into the group's audio files
    float duration = -1.0f;
    bool empty = false;  // a record offset of 0
};

struct AudioGroupSpec {
    std::string name;
    std::string fileName;
    bool empty = false;
};

void SoundChunk_Add(GameDataWriter& w, const std::vector<SoundSpec>& sounds);
void AudioGroupChunk_Add(GameDataWriter& w, const std::vector<AudioGroupSpec>& groups);
// One entry per file image (a u32 length, then the bytes); an empty image gives an entry offset of 0.
void AudioDataChunk_Add(GameDataWriter& w, const std::vector<std::vector<uint8_t>>& files);
// An audio group's data file: 8 bytes, "AUDO", a size, the entry count and offsets, then the entries.
std::vector<uint8_t> AudioGroupFile_Build(const std::vector<std::vector<uint8_t>>& files);
// A mono 16-bit PCM WAV file image.
std::vector<uint8_t> Wav_Mono16(uint32_t rate, const std::vector<int16_t>& samples);

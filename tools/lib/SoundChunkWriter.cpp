/*
 * Writes the sound, audio-group and audio-data chunks, and builds audio-group files and WAV images
 * as byte vectors. The chunk writers and AudioGroupFile_Build share one scheme: a count, a table
 * of zero offsets, then the entries, each patching its own table word as it starts. An empty entry
 * leaves its word at 0 and still uses up its index, so the numbers by which sounds refer to groups
 * and audio files stay valid.
 */
#include "tools/lib/SoundChunkWriter.h"

#include <cstring>

namespace {

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

}  // namespace

void SoundChunk_Add(GameDataWriter& w, const std::vector<SoundSpec>& sounds) {
    ChunkBuilder& c = w.AddChunk("SOND");
    c.U32(uint32_t(sounds.size()));
    const size_t table = c.Size();
    for (size_t i = 0; i < sounds.size(); ++i) c.U32(0);
    for (size_t i = 0; i < sounds.size(); ++i) {
        const SoundSpec& s = sounds[i];
        if (s.empty) continue;
        c.SetOffset(table + 4 * i, c.Size());
        c.Name(s.name);
        c.I32(s.kind);
        c.U32(0);
        // Only a streamed sound writes its file name; for the other kinds s.file is ignored and
        // the word is 0.
        if (s.kind == 100) c.Name(s.file);
        else c.U32(0);
        c.U32(0);
        c.F32(s.gain);
        c.U32(0);
        c.I32(s.group);
        c.I32(s.audioFile);
        c.F32(s.duration);
    }
}

void AudioGroupChunk_Add(GameDataWriter& w, const std::vector<AudioGroupSpec>& groups) {
    ChunkBuilder& c = w.AddChunk("AGRP");
    c.U32(uint32_t(groups.size()));
    const size_t table = c.Size();
    for (size_t i = 0; i < groups.size(); ++i) c.U32(0);
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].empty) continue;
        c.SetOffset(table + 4 * i, c.Size());
        c.Name(groups[i].name);
        c.Name(groups[i].fileName);
    }
}

void AudioDataChunk_Add(GameDataWriter& w, const std::vector<std::vector<uint8_t>>& files) {
    ChunkBuilder& c = w.AddChunk("AUDO");
    c.U32(uint32_t(files.size()));
    const size_t table = c.Size();
    for (size_t i = 0; i < files.size(); ++i) c.U32(0);
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].empty()) continue;
        // Entries start on 4-byte boundaries, as the engine's writer places them.
        while (c.Size() % 4) c.U8(0);
        c.SetOffset(table + 4 * i, c.Size());
        // The length is that of the image alone; padding goes before the next entry and is not
        // counted.
        c.U32(uint32_t(files[i].size()));
        c.Bytes(files[i].data(), files[i].size());
    }
}

std::vector<uint8_t> AudioGroupFile_Build(const std::vector<std::vector<uint8_t>>& files) {
    std::vector<uint8_t> b(8, 0);
    b.insert(b.end(), {'A', 'U', 'D', 'O'});
    Put32(b, 0);  // size, set below
    Put32(b, uint32_t(files.size()));
    const size_t table = b.size();
    for (size_t i = 0; i < files.size(); ++i) Put32(b, 0);
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].empty()) continue;
        while (b.size() % 4) b.push_back(0);
        // Offsets count from the first byte of the file, so the 8 leading bytes are included.
        const uint32_t at = uint32_t(b.size());
        std::memcpy(&b[table + 4 * i], &at, 4);
        Put32(b, uint32_t(files[i].size()));
        b.insert(b.end(), files[i].begin(), files[i].end());
    }
    // The size leaves out the first 16 bytes, up to and including the size word. One 5-byte image
    // starts its entry at 24 and ends the file at 33, which gives 17.
    const uint32_t size = uint32_t(b.size() - 16);
    std::memcpy(&b[12], &size, 4);
    return b;
}

std::vector<uint8_t> Wav_Mono16(uint32_t rate, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b;
    const uint32_t data = uint32_t(samples.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The header is 44 bytes and RIFF does not count its first 8: 100 samples give 200 data bytes,
    // a RIFF size of 236 and a file of 244 bytes.
    Put32(b, 36 + data);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(b, 16);
    // Format 1 is PCM, followed by one channel.
    Put16(b, 1);
    Put16(b, 1);
    Put32(b, rate);
    // Bytes per second: one channel of 2-byte samples. The next two words are the bytes per sample
    // frame and the bits per sample.
    Put32(b, rate * 2);
    Put16(b, 2);
    Put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put32(b, data);
    for (int16_t s : samples) Put16(b, uint16_t(s));
    return b;
}

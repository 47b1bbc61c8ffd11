// seed_sounds DIR: writes writer-made game data files with sounds, audio groups and audio data, and an audio group's
// data file, into DIR as the sound chunks' fuzzer corpus.
#include <vector>

#include "tools/lib/GameDataWriter.h"
#include "tools/lib/SeedCorpus.h"
#include "tools/lib/SoundChunkWriter.h"

int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> files;
    const std::vector<uint8_t> tone = Wav_Mono16(8000, std::vector<int16_t>(64, 1000));
    auto add = [&](const std::vector<SoundSpec>& sounds, const std::vector<AudioGroupSpec>& groups,
                   const std::vector<std::vector<uint8_t>>& data) {
        GameDataWriter w;
        SoundChunk_Add(w, sounds);
        AudioGroupChunk_Add(w, groups);
        AudioDataChunk_Add(w, data);
        files.push_back(w.Build());
    };
    SoundSpec beep{"snd_beep", 101, ""};
    SoundSpec streamed{"snd_stream", 100, "music.ogg"};
    SoundSpec other{"snd_other", 101, "", 0.5f, 1, 0, 0.01f};
    SoundSpec hole;
    hole.empty = true;
    add({beep}, {{"audiogroup_default", ""}}, {tone});
    add({beep, hole, streamed, other}, {{"audiogroup_default", ""}, {"audiogroup_music", "audiogroup1.dat"}},
        {tone, {}});
    add({SoundSpec{"snd_packed", 102, ""}}, {{"audiogroup_default", ""}}, {std::vector<uint8_t>(32, 0x4F)});
    files.push_back(AudioGroupFile_Build({tone, {}, tone}));
    return SeedCorpus_Main(argc, argv, files);
}

// The memory of every chunk reader at once. Each game data file of the loader fuzzers' seed corpora is loaded as it
// is, with each of its chunks appended a second time (its offsets left pointing into the first copy, and moved to
// the copy), cut short inside each chunk (the chunk and the file end there, so that a record's later fields lie
// outside the file), and with one word of a chunk made an offset past the end of the file or a count no file holds.
// Each file is loaded, reset and collected three times: the bytes held after the second and the third time must be
// equal, whether the second chunk replaces the first or adds to it, and whatever a record read before the failure
// made.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "GameDataTest.h"
#include "audio/Audio.h"
#include "audio/library/AudioGroup.h"
#include "audio/library/Audio_State.h"
#include "builtins/AssetTags.h"
#include "core/MemoryManager.h"
#include "game/FONT.h"
#include "game/GraphicsHost.h"
#include "game/PATH.h"
#include "game/SPRT.h"
#include "game/Startup.h"
#include "game/TXTR.h"
#include "graphics/EmbeddedImages.h"
#include "graphics/Shader.h"
#include "graphics/TXTR.h"
#include "graphics/TextureGroup.h"
#include "instances/CTimeLine.h"
#include "instances/Object.h"
#include "physics/CPath.h"
#include "platform/Extension.h"
#include "rooms/CRoom.h"
#include "script/Language.h"
#include "script/Script.h"
#include "sequences/AnimCurve.h"
#include "sequences/SequenceModel.h"
#include "sprites/CFont.h"
#include "sprites/CSprite.h"
#include "particles/EffectInfo.h"
#include "particles/ParticleAssets.h"
#include "rooms/CTileset.h"
#include "rooms/RoomChunk.h"
#include "script/GC.h"
#include "sequences/Sequence.h"
#include "ui/UILayer.h"

namespace {

// The seed programs of the fuzzers that load game data files.
constexpr const char* kSeedPrograms[] = {"assettags", "effects",   "extensions", "fonts",   "loader",   "objects",
                                         "particles", "paths",     "rooms",      "sequences", "shaders", "sounds",
                                         "sprites",   "textures",  "tilesets",   "timeline", "uilayers"};

// The tags whose readers the player registers, unregistered again after the test.
constexpr const char* kReaderTags[] = {"OBJT", "SOND", "AGRP", "AUDO", "ROOM", "TMLN", "TGIN", "EMBI", "SHDR", "SPRT",
                                       "PSEM", "PSYS", "SEQN", "ACRV", "PATH", "BGND", "FONT", "TAGS", "UILR", "FEDS"};

std::vector<uint8_t> ReadFile(const std::string& path, bool* found) {
    std::vector<uint8_t> d;
    FILE* f = std::fopen(path.c_str(), "rb");
    *found = f != nullptr;
    if (!f) return d;
    for (int c; (c = std::fgetc(f)) != EOF;) d.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return d;
}

bool IsGameFile(const uint8_t* d, size_t n) {
    return n >= 8 && std::memcmp(d, "FORM", 4) == 0 && GameData_U32(d + 4) == n - 8;
}

// The game data file inside a seed: as it is, behind the shader fuzzer's kind byte, or behind the loader fuzzer's
// companion; empty when the seed is not one.
std::vector<uint8_t> GameImage(const std::vector<uint8_t>& d) {
    if (IsGameFile(d.data(), d.size())) return d;
    if (d.size() > 1 && IsGameFile(d.data() + 1, d.size() - 1)) return std::vector<uint8_t>(d.begin() + 1, d.end());
    if (d.size() > 8 && std::memcmp(d.data(), "DBG!", 4) == 0) {
        const uint64_t skip = 8 + uint64_t(GameData_U32(d.data() + 4));
        if (skip < d.size() && IsGameFile(d.data() + skip, d.size() - skip))
            return std::vector<uint8_t>(d.begin() + static_cast<std::ptrdiff_t>(skip), d.end());
    }
    return {};
}

// The game data files of a seed program's corpus, written in a folder of the running test's own.
std::vector<std::vector<uint8_t>> SeedGames(const std::string& program) {
    const std::string dir = std::string(TAVELL_BINARY_DIR) + "/chunk_memory_seeds/" +
                            testing::UnitTest::GetInstance()->current_test_info()->name() + "/" + program;
    const std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "' && '" TAVELL_BINARY_DIR "/bin/seed_" +
                            program + "' '" + dir + "' >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<std::vector<uint8_t>> games;
    for (int i = 0;; i++) {
        bool found = false;
        std::vector<uint8_t> d = ReadFile(dir + "/seed_" + std::to_string(i), &found);
        if (!found) break;
        std::vector<uint8_t> game = GameImage(d);
        if (!game.empty()) games.push_back(std::move(game));
    }
    return games;
}

struct Chunk {
    uint32_t tag;
    uint32_t at;  // the chunk's header
    uint32_t size;
};

std::vector<Chunk> Chunks(const std::vector<uint8_t>& f) {
    std::vector<Chunk> out;
    for (uint64_t at = 8; at + 8 <= f.size();) {
        const uint32_t size = GameData_U32(f.data() + at + 4);
        if (at + 8 + size > f.size()) break;
        out.push_back({GameData_U32(f.data() + at), uint32_t(at), size});
        at += 8 + uint64_t(size);
    }
    return out;
}

void SetFormSize(std::vector<uint8_t>& f) { GameData_PutU32(f.data() + 4, uint32_t(f.size() - 8)); }

// The file with a copy of the chunk after its last chunk. With moveOffsets, the words of the copy that point inside
// the chunk point at the same place in the copy (a word that only looks like such an offset moves too, which makes
// another malformed file).
std::vector<uint8_t> Duplicated(const std::vector<uint8_t>& f, const Chunk& c, bool moveOffsets) {
    std::vector<uint8_t> out = f;
    const uint32_t copyAt = uint32_t(out.size());
    out.insert(out.end(), f.begin() + c.at, f.begin() + c.at + 8 + c.size);
    if (moveOffsets) {
        const uint32_t lo = c.at + 8, hi = lo + c.size, delta = copyAt - c.at;
        for (uint32_t k = 0; k + 4 <= c.size; k += 4) {
            uint8_t* word = out.data() + copyAt + 8 + k;
            const uint32_t v = GameData_U32(word);
            if (v >= lo && v < hi) GameData_PutU32(word, v + delta);
        }
    }
    SetFormSize(out);
    return out;
}

// The file ending `keep` bytes into the chunk's data, the chunk's size saying so.
std::vector<uint8_t> CutInside(const std::vector<uint8_t>& f, const Chunk& c, uint32_t keep) {
    std::vector<uint8_t> out(f.begin(), f.begin() + c.at + 8 + keep);
    GameData_PutU32(out.data() + c.at + 4, keep);
    SetFormSize(out);
    return out;
}

// Where a chunk is cut: after every word of a small chunk, at sixteen places spread over a larger one, and one byte
// short of its end.
std::vector<uint32_t> CutPoints(uint32_t size) {
    std::vector<uint32_t> points;
    if (size <= 128) {
        for (uint32_t k = 4; k < size; k += 4) points.push_back(k);
    } else {
        for (uint32_t k : {4u, 8u, 12u}) points.push_back(k);
        for (uint32_t i = 1; i < 16; i++) points.push_back(uint32_t(uint64_t(size) * i / 16) & ~3u);
    }
    if (size > 1) points.push_back(size - 1);
    return points;
}

// The file with one word of the chunk replaced.
std::vector<uint8_t> WithWord(const std::vector<uint8_t>& f, const Chunk& c, uint32_t at, uint32_t value) {
    std::vector<uint8_t> out = f;
    GameData_PutU32(out.data() + c.at + 8 + at, value);
    return out;
}

// The words of a chunk that are replaced: every word of its first 512 bytes, then 32 spread over the rest.
std::vector<uint32_t> WordPoints(uint32_t size) {
    std::vector<uint32_t> points;
    for (uint32_t k = 0; k + 4 <= size && k < 512; k += 4) points.push_back(k);
    if (size > 512 + 4)
        for (uint32_t i = 0; i < 32; i++) points.push_back((512 + uint32_t(uint64_t(size - 516) * i / 32)) & ~3u);
    return points;
}

class GameDataChunkMemory : public GameDataTest {
  protected:
    void SetUp() override {
        Object_RegisterChunk();
        Startup_RegisterChunkReaders();
        EffectInfo_RegisterChunk();
        GameDataTest::SetUp();
    }
    void TearDown() override {
        GameDataTest::TearDown();
        for (const char* tag : kReaderTags) GameData_RegisterChunk(tag, nullptr);
    }

    // Load, reset and collect three times; the bytes the third cycle left beyond the second's.
    static int64_t GrowthOverCycles(const std::vector<uint8_t>& file) {
        int64_t held[3] = {};
        testing::internal::CaptureStdout();
        for (int64_t& h : held) {
            GameData_LoadBuffer(file.data(), file.size());
            g_ErrorGameEnding = false;
            GameData_Reset();
            GC_CollectAll();  // the global scope each load makes
            h = MemoryManager::HeapBytesHeld();
        }
        testing::internal::GetCapturedStdout();
        return held[2] - held[1];
    }
};

TEST_F(GameDataChunkMemory, DuplicatedAndCutChunksHoldNoMoreOverRepeatedLoads) {
    // Per chunk tag and kind of variant: how many files grew, and the first of them.
    struct Growth {
        int files = 0;
        std::string first;
    };
    std::map<std::string, Growth> grown;
    int games = 0, variants = 0;
    auto check = [&](const std::string& tag, const std::string& kind, const std::string& name,
                     const std::vector<uint8_t>& file) {
        variants++;
        const int64_t growth = GrowthOverCycles(file);
        if (growth == 0) return;
        Growth& g = grown[tag + " " + kind];
        if (g.files++ == 0) g.first = name + ": " + std::to_string(growth) + " bytes more each load";
    };
    for (const char* program : kSeedPrograms) {
        const std::vector<std::vector<uint8_t>> seeds = SeedGames(program);
        EXPECT_FALSE(seeds.empty()) << program;
        for (size_t s = 0; s < seeds.size(); s++) {
            const std::vector<uint8_t>& game = seeds[s];
            const std::string name = std::string(program) + "/seed_" + std::to_string(s);
            games++;
            check("FORM", "as written", name, game);
            for (const Chunk& c : Chunks(game)) {
                if (c.size == 0) continue;
                const std::string tag = GameData_TagText(c.tag);
                check(tag, "appended again", name, Duplicated(game, c, false));
                check(tag, "appended again with its offsets moved", name, Duplicated(game, c, true));
                for (uint32_t keep : CutPoints(c.size))
                    check(tag, "cut", name + " cut " + std::to_string(keep) + " bytes in", CutInside(game, c, keep));
                // An offset just past the end of the file, and a count no file holds.
                for (uint32_t at : WordPoints(c.size))
                    for (uint32_t value : {uint32_t(game.size()), 0x7FFFFFF0u})
                        check(tag, "with a word out of range", name + " word " + std::to_string(at) + " = " +
                              std::to_string(value), WithWord(game, c, at, value));
            }
        }
    }
    EXPECT_GE(games, 40);
    for (const auto& [what, g] : grown) ADD_FAILURE() << what << ": " << g.files << " files grew, " << g.first;
    std::printf("%d game data files, %d variants\n", games, variants);
}

// What the reset leaves of each seed file: every table a chunk reader fills is empty afterwards, so that a file
// without that chunk loaded next finds none of the last file's assets.
TEST_F(GameDataChunkMemory, TheResetEmptiesEveryTableAChunkFilled) {
    struct Table {
        const char* what;
        size_t (*count)();
    };
    static const Table kTables[] = {
        {"object types", [] { return size_t(Object_Count()); }},
        {"rooms", [] { return size_t(RoomList.count); }},
        {"timelines", [] { return size_t(g_TimeLines.count); }},
        {"sprites", [] { return g_SpriteTable.items.size(); }},
        {"fonts", [] { return g_FontTable.fonts.size(); }},
        {"tilesets", [] { return g_TilesetTable.items.size(); }},
        {"paths", [] { return g_PathTable.items.size(); }},
        {"sounds", [] { return g_ZQAL.assets.size(); }},
        {"audio groups", [] { return size_t(g_AudioGroupManager.GetCount()); }},
        {"sequences", [] { return g_Sequences.slots.size(); }},
        {"animation curves", [] { return g_AnimCurves.slots.size(); }},
        {"particle emitters", [] { return size_t(g_ParticleAssets.emitterCount); }},
        {"particle systems", [] { return size_t(g_ParticleAssets.systemCount); }},
        {"effect definitions", [] { return size_t(EffectInfo_CacheCount()); }},
        {"shaders", [] { return g_Shaders.size(); }},
        {"texture pages", [] { return g_TXTRPages.size(); }},
        {"texture groups", [] { return g_TextureGroups.size(); }},
        {"embedded images", [] { return g_EmbeddedImages.size(); }},
        {"UI layers", [] { return g_UILayerArray.size(); }},
        {"extensions", [] { return size_t(Extension_Count()); }},
        {"languages", [] { return size_t(g_LanguageCount); }},
        {"scripts", [] { return size_t(g_ScriptCount); }},
    };
    std::map<std::string, std::string> left;  // table -> the first seed that left entries in it
    std::map<std::string, bool> filled;       // the tables some seed filled
    for (const char* program : kSeedPrograms) {
        const std::vector<std::vector<uint8_t>> seeds = SeedGames(program);
        for (size_t s = 0; s < seeds.size(); s++) {
            testing::internal::CaptureStdout();
            GameData_LoadBuffer(seeds[s].data(), seeds[s].size());
            testing::internal::GetCapturedStdout();
            g_ErrorGameEnding = false;
            for (const Table& t : kTables)
                if (t.count() > 0) filled[t.what] = true;
            GameData_Reset();
            for (const Table& t : kTables)
                if (const size_t n = t.count(); n > 0 && !left.count(t.what))
                    left[t.what] = std::string(program) + "/seed_" + std::to_string(s) + " left " + std::to_string(n);
        }
    }
    for (const Table& t : kTables) {
        EXPECT_TRUE(filled.count(t.what)) << "no seed file fills the " << t.what;
        if (left.count(t.what)) ADD_FAILURE() << "the " << t.what << ": " << left[t.what];
    }
}

}  // namespace

// seed_loader DIR: writes writer-made game data files into DIR as the loader fuzzer's starting corpus.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/TimelineChunkWriter.h"

namespace {

// Builds game data files with GameDataWriter and saves them under numbered names in the folder
// given as the argument. Game supplies a small base game for a version; main writes it for several
// versions, then extends it with further chunks, a debug companion, and objects, rooms and
// timelines. Each finished file goes through the add lambda, which numbers it and remembers
// whether any write failed.
bool Put(const std::string& path, const std::vector<uint8_t>& d) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(d.data(), 1, d.size(), f) == d.size();
    // fclose stands first so that the file is closed even after a short write; it also reports
    // errors that only show when buffered data is flushed.
    return std::fclose(f) == 0 && ok;
}

// A game with scripts, a global script, variables and calls in the given GEN8 version.
GameDataWriter Game(uint8_t version) {
    GameDataWriter w;
    w.general.version = version;
    w.general.roomOrder = {0, 1};
    // The pop and call words differ from version 15 on, so the code below has to be assembled with
    // the pair that matches the version.
    bool newer = version >= 15;
    uint32_t pop = newer ? 0x4555FFFBu : 0x41550000u, call = newer ? 0xD9020000u : 0xDA020000u;
    int a = w.AddCode("bvl_Script_a", {0x84020001u, pop, 0xA0000000u, 0x84020002u, pop, 0, 0x9D000000u});
    int b = w.AddCode("bvl_Script_b", {call, 0, 0x8402FFF5u, 0, call | 1, 0, 0x13000000u, 0x9D000000u});
    int g = w.AddCode("bvl_GlobalScript_g", {0x9D000000u});
    w.AddScript("bvl_Script_a", a);
    w.AddScript("bvl_Script_b", b);
    w.AddEmptyScript();
    w.AddGlobalScript(g);
    // Offsets count bytes, four to a word: 4 and 16 are words 1 and 4 of the first script, its two
    // pop words.
    w.AddVariableRef(a, 4, "score");
    w.AddVariableRef(a, 16, "score");
    w.AddVariableRef(b, 20, "lives");
    w.AddVariable("spare");
    w.AddFunctionRef(b, 0, "bvl_Script_a");
    w.AddFunctionRef(b, 8, "bvl_Script_a");
    w.AddFunctionRef(b, 16, "bvl_Script_b");
    w.AddString("hello");
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    int n = 0;
    bool ok = true;
    // Put stands before ok, so the remaining seeds are still written after one has failed, and the
    // number advances either way.
    auto add = [&](const std::vector<uint8_t>& d) { ok = Put(dir + "/seed_" + std::to_string(n++), d) && ok; };
    // 14 and 15 lie on the two sides of the switch between instruction words in Game.
    for (uint8_t v : {7, 8, 10, 12, 13, 14, 15, 17}) add(Game(v).Build());

    GameDataWriter w = Game(17);
    w.options.write = true;
    w.options.flags = (1ull << 4) | (1ull << 29);
    w.options.constants = {{"@@DrawColour", "0xFF00FF"}, {"@@SleepMargin", "5"}, {"other", "x"}};
    w.languages.entryNames = {"greeting", "farewell"};
    // Each language has two texts, matching the two entry names; the second French one is empty.
    w.languages.languages = {{"English", "en", {"Hello", "Bye"}}, {"French", "fr", {"Bonjour", ""}}};
    w.AddChunk("TPAG").U32(0);
    ChunkBuilder& txtr = w.AddChunk("TXTR");
    txtr.U32(1);
    // The count and this offset take eight bytes together, so 8 is the position right behind them.
    txtr.Offset(8);
    txtr.U32(0);
    txtr.U32(0);
    txtr.U32(0);
    txtr.U32(256);
    txtr.U32(256);
    txtr.U32(0);
    txtr.U32(0);
    ChunkBuilder& feat = w.AddChunk("FEAT");
    feat.U32(1);
    feat.Name("feature");
    w.AddChunk("BVEN").U32(0);
    // Position 12 in the text is the # sign: eleven characters of the first line with its newline,
    // then the tab.
    w.SetSource(0, "score = 1;\n\t#line scr_a 10\nscore = 2;\n", {{0, 0}, {12, 12}});
    w.AddDebugInstance("inst");
    add(w.Build());
    // The same game with its companion in front ("DBG!", u32 length, companion, file).
    std::vector<uint8_t> dbg = w.BuildDebug(), file = w.Build(), both = {'D', 'B', 'G', '!', 0, 0, 0, 0};
    // Stores the length lowest byte first in bytes 4 to 7, so a companion of 0x1234 bytes gives 34
    // 12 00 00.
    for (int i = 0; i < 4; i++) both[4 + i] = static_cast<uint8_t>(dbg.size() >> (8 * i));
    both.insert(both.end(), dbg.begin(), dbg.end());
    both.insert(both.end(), file.begin(), file.end());
    add(both);

    // Object types, rooms and timelines, alone and together in one game.
    for (const std::vector<uint8_t>& d : ObjectChunk_SeedFiles()) add(d);
    for (const std::vector<uint8_t>& d : RoomChunk_SeedFiles()) add(d);
    GameDataWriter all = Game(17);
    // The code entry must exist before the specs below, since the object event and two timeline
    // moments refer to it by this index.
    int step = all.AddCode("bvl_Object_obj_a_Step_0", {0x9D000000u});
    ObjectSpec a, b;
    a.name = "obj_a";
    a.events.push_back({3, 0, step});
    b.name = "obj_b";
    // Index 0 is obj_a, the first object in the list handed to ObjectChunk_Add.
    b.parent = 0;
    ObjectChunk_Add(all, {a, b});
    TimelineSpec tl, hole;
    tl.name = "tl_a";
    // The moment at 5 has -1 in place of a code index, between two that share the step code.
    tl.moments = {{0, step}, {5, -1}, {10, step, true}};
    hole.present = false;
    TimelineChunk_Add(all, {tl, hole});
    RoomSpec room;
    room.name = "rm_a";
    RoomInstanceSpec inst;
    inst.objectIndex = 0;
    room.instances = {inst};
    RoomChunk_Add(all, {room});
    add(all.Build());
    return ok ? 0 : 1;
}

/*
 * Gathers code, strings, symbols, scripts, texture pages and options in memory and turns them into
 * one FORM file. Build fills a ChunkBuilder per chunk, where a field that must hold a file offset
 * is written as zero and noted as a relocation; once the chunk sizes are known, a last pass places
 * the chunks and patches those fields. Bytecode is laid down before the symbol tables, because
 * BuildSymbols threads its chains through it, and STRG comes after the chunks whose names it must
 * hold. ChunkOffset and CodeOffset answer from tables that Build fills, so they need a Build
 * first. BuildDebug works apart from this, in a single buffer with direct offsets.
 */
#include "tools/lib/GameDataWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

// ---- ChunkBuilder ----

void ChunkBuilder::U8(uint8_t v) { data.push_back(v); }
void ChunkBuilder::U16(uint16_t v) {
    data.push_back(static_cast<uint8_t>(v));
    data.push_back(static_cast<uint8_t>(v >> 8));
}
// Integers go out low byte first, whatever the host's byte order: 0x84020001 becomes 01 00 02 84.
void ChunkBuilder::U32(uint32_t v) {
    for (int i = 0; i < 4; i++) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void ChunkBuilder::U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
}
// Copies the float's bits instead of converting its value, so 30.0f is stored as 0x41F00000.
void ChunkBuilder::F32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(u);
}
void ChunkBuilder::Bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + n);
}
void ChunkBuilder::Zeros(size_t n) { data.insert(data.end(), n, 0); }

// A null chunk marks the relocation as a text. The zero is a placeholder until Build knows where
// the text's record lies.
void ChunkBuilder::Name(std::string_view text) {
    relocs_.push_back({data.size(), nullptr, 0, std::string(text)});
    U32(0);
}

// An empty text leaves a plain zero and no relocation, whereas Name with an empty text yields the
// offset of an empty string record.
void ChunkBuilder::NameOrNull(std::string_view text) {
    if (text.empty())
        U32(0);
    else
        Name(text);
}

// Only the pointer is kept, so the target must stay at its address until Build relocates, and it
// must be one of the chunks Build writes; otherwise Build throws.
void ChunkBuilder::Offset(const ChunkBuilder* chunk, size_t pos) {
    relocs_.push_back({data.size(), chunk, pos, {}});
    U32(0);
}

// Only overwrites: a field that does not lie wholly inside the data throws instead of growing the
// chunk.
void ChunkBuilder::SetU32(size_t at, uint32_t v) {
    if (at + 4 > data.size()) throw std::out_of_range("ChunkBuilder::SetU32 past the end");
    for (int i = 0; i < 4; i++) data[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// SetU32 comes first because it checks the range, so no relocation is recorded for a field outside
// the data.
void ChunkBuilder::SetOffset(size_t at, size_t pos) {
    SetU32(at, 0);
    relocs_.push_back({at, this, pos, {}});
}

namespace {

// The top byte is widened to unsigned before its shift, since shifting an int by 24 could reach
// the sign bit. The caller must make sure that four bytes exist at the position.
uint32_t ReadU32(const std::vector<uint8_t>& d, size_t at) {
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}

void WriteU32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Only ever lengthens: a chunk already at or past n is left as it is.
void PadTo(ChunkBuilder& c, size_t n) {
    if (c.Size() < n) c.Zeros(n - c.Size());
}

// An entry-list chunk: count, offsets of the entries, then the entries that `entry` writes.
template <class T, class F>
void EntryList(ChunkBuilder& c, const std::vector<T>& items, F entry) {
    // The count includes items whose entry function returns false; these keep a zero in the table,
    // so later items keep their index. With three items the first entry starts at 4 + 12 = 16
    // bytes into an empty chunk. A function that returns false should have written nothing.
    c.U32(static_cast<uint32_t>(items.size()));
    size_t table = c.Size();
    c.Zeros(4 * items.size());
    for (size_t i = 0; i < items.size(); i++) {
        size_t at = c.Size();
        if (entry(c, items[i])) c.SetOffset(table + 4 * i, at);
    }
}

}  // namespace

// ---- GameDataWriter ----

int GameDataWriter::AddCode(std::string name, std::vector<uint8_t> bytecode, uint16_t locals, uint16_t argField,
                            uint32_t start) {
    codes_.push_back({std::move(name), std::move(bytecode), locals, argField, start, {}, false, {}});
    return static_cast<int>(codes_.size() - 1);
}

int GameDataWriter::AddCode(std::string name, const std::vector<uint32_t>& words, uint16_t locals,
                            uint16_t argField, uint32_t start) {
    // Each word takes four bytes, so word i sits at byte 4 * i, which is the offset that
    // AddVariableRef and AddFunctionRef expect.
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); i++) WriteU32(bytes, 4 * i, words[i]);
    return AddCode(std::move(name), std::move(bytes), locals, argField, start);
}

uint32_t GameDataWriter::AddString(std::string_view text) {
    // The index is the text's position in strings_. Build starts its pool with a copy of that
    // list, so indices already placed in bytecode stay right when names are appended.
    auto it = stringIndex_.find(text);
    if (it != stringIndex_.end()) return it->second;
    uint32_t index = static_cast<uint32_t>(strings_.size());
    strings_.emplace_back(text);
    stringIndex_.emplace(std::string(text), index);
    return index;
}

// Finds or appends, so the order of first mention fixes a name's place in its table. The returned
// reference holds only until the next name is added to the same list.
GameDataWriter::Symbol& GameDataWriter::SymbolOf(std::vector<Symbol>& list, std::string_view name) {
    for (Symbol& s : list)
        if (s.name == name) return s;
    list.push_back({std::string(name), {}});
    return list.back();
}

void GameDataWriter::AddVariable(std::string_view name) { SymbolOf(variables_, name); }
void GameDataWriter::AddFunction(std::string_view name) { SymbolOf(functions_, name); }

void GameDataWriter::AddVariableRef(int code, uint32_t offset, std::string_view name) {
    SymbolOf(variables_, name).refs.push_back({code, offset});
}

void GameDataWriter::AddFunctionRef(int code, uint32_t offset, std::string_view name) {
    SymbolOf(functions_, name).refs.push_back({code, offset});
}

int GameDataWriter::AddScript(std::string name, int code) {
    scripts_.push_back({false, std::move(name), code});
    return static_cast<int>(scripts_.size() - 1);
}

// The empty slot uses up an index: a script, an empty slot and a script get 0, 1 and 2.
void GameDataWriter::AddEmptyScript() { scripts_.push_back({true, {}, 0}); }

void GameDataWriter::AddGlobalScript(int code) { globals_.push_back(code); }

void GameDataWriter::AddGameEndScript(int code) { gameEnd_.push_back(code); }

int GameDataWriter::AddTexturePage(uint32_t width, uint32_t height, std::vector<uint8_t> image, uint32_t flags,
                                   uint32_t value4, uint32_t value20) {
    pages_.push_back({width, height, flags, value4, value20, std::move(image)});
    return static_cast<int>(pages_.size() - 1);
}

void GameDataWriter::SetSource(int code, std::string text, std::vector<std::pair<uint32_t, uint32_t>> lines) {
    // An unknown code index throws. hasSource is kept apart from the text, so that an empty source
    // still counts as one.
    Code& c = codes_.at(static_cast<size_t>(code));
    c.source = std::move(text);
    c.hasSource = true;
    c.lines = std::move(lines);
}

void GameDataWriter::AddDebugInstance(std::string name) { debugInstances_.push_back(std::move(name)); }

// The container is a list, so references handed out earlier stay valid as further chunks are
// added; Build also takes pointers into it.
ChunkBuilder& GameDataWriter::AddChunk(std::string_view tag) {
    extra_.emplace_back(std::string(tag), ChunkBuilder{});
    return extra_.back().second;
}

// Writes the code table and reports in blobPos where each entry's bytecode begins inside the
// chunk. The newer layout puts the entry headers together and the bytecode after them; the older
// one puts each entry's bytecode right behind its header.
void GameDataWriter::BuildCode(ChunkBuilder& c, std::vector<size_t>& blobPos) {
    bool newer = general.version >= 15;
    size_t n = codes_.size();
    blobPos.assign(n, 0);
    c.U32(static_cast<uint32_t>(n));
    size_t table = c.Size();
    c.Zeros(4 * n);
    if (newer) {
        std::vector<size_t> entryPos(n);
        for (size_t i = 0; i < n; i++) {
            entryPos[i] = c.Size();
            c.SetOffset(table + 4 * i, entryPos[i]);
            c.Name(codes_[i].name);
            c.U32(static_cast<uint32_t>(codes_[i].bytes.size()));
            c.U16(codes_[i].locals);
            c.U16(codes_[i].argField);
            c.U32(0);  // relative bytecode position, set below
            c.U32(codes_[i].start);
        }
        for (size_t i = 0; i < n; i++) {
            blobPos[i] = c.Size();
            c.Bytes(codes_[i].bytes.data(), codes_[i].bytes.size());
            // The distance counts from the field itself, 12 bytes into the 20-byte header, so it
            // needs no relocation. With a single entry the header is at 8, the field at 20 and the
            // bytecode at 28, which stores 8.
            c.SetU32(entryPos[i] + 12, static_cast<uint32_t>(blobPos[i] - (entryPos[i] + 12)));
        }
    } else {
        for (size_t i = 0; i < n; i++) {
            c.SetOffset(table + 4 * i, c.Size());
            c.Name(codes_[i].name);
            c.U32(static_cast<uint32_t>(codes_[i].bytes.size()));
            blobPos[i] = c.Size();
            c.Bytes(codes_[i].bytes.data(), codes_[i].bytes.size());
        }
    }
}

// Writes the VARI or FUNC table and threads each name's occurrence chain through the bytecode.
void GameDataWriter::BuildSymbols(ChunkBuilder& c, const ChunkBuilder& code, const std::vector<size_t>& blobPos,
                                  bool vari) {
    bool newer = general.version >= 15;
    std::vector<Symbol>& list = vari ? variables_ : functions_;
    // The links are written into the CODE chunk's own bytes, despite the const parameter. This
    // must therefore run after BuildCode and before Build copies the chunk into the file.
    ChunkBuilder& codeChunk = const_cast<ChunkBuilder&>(code);
    if (vari && newer) {
        uint32_t count = static_cast<uint32_t>(list.size());
        c.U32(globalVariableCount < 0 ? count : static_cast<uint32_t>(globalVariableCount));
        c.U32(instanceVariableCount < 0 ? count : static_cast<uint32_t>(instanceVariableCount));
        c.U32(thirdVariableCount);
    } else if (!vari && newer) {
        c.U32(static_cast<uint32_t>(list.size()));
    }
    for (size_t k = 0; k < list.size(); k++) {
        Symbol& s = list[k];
        // Occurrence positions inside the CODE chunk, in file order.
        std::vector<size_t> occ;
        // References to a code index that does not exist are dropped and not counted.
        for (const Ref& r : s.refs) {
            if (r.code < 0 || static_cast<size_t>(r.code) >= codes_.size()) continue;
            size_t at = blobPos[r.code] + r.offset;
            if (!vari && newer) at += 4;  // the function operand itself
            occ.push_back(at);
        }
        // References may be added in any order, but a link is an unsigned distance forward, so the
        // positions must ascend.
        std::sort(occ.begin(), occ.end());
        for (size_t i = 0; i < occ.size(); i++) {
            // Occurrences at 28 and 40 get the links 12 and 0; zero stands in the last one.
            uint32_t link = i + 1 < occ.size() ? static_cast<uint32_t>(occ[i + 1] - occ[i]) : 0;
            // For newer functions the position already is the operand word; in the other cases it
            // is the instruction word and the operand follows four bytes later.
            size_t word = (!vari && newer) ? occ[i] : occ[i] + 4;
            // Keeps the read and the write below inside the chunk's data.
            if (word + 4 > codeChunk.data.size()) continue;
            uint32_t old = ReadU32(codeChunk.data, word);
            uint32_t v = link;
            if (vari) {
                // A variable operand shares its word with the link: in the newer layout 0xA0000005
                // with link 12 becomes 0xA000000C. A function's word is replaced whole.
                uint32_t keep = newer ? 0xF0000000u : 0xE0000000u;
                v = (old & keep) | (link & ~keep);
            }
            WriteU32(codeChunk.data, word, v);
        }
        c.Name(s.name);
        if (vari && newer) {
            c.U32(0);                          // instance kind, not read by the binder
            c.U32(static_cast<uint32_t>(k));  // entry number, not read by the binder
        }
        c.U32(static_cast<uint32_t>(occ.size()));
        // The positions are sorted, so the first one is the head of the chain. Without occurrences
        // there is nothing to point at and the field is zero.
        if (occ.empty())
            c.U32(0);
        else
            c.Offset(&code, occ[0]);
    }
}

// Leaves the collected lists and extra chunks unchanged, so it can be called again after more has
// been added; the offset tables then describe the latest call.
std::vector<uint8_t> GameDataWriter::Build() {
    bool newer = general.version >= 15;
    // Decides both which chunks are written and their sequence. A builder that is filled but not
    // pushed here does not reach the file.
    std::vector<std::pair<std::string, ChunkBuilder*>> order;
    ChunkBuilder gen8, optn, lang, scpt, glob, bven, code, vari, func, strg, txtr;

    if (writeGeneral) {
        const GameDataGeneral& g = general;
        gen8.U8(g.debug);
        gen8.U8(g.version);
        gen8.U16(0);
        gen8.U32(0);
        gen8.NameOrNull(g.configName);
        gen8.U32(g.lastInstanceId);
        gen8.U32(g.lastTileId);
        gen8.U32(g.gameId);
        gen8.Bytes(g.guid, 16);
        gen8.NameOrNull(g.gameName);
        size_t roomAt;
        // The fields above take exactly 44 bytes, so the oldest layout goes straight on with the
        // room list.
        if (g.version < 8) {
            roomAt = 44;
        } else {
            PadTo(gen8, 60);
            gen8.U32(g.windowWidth);
            gen8.U32(g.windowHeight);
            gen8.U32(g.windowFlags);
            PadTo(gen8, 100);
            if (g.version >= 10) gen8.NameOrNull(g.displayName);
            if (g.version >= 12) {
                PadTo(gen8, 112);
                gen8.U64(g.featureMask);
            }
            if (g.version >= 14) {
                PadTo(gen8, 124);
                gen8.U32(g.debuggerPort);
            }
            // Start of the room list for versions 8 to 13, indexed by version - 8: version 10
            // gives 104, just past the display name at 100. Versions from 14 on take 128 and never
            // index the table.
            static const size_t at[] = {100, 100, 104, 112, 120, 124};
            roomAt = g.version >= 14 ? 128 : at[g.version - 8];
        }
        PadTo(gen8, roomAt);
        gen8.U32(static_cast<uint32_t>(g.roomOrder.size()));
        for (int32_t r : g.roomOrder) gen8.I32(r);
        // This tail follows the room list, so its place moves with the number of rooms: with two
        // rooms the list ends at 140 and the speed lies at 180.
        if (g.version >= 14) {
            gen8.Zeros(40);
            gen8.F32(g.gameSpeed);
        }
        order.push_back({"GEN8", &gen8});
    }

    if (options.write) {
        optn.I32(options.marker);
        optn.U32(options.layoutVersion);
        optn.U64(options.flags);
        optn.Zeros(4);
        optn.U32(options.windowColour);
        optn.Zeros(36);
        // The fixed fields and zeros before this add up to 60 bytes, so the count sits at byte 60.
        optn.U32(static_cast<uint32_t>(options.constants.size()));
        for (const auto& kv : options.constants) {
            optn.Name(kv.first);
            optn.Name(kv.second);
        }
        order.push_back({"OPTN", &optn});
    }

    if (!languages.languages.empty() || !languages.entryNames.empty()) {
        lang.U32(languages.first);
        lang.U32(static_cast<uint32_t>(languages.languages.size()));
        lang.U32(static_cast<uint32_t>(languages.entryNames.size()));
        for (const std::string& n : languages.entryNames) lang.NameOrNull(n);
        for (const auto& l : languages.languages) {
            lang.NameOrNull(l.first);
            lang.NameOrNull(l.second);
            // Each language gets one cell per entry name, which keeps the rows equally long:
            // missing texts become zero and surplus ones are left out.
            for (size_t i = 0; i < languages.entryNames.size(); i++)
                lang.NameOrNull(i < l.texts.size() ? l.texts[i] : std::string());
        }
        order.push_back({"LANG", &lang});
    }

    if (!scripts_.empty()) {
        EntryList(scpt, scripts_, [](ChunkBuilder& c, const Script& s) {
            if (s.empty) return false;
            c.Name(s.name);
            c.U32(static_cast<uint32_t>(s.code));
            return true;
        });
        order.push_back({"SCPT", &scpt});
    }
    // An empty list leaves its chunk out of the file altogether, rather than writing a count of
    // zero.
    auto indexList = [&](ChunkBuilder& c, const std::vector<int>& list, const char* tag) {
        if (list.empty()) return;
        c.U32(static_cast<uint32_t>(list.size()));
        for (int g : list) c.U32(static_cast<uint32_t>(g));
        order.push_back({tag, &c});
    };
    indexList(glob, globals_, "GLOB");
    indexList(bven, gameEnd_, "BVEN");
    for (auto& e : extra_) order.push_back({e.first, &e.second});

    std::vector<size_t> blobPos;
    // The three chunks come together: a game that only declares a variable still gets a CODE chunk
    // with count zero and a FUNC table.
    bool hasCode = !codes_.empty() || !variables_.empty() || !functions_.empty();
    if (hasCode) {
        BuildCode(code, blobPos);
        order.push_back({"CODE", &code});
        BuildSymbols(vari, code, blobPos, true);
        order.push_back({"VARI", &vari});
        BuildSymbols(func, code, blobPos, false);
        order.push_back({"FUNC", &func});
    }
    (void)newer;

    // STRG: the string constants first (their indices are fixed), then every name of the file.
    std::vector<std::string> pool = strings_;
    // Starting from the constants' index lets a name with the same text as a constant share its
    // record.
    std::map<std::string, uint32_t, std::less<>> poolIndex(stringIndex_.begin(), stringIndex_.end());
    // Only chunks already in the order are searched for names. TXTR is added later, so its entries
    // must not use Name; they hold only numbers and offsets.
    for (auto& [tag, c] : order)
        for (const auto& r : c->relocs_)
            if (!r.chunk && !poolIndex.count(r.text)) {
                poolIndex.emplace(r.text, static_cast<uint32_t>(pool.size()));
                pool.push_back(r.text);
            }
    std::vector<size_t> recordPos(pool.size());
    strg.U32(static_cast<uint32_t>(pool.size()));
    size_t strgTable = strg.Size();
    strg.Zeros(4 * pool.size());
    // A record is the length, the characters and a zero byte that the length leaves out, so "ab"
    // takes 7 bytes. The table points at the length, while name fields point four bytes further,
    // at the first character.
    for (size_t i = 0; i < pool.size(); i++) {
        recordPos[i] = strg.Size();
        strg.SetOffset(strgTable + 4 * i, recordPos[i]);
        strg.U32(static_cast<uint32_t>(pool[i].size()));
        strg.Bytes(pool[i].data(), pool[i].size());
        strg.U8(0);
    }
    order.push_back({"STRG", &strg});

    if (!pages_.empty()) {
        EntryList(txtr, pages_, [](ChunkBuilder& c, const Page& p) {
            c.U32(p.flags);
            c.U32(p.value4);
            c.U32(static_cast<uint32_t>(p.image.size()));
            c.U32(p.width);
            c.U32(p.height);
            c.U32(p.value20);
            if (p.image.empty()) {
                c.U32(0);
            } else {
                // The size is read before the field is written, so the added 4 steps over the
                // field to the first image byte.
                c.Offset(c.Size() + 4);
                c.Bytes(p.image.data(), p.image.size());
            }
            return true;
        });
        order.push_back({"TXTR", &txtr});
    }

    // Layout, then relocation.
    std::map<const ChunkBuilder*, uint32_t> dataAt;
    chunkOffsets_.clear();
    // The first 8 bytes are the FORM tag and size. The first chunk's header therefore lies at 8
    // and its data at 16.
    size_t pos = 8;
    for (auto& [tag, c] : order) {
        // When a tag occurs more than once, the first chunk's offset is kept.
        if (!chunkOffsets_.count(tag)) chunkOffsets_[tag] = static_cast<uint32_t>(pos);
        dataAt[c] = static_cast<uint32_t>(pos + 8);
        pos += 8 + c->Size();
    }
    std::vector<uint8_t> file(pos);
    std::memcpy(file.data(), "FORM", 4);
    WriteU32(file, 4, static_cast<uint32_t>(pos - 8));
    for (auto& [tag, c] : order) {
        // Patches a copy, so the builders, among them the extra chunks that outlive this call,
        // keep their placeholders.
        std::vector<uint8_t> d = c->data;
        for (const auto& r : c->relocs_) {
            uint32_t v;
            if (r.chunk) {
                auto it = dataAt.find(r.chunk);
                // Reached when an offset refers to a builder that is not in the order, such as one
                // belonging to another writer.
                if (it == dataAt.end()) throw std::logic_error("GameDataWriter: offset into a chunk not written");
                v = it->second + static_cast<uint32_t>(r.pos);
            } else {
                v = dataAt[&strg] + static_cast<uint32_t>(recordPos[poolIndex[r.text]] + 4);
            }
            WriteU32(d, r.at, v);
        }
        uint32_t at = dataAt[c] - 8;
        // Short tags are filled up with spaces and long ones cut to four characters.
        char t[4] = {' ', ' ', ' ', ' '};
        std::memcpy(t, tag.data(), std::min<size_t>(4, tag.size()));
        std::memcpy(&file[at], t, 4);
        WriteU32(file, at + 4, static_cast<uint32_t>(d.size()));
        if (!d.empty()) std::memcpy(&file[at + 8], d.data(), d.size());
    }
    codeFileOffsets_.assign(codes_.size(), 0);
    if (hasCode)
        for (size_t i = 0; i < codes_.size(); i++)
            codeFileOffsets_[i] = dataAt[&code] + static_cast<uint32_t>(blobPos[i]);
    return file;
}

// Zero means the chunk was not written; it cannot be mistaken for a real offset, since these start
// at 8.
uint32_t GameDataWriter::ChunkOffset(std::string_view tag) const {
    auto it = chunkOffsets_.find(tag);
    return it == chunkOffsets_.end() ? 0 : it->second;
}

// Throws for an unknown code index, and also before the first Build, when the table is empty.
uint32_t GameDataWriter::CodeOffset(int code, uint32_t offset) const {
    return codeFileOffsets_.at(static_cast<size_t>(code)) + offset;
}

std::vector<uint8_t> GameDataWriter::BuildDebug() const {
    bool any = !debugInstances_.empty();
    for (const Code& c : codes_) any = any || c.hasSource || !c.lines.empty();
    if (!any) return {};
    // Offsets in the companion count from its first byte.
    std::vector<uint8_t> f(8);
    std::memcpy(f.data(), "FORM", 4);
    // Returns where the value was put, so that a placeholder can be patched later. Positions are
    // used rather than pointers because the buffer may move as it grows.
    auto u32 = [&](uint32_t v) {
        size_t at = f.size();
        f.resize(at + 4);
        WriteU32(f, at, v);
        return at;
    };
    auto text = [&](const std::string& s) {
        size_t at = f.size();
        f.insert(f.end(), s.begin(), s.end());
        f.push_back(0);
        return static_cast<uint32_t>(at);
    };
    auto chunk = [&](const char* tag) {
        size_t at = f.size();
        for (int i = 0; i < 4; i++) f.push_back(static_cast<uint8_t>(tag[i]));
        u32(0);
        return at;
    };
    // The size excludes the 8 bytes of the chunk's own header, so this must be called once the
    // chunk's last byte has been appended.
    auto endChunk = [&](size_t at) { WriteU32(f, at + 4, static_cast<uint32_t>(f.size() - at - 8)); };

    size_t n = codes_.size();
    size_t c = chunk("DBGI");
    u32(static_cast<uint32_t>(n));
    // Codes with a line table are numbered without gaps and the others keep -1. If only codes 0
    // and 2 of three have lines, the list reads 0, -1, 1 and two tables follow.
    std::vector<int> index(n, -1);
    int m = 0;
    for (size_t i = 0; i < n; i++)
        if (!codes_[i].lines.empty()) index[i] = m++;
    for (size_t i = 0; i < n; i++) u32(static_cast<uint32_t>(index[i]));
    u32(static_cast<uint32_t>(m));
    size_t table = f.size();
    for (int i = 0; i < m; i++) u32(0);
    for (size_t i = 0; i < n; i++) {
        if (index[i] < 0) continue;
        WriteU32(f, table + 4 * index[i], static_cast<uint32_t>(f.size()));
        // Counts 32-bit values, not pairs: three pairs give 6.
        u32(static_cast<uint32_t>(codes_[i].lines.size() * 2));
        for (auto [off, src] : codes_[i].lines) {
            u32(off);
            u32(src);
        }
    }
    endChunk(c);

    // No count is written here: the table has one cell per code entry, in code order, and zero
    // where there is no source.
    c = chunk("SCPT");
    table = f.size();
    for (size_t i = 0; i < n; i++) u32(0);
    for (size_t i = 0; i < n; i++) {
        if (!codes_[i].hasSource) continue;
        // The table points to a cell and the cell to the text. The cell has to be reserved first,
        // because the text is appended directly behind it.
        size_t cell = u32(0);
        WriteU32(f, table + 4 * i, static_cast<uint32_t>(cell));
        uint32_t t = text(codes_[i].source);
        WriteU32(f, cell, t);
    }
    endChunk(c);

    if (!debugInstances_.empty()) {
        c = chunk("INST");
        u32(static_cast<uint32_t>(debugInstances_.size()));
        table = f.size();
        for (size_t i = 0; i < debugInstances_.size(); i++) u32(0);
        for (size_t i = 0; i < debugInstances_.size(); i++) {
            size_t rec = u32(0);
            WriteU32(f, table + 4 * i, static_cast<uint32_t>(rec));
            // The text is appended before WriteU32 runs, and f is passed by reference, so the
            // write goes to the buffer as it stands after growing.
            WriteU32(f, rec, text(debugInstances_[i]));
        }
        endChunk(c);
    }
    WriteU32(f, 4, static_cast<uint32_t>(f.size() - 8));
    return f;
}

bool GameDataWriter::WriteFile(const std::string& path) {
    auto put = [](const std::string& p, const std::vector<uint8_t>& d) {
        FILE* fp = std::fopen(p.c_str(), "wb");
        if (!fp) return false;
        bool ok = std::fwrite(d.data(), 1, d.size(), fp) == d.size();
        // The close is evaluated first, so the file is closed even after a short write, and an
        // error while flushing also counts as failure.
        return std::fclose(fp) == 0 && ok;
    };
    // If the game file cannot be written, no companion is attempted.
    if (!put(path, Build())) return false;
    std::vector<uint8_t> dbg = BuildDebug();
    if (dbg.empty()) return true;
    std::string dp = path;
    size_t dot = dp.find_last_of('.');
    if (dot == std::string::npos) return true;  // the reader looks for no companion either
    // Replaces everything from the last dot: "out/data.win" becomes "out/data.zqdebug".
    dp.replace(dot, std::string::npos, ".zqdebug");
    return put(dp, dbg);
}

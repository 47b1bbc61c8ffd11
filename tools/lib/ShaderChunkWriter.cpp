/*
 * Builds program containers as plain byte vectors and writes the shader chunk whose records point
 * to them. Both jobs append zero words first and patch them once the data they refer to has a
 * position, so an absent name, text or entry keeps its 0. Offsets inside a container count from
 * its own first byte, which lets it be built before its place in the chunk is known. The fixtures
 * fill specs, ProgramContainer_Build turns a spec into bytes, and a ShaderSpec carries those bytes
 * to ShaderChunk_Add.
 */
#include "tools/lib/ShaderChunkWriter.h"

#include "tools/lib/DxbcWriter.h"
#include "tools/lib/GameDataWriter.h"

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Overwrites four existing bytes, low byte first like Put32, so at + 4 must not pass the end of
// the vector.
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void Align4(std::vector<uint8_t>& out) {
    while (out.size() % 4) out.push_back(0);
}

// Writes a text blob (with its terminator) into the chunk and points the word at `at` to it.
void Text(ChunkBuilder& c, size_t at, const std::string& text) {
    // The word is set before the text is appended, while Size() is still the position of its first
    // character.
    c.SetOffset(at, c.Size());
    c.Bytes(text.data(), text.size());
    c.U8(0);
    while (c.Size() % 4) c.U8(0);
}

// Stores no length and no terminator: a reader has to get the size from the bytes themselves, as
// from the counts and offsets of a container.
void Blob(ChunkBuilder& c, size_t at, const std::vector<uint8_t>& bytes) {
    c.SetOffset(at, c.Size());
    c.Bytes(bytes.data(), bytes.size());
    while (c.Size() % 4) c.U8(0);
}

}  // namespace

std::vector<uint8_t> ProgramContainer_Build(const ProgramContainerSpec& spec) {
    // The header is 13 words: the header word and six counts or sizes at 0 to 24, then six section
    // offsets at 28 to 48, each filled in when its section starts.
    std::vector<uint8_t> out(52, 0);
    std::vector<std::pair<size_t, std::string>> names;  // (word position, text)
    // Notes the position of the name word before appending it as 0. Positions, unlike pointers,
    // survive the growth of the vector. An empty name is not noted, so its word stays 0.
    auto name = [&](const std::string& text) {
        if (!text.empty()) names.push_back({out.size(), text});
        Put32(out, 0);
    };
    Set32(out, 0, spec.headerWord);
    Set32(out, 4, uint32_t(spec.buffers.size()));
    Set32(out, 8, uint32_t(spec.variables.size()));
    Set32(out, 12, uint32_t(spec.samplers.size()));
    Set32(out, 16, spec.textureCount);
    Set32(out, 20, uint32_t(spec.inputs.size()));
    Set32(out, 24, uint32_t(spec.bytecode.size()));
    Set32(out, 28, uint32_t(out.size()));
    for (const auto& b : spec.buffers) {
        name(b.name);
        Put32(out, b.reg);
        Put32(out, b.field2);
        Put32(out, b.field3);
        // The size comes last in the record, though it stands before field2 and field3 in the
        // struct.
        Put32(out, b.size);
    }
    Set32(out, 32, uint32_t(out.size()));
    for (const auto& v : spec.variables) {
        name(v.name);
        for (uint32_t f : {v.buffer, v.offset, v.size, v.type, v.columns, v.rows, v.elements}) Put32(out, f);
    }
    Set32(out, 36, uint32_t(out.size()));
    for (const auto& s : spec.samplers) {
        name(s.name);
        Put32(out, s.reg);
        Put32(out, 0);
    }
    Set32(out, 40, uint32_t(out.size()));
    out.resize(out.size() + 12 * size_t(spec.textureCount), 0);
    Set32(out, 44, uint32_t(out.size()));
    for (const auto& in : spec.inputs) {
        name(in.semantic);
        Put32(out, in.index);
        for (int i = 0; i < 3; ++i) Put32(out, 0);
    }
    // The names follow all records, so that these keep a fixed size. For ShaderFixture_MatrixVS
    // the buffer starts at 52, the variable at 72, the inputs at 104 and the names at 164; the
    // five names take 45 bytes up to 209, and the bytecode starts at 212 after alignment.
    for (const auto& [at, text] : names) {
        Set32(out, at, uint32_t(out.size()));
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    Align4(out);
    Set32(out, 48, uint32_t(out.size()));
    out.insert(out.end(), spec.bytecode.begin(), spec.bytecode.end());
    return out;
}

void ShaderChunk_Add(GameDataWriter& writer, const std::vector<ShaderSpec>& shaders) {
    ChunkBuilder& c = writer.AddChunk("SHDR");
    c.U32(uint32_t(shaders.size()));
    const size_t table = c.Size();
    for (size_t i = 0; i < shaders.size(); ++i) c.U32(0);
    for (size_t i = 0; i < shaders.size(); ++i) {
        const ShaderSpec& s = shaders[i];
        // An absent shader keeps its 0 in the table, so the ids of the shaders after it do not
        // shift.
        if (!s.present) continue;
        c.SetOffset(table + 4 * i, c.Size());
        const size_t entry = c.Size();
        c.NameOrNull(s.name);
        c.U32(s.type | (s.extended ? 0x80000000u : 0u));
        // Placeholders at entry + 8 to entry + 36: six words for the other back ends, then the
        // vertex and the pixel word.
        for (int w = 0; w < 8; ++w) c.U32(0);
        c.U32(uint32_t(s.attributes.size()));
        for (const std::string& a : s.attributes) c.NameOrNull(a);
        size_t pairs = 0;
        if (s.extended) {
            c.I32(s.extendedVersion);
            pairs = c.Size();
            for (int k = 0; k < 4; ++k) {
                c.U32(0);
                c.I32(s.extendedValue[k]);
            }
        }
        // The texts and blobs may start only here, because the attributes and the extended block
        // have to follow the fixed words without a gap.
        for (int w = 0; w < 6; ++w)
            if (!s.others[w].empty()) Text(c, entry + 8 + 4 * size_t(w), s.others[w]);
        const size_t vertexWord = entry + 32, pixelWord = entry + 36;
        // Container bytes win over an error text; with both empty the word stays 0.
        if (!s.vertex.empty()) Blob(c, vertexWord, s.vertex);
        else if (!s.vertexText.empty()) Text(c, vertexWord, s.vertexText);
        if (!s.pixel.empty()) Blob(c, pixelWord, s.pixel);
        else if (!s.pixelText.empty()) Text(c, pixelWord, s.pixelText);
        if (s.extended)
            for (int k = 0; k < 4; ++k)
                if (!s.extendedText[k].empty()) Text(c, pairs + 8 * size_t(k), s.extendedText[k]);
    }
}

ProgramContainerSpec ShaderFixture_MatrixVS(uint32_t colourRegister, uint32_t texcoordRegister) {
    ProgramContainerSpec p;
    p.buffers = {{"$Globals", 0, 320}};
    // The five matrices of the engine; world x view x projection is the last, registers 16 to 19.
    p.variables = {{"bv_Matrices", 0, 0, 320, kShaderFixture_Matrix, 4, 4, 5}};
    p.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
    // Each matrix takes 64 bytes, so the fifth starts at byte 256, which is register 256 / 16 =
    // 16. This number has to change together with the variable's layout above.
    p.bytecode = Dxbc_MatrixVS(colourRegister, texcoordRegister, 16);
    return p;
}

ProgramContainerSpec ShaderFixture_ColourPS(const std::string& uniform) {
    ProgramContainerSpec p;
    p.buffers = {{"$Globals", 0, 16}};
    p.variables = {{uniform, 0, 0, 16, kShaderFixture_Float, 4, 1, 0}};
    p.bytecode = Dxbc_ConstantColourPS(0);
    return p;
}

ProgramContainerSpec ShaderFixture_TexturePS(const std::string& sampler) {
    ProgramContainerSpec p;
    p.samplers = {{sampler, 0}};
    p.textureCount = 1;
    p.bytecode = Dxbc_TextureSamplePS(1, 2);
    return p;
}

ProgramContainerSpec ShaderFixture_TextureTintPS(const std::string& sampler, const std::string& uniform,
                                                 uint32_t textureRegister) {
    ProgramContainerSpec p;
    p.buffers = {{"$Globals", 0, 16}};
    p.variables = {{uniform, 0, 0, 16, kShaderFixture_Float, 4, 1, 0}};
    p.samplers = {{sampler, textureRegister}};
    // The list has to reach the register in use: register 2 gives three entries, 0 to 2.
    p.textureCount = textureRegister + 1;
    p.bytecode = Dxbc_TextureTintPS(textureRegister);
    return p;
}

std::vector<std::vector<uint8_t>> ShaderChunk_SeedFiles() {
    std::vector<std::vector<uint8_t>> files;
    auto add = [&](const std::vector<ShaderSpec>& shaders) {
        GameDataWriter w;
        ShaderChunk_Add(w, shaders);
        files.push_back(w.Build());
    };
    ShaderSpec pair;
    pair.name = "sh_colour";
    pair.vertex = ProgramContainer_Build(ShaderFixture_MatrixVS());
    pair.pixel = ProgramContainer_Build(ShaderFixture_ColourPS());
    pair.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    // Copied once the pair is complete, so it shares the vertex container and the attributes.
    ShaderSpec textured = pair;
    textured.name = "sh_textured";
    textured.pixel = ProgramContainer_Build(ShaderFixture_TexturePS());
    textured.extended = true;
    textured.extendedText[0] = "extra";
    textured.extendedValue[0] = 7;
    ShaderSpec broken;
    broken.name = "sh_broken";
    broken.pixelText = "error X3000: syntax error";
    // This one gives a zero table word, while "sh_none" below gives a full record whose program
    // words are 0.
    ShaderSpec empty;
    empty.present = false;
    ShaderSpec none;
    none.name = "sh_none";
    add({pair});
    add({pair, textured, broken, empty, none});
    add({broken, empty});
    return files;
}

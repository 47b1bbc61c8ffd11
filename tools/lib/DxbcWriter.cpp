/*
 * Builds shader model 4.0 programs as DXBC containers in memory and finds such containers inside
 * files. Each canned program lists its signature elements, emits its instructions token by token
 * and calls Build, which wraps signatures and tokens into chunks, patches the offsets and total
 * size, and stamps the checksum last. The lengths given to Dxbc_Op are written by hand and must
 * match the number of tokens in that instruction. Dxbc_FindInFile recomputes the same checksum to
 * tell whole containers from chance matches.
 */
#include "tools/lib/DxbcWriter.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/MD5.h"

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A signature chunk's body: count, 8, then 24 bytes per element, then the names.
std::vector<uint8_t> Signature(const std::vector<DxbcElement>& elements, bool output) {
    std::vector<uint8_t> out;
    Put32(out, uint32_t(elements.size()));
    Put32(out, 8);
    // Name offsets count from the start of the chunk body, so the first name follows the 8 header
    // bytes and all the 24-byte records. With two elements the names start at 56; if the first is
    // SV_POSITION, 11 characters and a NUL, the second name is at 68.
    const size_t namesAt = 8 + 24 * elements.size();
    std::string names;
    for (const DxbcElement& e : elements) {
        Put32(out, uint32_t(namesAt + names.size()));
        names += e.semantic;
        names.push_back('\0');
        Put32(out, e.index);
        Put32(out, e.systemValue);
        Put32(out, e.componentType);
        Put32(out, e.reg);
        out.push_back(e.mask);
        // Inputs: the components read; outputs: the components never written.
        out.push_back(output ? 0 : e.mask);
        out.push_back(0);
        out.push_back(0);
    }
    out.insert(out.end(), names.begin(), names.end());
    while (out.size() % 4) out.push_back(0xAB);
    return out;
}

void PutLE(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

}  // namespace

uint32_t Dxbc_Float(float f) { return std::bit_cast<uint32_t>(f); }

// MD5 over the container after the checksum field, with the container's own padding: the bit count and
// (bit count >> 2) | 1 take the places of MD5's length words, the count before the last bytes when they fit.
void Dxbc_Checksum(const uint8_t* container, size_t size, uint8_t out[16]) {
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const uint8_t* data = container + 20;
    const size_t n = size >= 20 ? size - 20 : 0;
    // For a 120-byte container n is 100, so bits is 800 and tail is 201. One full block of 64
    // bytes is hashed and 36 bytes are left for the final block.
    const uint32_t bits = uint32_t(n * 8), tail = (bits >> 2) | 1;
    const size_t full = n / 64 * 64;
    for (size_t i = 0; i < full; i += 64) MD5_Transform(state, data + i);
    const size_t left = n - full;
    uint8_t block[64] = {};
    // A single final block must hold 4 bytes of count, the remaining data, the 0x80 marker and 4
    // bytes of tail, so at most 55 data bytes fit. From 56 on, data and marker take a block of
    // their own, and count and tail go into a second one.
    if (left >= 56) {
        std::memcpy(block, data + full, left);
        block[left] = 0x80;
        MD5_Transform(state, block);
        // Without the clear, data from the previous block would remain between count and tail and
        // change the sum.
        std::memset(block, 0, sizeof block);
        PutLE(block, bits);
        PutLE(block + 60, tail);
        MD5_Transform(state, block);
    } else {
        PutLE(block, bits);
        std::memcpy(block + 4, data + full, left);
        block[4 + left] = 0x80;
        PutLE(block + 60, tail);
        MD5_Transform(state, block);
    }
    for (int i = 0; i < 4; ++i) PutLE(out + 4 * i, state[i]);
}

void Dxbc_FixChecksum(std::vector<uint8_t>* container) {
    if (container->size() < 20) return;
    uint8_t sum[16];
    Dxbc_Checksum(container->data(), container->size(), sum);
    // The field at bytes 4 to 19 lies outside the hashed range, so storing the sum does not
    // invalidate it.
    std::memcpy(container->data() + 4, sum, 16);
}

std::vector<uint8_t> DxbcWriter::Build() const {
    std::vector<uint8_t> shdr;
    Put32(shdr, (uint32_t(stage_) << 16) | 0x40);  // shader model 4.0
    // The length token counts itself and the version token, hence the 2.
    Put32(shdr, uint32_t(2 + code_.size()));
    for (uint32_t t : code_) Put32(shdr, t);
    const std::vector<uint8_t> chunks[3] = {Signature(inputs_, false), Signature(outputs_, true), shdr};
    const char* tags[3] = {"ISGN", "OSGN", "SHDR"};
    std::vector<uint8_t> out = {'D', 'X', 'B', 'C'};
    out.resize(20, 0);
    Put32(out, 1);
    Put32(out, 0);  // total size, set below
    Put32(out, 3);
    const size_t offsetsAt = out.size();
    out.resize(out.size() + 12, 0);
    for (int i = 0; i < 3; ++i) {
        // Offsets count from the start of the container and point at the chunk's tag. The header
        // and the three-entry table take 44 bytes, so the first offset is 44.
        Set32(out, offsetsAt + 4 * size_t(i), uint32_t(out.size()));
        out.insert(out.end(), tags[i], tags[i] + 4);
        Put32(out, uint32_t(chunks[i].size()));
        out.insert(out.end(), chunks[i].begin(), chunks[i].end());
    }
    // The size at byte 24 is part of the hashed range, so it has to be set before the checksum is
    // taken.
    Set32(out, 24, uint32_t(out.size()));
    Dxbc_FixChecksum(&out);
    return out;
}

namespace {

uint32_t Src1(uint32_t file, uint32_t swizzle) { return Dxbc_Src(file, swizzle); }

}  // namespace

std::vector<uint8_t> Dxbc_ConstantColourPS(uint32_t bufferRegister) {
    DxbcWriter w(DxbcWriter::kPixel);
    w.Input({"SV_POSITION", 0, 0, 0xF, kDxbcSV_Position});
    w.Input({"COLOR", 0, 1, 0xF});
    w.Output({"SV_TARGET", 0, 0, 0xF});
    w.Emit({Dxbc_Op(kDxbcOp_DclConstantBuffer, 4), Dxbc_SrcCB(), bufferRegister, 1});
    w.Emit({Dxbc_Op(kDxbcOp_DclOutput, 3), Dxbc_Dst(kDxbcReg_Output, 0xF), 0});
    // Six tokens: the opcode, two for the destination and three for the constant buffer operand,
    // which carries both a buffer register and an element index.
    w.Emit({Dxbc_Op(kDxbcOp_Mov, 6), Dxbc_Dst(kDxbcReg_Output, 0xF), 0, Dxbc_SrcCB(), bufferRegister, 0});
    w.Emit({Dxbc_Op(kDxbcOp_Ret, 1)});
    return w.Build();
}

std::vector<uint8_t> Dxbc_TextureSamplePS(uint32_t colourRegister, uint32_t texcoordRegister) {
    DxbcWriter w(DxbcWriter::kPixel);
    w.Input({"SV_POSITION", 0, 0, 0xF, kDxbcSV_Position});
    w.Input({"COLOR", 0, colourRegister, 0xF});
    w.Input({"TEXCOORD", 0, texcoordRegister, 0x3});
    w.Output({"SV_TARGET", 0, 0, 0xF});
    w.Emit({Dxbc_Op(kDxbcOp_DclSampler, 3), Dxbc_Sampler(), 0});
    w.Emit({Dxbc_Op(kDxbcOp_DclResource, 4, 3 /* texture 2-D */), (kDxbcReg_Resource << 12) | (1u << 20), 0, 0x5555});
    // Only the inputs that the code reads are declared; SV_POSITION appears in the signature
    // alone.
    w.Emit({Dxbc_Op(kDxbcOp_DclInputPS, 3, kDxbcInterp_Linear), Dxbc_Dst(kDxbcReg_Input, 0xF), colourRegister});
    w.Emit({Dxbc_Op(kDxbcOp_DclInputPS, 3, kDxbcInterp_Linear), Dxbc_Dst(kDxbcReg_Input, 0x3), texcoordRegister});
    w.Emit({Dxbc_Op(kDxbcOp_DclOutput, 3), Dxbc_Dst(kDxbcReg_Output, 0xF), 0});
    w.Emit({Dxbc_Op(kDxbcOp_DclTemps, 2), 1});
    // sample r0, v[tex].xyxx, t0, s0
    w.Emit({Dxbc_Op(kDxbcOp_Sample, 9), Dxbc_Dst(kDxbcReg_Temp, 0xF), 0, Src1(kDxbcReg_Input, 0x04),
            texcoordRegister, Dxbc_Src(kDxbcReg_Resource), 0, Dxbc_Sampler(), 0});
    w.Emit({Dxbc_Op(kDxbcOp_Mul, 7), Dxbc_Dst(kDxbcReg_Output, 0xF), 0, Dxbc_Src(kDxbcReg_Temp), 0,
            Dxbc_Src(kDxbcReg_Input), colourRegister});
    w.Emit({Dxbc_Op(kDxbcOp_Ret, 1)});
    return w.Build();
}

std::vector<uint8_t> Dxbc_TextureTintPS(uint32_t textureRegister) {
    DxbcWriter w(DxbcWriter::kPixel);
    w.Input({"SV_POSITION", 0, 0, 0xF, kDxbcSV_Position});
    w.Input({"COLOR", 0, 1, 0xF});
    w.Input({"TEXCOORD", 0, 2, 0x3});
    w.Output({"SV_TARGET", 0, 0, 0xF});
    w.Emit({Dxbc_Op(kDxbcOp_DclConstantBuffer, 4), Dxbc_SrcCB(), 0, 1});
    const uint32_t t = textureRegister;
    w.Emit({Dxbc_Op(kDxbcOp_DclSampler, 3), Dxbc_Sampler(), t});
    w.Emit({Dxbc_Op(kDxbcOp_DclResource, 4, 3 /* texture 2-D */), (kDxbcReg_Resource << 12) | (1u << 20), t, 0x5555});
    w.Emit({Dxbc_Op(kDxbcOp_DclInputPS, 3, kDxbcInterp_Linear), Dxbc_Dst(kDxbcReg_Input, 0x3), 2});
    w.Emit({Dxbc_Op(kDxbcOp_DclOutput, 3), Dxbc_Dst(kDxbcReg_Output, 0xF), 0});
    w.Emit({Dxbc_Op(kDxbcOp_DclTemps, 2), 1});
    // Swizzle 0x04 selects x, y, x, x: two bits per component from the lowest up, giving 0, 1, 0,
    // 0. The one number t picks both the texture and the sampler register.
    w.Emit({Dxbc_Op(kDxbcOp_Sample, 9), Dxbc_Dst(kDxbcReg_Temp, 0xF), 0, Src1(kDxbcReg_Input, 0x04), 2,
            Dxbc_Src(kDxbcReg_Resource), t, Dxbc_Sampler(), t});
    // One token longer than the multiply in Dxbc_TextureSamplePS, because the constant buffer
    // operand carries two indices.
    w.Emit({Dxbc_Op(kDxbcOp_Mul, 8), Dxbc_Dst(kDxbcReg_Output, 0xF), 0, Dxbc_Src(kDxbcReg_Temp), 0, Dxbc_SrcCB(), 0,
            0});
    w.Emit({Dxbc_Op(kDxbcOp_Ret, 1)});
    return w.Build();
}

std::vector<uint8_t> Dxbc_MatrixVS(uint32_t colourRegister, uint32_t texcoordRegister, uint32_t matrixRegister) {
    DxbcWriter w(DxbcWriter::kVertex);
    w.Input({"POSITION", 0, 0, 0x7});
    w.Input({"COLOR", 0, 1, 0xF});
    w.Input({"TEXCOORD", 0, 2, 0x3});
    w.Output({"SV_POSITION", 0, 0, 0xF, kDxbcSV_Position});
    w.Output({"COLOR", 0, colourRegister, 0xF});
    w.Output({"TEXCOORD", 0, texcoordRegister, 0x3});
    // The declared size is one past the last register read: with matrixRegister 4 it is 8, and the
    // dot products read registers 4 to 7.
    w.Emit({Dxbc_Op(kDxbcOp_DclConstantBuffer, 4), Dxbc_SrcCB(), 0, matrixRegister + 4});
    w.Emit({Dxbc_Op(kDxbcOp_DclInput, 3), Dxbc_Dst(kDxbcReg_Input, 0x7), 0});
    w.Emit({Dxbc_Op(kDxbcOp_DclInput, 3), Dxbc_Dst(kDxbcReg_Input, 0xF), 1});
    w.Emit({Dxbc_Op(kDxbcOp_DclInput, 3), Dxbc_Dst(kDxbcReg_Input, 0x3), 2});
    w.Emit({Dxbc_Op(kDxbcOp_DclOutputSiv, 4), Dxbc_Dst(kDxbcReg_Output, 0xF), 0, kDxbcSV_Position});
    w.Emit({Dxbc_Op(kDxbcOp_DclOutput, 3), Dxbc_Dst(kDxbcReg_Output, 0xF), colourRegister});
    w.Emit({Dxbc_Op(kDxbcOp_DclOutput, 3), Dxbc_Dst(kDxbcReg_Output, 0x3), texcoordRegister});
    w.Emit({Dxbc_Op(kDxbcOp_DclTemps, 2), 1});
    // r0 = (v0.xyz, 1)
    w.Emit({Dxbc_Op(kDxbcOp_Mov, 5), Dxbc_Dst(kDxbcReg_Temp, 0x7), 0, Dxbc_Src(kDxbcReg_Input), 0});
    // Mask 0x8 writes only w, so the xyz moved just before survive; the immediate still needs all
    // four values.
    w.Emit({Dxbc_Op(kDxbcOp_Mov, 8), Dxbc_Dst(kDxbcReg_Temp, 0x8), 0, Dxbc_Imm4(), Dxbc_Float(1), Dxbc_Float(1),
            Dxbc_Float(1), Dxbc_Float(1)});
    // o0.c = dot(r0, cb0[c]): the registers hold the matrix's columns.
    for (uint32_t c = 0; c < 4; ++c)
        w.Emit({Dxbc_Op(kDxbcOp_Dp4, 8), Dxbc_Dst(kDxbcReg_Output, 1u << c), 0, Dxbc_Src(kDxbcReg_Temp), 0,
                Dxbc_SrcCB(), 0, matrixRegister + c});
    w.Emit({Dxbc_Op(kDxbcOp_Mov, 5), Dxbc_Dst(kDxbcReg_Output, 0xF), colourRegister, Dxbc_Src(kDxbcReg_Input), 1});
    w.Emit({Dxbc_Op(kDxbcOp_Mov, 5), Dxbc_Dst(kDxbcReg_Output, 0x3), texcoordRegister,
            Dxbc_Src(kDxbcReg_Input, 0x04), 2});
    w.Emit({Dxbc_Op(kDxbcOp_Ret, 1)});
    return w.Build();
}

std::vector<uint8_t> Dxbc_PassVS() {
    DxbcWriter w(DxbcWriter::kVertex);
    w.Input({"POSITION", 0, 0, 0x7});
    w.Input({"COLOR", 0, 1, 0xF});
    w.Output({"SV_POSITION", 0, 0, 0xF, kDxbcSV_Position});
    w.Output({"COLOR", 0, 1, 0xF});
    w.Emit({Dxbc_Op(kDxbcOp_DclInput, 3), Dxbc_Dst(kDxbcReg_Input, 0x7), 0});
    w.Emit({Dxbc_Op(kDxbcOp_DclInput, 3), Dxbc_Dst(kDxbcReg_Input, 0xF), 1});
    w.Emit({Dxbc_Op(kDxbcOp_DclOutputSiv, 4), Dxbc_Dst(kDxbcReg_Output, 0xF), 0, kDxbcSV_Position});
    w.Emit({Dxbc_Op(kDxbcOp_DclOutput, 3), Dxbc_Dst(kDxbcReg_Output, 0xF), 1});
    // Two masked moves fill o0 directly, xyz from the input and w from the immediate, so no
    // temporary register is declared.
    w.Emit({Dxbc_Op(kDxbcOp_Mov, 5), Dxbc_Dst(kDxbcReg_Output, 0x7), 0, Dxbc_Src(kDxbcReg_Input), 0});
    w.Emit({Dxbc_Op(kDxbcOp_Mov, 8), Dxbc_Dst(kDxbcReg_Output, 0x8), 0, Dxbc_Imm4(), Dxbc_Float(1), Dxbc_Float(1),
            Dxbc_Float(1), Dxbc_Float(1)});
    w.Emit({Dxbc_Op(kDxbcOp_Mov, 5), Dxbc_Dst(kDxbcReg_Output, 0xF), 1, Dxbc_Src(kDxbcReg_Input), 1});
    w.Emit({Dxbc_Op(kDxbcOp_Ret, 1)});
    return w.Build();
}

// Scans byte by byte, so a container is found at any alignment. A file that cannot be opened reads
// as empty and gives an empty list.
std::vector<std::vector<uint8_t>> Dxbc_FindInFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<uint8_t>> found;
    for (size_t at = 0; at + 32 <= file.size(); ++at) {
        if (std::memcmp(&file[at], "DXBC", 4) != 0) continue;
        const uint32_t size = uint32_t(file[at + 24]) | uint32_t(file[at + 25]) << 8 | uint32_t(file[at + 26]) << 16 |
                              uint32_t(file[at + 27]) << 24;
        // A size below 32 could not cover the header, and one beyond the remaining bytes would
        // make the checksum read past the end. A rejected candidate moves the scan on by one byte
        // only.
        if (size < 32 || size > file.size() - at) continue;
        uint8_t sum[16];
        Dxbc_Checksum(&file[at], size, sum);
        if (std::memcmp(sum, &file[at + 4], 16) != 0) continue;
        found.emplace_back(file.begin() + long(at), file.begin() + long(at + size));
        // The loop's own increment adds the last 1, so the scan resumes right after this
        // container: one of 200 bytes at 1000 continues at 1200. A container nested inside it is
        // not reported separately.
        at += size - 1;
    }
    return found;
}

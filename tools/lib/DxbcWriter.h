#pragma once
// Test tooling: writes small compiled Direct3D programs (DXBC containers with ISGN, OSGN and SHDR chunks of
// shader model 4.0 tokens), with the container checksum the translator checks.
//
//   DxbcWriter w(DxbcWriter::kPixel);
//   w.Input({"SV_POSITION", 0, 0, 0xF, kDxbcSV_Position});
//   w.Input({"COLOR", 0, 1, 0xF});
//   w.Output({"SV_TARGET", 0, 0, 0xF});
//   w.Emit({Dxbc_Op(kDxbcOp_DclInputPS, 3, kDxbcInterp_Linear), Dxbc_Dst(kDxbcReg_Input, 0xF), 1});
//   ...
//   std::vector<uint8_t> program = w.Build();
//
// The canned programs below are the ones the tests draw with.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Register files of operands.
enum : uint32_t {
    kDxbcReg_Temp = 0,
    kDxbcReg_Input = 1,
    kDxbcReg_Output = 2,
    kDxbcReg_Immediate = 4,
    kDxbcReg_Sampler = 6,
    kDxbcReg_Resource = 7,
    kDxbcReg_ConstantBuffer = 8,
};

// Opcodes used by the canned programs and the tests.
enum : uint32_t {
    kDxbcOp_Add = 0,
    kDxbcOp_Dp4 = 17,
    kDxbcOp_Mad = 50,
    kDxbcOp_Mov = 54,
    kDxbcOp_Mul = 56,
    kDxbcOp_Ret = 62,
    kDxbcOp_Sample = 69,
    kDxbcOp_DclResource = 88,
    kDxbcOp_DclConstantBuffer = 89,
    kDxbcOp_DclSampler = 90,
    kDxbcOp_DclInput = 95,
    kDxbcOp_DclInputPS = 98,
    kDxbcOp_DclInputPSSiv = 100,
    kDxbcOp_DclOutput = 101,
    kDxbcOp_DclOutputSiv = 103,
    kDxbcOp_DclTemps = 104,
};

enum : uint32_t { kDxbcInterp_Constant = 1, kDxbcInterp_Linear = 2 };
enum : uint32_t { kDxbcSV_None = 0, kDxbcSV_Position = 1 };
enum : uint32_t { kDxbcComponent_UInt = 1, kDxbcComponent_SInt = 2, kDxbcComponent_Float = 3 };
// Swizzles: two bits per component, x first.
constexpr uint32_t kDxbcXYZW = 0xE4, kDxbcXXXX = 0x00, kDxbcYYYY = 0x55, kDxbcZZZZ = 0xAA, kDxbcWWWW = 0xFF;

// An opcode token: the opcode, the instruction's length in tokens and the opcode's control bits.
constexpr uint32_t Dxbc_Op(uint32_t opcode, uint32_t length, uint32_t controls = 0) {
    return opcode | (controls << 11) | (length << 24);
}
// Operand tokens of four components with a one-dimensional immediate index (the register follows): a write mask
// for destinations, a swizzle for sources.
constexpr uint32_t Dxbc_Dst(uint32_t file, uint32_t mask) { return 2u | (mask << 4) | (file << 12) | (1u << 20); }
constexpr uint32_t Dxbc_Src(uint32_t file, uint32_t swizzle = kDxbcXYZW) {
    return 2u | (1u << 2) | (swizzle << 4) | (file << 12) | (1u << 20);
}
// A constant-buffer source cbN[i] (register and element follow).
constexpr uint32_t Dxbc_SrcCB(uint32_t swizzle = kDxbcXYZW) {
    return 2u | (1u << 2) | (swizzle << 4) | (kDxbcReg_ConstantBuffer << 12) | (2u << 20);
}
// A sampler operand (no components; the register follows).
constexpr uint32_t Dxbc_Sampler() { return (kDxbcReg_Sampler << 12) | (1u << 20); }
// A four-float immediate source (the four values follow as float bits).
constexpr uint32_t Dxbc_Imm4() { return 2u | (kDxbcReg_Immediate << 12); }
uint32_t Dxbc_Float(float f);

struct DxbcElement {
    std::string semantic;
    uint32_t index = 0;
    uint32_t reg = 0;
    uint8_t mask = 0xF;
    uint32_t systemValue = kDxbcSV_None;
    uint32_t componentType = kDxbcComponent_Float;
};

class DxbcWriter {
public:
    enum Stage : uint32_t { kPixel = 0, kVertex = 1 };
    explicit DxbcWriter(Stage stage) : stage_(stage) {}
    void Input(const DxbcElement& e) { inputs_.push_back(e); }
    void Output(const DxbcElement& e) { outputs_.push_back(e); }
    // Appends tokens to the program (after the version and length tokens).
    void Emit(std::initializer_list<uint32_t> tokens) { code_.insert(code_.end(), tokens); }
    // The container; the program ends with the tokens emitted (ret is not added).
    std::vector<uint8_t> Build() const;

private:
    Stage stage_;
    std::vector<DxbcElement> inputs_, outputs_;
    std::vector<uint32_t> code_;
};

// The container checksum over a whole container (its bytes from offset 20 on), as stored at offset 4.
void Dxbc_Checksum(const uint8_t* container, size_t size, uint8_t out[16]);
// Writes the checksum of a container into it (size at least 20).
void Dxbc_FixChecksum(std::vector<uint8_t>* container);

// Canned programs.
// A pixel program that returns register 0 of constant buffer bN (inputs SV_POSITION v0, COLOR v1 unused).
std::vector<uint8_t> Dxbc_ConstantColourPS(uint32_t bufferRegister = 0);
// A pixel program that returns texture t0 sampled with s0 at TEXCOORD0 times COLOR0; inputs: SV_POSITION v0, then
// COLOR0 and TEXCOORD0 at the given registers.
std::vector<uint8_t> Dxbc_TextureSamplePS(uint32_t colourRegister = 1, uint32_t texcoordRegister = 2);
// A pixel program that returns texture tN sampled with sN at TEXCOORD0 (v2) times register 0 of constant buffer
// b0 (a tint); inputs SV_POSITION v0, COLOR0 v1 unused.
std::vector<uint8_t> Dxbc_TextureTintPS(uint32_t textureRegister = 0);
// A vertex program that writes POSITION0 (v0, xyz with w = 1) times a matrix held in cb0 from a register on (its
// four columns, as a column-major float4x4 is packed) as SV_POSITION (o0), and passes COLOR0 (v1) and TEXCOORD0
// (v2) to the output registers given.
std::vector<uint8_t> Dxbc_MatrixVS(uint32_t colourRegister = 1, uint32_t texcoordRegister = 2,
                                   uint32_t matrixRegister = 0);
// A vertex program that passes POSITION0 (xyz, w = 1) through as SV_POSITION and COLOR0 to o1.
std::vector<uint8_t> Dxbc_PassVS();

// The programs inside a file (the demos' binaries hold compiled ones): every "DXBC" whose size field fits the
// file and whose checksum holds, in file order.
std::vector<std::vector<uint8_t>> Dxbc_FindInFile(const std::string& path);

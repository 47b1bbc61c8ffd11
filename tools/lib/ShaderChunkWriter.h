#pragma once
// Writes the SHDR chunk (shaders) into a game data file made by GameDataWriter, with the program containers its
// Direct3D 11 words point to, and builds program containers on their own.
//
//   GameDataWriter w;
//   ShaderSpec s;
//   s.name = "sh_tint";
//   s.vertex = ProgramContainer_Build(ShaderFixture_MatrixVS());
//   s.pixel = ProgramContainer_Build(ShaderFixture_ColourPS("u_tint"));
//   ShaderChunk_Add(w, {s});                      // shader id 0
//   std::vector<uint8_t> file = w.Build();
#include <cstdint>
#include <string>
#include <vector>

class GameDataWriter;

// What a program container holds: reflection entries and the compiled program. Field values the reader keeps
// but does not interpret are written as given.
struct ProgramContainerSpec {
    struct Buffer {
        std::string name;
        uint32_t reg = 0;
        uint32_t size = 0;
        uint32_t field2 = 0, field3 = 0;
    };
    struct Variable {
        std::string name;  // empty: name offset 0
        uint32_t buffer = 0, offset = 0, size = 0, type = 0, columns = 0, rows = 0, elements = 0;
    };
    struct Sampler {
        std::string name;
        uint32_t reg = 0;
    };
    struct Input {
        std::string semantic;
        uint32_t index = 0;
    };
    uint32_t headerWord = 0;
    std::vector<Buffer> buffers;
    std::vector<Variable> variables;
    std::vector<Sampler> samplers;
    uint32_t textureCount = 0;  // entries of 12 zero bytes
    std::vector<Input> inputs;
    std::vector<uint8_t> bytecode;
};

// The container's bytes (its offsets count from its first byte).
std::vector<uint8_t> ProgramContainer_Build(const ProgramContainerSpec& spec);

struct ShaderSpec {
    bool present = true;  // false: a zero entry offset (an empty slot)
    std::string name;     // empty: name offset 0
    uint32_t type = 1;
    // The Direct3D 11 words: a container's bytes, or (when the bytes are empty) a build error text, or nothing.
    std::vector<uint8_t> vertex, pixel;
    std::string vertexText, pixelText;
    // The other back ends' words (2 to 7): text written as it stands, empty for an offset of 0.
    std::string others[6];
    std::vector<std::string> attributes;  // empty strings: offset 0
    // The extended block (bit 31 of the type): its version and four (offset to a text, value) pairs.
    bool extended = false;
    int32_t extendedVersion = 1;
    std::string extendedText[4];
    int32_t extendedValue[4] = {};
};

// Adds the SHDR chunk with these entries (shader id = position in the list).
void ShaderChunk_Add(GameDataWriter& writer, const std::vector<ShaderSpec>& shaders);

// Fixtures: containers around the test writer's programs.
// Type code of a float matrix, and of the other variables the fixtures declare.
constexpr uint32_t kShaderFixture_Matrix = 5, kShaderFixture_Float = 3;
// The matrix vertex program drawing with world x view x projection of the engine's five-matrix uniform
// bv_Matrices (320 bytes at the start of b0); inputs POSITION, COLOR and TEXCOORD.
ProgramContainerSpec ShaderFixture_MatrixVS(uint32_t colourRegister = 1, uint32_t texcoordRegister = 2);
// The constant-colour pixel program: the float4 uniform `uniform` at the start of b0.
ProgramContainerSpec ShaderFixture_ColourPS(const std::string& uniform = "u_colour");
// The texture pixel program: the sampler `sampler` at s0.
ProgramContainerSpec ShaderFixture_TexturePS(const std::string& sampler = "bv_BaseTexture");

// The tint pixel program: the texture at s<textureRegister> (sampler `sampler`) times the float4 uniform `uniform` at
// the start of b0.
ProgramContainerSpec ShaderFixture_TextureTintPS(const std::string& sampler = "bv_BaseTexture",
                                                 const std::string& uniform = "g_tint", uint32_t textureRegister = 0);

// Small game data files with shader chunks (pairs, error texts, empty slots, extended blocks): seeds for the
// shader fuzzer.
std::vector<std::vector<uint8_t>> ShaderChunk_SeedFiles();

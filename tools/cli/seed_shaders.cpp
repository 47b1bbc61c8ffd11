// seed_shaders DIR: writes the shader fuzzer's corpus into DIR: compiled programs (the test writer's and those
// inside the demos' binaries when they are installed), program containers around them, and game data files with
// shader chunks, each behind the byte that tells the fuzzer which it is.
#include <vector>

#include "tools/lib/DxbcWriter.h"
#include "tools/lib/SeedCorpus.h"
#include "tools/lib/ShaderChunkWriter.h"

int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> programs = {Dxbc_ConstantColourPS(), Dxbc_ConstantColourPS(2),
                                                  Dxbc_TextureSamplePS(),  Dxbc_TextureSamplePS(3, 1),
                                                  Dxbc_MatrixVS(),         Dxbc_MatrixVS(2, 5, 16),
                                                  Dxbc_PassVS()};
    for (const char* demo : {"/usr/bin/vkd3d-triangle", "/usr/bin/vkd3d-gears"})
        for (auto& p : Dxbc_FindInFile(demo)) programs.push_back(p);
    std::vector<std::vector<uint8_t>> files;
    auto add = [&](uint8_t kind, const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> f = {kind};
        f.insert(f.end(), bytes.begin(), bytes.end());
        files.push_back(std::move(f));
    };
    for (const auto& p : programs) add(0, p);
    for (const ProgramContainerSpec& c :
         {ShaderFixture_MatrixVS(), ShaderFixture_ColourPS(), ShaderFixture_TexturePS()})
        add(1, ProgramContainer_Build(c));
    for (const auto& g : ShaderChunk_SeedFiles()) add(2, g);
    return SeedCorpus_Main(argc, argv, files);
}

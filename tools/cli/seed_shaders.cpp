// seed_shaders DIR: writes compiled programs into DIR as the shader fuzzer's corpus: the test writer's programs
// and those inside the demos' binaries when they are installed.
#include <vector>

#include "tools/lib/DxbcWriter.h"
#include "tools/lib/SeedCorpus.h"

int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> files = {Dxbc_ConstantColourPS(), Dxbc_ConstantColourPS(2),
                                               Dxbc_TextureSamplePS(), Dxbc_TextureSamplePS(3, 1),
                                               Dxbc_MatrixVS(),        Dxbc_MatrixVS(2, 5),
                                               Dxbc_PassVS()};
    for (const char* demo : {"/usr/bin/vkd3d-triangle", "/usr/bin/vkd3d-gears"})
        for (auto& p : Dxbc_FindInFile(demo)) files.push_back(p);
    return SeedCorpus_Main(argc, argv, files);
}

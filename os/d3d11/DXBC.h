// Compiled Direct3D programs (DXBC containers of shader model 4 and 5 tokens) made into GLSL 4.50: the
// container and its signatures are read here, vkd3d-shader turns the tokens into SPIR-V and SPIRV-Cross the
// SPIR-V into GLSL. Needs no device; the device layer compiles the text.
//
//   std::string error;
//   std::shared_ptr<const DXBCProgram> p = DXBC_Translate(bytes, size, DXBCStage::Vertex, &error);
//   if (!p) ... refused: error says why
//   compile p->glsl
//
// The GLSL keeps Direct3D's interface: vertex inputs at location = input register, vertex outputs and pixel
// inputs at location = their register (pixel inputs are moved to the vertex program's registers of the same
// semantics when a pair is linked: DXBC_RemapPixelInputs), constant buffer bN at uniform-block binding
// CB_VS(N) or CB_PS(N) of D3D11.h, texture tN sampled at texture unit TEX_VS(N) or TEX_PS(N) (whichever sampler
// the program names, the unit's own sampler state applies). Translations are cached per program for the life of
// the process, so a device made again translates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

enum class DXBCStage : uint32_t { Pixel = 0, Vertex = 1 };

// An element of an input or output signature.
struct DXBCElement {
    std::string semantic;  // upper case
    uint32_t index = 0;
    uint32_t systemValue = 0;    // 0 for none
    uint32_t componentType = 0;  // 1 uint, 2 sint, 3 float
    uint32_t reg = 0;
    uint8_t mask = 0;
};

struct DXBCProgram {
    DXBCStage stage = DXBCStage::Pixel;
    std::vector<DXBCElement> inputs, outputs;
    std::vector<uint32_t> spirv;
    std::string glsl;
};

// Reads the container's chunks and its input and output signatures (no translation); false with the reason.
bool DXBC_ReadSignatures(const void* data, size_t size, DXBCStage stage, std::vector<DXBCElement>* inputs,
                         std::vector<DXBCElement>* outputs, std::string* error);
// The translation of a program of the stage, from the cache or made and cached; null with the reason when the
// program is refused (malformed, another stage, or a feature the layer does not offer).
std::shared_ptr<const DXBCProgram> DXBC_Translate(const void* data, size_t size, DXBCStage stage, std::string* error);
// The GLSL of a pixel program whose input registers move to other locations ((from, to) pairs); false with the
// reason when SPIRV-Cross refuses.
bool DXBC_RemapPixelInputs(const DXBCProgram& program, const std::vector<std::pair<uint32_t, uint32_t>>& moves,
                           std::string* glsl, std::string* error);
// The location moves that link a pixel program's inputs to a vertex program's outputs by semantic and semantic
// index (Direct3D's rule), or none when every register already agrees. Inputs the vertex program does not write
// move past its outputs, where they read nothing written.
std::vector<std::pair<uint32_t, uint32_t>> DXBC_LinkMoves(const DXBCProgram& vertex, const DXBCProgram& pixel);

// Programs translated (not found in the cache) since the process started; the cache can be emptied.
uint64_t DXBC_TranslationCount();
void DXBC_ClearCache();
// The time one translation may take before it is refused with "the translator ran past its time limit" (the
// translator runs in a child process that is then ended); 30 seconds unless set, 0 or less restores that.
void DXBC_SetTranslationLimit(int seconds);

#pragma once
// Filter and effect definitions: what kind a named stage is (a filter drawn through a shader of the game, or an
// effect run by a constructor script), which shader or script implements it, and its parameters with their
// types, sizes, defaults and sampler options. Definitions come from the FEDS chunk, from a global variable named
// after the definition with "_info" appended (definition JSON), or from naming rules alone, and stay cached for
// the whole run (game restarts included).
//
//   EffectInfo* info = EffectInfo_Get("_filter_tint");   // made and cached on first request; never null
//   if (info->type == kFXKind_Filter) Shader_Find(info->implName.c_str());
#include <cstdint>
#include <string>
#include <vector>

struct ChunkView;

enum : uint32_t { kFXKind_None = 0, kFXKind_Filter = 1, kFXKind_Effect = 2 };
enum : uint32_t {
    kEffectParam_None = 0,
    kEffectParam_Float = 1,
    kEffectParam_Int = 2,
    kEffectParam_Bool = 3,
    kEffectParam_Sampler = 4,
};

// One value of a parameter array: f32 for floats, i32 for ints, 0/1 for bools, a sprite name for samplers.
struct EffectParamValue {
    float f = 0;
    int32_t i = 0;
    std::string text;
    bool hasText = false;
};

constexpr int64_t kEffectParamMaxValues = 65536;

struct EffectParamInfo {
    std::string name, displayName;
    bool hasName = false;
    float convertValueToTimeModulated = 0;
    uint32_t type = kEffectParam_None;
    int32_t elements = 0;
    int32_t arraySize = 0;
    // Each holds Count() entries when present, empty when the definition gives none.
    std::vector<EffectParamValue> defaults, min, max;
    bool hasDefaults = false, hasMin = false, hasMax = false;
    uint8_t repeat = 0, filter = 0;

    // elements x (arraySize, or 1 when 0); 0 for a parameter of unrecognised type, and for a product that is not
    // positive or is above kEffectParamMaxValues (more than any shader's uniforms hold), which gets no values.
    int32_t Count() const;
};

struct EffectInfo {
    std::string name, displayName, implName;
    bool hasName = false, hasImplName = false;
    uint32_t type = kFXKind_None;
    std::vector<EffectParamInfo> params;
};

// Fills a fresh definition from definition JSON. Unparsable text raises "JSON parse error"; a top-level value
// that is not an object leaves the definition empty; malformed parameter entries are dropped with a line on the
// debug console.
void EffectInfo_Parse(EffectInfo* info, const char* json);
// The cached definition of a name, made on first request (the "_info" variable, else naming rules); never null.
EffectInfo* EffectInfo_Get(const char* name);
// The cached definition of a name, or null (nothing is made).
EffectInfo* EffectInfo_Find(const char* name);
// Inserts a definition under a name, replacing (and freeing) one cached before.
void EffectInfo_Insert(const char* name, EffectInfo* info);
// Number of cached definitions; emptying the cache (tests and shut-down only: a game restart keeps it).
int32_t EffectInfo_CacheCount();
void EffectInfo_ClearCache();

// The FEDS chunk reader (registered with the chunk dispatcher by EffectInfo_RegisterChunk).
bool EffectInfo_LoadChunk(const ChunkView& chunk);
void EffectInfo_RegisterChunk();

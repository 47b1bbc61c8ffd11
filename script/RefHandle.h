#pragma once
// Handles of engine resources as script values (kind "ref"): the handle type code in the upper 32 bits of the
// payload and the index in the lower 32 bits.
#include <cstdint>

typedef uint64_t RefHandle;

inline RefHandle RefHandle_Make(uint32_t typeCode, uint32_t index) { return (uint64_t(typeCode) << 32) | index; }
inline uint32_t RefHandle_Type(RefHandle h) { return uint32_t(h >> 32); }
inline int32_t RefHandle_Index(RefHandle h) { return int32_t(uint32_t(h)); }

// Handle type codes: four families.
enum RefType : uint32_t {
    REF_Object = 0x1000000,
    REF_Sprite = 0x1000001,
    REF_Sound = 0x1000002,
    REF_Room = 0x1000003,
    REF_Path = 0x1000004,
    REF_Script = 0x1000005,
    REF_Font = 0x1000006,
    REF_Timeline = 0x1000007,
    REF_Shader = 0x1000008,
    REF_Sequence = 0x1000009,
    REF_AnimCurve = 0x100000A,
    REF_ParticleSystemResource = 0x100000B,
    REF_Tilemap = 0x100000C,
    REF_Tileset = 0x100000D,
    REF_DsList = 0x2000001,
    REF_DsMap = 0x2000002,
    REF_DsGrid = 0x2000004,
    REF_DsQueue = 0x2000008,
    REF_DsStack = 0x2000010,
    REF_DsPriority = 0x2000020,
    REF_Instance = 0x4000001,
    REF_DbgRef = 0x4000002,
    REF_ParticleSystemInstance = 0x4000004,
    REF_ParticleEmitter = 0x4000008,
    REF_ParticleType = 0x4000010,
    REF_Buffer = 0x8000001,
    REF_VertexBuffer = 0x8000002,
    REF_VertexFormat = 0x8000003,
    REF_Surface = 0x8000004,
    REF_TimeSource = 0x8000005,
    REF_Layer = 0x8000006,
    REF_Flexpanel = 0x8000007,
};

constexpr uint32_t kRefTypeAssetFamily = 0x1000000;
constexpr uint32_t kRefTypeUnknown = 0xFFFFFFFF;

struct RefTypeName {
    const char* name;
    uint32_t code;
};
// The 32 handle types in search order.
extern const RefTypeName RefTypeNameTable[32];

// The printed name of a type code, or "unknown".
const char* RefType_GetName(uint32_t typeCode);
// The code of the first entry with exactly that name, or 0xFFFFFFFF.
uint32_t RefType_FromName(const char* name);

/*
 * Maps handle type codes to their printed names and back. Both directions scan the one table from
 * the top, so a new type needs only its entry there, and 0x2000002 gives "ds_map" just as "ds_map"
 * gives 0x2000002.
 */
#include "script/RefHandle.h"

#include <cstring>

// Must fill all 32 slots: a slot without an initializer would have a null name, which strcmp in
// RefType_FromName cannot take.
const RefTypeName RefTypeNameTable[32] = {
    {"instance", REF_Instance},
    {"ds_list", REF_DsList},
    {"ds_map", REF_DsMap},
    {"ds_grid", REF_DsGrid},
    {"ds_queue", REF_DsQueue},
    {"ds_stack", REF_DsStack},
    {"ds_priority", REF_DsPriority},
    {"object", REF_Object},
    {"sprite", REF_Sprite},
    {"sound", REF_Sound},
    {"room", REF_Room},
    {"path", REF_Path},
    {"script", REF_Script},
    {"font", REF_Font},
    {"timeline", REF_Timeline},
    {"shader", REF_Shader},
    {"sequence", REF_Sequence},
    {"animcurve", REF_AnimCurve},
    {"particle_system_resource", REF_ParticleSystemResource},
    {"dbgref", REF_DbgRef},
    {"particle_system_instance", REF_ParticleSystemInstance},
    {"particle_emitter", REF_ParticleEmitter},
    {"particle_type", REF_ParticleType},
    {"buffer", REF_Buffer},
    {"vertex_buffer", REF_VertexBuffer},
    {"vertex_format", REF_VertexFormat},
    {"surface", REF_Surface},
    {"time_source", REF_TimeSource},
    {"layer", REF_Layer},
    {"flexpanel", REF_Flexpanel},
    {"tilemap", REF_Tilemap},
    {"tileset", REF_Tileset},
};

const char* RefType_GetName(uint32_t typeCode) {
    for (const RefTypeName& entry : RefTypeNameTable)
        if (entry.code == typeCode) return entry.name;
    // No entry has this name, so passing it to RefType_FromName gives kRefTypeUnknown.
    return "unknown";
}

uint32_t RefType_FromName(const char* name) {
    if (name == nullptr) return kRefTypeUnknown;
    for (const RefTypeName& entry : RefTypeNameTable)
        if (std::strcmp(entry.name, name) == 0) return entry.code;
    return kRefTypeUnknown;
}

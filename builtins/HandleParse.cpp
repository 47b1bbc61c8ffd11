/*
 * Turns a handle's text back into a ref and checks that the handle names something. The parser
 * splits off the type word, reads an index or looks up an asset name, then asks Ref_IsValid about
 * the pair. A pair that fails keeps its type but gets an index that stands for nothing. Data
 * structures and counted tables are reached through g_HandleHooks, so their handles are refused
 * until the hooks are set.
 */
#include "builtins/HandleParse.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/Asset.h"
#include "script/BuiltinAdd.h"
#include "instances/CInstance.h"
#include "instances/TimeSource.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"

HandleHooks g_HandleHooks = {nullptr, nullptr};

namespace {

// The top byte selects the family and the low 24 bits the member within it.
constexpr uint32_t kFamilyMask = 0xFF000000u;
constexpr uint32_t kDataStructureFamily = 0x2000000u;
// The index an instance handle holds when it names no instance.
constexpr int32_t kNoInstance = -4;
constexpr int32_t kFirstInstanceId = 100000;

// The kind ds_exists takes for each data-structure type bit.
int32_t DSKindOf(uint32_t typeCode) {
    switch (typeCode) {
    case REF_DsList:
        return 2;
    case REF_DsMap:
        return 1;
    case REF_DsGrid:
        return 5;
    case REF_DsQueue:
        return 4;
    case REF_DsStack:
        return 3;
    case REF_DsPriority:
        return 6;
    default:
        // Ref_IsValid refuses a negative kind before it calls the hook.
        return -1;
    }
}

bool BelowCount(uint32_t typeCode, int32_t index) {
    // A null hook acts like an empty table. With a count of 3, indices 0 to 2 pass.
    return index >= 0 && g_HandleHooks.tableCount && index < g_HandleHooks.tableCount(typeCode);
}

} // namespace

bool Ref_IsValid(uint32_t typeCode, int32_t index) {
    // An asset exists when it has a name; the low bits of the type code serve as its asset kind.
    if ((typeCode & kFamilyMask) == kRefTypeAssetFamily)
        return Asset_GetName(index, int32_t(typeCode & ~kFamilyMask)) != nullptr;
    if ((typeCode & kFamilyMask) == kDataStructureFamily) {
        const int32_t kind = DSKindOf(typeCode);
        return kind >= 0 && g_HandleHooks.dsExists && g_HandleHooks.dsExists(index, kind);
    }
    switch (typeCode) {
    case REF_Instance:
        // The no-instance index counts as valid, as do the ids from the first up to the last one
        // handed out.
        return index == kNoInstance || (index >= kFirstInstanceId && index <= g_LastInstanceId);
    case REF_DbgRef:
    case REF_ParticleSystemInstance:
    case REF_ParticleType:
    case REF_Buffer:
    case REF_VertexBuffer:
    case REF_VertexFormat:
    case REF_Surface:
        return BelowCount(typeCode, index);
    case REF_TimeSource:
        return TimeSource_Find(index) != nullptr;
    default:
        // Types without a case here accept any index.
        return true;
    }
}

namespace {

void F_HandleParse(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    // Text that does not parse returns without writing the result.
    if (std::strncmp(text, "ref ", 4) != 0)
        return;
    const char* name = text + 4;
    const char* space = std::strchr(name, ' ');
    if (!space)
        return;
    const uint32_t type = RefType_FromName(std::string(name, size_t(space - name)).c_str());
    if (type == kRefTypeUnknown)
        return;
    const char* rest = space + 1;
    const char* restEnd = std::strchr(rest, ' ');
    // The token ends at the next space, so text after it is ignored.
    const std::string token = restEnd ? std::string(rest, size_t(restEnd - rest)) : std::string(rest);
    int32_t index = int32_t(std::strtoll(token.c_str(), nullptr, 10));
    const char first = token.empty() ? '\0' : token[0];
    // Parsing gives 0 both for "0" and for a name, so the first character separates them: "0"
    // stays index 0, while "abc" is looked up as an asset. The cast keeps isdigit defined for
    // negative char values.
    const bool numeric = std::isdigit(static_cast<unsigned char>(first)) || first == '+' || first == '-';
    if (index == 0 && !numeric && (type & kFamilyMask) == kRefTypeAssetFamily) {
        int32_t kind = -1;
        index = Asset_FindByName(token.c_str(), &kind);
    }
    if (!Ref_IsValid(type, index))
        index = type == REF_Instance ? kNoInstance : -1;
    result = RValue_Ref(RefHandle_Make(type, uint32_t(index)));
}

} // namespace

void HandleParse_Register() {
    Builtin_Add<F_HandleParse, 1>("handle_parse");
}

/*
 * Ties a map's saved text to one machine. Saving turns the map into JSON text, encodes that with
 * its terminating zero in base64 and puts the machine tag in front; loading checks the tag, then
 * decodes and parses. MapSave_Build and MapSave_Load work on bytes in memory, and the script
 * built-ins add the file or the buffer around them. Both directions derive the tag afresh, so the
 * identity hook has to give the same text at load as it gave at save.
 */
#include "builtins/MapSecureSave.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "script/BuiltinAdd.h"
#include "builtins/JSON.h"
#include "builtins/JSONRead.h"
#include "core/Base64.h"
#include "core/SHA1.h"
#include "ds/DS.h"
#include "ds/DSMap.h"
#include "io/Buffer.h"
#include "io/BufferCopy.h"
#include "io/BufferTable.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"

// Zero-initialised as a static, so until the game fills the hook the tag is that of a machine
// without an identity.
MapSaveHooks g_MapSaveHooks;

namespace {

// Constants of the tag's derivation: the position of the identity's character that chooses where the salt
// goes, and the two bytes it is XORed with (for an odd and an even position). Any values serve; tags built
// and compared anywhere use these.
constexpr size_t kSaltIndex = 5;
constexpr uint8_t kSaltOdd = 0x5A;
constexpr uint8_t kSaltEven = 0xA5;

constexpr const char* kNoIdentity = "NOT SUPPORTED";
constexpr const char* kEmptyMapText = "{ }";

// SHA-1 of a text and its terminating zero byte, as 40 lower-case hexadecimal digits.
std::string DigestHex(const std::string& text) {
    SHA1Context context;
    uint8_t digest[20];
    SHA1_Reset(&context);
    SHA1_Input(&context, text.c_str(), uint32_t(text.size() + 1));
    SHA1_Result(&context, digest);
    char hex[41];
    for (int i = 0; i < 20; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 40);
}

std::string MachineId() {
    std::string id = g_MapSaveHooks.machineId ? g_MapSaveHooks.machineId() : std::string();
    return id.empty() ? std::string(kNoIdentity) : id;
}

RValue MapHandle(int32_t id) {
    return RValue_Ref(RefHandle_Make(REF_DsMap, uint32_t(id)));
}

} // namespace

std::string MapSave_BuildMachineTagFor(const std::string& machineId) {
    // The substitute also keeps n above zero, which both remainders below depend on.
    const std::string id = machineId.empty() ? std::string(kNoIdentity) : machineId;
    const size_t n = id.size();
    // The character at index 5, wrapped round for shorter texts, picks the position p. For "NOT
    // SUPPORTED", 13 characters, that is U, 85, and 85 % 13 gives p = 7. An odd p takes kSaltOdd:
    // P, 0x50, XORed with 0x5A is 10, so "010" goes in before index 7 and the text hashed is "NOT
    // SUP010PORTED".
    const size_t p = size_t(static_cast<unsigned char>(id[kSaltIndex % n])) % n;
    char salt[8];
    const uint8_t byte = uint8_t(static_cast<unsigned char>(id[p]) ^ ((p & 1) ? kSaltOdd : kSaltEven));
    std::snprintf(salt, sizeof salt, "%03u", unsigned(byte));
    std::string salted = id;
    salted.insert(p, salt);
    char position[16];
    std::snprintf(position, sizeof position, "%06zu", p);
    const std::string a = DigestHex(salted), b = DigestHex(position);
    std::string tag;
    tag.reserve(kMapSaveTagLength);
    // The two 40-digit digests alternate in groups of 8, first a's and then b's, which makes the
    // 80 characters.
    for (size_t g = 0; g < 5; ++g)
        tag += a.substr(8 * g, 8) + b.substr(8 * g, 8);
    return tag;
}

std::string MapSave_BuildMachineTag() {
    return MapSave_BuildMachineTagFor(MachineId());
}

bool MapSave_CheckMachineTag(const char* text) {
    const std::string tag = MapSave_BuildMachineTag();
    bool same = true;
    // The comparison stands before "&& same", so all ten pieces are compared even after one has
    // differed. text must have 80 readable characters; both callers in this file see to that.
    for (size_t piece = 0; piece < 10; ++piece)
        same = std::strncmp(text + 8 * piece, tag.c_str() + 8 * piece, 8) == 0 && same;
    return same;
}

std::string MapSave_Build(int32_t mapId, const char* builtin) {
    std::string text = kEmptyMapText;
    {
        // The lock is held from the lookup until the text is copied, and let go before the
        // encoding, which needs only the copy.
        DSLockGuard lock(DS_Lock());
        if (DSMap* map = DSMap_Get(mapId)) {
            // A write filter of a surrounding json_stringify takes no part here.
            SavedSlot<RValue*> filter(g_JSONWriteFilter, nullptr);
            SavedSlot<const char*> name(g_JSONWriterName, builtin);
            JsonObjectPtr tree(JSON_MapToObject(map));
            // The printed text belongs to the tree, so it has to be copied before the tree goes
            // out of scope.
            if (const char* printed = json_object_to_json_string(tree.get()))
                text = printed;
        }
    }
    const int32_t length = int32_t(text.size() + 1);
    // Base64 gives four characters for every three bytes begun. "{ }" with its zero is 4 bytes, so
    // 8 characters and a terminator, and 88 characters of saved data.
    std::vector<char> encoded(size_t(4 * ((length + 2) / 3) + 1));
    base64_encode(text.c_str(), length, encoded.data(), int32_t(encoded.size()));
    return MapSave_BuildMachineTag() + encoded.data();
}

int32_t MapSave_Load(const uint8_t* data, size_t size) {
    // The upper limit keeps the sizes computed below within int32_t.
    if (data == nullptr || size <= kMapSaveTagLength || size > size_t(INT32_MAX) / 2)
        return -1;
    std::string tag(reinterpret_cast<const char*>(data), kMapSaveTagLength);
    if (!MapSave_CheckMachineTag(tag.c_str()))
        return -1;
    const std::string body(reinterpret_cast<const char*>(data) + kMapSaveTagLength, size - kMapSaveTagLength);
    // size - 79 is the body's length plus one. For 88 bytes of saved data this gives 27 / 4 + 4 =
    // 10 bytes, where 8 characters decode to at most 6. The zero fill behind the decoded bytes
    // ends the text for the parser even when the data brings no zero.
    std::vector<uint8_t> decoded(((size - 79) * 3) / 4 + 4, 0);
    base64_decode(body.c_str(), decoded.data(), int32_t(decoded.size()), true);
    return JSON_DecodeToMap(reinterpret_cast<const char*>(decoded.data()));
}

namespace {

void F_DsMapSecureSave(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    if (DS_Resolve(g_DSMapPool, args, 0, REF_DsMap, &id) == nullptr)
        return;
    const char* name = Arg_GetString(args, 1);
    const std::string data = MapSave_Build(id, "ds_map_secure_save");
    File_WriteAll(name, data.data(), data.size());
    result = RValue_Real(0);
}

void F_DsMapSecureLoad(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const std::string path = File_GetSavePath(Arg_GetString(args, 0));
    int32_t id = -1;
    uint32_t size = 0;
    // An empty path skips the read; id then stays -1 and goes out as a map ref like a real id.
    if (uint8_t* data = path.empty() ? nullptr : File_ReadAll(path.c_str(), &size)) {
        id = MapSave_Load(data, size);
        MemoryManager::Free(data);
    }
    result = MapHandle(id);
}

void F_DsMapSecureSaveBuffer(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    if (DS_Resolve(g_DSMapPool, args, 0, REF_DsMap, &id) == nullptr)
        return;
    const int32_t bufferId = Arg_GetInt32(args, 1);
    RValue text = RValue_Undefined();
    const std::string data = MapSave_Build(id, "ds_map_secure_save_buffer");
    RValue_SetStringN(&text, data.data(), uint32_t(data.size()));
    Buffer* buffer = Buffer_Get(bufferId);
    if (buffer == nullptr) {
        RValue_Free(&text);
        result = RValue_Real(-1);
        Error_Raise("Illegal Buffer Index %d", bufferId);
        return;
    }
    const BufferStatus status = buffer->Write(kBufferData_Text, &text);
    RValue_Free(&text);
    result = RValue_Real(double(int32_t(status)));
}

void F_DsMapSecureLoadBuffer(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Set first, so that each early return below gives the ref for -1.
    result = MapHandle(-1);
    Buffer* buffer = Buffer_Get(int32_t(Arg_GetRef(args, 0, REF_Buffer)));
    if (buffer == nullptr)
        return;
    // The data is read from the buffer's position: the tag, then size - 79 bytes, the size being the buffer's
    // whole size. A wrap buffer gives all of them (it reads round its end), so the block holds that many after
    // the tag and a terminating zero.
    const int32_t rest = std::max(buffer->size - 79, 0);
    std::vector<uint8_t> data(kMapSaveTagLength + size_t(rest) + 1, 0);
    // Short data or another machine's tag ends the load with the position just past what the tag's read took.
    const int32_t tagRead = Buffer_ReadBlock(buffer, data.data(), int32_t(kMapSaveTagLength));
    if (tagRead < int32_t(kMapSaveTagLength) || !MapSave_CheckMachineTag(reinterpret_cast<const char*>(data.data())))
        return;
    // A negative count is taken as no bytes; MapSave_Load then gets a size of 80 and answers -1.
    const int32_t restRead = std::max(Buffer_ReadBlock(buffer, data.data() + kMapSaveTagLength, rest), 0);
    result = MapHandle(MapSave_Load(data.data(), kMapSaveTagLength + size_t(restRead)));
}

} // namespace

void MapSecureSave_Register() {
    Builtin_Add<F_DsMapSecureSave, 2>("ds_map_secure_save");
    Builtin_Add<F_DsMapSecureLoad, 1>("ds_map_secure_load");
    Builtin_Add<F_DsMapSecureSaveBuffer, 2>("ds_map_secure_save_buffer");
    Builtin_Add<F_DsMapSecureLoadBuffer, 1>("ds_map_secure_load_buffer");
}

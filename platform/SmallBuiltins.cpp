#include "platform/SmallBuiltins.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Base64.h"
#include "core/ConsoleOutput.h"
#include "core/MD5.h"
#include "core/MemoryManager.h"
#include "core/SHA1.h"
#include "core/Timing.h"
#include "core/UTF8.h"
#include "ds/DSGrid.h"
#include "graphics/VertexBuffer.h"
#include "input/InputState.h"
#include "io/BufferFile.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "io/Buffer.h"
#include "platform/PlatformHooks.h"
#include "script/Error.h"
#include "script/RValue.h"

PlatformHooks g_PlatformHooks;

namespace {

bool IsString(const RValue& v) { return (v.kind & kRValueKindMask) == RVK_String; }

bool IsNumber(const RValue& v) {
    switch (v.kind & kRValueKindMask) {
    case RVK_Number: case RVK_Int32: case RVK_Int64: case RVK_Bool: return true;
    default: return false;
    }
}

int32_t NextRequestId() { return g_PlatformHooks.nextRequestId ? g_PlatformHooks.nextRequestId() : 0; }

std::vector<uint8_t> UnitBytes(const char* text) {
    std::u16string units = Utf8_ToUnits(text);
    std::vector<uint8_t> bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t u : units) {
        bytes.push_back(uint8_t(u & 0xFF));
        bytes.push_back(uint8_t(u >> 8));
    }
    return bytes;
}

// The digests take at most 2^30 bytes a call: larger inputs are fed in pieces.
template <typename Feed> void FeedInPieces(const uint8_t* bytes, size_t size, Feed feed) {
    while (size > 0) {
        const uint32_t n = size > 0x40000000u ? 0x40000000u : uint32_t(size);
        feed(bytes, n);
        bytes += n;
        size -= n;
    }
}

std::string HexOf(const uint8_t* digest, int count) {
    std::string hex(size_t(count) * 2, '0');
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < count; ++i) {
        hex[size_t(i) * 2] = kDigits[digest[i] >> 4];
        hex[size_t(i) * 2 + 1] = kDigits[digest[i] & 15];
    }
    return hex;
}

// The two digests fed in pieces: a file is digested block by block as it is read, never held whole.
struct MD5Stream {
    MD5Context context;
    MD5Stream() { MD5_Init(&context); }
    void Update(const uint8_t* bytes, size_t size) {
        FeedInPieces(bytes, size, [this](const uint8_t* b, uint32_t n) { MD5_Update(&context, b, n); });
    }
    std::string Hex() {
        MD5_Final(&context);
        return HexOf(context.digest, 16);
    }
};

struct SHA1Stream {
    SHA1Context context;
    SHA1Stream() { SHA1_Reset(&context); }
    void Update(const uint8_t* bytes, size_t size) {
        FeedInPieces(bytes, size, [this](const uint8_t* b, uint32_t n) { SHA1_Input(&context, b, n); });
    }
    std::string Hex() {
        uint8_t digest[20] = {};
        SHA1_Result(&context, digest);
        return HexOf(digest, 20);
    }
};

// Digests a file found in the save area (read and digested in blocks) or else in the game's folder; empty when
// neither has it.
template <typename Stream> std::string DigestFile(const char* name) {
    std::string bundle = File_GetBundlePath(name), save = File_GetSavePath(name);
    const bool inBundle = !bundle.empty() && File_Exists(bundle.c_str());
    const bool inSave = !save.empty() && File_Exists(save.c_str());
    if (!inBundle && !inSave)
        return std::string();
    Stream stream;
    if (inSave) {
        FILE* f = File_OpenUTF8(save.c_str(), "rb");
        if (!f)
            return std::string();
        uint8_t block[2048];
        size_t got;
        while ((got = std::fread(block, 1, sizeof block, f)) > 0)
            stream.Update(block, got);
        std::fclose(f);
    } else {
        BufferFile* file = BufferFile_Open(name, "r");
        if (!file)
            return std::string();
        if (file->data && file->data->size > 0)
            stream.Update(file->data->data, size_t(file->data->size));
        BufferFile_Close(file);
    }
    return stream.Hex();
}

void SetText(RValue& result, const std::string& text) { RValue_SetStringN(&result, text.data(), uint32_t(text.size())); }

// The argument checks the cloud saves share; false when the call is refused.
bool CloudArgs(int32_t argc, RValue* args) {
    if (argc != 2) {
        Error_Raise("Illegal argument count");
        return false;
    }
    if (!IsString(args[0]) && !IsString(args[1])) {
        Error_Raise("Illegal argument type");
        return false;
    }
    return true;
}

}  // namespace

std::u16string Utf8_ToUnits(const char* text) {
    std::u16string units;
    const char* p = text ? text : "";
    // Every code point's low 16 bits, then its bits above them as a unit of their own; the zero code point ends.
    for (uint32_t c; (c = UTF8_DecodeNext(&p)) != 0;) {
        units.push_back(char16_t(c & 0xFFFF));
        if (c > 0xFFFF)
            units.push_back(char16_t(c >> 16));
    }
    return units;
}

std::string Digest_MD5Hex(const void* data, size_t size) {
    MD5Stream stream;
    stream.Update(static_cast<const uint8_t*>(data), size);
    return stream.Hex();
}

std::string Digest_SHA1Hex(const void* data, size_t size) {
    SHA1Stream stream;
    stream.Update(static_cast<const uint8_t*>(data), size);
    return stream.Hex();
}

void F_CloudFileSave(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (!CloudArgs(argc, args))
        return;
    const char* name = Arg_GetString(args, 0);
    std::string path = File_GetSavePath(name);
    if (path.empty() || !File_Exists(path.c_str()))
        path = File_GetBundlePath(name);
    if (path.empty() || !File_Exists(path.c_str())) {
        g_DebugConsole.Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    // The file and the description are read and dropped: there is no cloud service here.
    uint32_t size = 0;
    MemoryManager::Free(File_ReadAll(path.c_str(), &size));
    (void)Arg_GetString(args, 1);
    result = RValue_Real(NextRequestId());
}

void F_CloudStringSave(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (!CloudArgs(argc, args))
        return;
    (void)Arg_GetString(args, 0);
    (void)Arg_GetString(args, 1);
    result = RValue_Real(NextRequestId());
}

void F_CloudSynchronise(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Real(NextRequestId()); }

void F_ShopLeaveRating(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    for (int32_t i = 0; i < 4; ++i)
        (void)Arg_GetString(args, i);
}

void F_GetTimer(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(double(Timing_Microseconds()));
}

void F_DeviceIsKeypadOpen(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Real(0); }

void F_DeviceMouseRawX(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t device = Arg_GetInt32(args, 0);
    result = RValue_Real(device >= 0 && device < kInputDeviceCount ? g_InputState.deviceX[device] : 0);
}

void F_DeviceMouseRawY(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t device = Arg_GetInt32(args, 0);
    result = RValue_Real(device >= 0 && device < kInputDeviceCount ? g_InputState.deviceY[device] : 0);
}

void F_DeviceGetTilt(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Real(0); }

void F_Base64Encode(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    const size_t n = std::strlen(text);
    if (n > size_t(INT32_MAX) / 2) {
        Error_Raise("base64_encode: text too long");
        return;
    }
    const int32_t size = int32_t(4 * ((n + 2) / 3) + 4);
    std::vector<char> out(size, 0);
    base64_encode(text, int32_t(n), out.data(), size);
    RValue_SetString(&result, out.data());
}

void F_Base64Decode(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    const size_t n = std::strlen(text);
    if (n > size_t(INT32_MAX) / 2) {
        Error_Raise("base64_decode: text too long");
        return;
    }
    const int32_t size = int32_t(3 * n / 4 + 4);
    std::vector<uint8_t> out(size, 0);
    base64_decode(text, out.data(), size, true);
    RValue_SetString(&result, reinterpret_cast<const char*>(out.data()));
}

void F_MD5StringUnicode(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    std::vector<uint8_t> bytes = UnitBytes(Arg_GetString(args, 0));
    SetText(result, Digest_MD5Hex(bytes.data(), bytes.size()));
}

void F_MD5StringUTF8(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    SetText(result, Digest_MD5Hex(text, std::strlen(text)));
}

void F_MD5File(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetText(result, DigestFile<MD5Stream>(Arg_GetString(args, 0)));
}

void F_SHA1StringUnicode(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    std::vector<uint8_t> bytes = UnitBytes(Arg_GetString(args, 0));
    SetText(result, Digest_SHA1Hex(bytes.data(), bytes.size()));
}

void F_SHA1StringUTF8(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    SetText(result, Digest_SHA1Hex(text, std::strlen(text)));
}

void F_SHA1File(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetText(result, DigestFile<SHA1Stream>(Arg_GetString(args, 0)));
}

void F_AnalyticsEvent(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { (void)Arg_GetString(args, 0); }

void F_AnalyticsEventExt(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1)
        return;
    (void)Arg_GetString(args, 0);
    if (argc < 3)
        return;
    bool malformed = false;
    for (int32_t i = 1; i + 1 < argc; i += 2)
        if (!IsString(args[i]) || !IsNumber(args[i + 1]))
            malformed = true;
    if (malformed)
        Error_Raise("malformed analytics parameter must be string, number pair");
}

void F_ReleaseMode(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const bool on = Arg_GetReal(args, 0) >= 0.5;
    DSGrid_SetReleaseMode(on);
    VertexBuilder_SetReleaseMode(!on);
}

#pragma once
// Writes the EXTN chunk (extensions: their files, functions and options) into a game data file made by
// GameDataWriter.
//
//   ExtensionSpec e;
//   e.name = "MyExt";
//   e.version = "1.0.0";
//   ExtensionFileSpec f;
//   f.fileName = "myext.dll";
//   f.initializationName = "my_init";
//   f.functions = {{"my_add", 1, 11, 0, "my_add", {0, 0}}};   // called as function number 500,001
//   e.files = {f};
//   e.options = {{"greeting", "aGVsbG8=", 2}};                  // base64 value, kind 2 (string)
//   ExtensionChunk_Add(w, {e});
#include <cstdint>
#include <string>
#include <vector>

class GameDataWriter;

struct ExtensionFunctionSpec {
    std::string name;  // empty: name offset 0
    uint32_t id = 0;
    uint32_t kind = 11;
    uint32_t returnType = 0;  // 1 string, else number
    std::string externalName;
    std::vector<uint32_t> argumentTypes;  // 1 string, else number; the count is their number
    bool present = true;                  // false: a zero function offset
};

struct ExtensionFileSpec {
    std::string fileName;
    std::string finalizationName;    // empty: absent
    std::string initializationName;  // empty: absent
    uint32_t kind = 1;
    std::vector<ExtensionFunctionSpec> functions;
    bool present = true;
};

struct ExtensionOptionSpec {
    std::string name;
    std::string value;  // base64
    uint32_t kind = 2;  // 0 bool, 1 number, 2 string
    bool present = true;
};

struct ExtensionSpec {
    bool present = true;  // false: a zero entry offset (an empty slot of the table)
    std::string originName;
    std::string name;
    std::string version;
    std::string fourthName;
    std::vector<ExtensionFileSpec> files;
    std::vector<ExtensionOptionSpec> options;
};

void ExtensionChunk_Add(GameDataWriter& writer, const std::vector<ExtensionSpec>& extensions);

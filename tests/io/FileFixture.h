/*
 * Builds the folders before each test, redirects the file hooks to them and undoes both
 * afterwards. SetUp fills one shared FileAreas object and installs hooks that read it back, so a
 * test changes what the file layer sees by assigning to TestAreas(). Arguments made by Text and
 * Num go through CallValue, which frees them, and CallReal and CallText turn the result into a C++
 * value and free that too. Read, Write and Mode go straight to the disk, so they check the
 * built-ins independently. Hooks, error flags and current directory belong to the whole process,
 * so these tests cannot run side by side in one process.
 */
#pragma once
// A scratch layout for the file layer: root/game (the game's folder and the current directory), root/save (the
// save area) and root/outside (a place no game name may reach), with the file hooks pointing at them, empty
// allow lists, and built-ins called as the interpreter calls them (errors thrown and caught as their messages).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "io/FileHooks.h"
#include "io/FileSandbox.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/ZQBVLException.h"

namespace fs = std::filesystem;

// The hooks return references into these strings. SetUp gives the three paths a closing slash.
struct FileAreas {
    std::string game, save, launch;
    bool sandboxOff = false;
    std::vector<std::string> parameters;
};
// The hooks' lambdas capture nothing, so they reach the current test's paths through this one
// static object.
inline FileAreas& TestAreas() {
    static FileAreas areas;
    return areas;
}

class FileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/tavell-io-XXXXXX";
        // mkdtemp fills in the X's in place, which is why the name is a writable array.
        ASSERT_NE(mkdtemp(name), nullptr);
        root = fs::path(name);
        game = root / "game";
        save = root / "save";
        outside = root / "outside";
        fs::create_directories(game);
        fs::create_directories(save);
        fs::create_directories(outside);
        // Kept because TearDown has to leave the scratch folder before it removes it.
        savedCwd = fs::current_path();
        fs::current_path(game);
        savedHooks = g_FileHooks;
        FileAreas& a = TestAreas();
        // Clears the parameters and the sandboxOff flag that an earlier test may have set.
        a = FileAreas{};
        a.game = game.string() + "/";
        a.save = save.string() + "/";
        a.launch = a.game;
        g_FileHooks.gameDirectory = [] () -> const std::string& { return TestAreas().game; };
        g_FileHooks.saveArea = [] () -> const std::string& { return TestAreas().save; };
        g_FileHooks.launchDirectory = [] () -> const std::string& { return TestAreas().launch; };
        g_FileHooks.sandboxOff = [] { return TestAreas().sandboxOff; };
        g_FileHooks.parameterCount = [] { return static_cast<int32_t>(TestAreas().parameters.size()); };
        // The index must lie in range, and the pointer holds only until the parameters are
        // assigned again.
        g_FileHooks.parameterString = [](int32_t i) -> const char* {
            return TestAreas().parameters[static_cast<size_t>(i)].c_str();
        };
        PathList_Clear(&g_FileSandbox.readList);
        PathList_Clear(&g_FileSandbox.writeList);
        // ErrorOf depends on this: it learns of an error by catching the exception.
        g_ErrorThrows = true;
        g_ErrorSuppress = false;
    }
    void TearDown() override {
        fs::current_path(savedCwd);
        g_FileHooks = savedHooks;
        PathList_Clear(&g_FileSandbox.readList);
        PathList_Clear(&g_FileSandbox.writeList);
        // With an error code, a failed removal does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // A missing file reads as "", the same as an empty one.
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void Write(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Gives 0 for a path that cannot be examined, so a missing file fails a comparison with a real
    // mode.
    static unsigned Mode(const fs::path& p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 0777) : 0u;
    }

    // A built-in call as the interpreter makes it; the caller frees the result. The arguments are released
    // also when the call throws.
    static RValue CallValue(BuiltinFunction* f, std::vector<RValue> args = {}) {
        struct Release {
            std::vector<RValue>& args;
            ~Release() {
                for (RValue& a : args) RValue_Free(&a);
            }
        } release{args};
        RValue result = RValue_Undefined();
        f(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        return result;
    }
    // The same, the result dropped.
    static void Call(BuiltinFunction* f, std::vector<RValue> args = {}) {
        RValue r = CallValue(f, std::move(args));
        RValue_Free(&r);
    }
    static double CallReal(BuiltinFunction* f, std::vector<RValue> args = {}) {
        RValue r = CallValue(f, std::move(args));
        double d = RValue_GetReal(&r);
        RValue_Free(&r);
        return d;
    }
    static std::string CallText(BuiltinFunction* f, std::vector<RValue> args = {}) {
        RValue r = CallValue(f, std::move(args));
        // The text is copied before the result is freed. Any other kind gives a marker, so that it
        // cannot pass for an empty string.
        std::string s = RValue_GetKind(&r) == RVK_String ? std::string(ScriptString_Text(r.str)) : "<not a string>";
        RValue_Free(&r);
        return s;
    }
    // The message of the error the call raises, "" when it raises none.
    static std::string ErrorOf(BuiltinFunction* f, std::vector<RValue> args = {}) {
        try {
            Call(f, std::move(args));
        } catch (const ZQBVLException& e) {
            const RValue& v = e.Value();
            // The message is copied out while the caught exception, which holds the value, is
            // still alive.
            RValue* m = v.obj ? v.obj->FindProperty("message") : nullptr;
            return m && RValue_GetKind(m) == RVK_String ? ScriptString_Text(m->str) : "<no message>";
        }
        return "";
    }
    static RValue Text(const std::string& s) {
        RValue v = RValue_Undefined();
        RValue_SetStringN(&v, s.data(), static_cast<uint32_t>(s.size()));
        return v;
    }
    static RValue Num(double d) { return RValue_Real(d); }

    fs::path root, game, save, outside, savedCwd;
    FileHooks savedHooks{};
};

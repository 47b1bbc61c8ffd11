// The start-up of games through the built player: the libraries that only some games use (video, HTTP, TLS, game
// shaders, zip archives) are not loaded by a game that uses none of them, and the standard output the player
// buffers keeps its place among what reaches standard error.
#include <filesystem>
#include <set>
#include <string>

#include "tests/game/GameRun.h"

namespace fs = std::filesystem;

namespace {

class StartupGameRun : public GameRun {
protected:
    // The file names of the shared objects a run of the player maps, from the dynamic linker's own log.
    std::set<std::string> LoadedObjects(const std::string& game) {
        const fs::path log = dir / "ld";
        EntryRunResult r = EntryRun({"-game", game}, dir, {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + log.string()});
        EXPECT_EQ(r.status, 0) << r.output;
        std::set<std::string> objects;
        for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
            if (e.path().filename().string().rfind("ld.", 0) != 0) continue;
            for (const std::string& line : Lines(EntryRun_ReadFile(e.path()))) {
                const size_t at = line.find("file=");
                if (at == std::string::npos || line.find("generating link map") == std::string::npos) continue;
                const std::string path = line.substr(at + 5, line.find_first_of(" [", at) - at - 5);
                objects.insert(fs::path(path).filename().string());
            }
        }
        return objects;
    }
};

TEST_F(StartupGameRun, AGameThatEndsInItsFirstCreateLoadsNoneOfTheLibrariesOnlySomeGamesUse) {
    const std::string game = Game("plain.win", ".code ctl_create\n" + gamesrc::End(), gamesrc::kControllerRoom);
    const std::set<std::string> loaded = LoadedObjects(game);
    // The log is read: the libraries every game needs are in it.
    for (const char* needed : {"libSDL2-2.0.so.0", "libepoxy.so.0"})
        EXPECT_EQ(loaded.count(needed), 1u) << needed << " missing from the loader's log";
    for (const char* prefix : {"libavformat.so", "libavcodec.so", "libavutil.so", "libswscale.so", "libswresample.so",
                               "libcurl.so", "libssl.so", "libcrypto.so", "libvkd3d-shader.so",
                               "libspirv-cross-c-shared.so", "libzip.so"})
        for (const std::string& name : loaded) EXPECT_NE(name.rfind(prefix, 0), 0u) << name << " loaded at start";
}

// A line printed before an error comes before the error dialog, which a run without a display shows on standard
// error ("Code Error: ..."), and the error's report on the console comes after the dialog.
TEST_F(StartupGameRun, BufferedLinesComeBeforeTheErrorDialogOnStandardError) {
    const std::string game = Game("error.win",
                                  ".code ctl_create\n" + gamesrc::Say("before the error") +
                                      "    push.v self.nosuchvar\n    popz.v\n",
                                  gamesrc::kControllerRoom);
    EntryRunResult r = Play(game);
    ExpectInOrder(r.output, {"> before the error\n", "Code Error: ", "Variable Get 0.nosuchvar", "ERROR!!! :: "});
}

}  // namespace

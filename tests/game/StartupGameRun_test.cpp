// The start-up of games through the built player: the libraries that only some games use (video, HTTP, TLS, game
// shaders, zip archives) are not loaded by a game that uses none of them, and the standard output the player
// buffers keeps its place among what reaches standard error and is seen while a frame runs on.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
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

// A frame that never ends (a Create event looping for ever) still shows the line it printed: the buffered output
// does not wait for the end of the frame for long. The player is ended once the line is seen (or after 20 s).
TEST_F(StartupGameRun, ALinePrintedBeforeAFrameThatNeverEndsIsSeen) {
    const std::string game = Game("spin.win", ".code ctl_create\n" + gamesrc::Say("spinning") + "spin:\n    b spin\n",
                                  gamesrc::kControllerRoom);
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const std::string exe = EntryRun_PlayerPath();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        execl(exe.c_str(), exe.c_str(), "-noaudio", "-game", game.c_str(), nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (output.find("> spinning\n") == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        output.append(buf, size_t(n));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(fds[0]);
    EXPECT_NE(output.find("> spinning\n"), std::string::npos) << output;
}

}  // namespace

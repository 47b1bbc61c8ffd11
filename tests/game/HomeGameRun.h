#pragma once
// A game run in a scratch folder of its own that also holds the player's home and data folders (root/home,
// root/xdg), so that what the game saves lands there and is removed with the folder.
//
//   class MyGame : public HomeGameRun {
//     public:
//       MyGame() : HomeGameRun("tavell-mygame") {}
//   };
//   EntryRun({"-noaudio", "-game", path}, root, Env());
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/EntryRun.h"

class HomeGameRun : public ::testing::Test {
  protected:
    explicit HomeGameRun(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        std::string name = "/tmp/" + prefix_ + "-XXXXXX";
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        root = name;
        std::filesystem::create_directories(root / "home");
        std::filesystem::create_directories(root / "xdg");
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // The player's environment: its home and data folders in root, SDL's offscreen video and dummy audio.
    std::vector<std::string> Env() const {
        return {"HOME=" + (root / "home").string(), "XDG_DATA_HOME=" + (root / "xdg").string(),
                "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
    }
    std::filesystem::path root;

  private:
    std::string prefix_;
};

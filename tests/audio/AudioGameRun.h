#pragma once
// A game with sounds in its data file, run through the built player with SDL's dummy audio driver: one object with
// a Create event and optional Audio Playback Ended (Other 80), Save-Load (Other 72) and Step events, one instance
// of it in one room. The game prints with show_debug_message and ends itself with game_end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "instances/CEvent.h"
#include "os/kernel32/OS_Process.h"
#include "tests/core/WaitFor.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tests/game/GameRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/io/GameScript.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/SoundChunkWriter.h"

struct AudioGame {
    GameScript create{"on_create locals=1", false};
    GameScript ended{"on_ended locals=1", false};
    GameScript step{"on_step locals=1", false};
    // The code entry of Other event number for AudioGame::others.
    static GameScript Other(int number) {
        return GameScript("on_other_" + std::to_string(number) + " locals=1", false);
    }
    bool hasEnded = false, hasStep = false;
    // Further Other events by number (72 Save-Load, 73 Audio Recording, 74 Audio Playback ...), each a code entry
    // named in its GameScript.
    std::vector<std::pair<int, GameScript>> others;
    std::vector<SoundSpec> sounds;
    std::vector<std::vector<uint8_t>> files;
    std::vector<AudioGroupSpec> groups = {{"audiogroup_default", ""}};
    std::vector<std::string> args;
    std::vector<std::string> audioEnv = {"SDL_AUDIODRIVER=dummy"};  // the output the game plays into
};

// The samples of the output file of SDL's disk driver (stereo floats, left then right).
inline std::vector<float> OutputSamples(const std::filesystem::path& output) {
    std::ifstream in(output, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}

// One tone heard in the output file of SDL's disk driver (stereo floats): its loudest frame, as the length of its
// (left, right) pair, and its frames from its first to its last of sound.
struct HeardTone {
    double peak = 0;
    size_t frames = 0;
};

// The tones of the output: the runs of sound between stretches of at least 1000 silent frames. A shorter silence
// of 8 frames or more inside a tone is the device running dry while the mixer waited for the processor (a loaded
// machine) and is not counted in the tone's frames.
inline std::vector<HeardTone> HeardTones(const std::filesystem::path& output) {
    const std::vector<float> samples = OutputSamples(output);
    std::vector<HeardTone> tones;
    size_t quiet = 1000, first = 0, dry = 0;
    for (size_t f = 0; f + 1 < samples.size(); f += 2) {
        const double level = std::sqrt(double(samples[f]) * samples[f] + double(samples[f + 1]) * samples[f + 1]);
        if (level == 0) {
            ++quiet;
            continue;
        }
        if (quiet >= 1000) tones.push_back({}), first = f / 2, dry = 0;
        else if (quiet >= 8) dry += quiet;
        quiet = 0;
        tones.back().peak = std::max(tones.back().peak, level);
        tones.back().frames = f / 2 - first - dry;
    }
    return tones;
}

// The output file of SDL's disk driver (stereo floats at 48 kHz) from its first frame of sound: the loudest frame
// between two times, as the length of its (left, right) pair, and the mean run of frames between changes of sign of
// left + right there (half the period of a square wave). A silence shorter than 0.1 s inside the sound is the
// device running dry while the mixer waited for the processor (a loaded machine) and is left out of the times, so
// that they follow what was mixed; a longer one is kept as heard.
class HeardOutput {
  public:
    explicit HeardOutput(const std::filesystem::path& output) {
        const std::vector<float> all = OutputSamples(output);
        size_t f = 0;
        while (2 * f + 1 < all.size() && all[2 * f] == 0 && all[2 * f + 1] == 0) ++f;
        while (2 * f + 1 < all.size()) {
            size_t quiet = f;
            while (2 * quiet + 1 < all.size() && all[2 * quiet] == 0 && all[2 * quiet + 1] == 0) ++quiet;
            const bool inside = 2 * quiet + 1 < all.size();
            if (quiet == f) {
                samples_.insert(samples_.end(), {all[2 * f], all[2 * f + 1]});
                ++f;
                continue;
            }
            if (!inside || quiet - f < kFewestDryFrames || quiet - f >= kShortestHeardSilence)
                samples_.insert(samples_.end(), 2 * (quiet - f), 0.0f);
            f = quiet;
        }
    }
    void Window(double from, double to, double* peak, double* halfPeriod) const {
        *peak = 0;
        size_t flips = 0, first = 0, last = 0;
        float previous = 0;
        for (size_t f = size_t(std::max(0.0, from) * 48000); f < size_t(to * 48000) && 2 * f + 1 < samples_.size();
             ++f) {
            const float left = samples_[2 * f], right = samples_[2 * f + 1];
            *peak = std::max(*peak, std::sqrt(double(left) * left + double(right) * right));
            const float v = left + right;
            if (v != 0 && previous != 0 && (v > 0) != (previous > 0)) {
                if (flips++ == 0) first = f;
                last = f;
            }
            if (v != 0) previous = v;
        }
        *halfPeriod = flips > 1 ? double(last - first) / double(flips - 1) : 0;
    }
    double Peak(double from, double to) const {
        double peak = 0, half = 0;
        Window(from, to, &peak, &half);
        return peak;
    }

  private:
    // Fewer silent frames than kFewestDryFrames are the tone's own (a resampled crossing of zero); a silence of
    // kShortestHeardSilence frames or more is heard.
    static constexpr size_t kFewestDryFrames = 8, kShortestHeardSilence = 4800;
    std::vector<float> samples_;
};

// A call a game makes to what it plays once the track position of the sound id has gone a number of seconds past
// where the previous change was made (past the start for the first), so that what each change makes lasts that
// long in the sound's own time however the game's frames fall; pace is what the call multiplies the sound's pitch by.
struct TrackChange {
    double after;
    const char* call;
    double pace = 1;
};

// Gives the game a Step event that makes each change in turn (global made counts those made; the game's Create sets
// it and frames to 0) once the track position of id has reached its point, printing "change <i> at <position>"
// before its call and "change <i> made at <position>" after it. Past 600 frames the game ends, so a sound that never
// reaches a point does not hold the test.
inline void AddTrackChanges(AudioGame& g, const std::vector<TrackChange>& changes) {
    g.hasStep = true;
    g.step.Asm(ScriptText::Body("position = audio_sound_get_track_position(id)"));
    for (size_t i = 0; i < changes.size(); ++i) {
        const std::string n = std::to_string(i), skip = "change_" + n + "_not_yet";
        g.step.IfEquals("made", double(i));
        g.step.Asm("    push.v global.position\n" +
                   (i == 0 ? std::string("    push.d 0.0\n    conv.d.v\n") : "    push.v global.made_at\n") +
                   "    push.d " + std::to_string(changes[i].after) + "\n    add.d.v\n    set.v.v ge\n    bf " + skip +
                   "\n");
        g.step.Asm(ScriptText::Body("show_debug_message(\"change " + n + " at {0}\", position)\n" + changes[i].call +
                                    "\nmade_at = audio_sound_get_track_position(id)\nshow_debug_message(\"change " + n +
                                    " made at {0}\", made_at)\nmade = " + std::to_string(i + 1)));
        g.step.Asm(skip + ":\n");
        g.step.End();
    }
    g.step.Asm("    push.v global.frames\n    push.i 1\n    add.i.v\n    pop.v.v global.frames\n");
    g.step.IfEquals("frames", 600);
    g.step.Call("game_end", {});
    g.step.End();
}

// The track positions the game of AddTrackChanges printed before each change (at) and after it (made), one a
// change in order; false where one is missing.
inline bool PrintedTrackPositions(const std::string& output, const std::vector<TrackChange>& changes,
                                  std::vector<double>* at, std::vector<double>* made) {
    at->clear();
    made->clear();
    for (size_t i = 0; i < changes.size(); ++i) {
        std::smatch m;
        const std::string n = std::to_string(i);
        if (!std::regex_search(output, m, std::regex("change " + n + " at ([0-9.]+)"))) return false;
        at->push_back(std::stod(m[1]));
        if (!std::regex_search(output, m, std::regex("change " + n + " made at ([0-9.]+)"))) return false;
        made->push_back(std::stod(m[1]));
    }
    return true;
}

// The output seconds, from the sound's first frame, that hear only what change i - 1 made and change i had not yet
// (i = 0: before the first change), a margin inside. A change reaches the mixer somewhere from the position printed
// before it to a block past the one printed after it; the bounds hold for every such point of each change of pace.
inline std::pair<double, double> HeardStretch(const std::vector<TrackChange>& changes, const std::vector<double>& at,
                                              const std::vector<double>& made, size_t i, double margin) {
    std::vector<size_t> paced;
    for (size_t j = 0; j < changes.size(); ++j)
        if (changes[j].pace != 1) paced.push_back(j);
    double from = i == 0 ? 0 : -1e9, to = 1e9;
    for (size_t corner = 0; corner < (size_t(1) << paced.size()); ++corner) {
        // The output seconds of track position x with each change of pace at the earliest or latest it can be.
        auto heard = [&](double x) {
            double seconds = 0, pace = 1, last = 0;
            for (size_t k = 0; k < paced.size(); ++k) {
                const double point = (corner >> k & 1) ? made[paced[k]] + margin : at[paced[k]];
                if (point >= x) break;
                seconds += (point - last) / pace, pace *= changes[paced[k]].pace, last = point;
            }
            return seconds + (x - last) / pace;
        };
        if (i > 0) from = std::max(from, heard(made[i - 1] + margin) + margin);
        to = std::min(to, heard(at[i]) - margin);
    }
    return {from, to};
}

// What one stretch of a run of AddTrackChanges is heard to play: its loudest frame, within tolerance, and the half
// period of its square wave, within 2 output frames, where half is not negative.
struct HeardLevel {
    double peak, tolerance;
    double half = -1;
    const char* what = "";
};

// Each stretch i of the heard output (HeardStretch, a margin inside) is longer than 0.1 s and plays levels[i];
// output is the game's, shown with a failure.
inline void ExpectHeardLevels(const HeardOutput& heard, const std::vector<TrackChange>& changes,
                              const std::vector<double>& at, const std::vector<double>& made, double margin,
                              const std::vector<HeardLevel>& levels, const std::string& output) {
    for (size_t i = 0; i < levels.size(); ++i) {
        const HeardLevel& w = levels[i];
        const auto [from, to] = HeardStretch(changes, at, made, i, margin);
        ASSERT_LT(from + 0.1, to) << i << " " << w.what << "\n" << output;
        double peak = 0, half = 0;
        heard.Window(from, to, &peak, &half);
        EXPECT_NEAR(peak, w.peak, w.tolerance) << i << " " << w.what << "\n" << output;
        if (w.half >= 0) EXPECT_NEAR(half, w.half, 2) << i << " " << w.what << "\n" << output;
    }
}

class AudioGameRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        char name[] = "/tmp/tavell-audiogame-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
    }
    void TearDown() override {
        std::error_code ec;
        if (!getenv("TAVELL_KEEP_GAMES")) std::filesystem::remove_all(root, ec);
    }

    EntryRunResult Run(const AudioGame& g) {
        GameDataWriter w;
        w.general.gameName = "AudioGame";
        std::map<std::string, int> code;
        std::string error;
        std::string text = g.create.Text() + (g.hasEnded ? g.ended.Text() : "") + (g.hasStep ? g.step.Text() : "");
        for (const auto& [number, script] : g.others) text += script.Text();
        EXPECT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
        SoundChunk_Add(w, g.sounds);
        AudioGroupChunk_Add(w, g.groups);
        AudioDataChunk_Add(w, g.files);
        ObjectSpec o;
        o.name = "obj_audio";
        o.events = {{EVENT_CREATE, 0, code["on_create"]}};
        if (g.hasEnded) o.events.push_back({EVENT_OTHER, 80, code["on_ended"]});
        if (g.hasStep) o.events.push_back({EVENT_STEP, 0, code["on_step"]});
        for (const auto& [number, script] : g.others)
            o.events.push_back({EVENT_OTHER, number, code["on_other_" + std::to_string(number)]});
        ObjectChunk_Add(w, {o});
        GameRun_AddOneInstanceRoom(w, "rm_audio", 640, 480);
        const std::string path = (root / "data.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        std::vector<std::string> all = g.args;
        all.insert(all.end(), {"-game", path});
        std::vector<std::string> env = {"HOME=" + root.string(), "XDG_DATA_HOME=" + root.string(),
                                        "SDL_VIDEODRIVER=offscreen"};
        env.insert(env.end(), g.audioEnv.begin(), g.audioEnv.end());
        return EntryRun(all, root, env);
    }
    static void ExpectInOrder(const std::string& output, const std::vector<std::string>& lines) {
        std::vector<size_t> at = EntryRun_FindInOrder(output, lines);
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_NE(at[i], std::string::npos) << lines[i] << "\n" << output;
    }
    // Seconds of a 440 Hz sine at 48 kHz, encoded as Ogg Vorbis into path by oggenc; false when that failed.
    bool WriteOgg(const std::filesystem::path& path, double seconds) {
        std::vector<int16_t> pcm(size_t(48000 * seconds));
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = int16_t(std::lround(12000 * std::sin(2 * M_PI * 440 * double(i) / 48000.0)));
        const std::string wav = (root / "source.wav").string();
        const std::vector<uint8_t> bytes = Wav_Mono16(48000, pcm);
        std::ofstream(wav, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::filesystem::create_directories(path.parent_path());
        int pid = 0;
        if (OS_Process_Spawn("/usr/bin/oggenc", {"oggenc", "-Q", "-q", "4", "-o", path.string(), wav}, nullptr, {},
                             &pid) != 0)
            return false;
        int status = -1;
        WaitFor([&] { return !OS_Process_IsRunning(pid, &status); }, 60000);
        std::filesystem::remove(wav);
        return status == 0 && std::filesystem::exists(path);
    }
    // A game that plays LongTone(seconds) as its sound 0, snd_long, with SDL's disk driver writing what is heard
    // into the file output.
    static AudioGame HeardToneGame(double seconds, const std::filesystem::path& output) {
        AudioGame g;
        g.sounds = {{"snd_long", 101, "", 1.0f, 0, 0, float(seconds)}};
        g.files = {LongTone(seconds)};
        g.audioEnv = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + output.string()};
        return g;
    }
    // A tone of seconds (2 s unless given) at 8 kHz, long enough to play through the few frames of a test.
    static std::vector<uint8_t> LongTone(double seconds = 2) {
        std::vector<int16_t> tone(size_t(8000 * seconds));
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(i % 40 < 20 ? 8000 : -8000);
        return Wav_Mono16(8000, tone);
    }

    std::filesystem::path root;
};

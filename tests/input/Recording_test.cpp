// Raw frame recording and playback ("-record", "-playback") and the debug input recorder: files read back with
// python3's struct, playback replacing the latch, files cut short, the recorder's header, frames and refusals,
// and the random generator restored from a recording.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/Random.h"
#include "input/IO.h"
#include "io/FileHooks.h"
#include "tests/input/InputFixture.h"

using namespace inputtest;
namespace fs = std::filesystem;

namespace {

// Both hooks below return this one string, so files that the recorder saves or loads by bare name
// land in the running test's directory.
std::string g_saveArea;
const std::string& SaveArea() { return g_saveArea; }
const std::string& GameDirectory() { return g_saveArea; }

class RecordingTest : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char name[] = "/tmp/tavell-input-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        g_saveArea = dir.string() + "/";
        savedHooks = g_FileHooks;
        g_FileHooks.saveArea = SaveArea;
        g_FileHooks.gameDirectory = GameDirectory;
    }
    // The hooks are global, so they are put back before the directory they point to goes away. The
    // error_code overload keeps a failed removal from throwing out of the teardown.
    void TearDown() override {
        g_FileHooks = savedHooks;
        InputTest::TearDown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The hooks are filled in first because InputRecording_Open() takes no arguments. Tests call
    // this again to switch from recording to playback on the same file.
    void Open(bool record, bool playback, const std::string& file) {
        g_InputHooks.record = record;
        g_InputHooks.playback = playback;
        g_InputHooks.recordFile = (dir / file).string();
        InputRecording_Open();
    }
    // Collects the command's standard output only and ignores its exit status: a script that fails
    // shows up as text that differs from the expected lines.
    static std::string Run(const std::string& command) {
        std::string out;
        FILE* p = popen(command.c_str(), "r");
        if (!p) return out;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
        return out;
    }
    fs::path dir;
    FileHooks savedHooks;
};

// Reads the frames of a raw file with python3's struct and prints, per frame: last character, the typed text,
// last key, current key, key 65 down, button 1 of device 0 down, wheel up of device 0, mouse x and y.
const char kReader[] = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
layout = '<I1025Iii256s256s256s10i10i50s50s50s10s10s2iii'
size = struct.calcsize(layout)
print('size', size, 'frames', len(data) // size, 'rest', len(data) % size)
for k in range(len(data) // size):
    f = struct.unpack_from(layout, data, k * size)
    text = ''.join(chr(c) for c in f[1:1026] if c).split('\0')[0]
    keys = f[1028]
    down = f[1051]
    print(f[0], repr(text), f[1026], f[1027], keys[65], down[0], f[1054][0], f[-2], f[-1])
)";

}  // namespace

// Three updates make three frames: typing with a key down, a button with the wheel, then the key's
// release. The same file is then checked twice, by an independent reader and by playback.
TEST_F(RecordingTest, RecordedFramesReadBackWithPythonAndPlayBack) {
    Open(true, false, "input.rec");
    ASSERT_TRUE(InputRecording_Recording());
    IO_CharTyped('h');
    IO_CharTyped('i');
    Input_KeyDown('A', false);
    IO_MouseMove(12, 34);
    IO_Update();
    IO_MouseButtonDown(1, 12, 34);
    IO_MouseWheel(120);
    IO_Update();
    Input_KeyUp('A');
    IO_Update();
    InputRecording_Close();
    EXPECT_EQ(fs::file_size(dir / "input.rec"), 3 * kRawInputFrameSize);

    const fs::path script = dir / "read.py";
    std::ofstream(script) << kReader;
    const std::string out = Run("python3 " + script.string() + " " + (dir / "input.rec").string());
    // The reader's unpadded layout adds up to 4 + 4100 + 8 + 768 + 80 + 150 + 20 + 16 = 5146
    // bytes. 105 is 'i', the last character typed. In the third frame the wheel flag is gone again
    // and the current key is 0, while the last key stays 65 and the button stays down.
    EXPECT_EQ(out,
              "size 5146 frames 3 rest 0\n"
              "105 'hi' 65 65 1 0 0 12 34\n"
              "105 'hi' 65 65 1 1 1 12 34\n"
              "105 'hi' 65 0 0 1 0 12 34\n");

    // Played back: the frames come from the file, not from the window messages.
    InputState_Reset();
    g_InputState.firstLatch = false;
    Open(false, true, "input.rec");
    ASSERT_TRUE(InputRecording_Playing());
    // A live key that is not in the recording: if the latch still ran during playback, Z would
    // show as down in the frame.
    Input_KeyDown('Z', false);
    IO_Update();
    // A reference, so the checks after each later IO_Update() see the newly played frame.
    const InputFrameState& f = g_InputState.frame;
    EXPECT_EQ(f.keyDown['Z'], 0);
    EXPECT_EQ(f.keyDown['A'], 1);
    EXPECT_EQ(f.typedText[1], uint32_t('i'));
    EXPECT_EQ(f.mouseX, 12);
    IO_Update();
    // Button 1 of the message is index 0 here; the first index is the device.
    EXPECT_EQ(f.buttonDown[0][0], 1);
    EXPECT_EQ(f.wheelUp[0], 1);
    IO_Update();
    EXPECT_EQ(f.keyReleased['A'], 1);
    // Past the end the last frame stays, its one-frame flags cleared.
    IO_Update();
    EXPECT_EQ(f.keyReleased['A'], 0);
    EXPECT_EQ(f.buttonDown[0][0], 1);
    EXPECT_EQ(f.keyDown['Z'], 0);
}

TEST_F(RecordingTest, PlaybackWinsOverRecordingAndAMissingFileFreezesTheFrame) {
    // One zeroed frame is enough to play. Its size staying the same after two updates and a close
    // shows that the file was neither truncated nor appended to.
    std::ofstream(dir / "both.rec", std::ios::binary) << std::string(kRawInputFrameSize, '\0');
    Open(true, true, "both.rec");
    EXPECT_TRUE(InputRecording_Playing());
    EXPECT_FALSE(InputRecording_Recording());
    IO_Update();
    IO_Update();
    InputRecording_Close();
    EXPECT_EQ(fs::file_size(dir / "both.rec"), kRawInputFrameSize) << "nothing was recorded";

    // Playback counts as on even though there is no file to read, and that alone keeps the live
    // key Q out of the frame.
    Open(false, true, "missing.rec");
    EXPECT_TRUE(InputRecording_Playing());
    Input_KeyDown('Q', false);
    IO_Update();
    EXPECT_EQ(g_InputState.frame.keyDown['Q'], 0) << "never latched";
}

TEST_F(RecordingTest, AFileCutInsideAFrameFillsItAsFarAsItsBytesReach) {
    InputFrameState one{};
    one.lastChar = 'x';
    one.lastKey = 7;
    one.currentKey = 8;
    one.keyDown[40] = 1;
    one.mouseX = 99;
    uint8_t bytes[kRawInputFrameSize];
    RawInputFrame_Encode(one, bytes);
    // The whole first frame, then the second cut two bytes into its last key.
    std::string file(reinterpret_cast<char*>(bytes), kRawInputFrameSize);
    // Only these two fields differ from the first frame. The key's four bytes are all different
    // from each other and from 7, so a half-copied value would show: its low two bytes alone would
    // give 0x0304, or 772.
    one.lastChar = 'y';
    one.lastKey = 0x01020304;
    RawInputFrame_Encode(one, bytes);
    // 4 bytes of last character, 4100 of typed text, then 2 of the 4 bytes of the last key.
    file.append(reinterpret_cast<char*>(bytes), 4 + 4100 + 2);
    std::ofstream(dir / "cut.rec", std::ios::binary) << file;
    Open(false, true, "cut.rec");
    IO_Update();
    EXPECT_EQ(g_InputState.frame.lastChar, uint32_t('x'));
    EXPECT_EQ(g_InputState.frame.mouseX, 99);
    IO_Update();
    EXPECT_EQ(g_InputState.frame.lastChar, uint32_t('y'));
    EXPECT_EQ(g_InputState.frame.lastKey, 7) << "a field cut short keeps its value";
    // This field lies beyond the cut, so the value is the one left by the first frame.
    EXPECT_EQ(g_InputState.frame.keyDown[40], 1);
    IO_Update();
    EXPECT_EQ(g_InputState.frame.lastChar, uint32_t('y')) << "nothing more is read";
}

namespace {

// The 32-bit words of a saved debug recording.
std::vector<int32_t> Words(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string packed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> raw;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(DebugInput_Decompress(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), &raw));
    // The division rounds down, dropping an odd tail such as the label's single byte: a recording
    // without frame data is 89 bytes and gives 22 words.
    std::vector<int32_t> w(raw.size() / 4);
    std::memcpy(w.data(), raw.data(), w.size() * 4);
    return w;
}

// Word 0 is the version, 1 the seed, 2 the index, 3 to 18 the generator's sixteen state words, 19
// reserved, 20 the frame count and 21 the flags.
constexpr size_t kHeaderWords = 1 + 18 + 1 + 1 + 1;  // version, random state, reserved, count, flags

}  // namespace

TEST_F(RecordingTest, TheRecorderSavesItsHeaderAndFramesOfTheChosenParts) {
    Random_Seed(77);
    // With no flag set, frames are counted but add no data, which leaves the header to be checked
    // alone.
    Call("debug_input_record", {N(0)});
    IO_Update();
    IO_Update();
    Call("debug_input_save", {S("empty.dat")});
    EXPECT_FALSE(DebugInput_Recorder()->recording);
    std::vector<int32_t> w = Words(dir / "empty.dat");
    ASSERT_GE(w.size(), kHeaderWords);
    EXPECT_EQ(w[0], 20833);
    EXPECT_EQ(w[1], 77) << "the seed";
    EXPECT_EQ(w[2], 0) << "the index";
    EXPECT_EQ(w[19], 0) << "reserved";
    EXPECT_EQ(w[20], 2) << "two frames, holding nothing";
    EXPECT_EQ(w[21], 0);
    EXPECT_EQ(fs::file_size(dir / "empty.dat") > 0, true);

    // Flags 3: all ten devices (2 wins over 1), 21 words each; typing "ab" in one frame records n = 2 and the
    // two codes, a backspace n = -1 and nothing.
    Call("debug_input_record", {N(3 | 4)});
    IO_CharTyped('a');
    IO_CharTyped('b');
    IO_Update();
    IO_CharTyped(8);
    IO_Update();
    Call("debug_input_save", {S("full.dat")});
    std::vector<uint8_t> raw;
    {
        std::ifstream in(dir / "full.dat", std::ios::binary);
        std::string packed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(DebugInput_Decompress(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), &raw));
    }
    const size_t header = kHeaderWords * 4 + 1;  // the label: one 0 byte
    // The keyboard block has three words ending with the last character, the count n, three arrays
    // of 256 keys with a word per key, and three closing words. The typed codes come between n and
    // the arrays, so only the first frame is longer, by 2 * 4 bytes: 89 + 2 * (840 + 3100) + 8 =
    // 7977.
    const size_t deviceBlock = 10 * 21 * 4, keyboardFixed = (3 + 1 + 256 * 3 + 3) * 4;
    EXPECT_EQ(raw.size(), header + 2 * (deviceBlock + keyboardFixed) + 2 * 4);
    // Copied out bytewise because the one-byte label leaves every later word unaligned.
    auto word = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, raw.data() + at, 4);
        return v;
    };
    const size_t keyboard1 = header + deviceBlock;
    EXPECT_EQ(word(keyboard1 + 8), 'b') << "the last character";
    EXPECT_EQ(word(keyboard1 + 12), 2);
    EXPECT_EQ(word(keyboard1 + 16), 'a');
    EXPECT_EQ(word(keyboard1 + 20), 'b');
    // Skips the first keyboard block, 16 bytes up to its codes, 8 of codes, the key arrays and the
    // closing words, and then the second frame's device block: 929 + 24 + 3072 + 12 + 840 = 4877.
    const size_t keyboard2 = keyboard1 + 24 + 256 * 12 + 12 + deviceBlock;
    EXPECT_EQ(word(keyboard2 + 12), -1);
}

TEST_F(RecordingTest, PlaybackRepeatsTheFramesAndTheRandomNumbersThenSaysItStopped) {
    Random_Seed(1234);
    // One draw moves the generator on from its freshly seeded state, so restoring the seed alone
    // would not be enough to repeat what follows.
    Random_Next();
    const RandomState start = g_Random;
    Call("debug_input_record", {N(1 | 4)});
    // Drawn after recording began, so the state in the file has to be the one from before this
    // draw for playback to produce the same number.
    const uint32_t expected = Random_Next();
    IO_MouseMove(7, 8);
    Input_KeyDown('W', false);
    IO_Update();
    Input_KeyUp('W');
    IO_Update();
    // Both refusals leave the running recording as it is: the save below still holds its two
    // frames.
    Call("debug_input_record", {N(1)});
    EXPECT_NE(g_console.find("Input already recording, can't record\n"), std::string::npos);
    Call("debug_input_playback", {S("run.dat")});
    EXPECT_NE(g_console.find("Input already recording, can't playback\n"), std::string::npos);
    Call("debug_input_save", {S("run.dat")});

    InputState_Reset();
    g_InputState.firstLatch = false;
    // A different seed makes sure that the matching number below comes from the recording.
    Random_Seed(5);
    Call("debug_input_playback", {S("run.dat")});
    ASSERT_TRUE(DebugInput_Recorder()->playing);
    EXPECT_NE(g_console.find("Found input playback of 2 frames \n"), std::string::npos);
    EXPECT_EQ(g_Random.seed, start.seed);
    EXPECT_EQ(Random_Next(), expected) << "the generator goes on as it did when the recording began";
    Input_KeyDown('E', false);  // live input is overwritten by the played frame
    IO_Update();
    EXPECT_EQ(g_InputState.frame.keyDown['W'], 1);
    EXPECT_EQ(g_InputState.frame.keyPressed['W'], 1);
    EXPECT_EQ(g_InputState.frame.keyDown['E'], 0);
    // Flag 1 recorded the devices, so the pointer position comes back along with the keys.
    EXPECT_EQ(g_InputState.deviceX[0], 7);
    IO_Update();
    EXPECT_EQ(g_InputState.frame.keyReleased['W'], 1);
    // Playing the last frame does not end playback; the next update, finding no frame left, clears
    // the playing flag and posts the event.
    EXPECT_TRUE(g_posted.empty());
    IO_Update();
    EXPECT_FALSE(DebugInput_Recorder()->playing);
    EXPECT_EQ(g_posted, (std::vector<Posted>{{"debug_input_playback_stopped", -1}}));
    IO_Update();
    EXPECT_EQ(g_posted.size(), 1u) << "one event for the end";
    Call("debug_input_playback", {S("nothing.dat")});
    EXPECT_NE(g_console.find("Unable to load file unable to playback input nothing.dat\n"), std::string::npos);
}

TEST_F(RecordingTest, AFileOfAnotherVersionDoesNotPlay) {
    // Long enough for a whole header, so the version is what gets it refused: 0x04D2 is 1234.
    std::vector<uint8_t> raw(200, 0);
    raw[0] = 0xD2;
    raw[1] = 0x04;  // 1234
    std::vector<uint8_t> packed;
    ASSERT_TRUE(DebugInput_Compress(raw.data(), raw.size(), &packed));
    std::ofstream(dir / "old.dat", std::ios::binary).write(reinterpret_cast<const char*>(packed.data()),
                                                            static_cast<std::streamsize>(packed.size()));
    const RandomState before = g_Random;
    Call("debug_input_playback", {S("old.dat")});
    EXPECT_NE(g_console.find("Version mismatch in input playback 1234 to 20833 \n"), std::string::npos);
    EXPECT_FALSE(DebugInput_Recorder()->playing);
    // The version is checked before the generator is restored; otherwise the zeros in this file
    // would have replaced its state.
    EXPECT_EQ(std::memcmp(&before, &g_Random, sizeof before), 0);
    std::ofstream(dir / "junk.dat", std::ios::binary) << "not a zlib stream";
    Call("debug_input_playback", {S("junk.dat")});
    EXPECT_NE(g_console.find("inflate failed with error:"), std::string::npos);
    EXPECT_FALSE(DebugInput_Recorder()->playing);
}

TEST_F(RecordingTest, DamagedRecordingsPlayOnlyAsFarAsTheirBytesReach) {
    // A recording whose random index is out of range and whose text grows past the text's capacity.
    std::vector<uint32_t> w = {20833, 9, 999};
    for (int i = 0; i < 16; ++i) w.push_back(i);
    // Reserved 0, one frame, and flags 4 for the keyboard alone.
    w.insert(w.end(), {0, 1, 4});
    std::vector<uint8_t> bytes(w.size() * 4);
    std::memcpy(bytes.data(), w.data(), bytes.size());
    bytes.push_back(0);  // the label
    // The frame's count promises 5000 codes and the bytes end right after them, so the key arrays
    // that should follow are absent as well.
    std::vector<uint32_t> frame = {1, 2, 'z', 5000};
    for (int i = 0; i < 5000; ++i) frame.push_back('q');
    const size_t at = bytes.size();
    bytes.resize(at + frame.size() * 4);
    std::memcpy(bytes.data() + at, frame.data(), frame.size() * 4);
    ASSERT_TRUE(InputPlayback_StartFromBytes(bytes));
    // The index selects one of the sixteen state words, so 999 must not reach the generator.
    EXPECT_LT(g_Random.index, 16u);
    // The bytes were handed over directly and not through debug_input_playback, so the test turns
    // playing on itself.
    DebugInput_Recorder()->playing = true;
    IO_Update();
    // Of the 5000 codes, as many are kept as fit before the last slot, which stays 0 to end the
    // text.
    EXPECT_EQ(g_InputState.typedLength, kInputTextSize - 1);
    EXPECT_EQ(g_InputState.live.typedText[kInputTextSize - 1], 0u);
    // The header announced one frame, so this second update ends playback.
    IO_Update();
    EXPECT_FALSE(DebugInput_Recorder()->playing);
}

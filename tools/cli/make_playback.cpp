// make_playback KEYS OUTPUT: writes an input playback file for "-playback" (one raw frame of the input state per
// frame) from a script of key presses. Each line of the script is
//
//   FRAME KEY...    from that frame on (frames counted from 0) exactly these keys are held, until the next line
//
// with the keys named left, right, up, down, space, enter, escape or given as virtual key numbers, and "-" for
// none; '#' starts a comment. Frames rise from line to line; the file ends with the frame of the last line, so
// that line's keys are held for one frame (and stay held, as the player keeps the last frame).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "input/InputRecording.h"
#include "input/InputState.h"

namespace {

const std::map<std::string, int> kKeyNames = {{"left", 37},  {"up", 38},    {"right", 39}, {"down", 40},
                                              {"space", 32}, {"enter", 13}, {"escape", 27}};

struct Change {
    int frame;
    std::set<int> keys;
};

bool ReadScript(const char* path, std::vector<Change>* changes, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = std::string("cannot read ") + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        Change c;
        if (!(words >> c.frame)) {
            if (!words.eof()) {
                *error = "line " + std::to_string(number) + ": a line begins with its frame";
                return false;
            }
            continue;
        }
        if (c.frame < 0 || (!changes->empty() && c.frame <= changes->back().frame)) {
            *error = "line " + std::to_string(number) + ": frames count from 0 and rise from line to line";
            return false;
        }
        for (std::string key; words >> key;) {
            if (key == "-")
                continue;
            char* end = nullptr;
            const long code = std::strtol(key.c_str(), &end, 10);
            if (auto it = kKeyNames.find(key); it != kKeyNames.end()) {
                c.keys.insert(it->second);
            } else if (*end == 0 && code > 0 && code < long(kInputKeyCount)) {
                c.keys.insert(int(code));
            } else {
                *error = "line " + std::to_string(number) + ": no key " + key;
                return false;
            }
        }
        changes->push_back(c);
    }
    if (changes->empty()) {
        *error = std::string(path) + " holds no frame";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s KEYS OUTPUT\n", argv[0]);
        return 2;
    }
    std::vector<Change> changes;
    std::string error;
    if (!ReadScript(argv[1], &changes, &error)) {
        std::fprintf(stderr, "make_playback: %s\n", error.c_str());
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "make_playback: cannot write %s\n", argv[2]);
        return 1;
    }
    InputFrameState frame{};
    std::set<int> held;
    size_t next = 0;
    bool ok = true;
    for (int f = 0; f <= changes.back().frame && ok; ++f) {
        std::set<int> now = held;
        if (next < changes.size() && changes[next].frame == f)
            now = changes[next++].keys;
        for (int k = 0; k < int(kInputKeyCount); ++k) {
            const bool down = now.count(k) != 0, was = held.count(k) != 0;
            frame.keyDown[k] = down;
            frame.keyPressed[k] = down && !was;
            frame.keyReleased[k] = was && !down;
            if (down && !was)
                frame.lastKey = k;
        }
        frame.currentKey = now.empty() ? 0 : *now.rbegin();
        held = now;
        uint8_t bytes[kRawInputFrameSize];
        RawInputFrame_Encode(frame, bytes);
        ok = std::fwrite(bytes, 1, sizeof bytes, out) == sizeof bytes;
    }
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "make_playback: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

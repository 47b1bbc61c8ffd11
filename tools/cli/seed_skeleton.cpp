// Writes a seed corpus for fuzz_skeleton into the folder given as the argument: each input is the atlas text's
// length (two bytes, low first), the atlas text, then the skeleton JSON text. Meshes (weighted and not), clipping,
// skins in both forms, every timeline kind and draw-order offsets, bezier keys (relative and absolute), deform keys,
// linked meshes, paths with path constraints of every mode, and points.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/lib/SkeletonSamples.h"

// Every input is built in memory first and then written as a file of its own. The folder must
// exist beforehand, since fopen creates files but no folders. The exit code tells the outcomes
// apart: 2 for a missing argument, 1 when a file cannot be opened, 0 once the loop has gone
// through the whole list.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seed_skeleton FOLDER\n");
        return 2;
    }
    // The first four inputs share this atlas text, so a change to the sample atlas changes those
    // four seeds at once. The last two bring their own.
    const std::string atlas = SkeletonSample_Atlas();
    // The weighted mesh shows by its lengths: 6 uv numbers make 3 vertices, yet its vertex list
    // has 19 numbers. Each vertex gives a bone count, then bone, x, y and weight per bone, so the
    // three take 5, 9 and 5 numbers. The draw-order key moves slot "w" from place 2 by -2 to place
    // 0, giving w, m, c. In the fourth JSON "rail" starts at -4 and is keyed to 20, both outside
    // its line from 0 to 10.
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {atlas, SkeletonSample_Json()},
        {atlas, R"({"bones": [{"name": "r"}, {"name": "b", "parent": "r", "rotation": 30, "scaleX": 2}],
"slots": [{"name": "m", "bone": "b", "attachment": "mesh"}, {"name": "c", "bone": "r", "attachment": "clip"},
          {"name": "w", "bone": "r", "attachment": "weighted", "blend": "screen"}],
"skins": {"default": {
  "m": {"mesh": {"type": "mesh", "path": "square", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 2, 3, 0],
                 "vertices": [-5, -5, 5, -5, 5, 5, -5, 5], "hull": 4}},
  "c": {"clip": {"type": "clipping", "end": "w", "vertexCount": 6, "vertices": [0, 0, 0, 8, 4, 8, 4, 4, 8, 4, 8, 0]}},
  "w": {"weighted": {"type": "mesh", "path": "square", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
                     "vertices": [1, 0, 0, 0, 1, 2, 0, 3, 0, 0.5, 1, 1, 0, 0.5, 1, 1, 5, 5, 1]}}}},
"events": {"e": {"string": "s"}},
"animations": {"a": {"bones": {"b": {"rotate": [{"value": 10}, {"time": 0.5, "value": -350, "curve": "stepped"}],
  "scale": [{"time": 0.2, "x": 2}], "shear": [{"time": 1, "y": 10}]}},
  "slots": {"m": {"color": [{"color": "ff000080"}, {"time": 1, "color": "00ff00ff"}],
                  "attachment": [{"time": 0.3, "name": null}, {"time": 0.6, "name": "mesh"}]}},
  "drawOrder": [{"time": 0.1, "offsets": [{"slot": "w", "offset": -2}]}, {"time": 0.9}],
  "events": [{"time": 0, "name": "e"}, {"time": 0.7, "name": "e", "int": 4, "float": 1.5}]}}})"},
        {atlas, R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "r"}, {"name": "b", "parent": "r"}],
"slots": [{"name": "m", "bone": "r", "attachment": "mesh"}, {"name": "p", "bone": "b", "attachment": "route"}],
"skins": [{"name": "default", "attachments": {
  "m": {"mesh": {"type": "mesh", "path": "square", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
                 "vertices": [0, 0, 9, 0, 9, 9]},
        "twin": {"type": "linkedmesh", "path": "square", "parent": "mesh", "timelines": false}},
  "p": {"route": {"type": "path", "closed": true, "lengths": [4], "vertexCount": 2, "vertices": [0, 0, 4, 4]}}}},
  {"name": "b", "attachments": {"m": {"late": {"type": "linkedmesh", "path": "square", "parent": "mesh",
                                               "skin": "default"}}}}],
"animations": {"a": {"bones": {"b": {"rotate": [{"value": 0, "curve": [0.2, 30, 0.4, 300]}, {"time": 0.5, "value": 360}],
  "translate": [{"curve": [0, 1, 0, 1, 0.1, -5, 0.2, 5]}, {"time": 1, "x": 3, "y": 0}]}},
  "slots": {"m": {"rgba": [{"color": "ffffffff", "curve": [0.1, 0, 0.2, 1, 0.1, 0, 0.2, 1, 0.1, 0, 0.2, 1, 0.1, 0, 0.2, 1]},
                           {"time": 1, "color": "00000000"}]}},
  "attachments": {"default": {"m": {"mesh": {"deform": [{"curve": [0.25, 0, 0.75, 1]},
                                                         {"time": 1, "offset": 1, "vertices": [2, 3, 4]}]}}}}},
  "b": {"bones": {"b": {"scale": [{"curve": 0.5, "c2": 0, "c3": 0.5, "c4": 1}, {"time": 1, "x": 2}]}},
        "deform": {"default": {"m": {"mesh": [{"curve": [0, 1, 1, 0]}, {"time": 0.5, "vertices": [1, 1]}]}}}}}})"},
        {atlas, R"({"bones": [{"name": "r"}, {"name": "a", "parent": "r", "length": 6}, {"name": "b", "parent": "a",
  "length": 6, "x": 6}, {"name": "c", "parent": "r"}],
"slots": [{"name": "p", "bone": "r", "attachment": "loop"}, {"name": "q", "bone": "c", "attachment": "line"},
          {"name": "t", "bone": "b", "attachment": "tip"}],
"skins": {"default": {
  "p": {"loop": {"type": "path", "closed": true, "vertexCount": 6, "vertices": [5, 0, 0, 0, 5, 0, 9, 9, 9, 0, 0, 9]}},
  "q": {"line": {"type": "path", "constantSpeed": false, "vertexCount": 6,
                 "vertices": [1, 0, 0, 0, 0, 0, 0, 0, 10, 0, 11, 0]}},
  "t": {"tip": {"type": "point", "x": 2, "rotation": 45}}}},
"path": [{"name": "ring", "order": 1, "bones": ["a", "b"], "target": "p", "rotateMode": "chainScale",
          "spacingMode": "proportional", "spacing": 0.5, "rotation": 10},
         {"name": "rail", "bones": ["c"], "target": "q", "positionMode": "fixed", "position": -4,
          "spacingMode": "percent", "rotateMode": "chain", "rotateMix": 0.5, "translateMix": 0.25}],
"animations": {"a": {"path": {"ring": {"position": [{"value": 0}, {"time": 1, "value": 3, "curve": "stepped"}],
                                       "spacing": [{"time": 0.5, "value": 0.1}],
                                       "mix": [{"mixRotate": 0, "mixX": 1}, {"time": 1, "mixY": 0.5}]},
                              "rail": {"position": [{"time": 0, "position": 20}]}},
  "slots": {"q": {"attachment": [{"time": 0.5, "name": null}]}}}}})"},
        {"p.png\nsize: 0,0\nr\nbounds: 0,0,0,0\nrotate: 90\n\n\nq.png\nr2\nxy: -5, 99999999999\n", "{}"},
        {"", "[]"},
    };
    // The number in the file name is the input's place in the list, so inserting one in the middle
    // renames those after it.
    int n = 0;
    for (const auto& [a, j] : inputs) {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
        // Binary mode keeps each newline a single byte on every platform, so the atlas part has
        // the length the prefix states. An older seed of the same name is overwritten.
        FILE* f = std::fopen(path.c_str(), "wb");
        // Stops at the first file that cannot be opened; seeds written before it stay in the
        // folder.
        if (f == nullptr)
            return 1;
        // The fifth atlas text has 76 bytes (0x4C), so its prefix is 4C 00. Two bytes reach up to
        // 65535, so an atlas text must stay within that length for the split to be found again.
        const unsigned char len[2] = {static_cast<unsigned char>(a.size() & 0xFF),
                                      static_cast<unsigned char>((a.size() >> 8) & 0xFF)};
        std::fwrite(len, 1, 2, f);
        std::fwrite(a.data(), 1, a.size(), f);
        // The JSON has no length of its own: it is whatever follows the atlas text, so it has to
        // be written last.
        std::fwrite(j.data(), 1, j.size(), f);
        std::fclose(f);
    }
    return 0;
}

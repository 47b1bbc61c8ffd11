#pragma once
// Small skeleton texts for tests and seeds: a 16 x 16 atlas page with one region "square" and a skeleton of two
// bones ("root", "arm"), a slot "body" on the arm showing the region attachment "square" (16 x 16), a slot "hit"
// with a 20 x 20 bounding box about the root, and one animation "move" (1 second) that carries the arm 8 units to
// the right and fires the event "step" at 0.5 seconds.
#include <string>

inline std::string SkeletonSample_Atlas() {
    return "\nsquare.png\nsize: 16,16\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
           "square\n  rotate: false\n  xy: 0, 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n";
}

inline std::string SkeletonSample_Json() {
    return R"({"skeleton": {"width": 20, "height": 20},
"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "length": 8}],
"slots": [{"name": "body", "bone": "arm", "attachment": "square"},
          {"name": "hit", "bone": "root", "attachment": "box"}],
"skins": [{"name": "default", "attachments": {
  "body": {"square": {"width": 16, "height": 16}},
  "hit": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}}}}],
"events": {"step": {"int": 1}},
"animations": {"move": {
  "bones": {"arm": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 8, "y": 0}]}},
  "events": [{"time": 0.5, "name": "step"}]}}})";
}

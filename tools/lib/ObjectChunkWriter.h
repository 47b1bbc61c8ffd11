#pragma once
// Writes the OBJT chunk (object types) into a game data file made by GameDataWriter, in the layout of the
// writer's format version (general.version: physics block from 6, friction/awake/kinematic from 9).
//
//   GameDataWriter w;
//   int step = w.AddCode("bvl_Object_obj_a_Step_0", {...});
//   ObjectSpec a;
//   a.name = "obj_a";
//   a.events.push_back({3, 0, step});            // Step 0 runs code `step`
//   ObjectChunk_Add(w, {a});
//   std::vector<uint8_t> file = w.Build();
#include <cstdint>
#include <string>
#include <vector>

class GameDataWriter;

struct ObjectEventSpec {
    int32_t type;
    int32_t number;     // the other object's index for collision events
    int32_t code = -1;  // code index, -1 for an action without code
    bool noAction = false;  // an event record with an empty action list
};

struct ObjectSpec {
    bool present = true;  // false: a zero entry offset (a hole in the table)
    std::string name;     // empty: name offset 0
    uint32_t spriteWord = 0xFFFFFFFFu;
    bool visible = true, managed = false, solid = false, persistent = false;
    int32_t depth = 0;
    int32_t parent = -1;
    int32_t mask = -1;
    bool usesPhysics = false, sensor = false, awake = true, kinematic = false;
    int32_t shape = 1;
    float density = 0.5f, restitution = 0.1f, linearDamping = 0.1f, angularDamping = 0.1f, friction = 0.2f;
    int32_t group = 0;
    std::vector<float> vertices;  // x, y pairs
    std::vector<ObjectEventSpec> events;
    // Event types the entry lists (at least one past the highest event type used; 15 when 0).
    int32_t typeCount = 0;
};

// Adds the OBJT chunk with these entries (object index = position in the list).
void ObjectChunk_Add(GameDataWriter& writer, const std::vector<ObjectSpec>& objects);

// Small game data files with object types (several format versions, parents, collision and inherited events,
// physics blocks, holes): seeds for the loader's fuzzer.
std::vector<std::vector<uint8_t>> ObjectChunk_SeedFiles();

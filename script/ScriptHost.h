#pragma once
// What the script runtime needs from the layers above it: instances and with targets (the world), the running
// event, asset names, extension functions and the code-block switch of the command line. The layers above fill
// the record at start-up (game/GameHooks.h); a null entry answers "none": no instance, no name, no extension.
#include <cstdint>
#include <vector>

class CInstance;
class ScriptObject;
struct RValue;

struct ScriptHost {
    // Every created, active instance that a with target names (an object index, an instance id or -3), each once,
    // in the order of the walk.
    void (*collectWithTargets)(int32_t target, ScriptObject* self, ScriptObject* other,
                               std::vector<ScriptObject*>* out);
    // The one instance that a with over an instance id runs for (created and active), or null: for an id of no
    // such instance, and for any target that is not an instance id.
    ScriptObject* (*withInstance)(int32_t target);
    // The first candidate of a target (-1 self, -2 other, -5 global, an instance id or an object index), active or
    // not, or null.
    ScriptObject* (*firstOfTarget)(int32_t target, ScriptObject* self, ScriptObject* other);
    // The instance with that id, or null.
    ScriptObject* (*instanceById)(int32_t id);
    // The id of an instance object.
    int32_t (*instanceId)(const ScriptObject* instance);
    // The running event: type, number and object index.
    void (*currentEvent)(int32_t* type, int32_t* number, int32_t* object);
    // The running event's name, and an object type's name (null when unknown).
    const char* (*eventName)();
    const char* (*objectName)(int32_t objectIndex);
    // An asset's name by index and kind (null when unknown), and an asset's index and kind by name (-1 for none).
    const char* (*assetName)(int32_t index, int32_t kind);
    int32_t (*assetFind)(const char* name, int32_t* kind);
    // The function number of an extension function by name (false when none has it), and the call of one by its
    // id (the number less the extension base).
    bool (*extensionFind)(const char* name, int32_t* id);
    bool (*extensionCall)(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args, RValue* result);
    // "-oldexec": every code block returns at once.
    bool (*oldExec)();
};
extern ScriptHost g_ScriptHost;

#pragma once
// What the remote debugger needs of the game, which the game fills at start-up before it starts the server. A
// null entry counts as absent: nothing is paused, no frame rate is known, the ping has no address.
#include <cstdint>

class CInstance;
class CodeBlock;
struct RValue;

// What the instance record shows of a sprite.
struct DebugSpriteInfo {
    int32_t frames = 0, width = 0, height = 0, originX = 0, originY = 0;
};

// What the instance record shows of a physics body: its flags, type, angle and angular velocity (radians), mass
// and rotational inertia about the body's origin.
struct DebugPhysicsInfo {
    bool active = false, fixedRotation = false, bullet = false, dynamic = false, kinematic = false, awake = false;
    float angularVelocity = 0, angle = 0, inertia = 0, mass = 0;
};

// What the instance record shows of an instance's image and box, as the instance layer computes them (the box
// brought up to date first).
struct DebugInstanceGeometry {
    float imageIndex = 0, imageNumber = 0, left = 0, top = 0, right = 0, bottom = 0;
};

struct DebugHooks {
    // The game's pause flag: while it is set the main tick runs no frames and only serves the debugger.
    bool* paused = nullptr;
    // Set while the game waits for a debugger at start-up.
    bool* waitingForDebugger = nullptr;
    // fps_real and fps of the running game.
    float (*realFps)() = nullptr;
    int32_t (*fps)() = nullptr;
    // Handles window messages while the game is paused inside a script.
    void (*pumpMessages)() = nullptr;
    // True once the game has been told to quit.
    bool (*quitting)() = nullptr;
    // True once the game has started (the frame loop has been entered).
    bool (*gameRunning)() = nullptr;
    // The sprite of an index; false when it names none.
    bool (*spriteInfo)(int32_t sprite, DebugSpriteInfo* out) = nullptr;
    // The instance's image index, image number and bounding box; false leaves the instance's own fields.
    bool (*instanceGeometry)(CInstance* instance, DebugInstanceGeometry* out) = nullptr;
    // The instance's physics body; false when it has none.
    bool (*physicsInfo)(const CInstance* instance, DebugPhysicsInfo* out) = nullptr;
    // The left mouse button's down state, and whether the instance's collision mask holds the pointer's room
    // position (precise test), for picking an instance while paused.
    bool (*leftButtonDown)() = nullptr;
    bool (*instanceAtPointer)(CInstance* instance) = nullptr;
    // A UI node's struct form by its node-table index, made into out; false when the index names no live node.
    bool (*uiNodeStruct)(int32_t index, RValue* out) = nullptr;
    // The nodes of the UI layers' element lists in the game data's order: per node its kind (3 an instance; 4, 5
    // and 6 a sequence, a sprite and a text) and, for an instance, its creation code (null without) and object index.
    using UINodeVisit = void (*)(void* context, int32_t kind, CodeBlock* creationCode, int32_t objectIndex);
    void (*uiLayerNodes)(UINodeVisit visit, void* context) = nullptr;
    // The ping target of options.ini ("debugIP"): address (empty: none) and port.
    const char* pingAddress = nullptr;
    int32_t pingPort = 0;
};
extern DebugHooks g_DebugHooks;

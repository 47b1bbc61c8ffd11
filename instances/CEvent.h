#pragma once
// One event handler of an object type.
#include <cstdint>

class CodeBlock;

struct CEvent {
    CodeBlock* code = nullptr;  // the handler's code, or null (the event exists but runs nothing)
    uint32_t objectIndex = 0;   // the object type that defines the handler (an ancestor when inherited)
};

// Event types.
enum EventType : int32_t {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
    EVENT_CLEANUP = 12,
    EVENT_PRECREATE = 14,
};
// The current event's type while a timeline moment runs.
constexpr int32_t kEventType_TimeLine = 100000;

#pragma once
// What networking needs of the layers above it, which the game fills at start-up: the clock, two command-line
// switches, the asynchronous event list, the HTTP requests' place in that list, the remote debugger's side of
// its connections, the JSON form of script values for the live-wallpaper link, and the frame loop's desktop-mouse
// mode. A null entry counts as absent: the clock falls back to the monotonic counter, switches read as off, no
// event is posted, no request is linked, JSON texts are "null", and the desktop-mouse mode stays off.
#include <cstdint>

class Socket;
class Buffer;
class HttpRequest;
struct RValue;

struct NetworkHooks {
    // Microseconds since start-up.
    int64_t (*microseconds)() = nullptr;
    // "-networkdebug": hex dumps of what is sent and received.
    bool (*networkDebug)() = nullptr;
    // "-wallpaper": the live-wallpaper mode.
    bool (*liveWallpaper)() = nullptr;

    // Queues an asynchronous event with a map (and a buffer, -1 for none); both are freed after the delivery.
    void (*postEventMapBuffer)(int32_t map, int32_t buffer, int32_t kind) = nullptr;
    // The id the next asynchronous request will get.
    int32_t (*nextRequestId)() = nullptr;
    // Links an HTTP request into the asynchronous request list; it is delivered once HttpRequest::done is set and
    // deleted after its delivery. Returns the request's id.
    int32_t (*linkHttpRequest)(HttpRequest* request) = nullptr;

    // The remote debugger: a debugger packet (header included) arrived on one of its connections; the handshake
    // of a debugger connection completed; a debugger connection closed.
    void (*debuggerPacket)(Socket* connection, Buffer* work, const uint8_t* packet, int32_t length) = nullptr;
    void (*debuggerConnected)(Socket* connection) = nullptr;
    void (*debuggerDisconnected)(Socket* connection) = nullptr;

    // The JSON text of a script value (a new memory-manager text, "null" when it cannot be converted), and a JSON
    // text read into a script value (structs for objects); false on a parse error.
    char* (*valueToJson)(RValue* value) = nullptr;
    bool (*jsonToValue)(const char* text, RValue* out) = nullptr;
    // Switches the desktop-mouse mode of the frame loop on (mouse hook, frame timer, no frame wait of its own) or
    // off; true when the mode is on afterwards.
    bool (*desktopMouse)(bool on) = nullptr;
};
extern NetworkHooks g_NetworkHooks;

// The clock through the hook.
int64_t Net_Microseconds();
bool Net_NetworkDebug();
bool Net_LiveWallpaper();

/*
 * Implements the network_* functions that scripts call, and registers them by name. A handler
 * first asks Allowed, then turns the script's socket id into a Socket through g_SocketTable or
 * passes the id on to the socket layer. CreateSocket fills a slot, the connect handlers set the
 * socket's raw flag, and the send handlers read that flag to warn about mixed use. Handlers that
 * touch a slot directly hold the socket lock while they do. Reading an argument can run script
 * code, so pointers fetched before such a read must be looked up again.
 */
#include "net/NetworkingFunctions.h"

#include <cstring>
#include <vector>

#include "core/ConsoleOutput.h"
#include "io/Buffer.h"
#include "io/BufferTable.h"
#include "net/Handshake.h"
#include "net/MessageFraming.h"
#include "net/Multicast.h"
#include "net/NetworkEvents.h"
#include "net/NetworkHooks.h"
#include "net/ReliableUdp.h"
#include "net/Socket.h"
#include "net/SocketServer.h"
#include "net/WebSocket.h"
#include "script/BuiltinAdd.h"
#include "script/ArgMayRunScript.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"

namespace {

// Bits of the options argument of network_send_raw; they may not be combined.
constexpr int32_t kSendBinary = 1, kSendText = 2;

// Every network built-in is refused in live-wallpaper mode; true when the call may go on.
bool Allowed(const char* name) {
    if (!Net_LiveWallpaper()) return true;
    Error_Raise("Error :: %s invalid in a Live Wallpaper\n", name);
    return false;
}

// The range test comes first, so the table is not indexed with a bad id from a script.
bool UsedSlot(int32_t id) { return id >= 0 && id < kSocketTableSize && g_SocketTable[id].used; }

// The slot's socket, or its server's main socket.
Socket* SlotOrMainSocket(int32_t id) {
    if (!UsedSlot(id)) return nullptr;
    if (g_SocketTable[id].socket) return g_SocketTable[id].socket;
    if (g_SocketTable[id].server) return g_SocketTable[id].server->mainSocket;
    return nullptr;
}

// Gives the bare index out of a typed buffer reference. Callers must still pass it to Buffer_Get
// and check for null, since the buffer may be gone.
int32_t BufferId(RValue* args, int32_t index) { return static_cast<int32_t>(Arg_GetRef(args, index, REF_Buffer)); }

// How many bytes of the buffer a send reads: the size asked for, within the buffer's block.
int32_t SendSize(const Buffer* b, int32_t size) { return size < 0 ? 0 : size > b->size ? b->size : size; }

// Returns the new slot's id, or -1. Bluetooth and a full table also raise a script error, while a
// failed bind returns -1 quietly. Takes no lock itself; the script handlers hold the socket lock
// around it.
int32_t CreateSocket(int32_t kind, bool bindPort, uint32_t port) {
    Network_InitOnce();
    if (kind == eSocketType_bluetooth) {
        Error_Raise("Error: Bluetooth not yet implemented");
        return -1;
    }
    const int32_t id = SocketTable_Alloc();
    if (id < 0) {
        Error_Raise("Cannot allocate any more sockets");
        return -1;
    }
    Socket* s = new Socket(kind);
    s->id = id;
    s->SetReceiveBuffer(kSocketReceiveBufferSize);
    // The slot gets its socket before the steps that can fail, so that FreeSocket can undo the
    // whole creation by id.
    g_SocketTable[id].socket = s;
    if (bindPort) {
        s->Create();
        // This kind gets its OS socket but is not bound, so the port argument has no effect on it.
        if (kind != eSocketType_3) {
            sockaddr_in6 any{};
            any.sin6_family = AF_INET6;
            any.sin6_addr = in6addr_any;
            any.sin6_port = htons(static_cast<uint16_t>(port));
            // One test covers both failures: Create leaving no OS handle, and the bind being
            // refused.
            if (s->os == INVALID_SOCKET || s->Bind(&any) < 0) {
                FreeSocket(id);
                return -1;
            }
        }
    } else if (SocketType_IsDatagram(kind)) {
        // Without a port, datagram kinds still get their OS socket here, while other kinds leave
        // with only the Socket object and its receive buffer.
        s->Create();
    }
    return id;
}

// The socket a connect built-in works on; null (result -1) for an id that names no client socket.
Socket* ConnectTarget(int32_t id) {
    if (id < 0) {
        Error_Raise("Illegal socket index");
        return nullptr;
    }
    // A negative id raises an error, but one that is too large or names an unused slot just gives
    // null, which the connect handlers turn into -1.
    if (!UsedSlot(id)) return nullptr;
    return g_SocketTable[id].socket;
}

}  // namespace

// The entry for native callers: it makes no live-wallpaper check and takes no lock.
int32_t NetworkSocket_Create(int32_t kind) { return CreateSocket(kind, false, 0); }

// The result is set to -1 before the mode check, so a refused call still returns a failure value.
void F_NetworkCreateSocket(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (!Allowed("network_create_socket")) return;
    SocketLockGuard lock(Socket_Lock());
    result = RValue_Real(CreateSocket(Arg_GetInt32(args, 0), false, 0));
}

void F_NetworkCreateSocketExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (!Allowed("network_create_socket")) return;
    const int32_t kind = Arg_GetInt32(args, 0);
    const uint32_t port = Arg_GetUInt32(args, 1);
    SocketLockGuard lock(Socket_Lock());
    result = RValue_Real(CreateSocket(kind, true, port));
}

void F_NetworkCreateServer(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (!Allowed("network_create_server")) return;
    result = RValue_Real(NetworkServer_Create(Arg_GetInt32(args, 0), Arg_GetUInt32(args, 1), Arg_GetInt32(args, 2), false));
}

// Differs from F_NetworkCreateServer in the last argument handed to NetworkServer_Create, and in
// the name given when the call is refused.
void F_NetworkCreateServerRaw(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (!Allowed("network_create_server_raw")) return;
    result = RValue_Real(NetworkServer_Create(Arg_GetInt32(args, 0), Arg_GetUInt32(args, 1), Arg_GetInt32(args, 2), true));
}

// A refused call or a wrong argument count returns 0, while an id without a client socket returns
// -1. Otherwise the script gets ConnectWrap's own result.
void F_NetworkConnect(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (!Allowed("network_connect")) return;
    if (argc != 3) {
        Error_Raise("Illegal argument count");
        return;
    }
    SocketLockGuard lock(Socket_Lock());
    Socket* s = ConnectTarget(Arg_GetInt32(args, 0));
    if (!s) {
        result = RValue_Real(-1);
        return;
    }
    // Marks the socket as framed before connecting; F_NetworkSendRaw warns when it finds a stream
    // socket in this state.
    s->raw = 0;
    result = RValue_Real(ConnectWrap(s, Arg_GetString(args, 1), Arg_GetUInt32(args, 2), true));
}

void F_NetworkConnectAsync(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!Allowed("network_connect_async")) return;
    if (argc != 3) {
        Error_Raise("Illegal argument count");
        return;
    }
    SocketLockGuard lock(Socket_Lock());
    Socket* s = ConnectTarget(Arg_GetInt32(args, 0));
    if (!s) return;
    s->raw = 0;
    // The asynchronous switch is a global that network_set_config can also set. It is forced on
    // for this one connect and then put back, all under the socket lock, so the script's own
    // setting survives the call.
    const uint8_t saved = g_network_async_connect;
    g_network_async_connect = 1;
    const int32_t r = ConnectWrap(s, Arg_GetString(args, 1), Arg_GetUInt32(args, 2), true);
    g_network_async_connect = saved;
    // Returns the socket id instead of ConnectWrap's value. The connect-result event carries the
    // same id in "id" and "socket", so a script can match the two.
    if (r >= 0) result = RValue_Real(s->id);
}

void F_NetworkConnectRaw(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (!Allowed("network_connect_raw")) return;
    SocketLockGuard lock(Socket_Lock());
    Socket* s = ConnectTarget(Arg_GetInt32(args, 0));
    if (!s) return;
    s->raw = 1;
    const char* target = Arg_GetString(args, 1);
    const uint32_t port = Arg_GetUInt32(args, 2);
    // WebSocket kinds still go through ConnectWrap, with false as the last argument where
    // network_connect passes true. Other kinds connect directly by TCP.
    result = RValue_Real(SocketType_IsWebSocket(s->kind) ? ConnectWrap(s, target, port, false) : s->ConnectTcp(target, port));
}

void F_NetworkConnectRawAsync(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (!Allowed("network_connect_raw_async")) return;
    SocketLockGuard lock(Socket_Lock());
    Socket* s = ConnectTarget(Arg_GetInt32(args, 0));
    if (!s) return;
    s->raw = 1;
    const uint8_t saved = g_network_async_connect;
    g_network_async_connect = 1;
    // Unlike F_NetworkConnectRaw, this uses ConnectWrap for all kinds of socket, with the
    // asynchronous switch forced on around it.
    const int32_t r = ConnectWrap(s, Arg_GetString(args, 1), Arg_GetUInt32(args, 2), false);
    g_network_async_connect = saved;
    if (r >= 0) result = RValue_Real(s->id);
}

// Sends one framed message: a header holding the size, then the bytes. The id must name a slot
// with its own socket; a server's id returns -1, whereas F_NetworkSendRaw falls back to the
// server's main socket.
void F_NetworkSendPacket(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (!Allowed("network_send_packet")) return;
    SocketLockGuard lock(Socket_Lock());
    const int32_t id = Arg_GetInt32(args, 0);
    if (!UsedSlot(id) || !g_SocketTable[id].socket) return;
    Socket* s = g_SocketTable[id].socket;
    // This is a warning and nothing more: the packet is still framed and sent.
    if (s->raw && SocketType_IsStream(s->kind))
        g_DebugConsole.Output(
            "WARNING: network_send_packet() called on RAW socket - you appear to be mixing raw/non-raw APIs.\n");
    Buffer* b = Buffer_Get(BufferId(args, 1));
    if (!b) return;
    const int32_t requested = Arg_GetInt32(args, 2);
    // A struct's valueOf may have deleted the buffer or destroyed the socket.
    if (Arg_MayRunScript(args, 2, 3) &&
        (!UsedSlot(id) || !(s = g_SocketTable[id].socket) || !(b = Buffer_Get(BufferId(args, 1)))))
        return;
    // The limit is read after the size argument, so a buffer that script code resized in between
    // is measured as it is now. For a 64-byte buffer a request of 100 gives 64, and a request of
    // -5 gives 0.
    const int32_t size = SendSize(b, requested);
    // WebSocket sockets leave before the frame header is added and before the debug dump.
    if (SocketType_IsWebSocket(s->kind)) {
        result = RValue_Real(WebSocket_Send(s, b->data, size, true, false));
        return;
    }
    if (Net_NetworkDebug()) {
        g_DebugConsole.Output("WRI : ");
        Socket_HexDump(b->data, size);
    }
    // Header and payload are joined in sendBuffer so that a single send call carries both. A size
    // of 0 still sends the header alone.
    const size_t total = static_cast<size_t>(size) + kFrameHeaderSize;
    if (s->sendBuffer.size() < total) s->sendBuffer.resize(total);
    Frame_WriteHeader(s->sendBuffer.data(), static_cast<uint32_t>(size));
    if (size) std::memcpy(s->sendBuffer.data() + kFrameHeaderSize, b->data, static_cast<size_t>(size));
    // On success the count includes the header, so a 10-byte packet sent whole returns 10 +
    // kFrameHeaderSize.
    result = RValue_Real(ws::send(s->os, s->sendBuffer.data(), static_cast<int>(total), static_cast<int>(s->ioFlags)));
}

// Sends the buffer's bytes with no frame header. The options are checked before the socket is
// looked up, so a bad combination raises an error even when the id is unusable.
void F_NetworkSendRaw(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!Allowed("network_send_raw")) return;
    const int32_t options = argc > 3 ? Arg_GetInt32(args, 3) : 0;
    if ((options & kSendBinary) && (options & kSendText)) {
        Error_Raise("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
        return;
    }
    // Any bit beyond the two known ones is refused: 4 & ~3 leaves 4 and raises the error, while 1,
    // 2 and 0 leave nothing.
    if (options & ~(kSendBinary | kSendText)) {
        Error_Raise("network_send_raw() - Invalid 'options' parameter");
        return;
    }
    SocketLockGuard lock(Socket_Lock());
    const int32_t id = Arg_GetInt32(args, 0);
    Socket* s = SlotOrMainSocket(id);
    if (!s) return;
    if (SocketType_IsStream(s->kind) && !s->raw)
        g_DebugConsole.Output(
            "WARNING: network_send_raw() called on NON-RAW socket - you appear to be mixing raw/non-raw APIs.\n");
    Buffer* b = Buffer_Get(BufferId(args, 1));
    if (!b) return;
    const int32_t requested = Arg_GetInt32(args, 2);
    // A struct's valueOf may have deleted the buffer or destroyed the socket.
    if (Arg_MayRunScript(args, 2, 3) && (!(s = SlotOrMainSocket(id)) || !(b = Buffer_Get(BufferId(args, 1)))))
        return;
    const int32_t size = SendSize(b, requested);
    if (SocketType_IsWebSocket(s->kind)) {
        result = RValue_Real(WebSocket_Send(s, b->data, size, false, (options & kSendText) != 0));
        return;
    }
    // The binary and text options apply to WebSocket messages, so for other kinds they raise an
    // error instead of being ignored, and nothing is sent.
    if (options & kSendBinary) {
        Error_Raise("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
        return;
    }
    if (options & kSendText) {
        Error_Raise("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
        return;
    }
    if (Net_NetworkDebug()) {
        g_DebugConsole.Output("WRI : ");
        Socket_HexDump(b->data, size);
    }
    // No header is added, so the returned count covers payload bytes alone.
    result = RValue_Real(ws::send(s->os, b->data, size, static_cast<int>(s->ioFlags)));
}

void F_NetworkSendBroadcast(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (!Allowed("network_send_broadcast")) return;
    Network_InitOnce();
    const int32_t id = Arg_GetInt32(args, 0);
    const uint32_t port = Arg_GetUInt32(args, 1);
    Buffer* b = Buffer_Get(BufferId(args, 2));
    if (!b) {
        Error_Raise("Illegal Buffer ID");
        return;
    }
    const int32_t requested = Arg_GetInt32(args, 3);
    // A struct's valueOf may have deleted the buffer.
    if (Arg_MayRunScript(args, 3, 4) && !(b = Buffer_Get(BufferId(args, 2)))) {
        Error_Raise("Illegal Buffer ID");
        return;
    }
    const int32_t size = SendSize(b, requested);
    // The lock is taken after all arguments have been read. The socket is looked up below this
    // point, so unlike in F_NetworkSendPacket it needs no second lookup after script code may have
    // run.
    SocketLockGuard lock(Socket_Lock());
    if (!UsedSlot(id)) {
        g_DebugConsole.Output("network_send_broadcast - invalid socket ID specified (%d)\n", id);
        return;
    }
    Socket* s = SlotOrMainSocket(id);
    if (!s || SocketType_IsStream(s->kind)) {
        g_DebugConsole.Output("network_send_broadcast - can only send broadcast on UDP sockets\n");
        return;
    }
    const int32_t r = Socket_SendBroadcast(s, port, b->data, size);
    // The codes -1 to -3 from Socket_SendBroadcast reach the script unchanged. Success gives the
    // clamped size: asking for 100 bytes of a 64-byte buffer returns 64.
    result = RValue_Real(r < 0 ? r : size);
}

void F_NetworkSendUdp(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (!Allowed("network_send_udp")) return;
    result = RValue_Real(Network_SendUdp(Arg_GetInt32(args, 0), Arg_GetString(args, 1), Arg_GetUInt32(args, 2),
                                         BufferId(args, 3), Arg_GetInt32(args, 4), true));
}

// Shares Network_SendUdp with F_NetworkSendUdp; the final false, where that one passes true, is
// what selects the raw form.
void F_NetworkSendUdpRaw(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (!Allowed("network_send_udp_raw")) return;
    result = RValue_Real(Network_SendUdp(Arg_GetInt32(args, 0), Arg_GetString(args, 1), Arg_GetUInt32(args, 2),
                                         BufferId(args, 3), Arg_GetInt32(args, 4), false));
}

void F_NetworkResolve(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Set first, so a refused call or a failed lookup leaves this value as the result.
    RValue_SetString(&result, "");
    if (!Allowed("network_resolve")) return;
    Network_InitOnce();
    // The address block belongs to this function and must be released with delete[], which accepts
    // null after a failed lookup.
    uint8_t* block = Socket_ResolveAddress(Arg_GetString(args, 0));
    char text[64];
    if (block && Socket_AddressToText(reinterpret_cast<sockaddr*>(block), text, sizeof text)) RValue_SetString(&result, text);
    delete[] block;
}

void F_NetworkDestroy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (!Allowed("network_destroy")) return;
    FreeSocket(Arg_GetInt32(args, 0));
}

void F_NetworkSetTimeout(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    if (!Allowed("network_set_timeout")) return;
    const int32_t id = Arg_GetInt32(args, 0);
    const uint32_t readMs = Arg_GetUInt32(args, 1), writeMs = Arg_GetUInt32(args, 2);
    SocketLockGuard lock(Socket_Lock());
    // For a server id the timeouts go to its main socket. An id without a socket returns 0.
    if (Socket* s = SlotOrMainSocket(id)) result = RValue_Real(s->SetTimeouts(readMs, writeMs));
}

// Options 0 and 1 change global settings and take their value in the second argument. Options 2 to
// 7 act on one socket, and there the second argument is its id. The result stays 0 except for
// option 4 and for an unknown option, which gives -1.
void F_NetworkSetConfig(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (!Allowed("network_set_config")) return;
    if (argc < 1) {
        Error_Raise("network_set_config : unknown parameter");
        result = RValue_Real(-1);
        return;
    }
    SocketLockGuard lock(Socket_Lock());
    const int32_t option = Arg_GetInt32(args, 0);
    if (option < 0 || option > 7) {
        Error_Raise("network_set_config : unknown parameter");
        result = RValue_Real(-1);
        return;
    }
    // A known option without a second argument changes nothing and returns 0.
    if (argc < 2) return;
    switch (option) {
        case 0: g_network_connect_timeout = Arg_GetInt32(args, 1); return;
        case 1: g_network_async_connect = Arg_GetBool(args, 1) ? 1 : 0; return;
        default: break;
    }
    const int32_t id = Arg_GetInt32(args, 1);
    if (!UsedSlot(id)) return;
    // Remembered separately because SlotOrMainSocket also returns a socket for a server, and some
    // options below must refuse servers.
    const bool server = g_SocketTable[id].server != nullptr;
    Socket* s = SlotOrMainSocket(id);
    switch (option) {
        case 2:
        case 3:
            if (server) {
                Error_Raise(option == 2 ? "unable to enable reliable UDP on a server it must be a socket"
                                        : "unable to disable reliable UDP on a server it must be a socket");
                return;
            }
            // Option 2 turns reliable UDP on and option 3 turns it off.
            if (s) s->reliable = option == 2 ? 1 : 0;
            return;
        case 4:
            if (s) result = RValue_Real(s->SetHardClose());
            return;
        case 5: {
            if (server) {
                Error_Raise("unable to set WS Protocol on a server it must be a socket");
                return;
            }
            const char* text = argc > 2 ? Arg_GetString(args, 2) : "";
            if (s) {
                // The socket owns its copy of the text. The old copy is released with free, to
                // match strdup, before the pointer is replaced.
                std::free(s->webSocketProtocol);
                s->webSocketProtocol = strdup(text);
            }
            return;
        }
        case 6:
        case 7:
            // Option 6 switches multicast on and 7 switches it off. Servers are accepted here: the
            // change goes to their main socket, which Network_Process also keeps joined after
            // interface changes.
            if (s) Socket_SetMulticast(s, option == 6);
            return;
        default: return;
    }
}

// Clears the socket table before registering the functions that use it. The number given with each
// name is its argument count.
void InitNetworkingFunctions() {
    SocketTable_Clear();
    Function_Add("network_create_socket", F_NetworkCreateSocket, 1);
    Function_Add("network_create_socket_ext", F_NetworkCreateSocketExt, 2);
    Function_Add("network_create_server", F_NetworkCreateServer, 3);
    Function_Add("network_create_server_raw", F_NetworkCreateServerRaw, 3);
    Function_Add("network_connect", F_NetworkConnect, 3);
    Function_Add("network_connect_raw", F_NetworkConnectRaw, 3);
    Function_Add("network_connect_async", F_NetworkConnectAsync, 3);
    Function_Add("network_connect_raw_async", F_NetworkConnectRawAsync, 3);
    Function_Add("network_send_packet", F_NetworkSendPacket, 3);
    // Registered with three arguments, though the handler also reads a fourth, the options, when
    // argc shows that it was passed.
    Function_Add("network_send_raw", F_NetworkSendRaw, 3);
    // Registered with three arguments, it reads four (socket, port, buffer, size): a call with fewer reads
    // undefined in the missing ones.
    Builtin_Add<F_NetworkSendBroadcast, 4>("network_send_broadcast", 3);
    Function_Add("network_send_udp", F_NetworkSendUdp, 5);
    Function_Add("network_send_udp_raw", F_NetworkSendUdpRaw, 5);
    Function_Add("network_resolve", F_NetworkResolve, 1);
    Function_Add("network_destroy", F_NetworkDestroy, 1);
    Function_Add("network_set_timeout", F_NetworkSetTimeout, 3);
    // Registered with -1 because the number of arguments depends on the option, so the handler
    // checks argc itself before reading each one.
    Function_Add("network_set_config", F_NetworkSetConfig, -1);
}

#pragma once
// The live-wallpaper host link. In wallpaper mode the player keeps one TCP connection to the host on the local
// machine (port 38183); each message either way is a little-endian u32 length and that many bytes of JSON text,
// an object with a "type" and usually a "value". The game sends its configuration definition, its configuration
// and its subscriptions (wallpaper_set_config, wallpaper_set_subscriptions) and a ping every ten seconds; the host
// sends "connected", "config_update", "config_reset" and "subscription_data", which reach game code as Other
// events 79 and 81 and through wallpaper_config and wallpaper_subscription_data.
#include <cstdint>
#include <string>

struct RValue;
class CInstance;
class Socket;

constexpr int32_t kWallpaperPort = 38183;
constexpr uint32_t kWallpaperBufferSize = 65536;
constexpr int64_t kWallpaperPingPeriodUs = 10000000;
constexpr int32_t kEventWallpaperConfig = 79;
constexpr int32_t kEventWallpaperSubscriptionData = 81;

class NetworkManager {
  public:
    NetworkManager();
    ~NetworkManager();
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    // Makes the connection when there is none (without waiting for it).
    void Connect();
    // One frame: -1 without a socket, else the result of the one send.
    int32_t Send(const char* text, int32_t length);
    // The per-step poll of the manager that exists (nothing without one).
    static void Process();
    void Poll();

    Socket* socket = nullptr;
    uint32_t bufferSize = kWallpaperBufferSize;
    int64_t lastPingTime = 0;
    std::string host = "localhost";
    int32_t port = kWallpaperPort;
    int64_t pingPeriod = kWallpaperPingPeriodUs;
};

// The manager, made by the start-up in wallpaper mode (null otherwise).
extern NetworkManager* g_NetworkManager;
// Makes the manager and connects once, when none exists.
void NetworkManager_Start();
// Deletes the manager and forgets the game-side state (shut-down and tests).
void Wallpaper_Reset();

// Handles one message text from the host.
void Wallpaper_HandleMessage(const char* text);

// wallpaper_set_config (config struct) and wallpaper_set_subscriptions (array of names).
void F_WallpaperSetConfig(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_WallpaperSetSubscriptions(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// What wallpaper_config and wallpaper_subscription_data read: the holders' "value"; false when no holder exists.
bool Wallpaper_GetConfig(RValue* out);
bool Wallpaper_GetSubscriptionData(RValue* out);

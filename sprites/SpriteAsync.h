#pragma once
// Run-time sprites whose image arrives later (downloads and sprite_add_ext), and the sprite table's add and replace
// of files, "data:" URIs and URLs.
//
//   int32_t id = Sprite_Add("hero.png", 3, false, false, 0, 0);    // -1 when the file is missing or no image
//   int32_t later = Sprite_AddExt("big.png", 1, 0, 0, true);       // empty now; "Image Loaded" once built
#include <cstdint>

class HttpRequest;
class ImageLoadRequest;
struct TPE;

// The user data of a sprite_add or sprite_replace download (flags: bit 0 replace, 1 remove background, 2 smooth).
struct SpriteHttpLoad {
    int32_t id;
    int32_t frames;
    int32_t xOrigin, yOrigin;
    uint32_t flags;
};
// The user data of a sprite_add_ext download: the image request that waits for the body.
struct SpriteAsyncHttpLoad {
    int32_t requestId;
};

// The completion of a sprite_add or sprite_replace download (user: its SpriteHttpLoad): the "Image Loaded" map
// {"filename", "id", "http_status", "status"} and, with status 200 and data, the image decoded into the sprite;
// the event kind (60).
int32_t Sprite_AddFromUrlProcess(HttpRequest* request, void* user, int32_t* mapId);
// Frees the download's SpriteHttpLoad.
void Sprite_AddFromUrlCleanup(HttpRequest* request);

// A new sprite from a file (save area first, then the game's own files), a "data:" URI or a URL (filled when the
// download completes); -1 when nothing could be loaded (the slot is dropped again).
int32_t Sprite_Add(const char* source, int32_t frames, bool removeBackground, bool smooth, int32_t xOrigin,
                   int32_t yOrigin);
// Reloads a sprite in place; true when it was loaded now (false for a download, which completes later).
bool Sprite_Replace(int32_t id, const char* source, int32_t frames, bool removeBackground, bool smooth, int32_t xOrigin,
                    int32_t yOrigin);
// Marks every instance whose mask (or sprite, without a mask) is the sprite for a bounding-box update and as moved
// for the collision trees.
void Sprite_RefreshInstanceMasks(int32_t id);

// sprite_add_ext: a new empty sprite whose image (a file, a "data:" URI decoded at once, or a URL) is read and
// decoded off the main thread; -1 (with the event of status -3) for a missing file.
int32_t Sprite_AddExt(const char* source, int32_t frames, int32_t xOrigin, int32_t yOrigin, bool prefetch);
// Completion of the worker read of a file among the game's own files (user: the request id).
void Sprite_AsyncFileLoaded(uint8_t* data, uint32_t size, void* user);
// Starts decoding the request's data by its first bytes (the loader's lock held); unknown data and a texture block
// whose header is malformed fail at once, a sound texture block is left for the loader's step to build.
void Sprite_AsyncDecode(ImageLoadRequest* request);
// Completion of a decode (worker): the frames trimmed into entries, the request ready to build.
void Sprite_AsyncImageDecoded(uint8_t* pixels, int32_t width, int32_t height, void* user);
// The trimmed entry of each of the frames side by side in the pixels (alpha not 0 counts), and the union of the
// trimmed boxes relative to each frame (left, right, top, bottom).
void Sprite_TrimFrames(const uint8_t* pixels, int32_t width, int32_t height, int32_t frames, TPE* out, float box[4]);

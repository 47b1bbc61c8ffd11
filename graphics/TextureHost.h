// What the texture loader, the placeholders, the PNG writer and the graphics built-ins ask of the layers above
// graphics: the file layer (save area and the game's own files, reads on workers, buffered writes), the
// asynchronous events, the sprite table and the remote debugger. The game fills the record at start-up
// (game/GraphicsHost.cpp); an entry left null answers "nothing": no file, no sprite, no event.
#pragma once

#include <cstdint>
#include <string>

class ImageLoadRequest;

struct GR_TextureHost {
    // A whole file read at the name's save-area path, or null when it is not there (a memory-manager block).
    uint8_t* (*readSaveFile)(const char* name, uint32_t* size);
    // A whole file read at the name's path among the game's own files, or null.
    uint8_t* (*readBundleFile)(const char* name, uint32_t* size);
    bool (*bundleFileExists)(const char* name);
    // Reads the name's bundle file on a worker and calls back there with (block or null, size, user).
    bool (*loadFileAsync)(const char* name, void (*callback)(uint8_t* data, uint32_t size, void* user), void* user);

    // Posts the image-load event (kind 60) with "filename", "id", "http_status" and "status".
    void (*postImageEvent)(const char* fileName, int32_t id, int32_t httpStatus, int32_t status);

    // The texture id of a sprite's first frame (its first entry's page, or its first texture id), -1 when the sprite
    // does not exist.
    int32_t (*spriteFirstTexture)(int32_t sprite);
    // Whether a sprite id is live, and the sprite's half of a finished image request (true on success).
    bool (*spriteExists)(int32_t sprite);
    bool (*spriteFinishLoad)(int32_t sprite, ImageLoadRequest* request);
    // Frees the skeleton kit objects a request built.
    void (*freeSkeletonData)(void* kit);

    // Buffered files of the save area for write_png_file: the save-area path of a name ("" when refused), the
    // directory made, a file opened for writing (null when it cannot be), bytes appended, and the close that
    // writes it out (true when written).
    std::string (*savePath)(const char* name);
    bool (*createDirectory)(const char* path);
    void* (*openWrite)(const char* path);
    void (*write)(void* file, const void* data, size_t size);
    bool (*close)(void* file);

    // Queues a notice of that kind for the remote debugger, when the game data allows debugging.
    void (*debuggerNotice)(int32_t kind, const char* text);
};
extern GR_TextureHost g_TextureHost;

#include <atomic>

#include "audio/library/mixer/AL.h"
#include "audio/library/mixer/ALCcontext.h"

namespace {
// Written by the game thread and by the mixing thread (feeding sources), read by the game thread.
std::atomic<uint32_t> s_error{0};
}  // namespace

void AL_SetError(ALCcontext* context, uint32_t code) {
    s_error.store(code, std::memory_order_relaxed);
    if (context) context->error.store(code, std::memory_order_relaxed);
}

uint32_t zqalGetError() { return s_error.exchange(0, std::memory_order_relaxed); }

const char* zqalGetErrorString(uint32_t code) {
    switch (code) {
    case AL_NO_ERROR: return "No error";
    case AL_INVALID_NAME: return "Invalid name";
    case AL_INVALID_ENUM: return "Invalid enum";
    case AL_INVALID_VALUE: return "Invalid value";
    case AL_INVALID_OPERATION: return "Invalid operation";
    case AL_OUT_OF_MEMORY: return "Out of memory";
    default: return "Unknown error";
    }
}

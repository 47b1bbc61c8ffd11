/*
 * Converts bytes to Base64 text and back using buffers the caller supplies. Encoding fails as a
 * whole if the text does not fit, while decoding drops the bytes beyond the buffer.
 */
#include "core/Base64.h"

#include <cstring>

#include "core/ConsoleOutput.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The alphabet index of c, or -1.
int Index(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

void base64_encode(const void* data, int32_t length, char* output, int32_t outputSize) {
    if (length < 0 || !data) length = 0;
    // Four characters for each started group of three bytes, plus the terminator: 5 bytes need 9.
    // The 64-bit sum keeps a large length from overflowing.
    int64_t needed = (int64_t(length) + 2) / 3 * 4 + 1;
    if (!output || needed > outputSize) {
        if (output && outputSize > 0) output[0] = '\0';
        Core_RaiseError("base64_encode:: error too small a buffer passed in to base64_encode, encoded size %d, buffer size %d\n",
                    int(needed), int(outputSize));
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(data);
    char* out = output;
    int32_t i = 0;
    for (; i + 3 <= length; i += 3) {
        uint8_t b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
        *out++ = kAlphabet[b0 >> 2];
        *out++ = kAlphabet[((b0 & 3) << 4) + (b1 >> 4)];
        *out++ = kAlphabet[((b1 & 0xF) << 2) + (b2 >> 6)];
        *out++ = kAlphabet[b2 & 0x3F];
    }
    int32_t rest = length - i;
    if (rest > 0) {
        // A missing second byte counts as 0, so one leftover byte gives two characters and "==".
        uint8_t b0 = in[i], b1 = rest > 1 ? in[i + 1] : 0;
        *out++ = kAlphabet[b0 >> 2];
        *out++ = kAlphabet[((b0 & 3) << 4) + (b1 >> 4)];
        *out++ = rest > 1 ? kAlphabet[(b1 & 0xF) << 2] : '=';
        *out++ = '=';
    }
    *out = '\0';
}

void base64_decode(const char* text, uint8_t* output, int32_t outputSize, bool terminate) {
    if (!output || outputSize <= 0) return;
    // One byte is set aside for the terminator, so the write at the end stays inside the buffer.
    int32_t limit = terminate ? outputSize - 1 : outputSize;
    int32_t written = 0;
    auto put = [&](int v) {
        if (written < limit) output[written++] = uint8_t(v);
    };
    if (text) {
        int c[4];
        for (;;) {
            // Padding, the terminator or a foreign character ends the group and the decoding; two
            // characters still yield one byte and three yield two.
            int k = 0;
            while (k < 4 && (c[k] = Index(text[k])) >= 0) ++k;
            if (k >= 2) put((c[0] << 2) + (c[1] >> 4));
            if (k >= 3) put(((c[1] & 0xF) << 4) + (c[2] >> 2));
            if (k == 4) put(((c[2] & 3) << 6) + c[3]);
            if (k < 4) break;
            text += 4;
        }
    }
    if (terminate) output[written] = 0;
}

uint32_t Base64_DecodedLength(const char* text) {
    if (!text) return 0;
    int64_t length = int64_t(std::strlen(text));
    // b is where the last group starts. For "TWE=" it is 0, and the two valid characters after the
    // first give 2 bytes.
    int64_t b = (length + 3) / 4 * 4 - 4;
    if (b < 0) return 0;
    int64_t count = 0;
    for (int64_t i = b + 1; i < length && Index(text[i]) >= 0; ++i) ++count;
    return uint32_t(count + 3 * b / 4);
}

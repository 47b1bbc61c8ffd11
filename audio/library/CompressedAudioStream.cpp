/*
 * Turns Vorbis data from memory or a host file, and PCM WAV files, into samples written to the
 * PcmData block a caller passes in. Open reads the format and length, Read fills a block from the
 * play position, and Seek moves that position. These calls return nothing: a failure sets
 * kStreamFailed with a text, and the end of the data sets kStreamEnded, which a seek or a new loop
 * point can undo. Positions and loop points count frames, one sample for each channel. The probes
 * open a source just to report its format and duration.
 */
#include "audio/library/CompressedAudioStream.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "audio/library/HostServices.h"

struct VorbisDecoder {
    OggVorbis_File file;
};

namespace {

constexpr int32_t kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2;

// Truncated toward zero. A NaN counts as 0 (as a loop point in memory does: 0 is the end of the sound), and a
// count beyond 64 bits stops at the largest of its sign rather than wrapping round to the start.
int64_t FramesOf(double seconds, int32_t frequency) {
    const double f = double(frequency) * seconds;
    if (std::isnan(f)) return 0;
    // The conversion of a double outside the int64_t range is undefined, so both limits are tested
    // before the cast below. At 44,100 Hz, 1.5 seconds gives 66,150 frames.
    constexpr double kLimit = 9.2e18;  // just inside the 64-bit range
    if (f >= kLimit) return INT64_MAX;
    if (f <= -kLimit) return INT64_MIN;
    return int64_t(f);
}

}  // namespace

// The memory callbacks over a stream's data, size and read offset.
struct StreamCallbacks {
    // The result is a byte count, which equals fread's item count when size is 1.
    static size_t Read(void* destination, size_t size, size_t count, void* source) {
        auto* s = static_cast<CompressedAudioStream*>(source);
        const uint64_t want = uint64_t(size) * count;
        // A request is cut to what remains: with 100 bytes of data and the offset at 90, asking
        // for 4096 copies 10. At the end it copies nothing and returns 0, which the decoder takes
        // as the end of the data.
        const int64_t left = s->m_dataSize - s->m_readOffset;
        const size_t n = size_t(std::min<uint64_t>(want, left > 0 ? uint64_t(left) : 0));
        if (n) std::memcpy(destination, static_cast<const uint8_t*>(s->m_data) + s->m_readOffset, n);
        s->m_readOffset += int64_t(n);
        return n;
    }
    static int Seek(void* source, ogg_int64_t offset, int origin) {
        auto* s = static_cast<CompressedAudioStream*>(source);
        int64_t to;
        if (origin == kSeekSet)
            to = offset;
        else if (origin == kSeekCur)
            to = s->m_readOffset + offset;
        else if (origin == kSeekEnd)
            to = s->m_dataSize - offset;
        else
            return -1;
        // A target out of range parks the offset at the nearer end and reports failure, so the
        // offset stays between 0 and the data size, as the pointer arithmetic in Read needs.
        if (to > s->m_dataSize) {
            s->m_readOffset = s->m_dataSize;
            return -1;
        }
        if (to < 0) {
            s->m_readOffset = 0;
            return -1;
        }
        s->m_readOffset = to;
        return 0;
    }
    // The bytes belong to whoever created the stream, so there is nothing to release.
    static int Close(void*) { return 0; }
    static long Tell(void* source) { return long(static_cast<CompressedAudioStream*>(source)->m_readOffset); }
};

namespace {

// The host's file functions, copied once at the first file open.
ZQAL_FilesystemCallbacks s_fileCallbacks;
std::once_flag s_fileCallbacksOnce;

size_t HostRead(void* p, size_t size, size_t count, void* file) { return s_fileCallbacks.read(p, size, count, file); }
int HostSeek(void* file, ogg_int64_t offset, int origin) { return s_fileCallbacks.seek(file, offset, origin); }
int HostClose(void* file) { return s_fileCallbacks.close(file); }
long HostTell(void* file) { return long(s_fileCallbacks.tell(file)); }

ov_callbacks FileCallbacks() {
    // Later changes to g_HostFilesystem do not reach the decoder's callbacks, whereas the direct
    // calls in this file read the global each time.
    std::call_once(s_fileCallbacksOnce, [] { s_fileCallbacks = g_HostFilesystem; });
    return ov_callbacks{HostRead, HostSeek, HostClose, HostTell};
}

// After a failed open the decoder may still hold what it read of the headers: it is cleared without closing the
// data source, which the caller owns.
void ClearFailedOpen(OggVorbis_File* vf) {
    vf->datasource = nullptr;
    ov_clear(vf);
}

ov_callbacks MemoryCallbacks() {
    return ov_callbacks{StreamCallbacks::Read, StreamCallbacks::Seek, StreamCallbacks::Close, StreamCallbacks::Tell};
}

// Steps of reading the stream information; a failure goes to the stream when there is one, else to the log.
bool ReadInfo(OggVorbis_File* vf, StreamInfo& out, int64_t* encoded, int64_t* frames, std::string* error) {
    auto fail = [error](const char* text) {
        if (error)
            *error = text;
        else
            Host_Log(2, "%s", text);
        return false;
    };
    // With -1 the decoder describes the current logical stream here, while the two totals below
    // cover the whole physical stream.
    vorbis_info* info = ov_info(vf, -1);
    if (info == nullptr) return fail("Failed to retrieve vorbis info\n");
    if (info->rate < 1) return fail("Sample rate was invalid\n");
    if (info->channels < 1) return fail("Number of channels was invalid\n");
    const int64_t raw = ov_raw_total(vf, -1);
    // OV_EINVAL is itself negative, so it has to be tested before the check for an empty stream or
    // it would get the wrong message. The decoder answers with it when the source cannot seek.
    if (raw == OV_EINVAL) return fail("Failed to read the length of the encoded stream\n");
    if (raw <= 0) return fail("Encoded stream contained no data\n");
    const int64_t pcm = ov_pcm_total(vf, -1);
    if (pcm == OV_EINVAL) return fail("Failed to read the length of the decoded stream\n");
    if (pcm <= 0) return fail("Decoded stream contained no data\n");
    // The outputs are written only after all checks have passed, so a failure leaves them as they
    // were. For the duration, 88,200 frames at 44,100 Hz give 2.0 seconds.
    out.frequency = int32_t(std::min<long>(info->rate, 0x7FFFFFFF));
    out.channels = info->channels;
    out.duration = double(pcm) / double(out.frequency);
    if (encoded) *encoded = raw;
    if (frames) *frames = pcm;
    return true;
}

}  // namespace

const char* VorbisStream_ErrorText(int32_t code) {
    // The codes are the negative results of the Vorbis calls; -131, for one, is the OV_EINVAL
    // tested in ReadInfo. Callers pass them on unchanged.
    switch (code) {
    case -1: return "The call returned a 'false' status.\n";
    case -2: return "Reached end of file.\n";
    case -3:
        return "There was an interruption in the data (one of: garbage between pages, loss of sync followed by "
               "recapture, or a corrupt page)\n";
    case -128: return "A read from media returned an error.\n";
    case -129: return "Internal logic fault; indicates a bug or heap/stack corruption.\n";
    case -130: return "The bitstream makes use of a feature not implemented in this library version.\n";
    case -131: return "Invalid argument value.\n";
    case -132: return "Bitstream/page/packet is not Vorbis data.\n";
    case -133: return "Invalid Vorbis bitstream header.\n";
    case -134: return "Vorbis version mismatch.\n";
    case -135: return "Packet data submitted to vorbis_synthesis is not audio data.\n";
    case -136: return "Invalid packet submitted to vorbis_synthesis.\n";
    case -137:
        return "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt.\n";
    case -138: return "Bitstream is not seekable.\n";
    default: return "Unknown error code.\n";
    }
}

// ---- loop points (shared)

void CompressedAudioStream::SetLoopStart(double seconds) {
    // A start inside the sound but at or past the loop end moves to the frame before that end:
    // with 1000 frames and an end of 600, 700 becomes 599. The max with 0 keeps an empty sound
    // from getting a start of -1.
    const int64_t f = FramesOf(seconds, m_info.frequency);
    if (f >= m_totalFrames)
        m_loopStart = std::max<int64_t>(m_totalFrames - 1, 0);
    else if (f < 0)
        m_loopStart = 0;
    else if (f >= m_loopEnd)
        m_loopStart = std::max<int64_t>(m_loopEnd - 1, 0);
    else
        m_loopStart = f;
    UpdateLoopState();
}

void CompressedAudioStream::SetLoopEnd(double seconds) {
    const int64_t f = FramesOf(seconds, m_info.frequency);
    // Frame 0 stands for the end of the sound, and a positive time shorter than one frame also
    // truncates to 0. The end is exclusive: with a start of 300, a requested end of 200 becomes
    // 301, which leaves a loop of one frame.
    if (f == 0)
        m_loopEnd = m_totalFrames;
    else if (f > m_totalFrames)
        m_loopEnd = m_totalFrames;
    else if (f < 0)
        m_loopEnd = 1;
    else if (f <= m_loopStart)
        m_loopEnd = std::min(m_totalFrames, m_loopStart + 1);
    else
        m_loopEnd = f;
    UpdateLoopState();
}

void CompressedAudioStream::UpdateLoopState() {
    // Only an ended stream can be revived, when frames remain after the play position or looping
    // applies there. A failed or closed stream keeps its state.
    if (m_state != kStreamEnded) return;
    if (m_playPosition < m_totalFrames || (m_looping && IsInLoopRegion())) m_state = kStreamOpen;
}

// ---- Vorbis

VorbisStream::VorbisStream() : m_decoder(new VorbisDecoder()) {}
// A stream dropped while its decoder is open (a voice released before its stream was closed) frees the decoder's
// state too.
VorbisStream::~VorbisStream() {
    if (m_decoderOpen) ov_clear(&m_decoder->file);
    delete m_decoder;
}

void VorbisStream::Close() {
    // ov_clear also runs the close callback, which closes the host's file for a file stream and
    // does nothing for a memory stream. The flag keeps a second Close from clearing the decoder
    // again.
    if (m_decoderOpen) ov_clear(&m_decoder->file);
    m_decoderOpen = false;
    m_state = kStreamClosed;
}

void VorbisStream::SetError(const char* text) {
    // The decoder is released as in Close, so code that fails in the middle of a read or seek can
    // simply return after this call.
    if (m_decoderOpen) ov_clear(&m_decoder->file);
    m_decoderOpen = false;
    m_state = kStreamFailed;
    m_errorText = text ? text : "";
}

void VorbisStream::ReadInfoAfterOpen() {
    std::string error;
    int64_t encoded = 0, frames = 0;
    // The state is already kStreamOpen at this point; SetError turns it into kStreamFailed, so
    // callers of Open must look at the state afterwards.
    if (!ReadInfo(&m_decoder->file, m_info, &encoded, &frames, &error)) return SetError(error.c_str());
    m_dataSize = encoded;
    m_totalFrames = frames;
    // Until SetLoopEnd is called, the loop runs to the last frame.
    m_loopEnd = frames;
}

VorbisMemoryStream::VorbisMemoryStream(const void* data, int64_t size) {
    // The pointer is kept and the bytes are not copied, so they must outlive the stream. The cast
    // only fits the shared void* field; the memory callbacks never write through it.
    m_data = const_cast<void*>(data);
    m_dataSize = size;
}

void VorbisMemoryStream::Open() {
    m_state = kStreamOpening;
    m_readOffset = 0;
    // The stream itself is the data source, and the callbacks work on its fields, so it must stay
    // at the same address while the decoder is open. The null pointer and 0 say that no bytes were
    // read ahead.
    const int r = ov_open_callbacks(this, &m_decoder->file, nullptr, 0, MemoryCallbacks());
    if (r < 0) {
        ClearFailedOpen(&m_decoder->file);
        return SetError(VorbisStream_ErrorText(r));
    }
    // Set before the information is read, because SetError clears the decoder only when this flag
    // is on.
    m_decoderOpen = true;
    m_state = kStreamOpen;
    ReadInfoAfterOpen();
}

VorbisFileStream::VorbisFileStream(const char* path) : m_path(path ? path : "") {}

namespace {

struct OpenResult {
    void* file = nullptr;
};
int32_t OpenSucceeded(void* file, void* user) {
    static_cast<OpenResult*>(user)->file = file;
    return 0;
}
int32_t OpenFailed(void*) { return -1; }

// The host opens the path; null when it could not.
void* HostOpen(const char* path) {
    OpenResult result;
    if (g_HostFilesystem.open == nullptr) return nullptr;
    // The host has to call one of the two callbacks before open returns, since the result lives in
    // this stack frame and is read right after. On failure the pointer stays null.
    g_HostFilesystem.open(path, &result, OpenSucceeded, OpenFailed);
    return result.file;
}

}  // namespace

void VorbisFileStream::Open() {
    m_state = kStreamOpening;
    void* file = HostOpen(m_path.c_str());
    if (file == nullptr) return SetError("Failed to open file stream");
    const int r = ov_open_callbacks(file, &m_decoder->file, nullptr, 0, FileCallbacks());
    if (r < 0) {
        ClearFailedOpen(&m_decoder->file);
        // The decoder did not close the file, as its data source was set to null, so it is closed
        // here.
        g_HostFilesystem.close(file);
        return SetError(VorbisStream_ErrorText(r));
    }
    m_data = file;
    // From here the decoder owns closing the file: a failure in ReadInfoAfterOpen reaches
    // HostClose through ov_clear.
    m_decoderOpen = true;
    m_state = kStreamOpen;
    ReadInfoAfterOpen();
}

void VorbisStream::Read(PcmData& block) {
    // Decoded samples are 16-bit, hence 2 bytes per channel. The stream must have opened
    // successfully, since ReadInfo then guarantees at least one channel and the divisions below
    // never see 0.
    const int64_t frameBytes = int64_t(m_info.channels) * 2;
    block.SetFormat(uint32_t(m_info.frequency), uint32_t(m_info.channels), 2);
    // A mark ties a frame index in the block to a position in the sound. One is set at the start,
    // and another after each loop jump, where the two stop advancing together.
    block.AddPositionMark(int64_t(block.GetSize()) / frameBytes, m_playPosition);
    for (;;) {
        // The decoder writes whole frames only and answers a request for less than one as it does the end of the
        // data: a block whose free space holds no whole frame (16384 bytes of 6 or 7 channels) is full.
        int64_t space = int64_t(block.GetFreeSpace()) / frameBytes * frameBytes;
        // With 6 channels a frame takes 12 bytes: 16,384 bytes hold 1365 frames, or 16,380 bytes,
        // and the 4 left over end the loop here.
        if (space < 1) return;
        // Stops the request at the loop end, so that no sound beyond it gets into the block: at
        // frame 900 with an end of 1000, at most 100 frames are asked for.
        if (m_looping && IsInLoopRegion()) space = std::min(space / frameBytes, m_loopEnd - m_playPosition) * frameBytes;
        // ov_read may return less than was asked, which is why it is called in a loop. The cap
        // keeps the length within an int.
        const long n = ov_read(&m_decoder->file, reinterpret_cast<char*>(block.GetWritePointer()),
                               int(std::min<int64_t>(space, 1 << 30)), nullptr);
        if (n == 0) {
            m_state = kStreamEnded;
            return;
        }
        if (n < 0) return SetError(VorbisStream_ErrorText(int32_t(n)));
        const int64_t before = m_playPosition, loopEnd = m_loopEnd;
        block.Advance(uint64_t(n));
        m_playPosition = ov_pcm_tell(&m_decoder->file);
        // Only a read that crosses the end jumps back. Playback that was already past the loop
        // end, for example after a seek, runs on to the end of the sound.
        if (m_looping && before < loopEnd && m_playPosition >= loopEnd) {
            const int r = ov_pcm_seek(&m_decoder->file, m_loopStart);
            if (r < 0) return SetError(VorbisStream_ErrorText(r));
            m_playPosition = ov_pcm_tell(&m_decoder->file);
            // With a loop from 200 to 1000 and a block begun at frame 900, the marks are block
            // frame 0 at 900 and block frame 100 at 200. A short loop can add several marks to one
            // block.
            block.AddPositionMark(int64_t(block.GetSize()) / frameBytes, m_playPosition);
        }
    }
}

void VorbisStream::Seek(double seconds) {
    const int64_t target = FramesOf(seconds, m_info.frequency);
    if (target == m_playPosition) return;
    if (!m_decoderOpen) return;
    const int r = ov_pcm_seek(&m_decoder->file, target);
    // ov_pcm_seek refuses a target outside the sound, and that refusal puts the stream in the
    // failed state.
    if (r < 0) return SetError(VorbisStream_ErrorText(r));
    m_playPosition = ov_pcm_tell(&m_decoder->file);
    // A seek back from the end makes an ended stream readable again.
    UpdateLoopState();
}

// ---- WAV files

namespace {

// An item size of 1 makes the result a byte count, which the callers compare with the length they
// asked for.
size_t FileRead(void* p, size_t n, void* file) { return g_HostFilesystem.read(p, 1, n, file); }

}  // namespace

bool WavHeader_Parse(WavHeader& h, void* file) {
    auto fail = [&h](const char* text) {
        // The file is not closed on failure; that stays with the caller, which passed it in.
        h.errorText = text;
        h.file = nullptr;
        return false;
    };
    uint8_t riff[12];
    if (FileRead(riff, 12, file) < 12) return fail("Failed to read RIFF header\n");
    // Fields are copied out byte by byte instead of being read through a cast pointer, which
    // avoids misaligned access. The numbers are taken in the machine's own byte order, which must
    // be little-endian as in the file.
    std::memcpy(h.riffId, riff, 4);
    std::memcpy(&h.riffSize, riff + 4, 4);
    std::memcpy(h.waveId, riff + 8, 4);
    if (std::memcmp(h.riffId, "RIFF", 4) != 0) return fail("File is not of RIFF format\n");
    // The RIFF size counts the 4 bytes of the WAVE id, so a smaller value cannot be right.
    if (h.riffSize < 4) return fail("RIFF chunk size is invalid\n");
    if (std::memcmp(h.waveId, "WAVE", 4) != 0) return fail("File is not of WAV format\n");
    bool haveFormat = false, haveData = false;
    while (!(haveFormat && haveData)) {
        uint8_t head[8];
        // The end of the file is not an error in itself: the checks after the loop report which
        // chunk was missing.
        if (FileRead(head, 8, file) < 8) break;
        uint32_t size;
        std::memcpy(&size, head + 4, 4);
        if (std::memcmp(head, "fmt", 3) == 0) {
            uint8_t f[16];
            if (FileRead(f, 16, file) < 16) return fail("Failed to read 'fmt' subchunk\n");
            std::memcpy(&h.formatTag, f, 2);
            std::memcpy(&h.channels, f + 2, 2);
            std::memcpy(&h.frequency, f + 4, 4);
            std::memcpy(&h.byteRate, f + 8, 4);
            std::memcpy(&h.blockAlign, f + 12, 2);
            std::memcpy(&h.bitsPerSample, f + 14, 2);
            if (h.formatTag != 1) return fail("Invalid 'fmt' subchunk: Format is not uncompressed PCM\n");
            if (h.channels != 1 && h.channels != 2)
                return fail("Invalid 'fmt' subchunk: Number of channels is not supported\n");
            static const uint32_t rates[] = {5512, 11025, 22050, 32000, 44100, 48000};
            if (std::find(std::begin(rates), std::end(rates), h.frequency) == std::end(rates))
                return fail("Invalid 'fmt' subchunk: Sample rate is not supported\n");
            if (h.bitsPerSample != 8 && h.bitsPerSample != 16)
                return fail("Invalid 'fmt' subchunk: Bit depth is not supported\n");
            // 16-bit stereo at 44,100 Hz must give a byte rate of 176,400 and a block align of 4.
            // With the checks above, the block align of an accepted header is 1, 2 or 4, so later
            // divisions by it are sound.
            if (h.byteRate != uint32_t(h.channels) * h.frequency * (h.bitsPerSample / 8u))
                return fail("Invalid 'fmt' subchunk: Byte rate is invalid\n");
            if (h.blockAlign != (h.bitsPerSample / 8u) * h.channels)
                return fail("Invalid 'fmt' subchunk: Block align is invalid\n");
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            h.dataSize = size;
            // The chunk header has just been read, so the file stands at the first sample. Read
            // and Seek convert between file offsets and frames from this point.
            h.dataOffset = uint32_t(g_HostFilesystem.tell(file));
            haveData = true;
        } else {
            if (g_HostFilesystem.seek(file, int64_t(size), kSeekCur) != 0) break;
        }
    }
    if (!haveFormat) return fail("Failed to find 'fmt' subchunk\n");
    if (!haveData) return fail("Failed to find 'data' subchunk\n");
    h.file = file;
    return true;
}

WavFileStream::WavFileStream(const char* path) : m_path(path ? path : "") {}

void WavFileStream::Open() {
    m_state = kStreamOpening;
    void* file = HostOpen(m_path.c_str());
    if (file == nullptr) return SetError("Failed to open file stream\n");
    m_header = WavHeader{};
    if (!WavHeader_Parse(m_header, file)) {
        // m_data does not hold this file yet, so SetError would not close it.
        g_HostFilesystem.close(file);
        return SetError(m_header.errorText.c_str());
    }
    m_data = file;
    m_state = kStreamOpen;
    m_info.frequency = int32_t(m_header.frequency);
    m_info.channels = m_header.channels;
    m_info.duration = double(m_header.dataSize) / (double(m_header.blockAlign) * double(m_header.frequency));
    // The integer division drops an incomplete last frame: 1002 bytes at 4 per frame give 250
    // frames.
    m_totalFrames = m_header.dataSize / m_header.blockAlign;
    // Here this field counts frames, while the Vorbis streams keep a byte count in it.
    m_dataSize = m_totalFrames;
    m_loopEnd = m_totalFrames;
}

void WavFileStream::Close() {
    if (m_data) g_HostFilesystem.close(m_data);
    m_data = nullptr;
    m_header = WavHeader{};
    m_state = kStreamClosed;
}

void WavFileStream::SetError(const char* text) {
    const std::string keep = text ? text : "";  // text may be the header's own, which the close clears
    if (m_data) g_HostFilesystem.close(m_data);
    m_data = nullptr;
    m_header = WavHeader{};
    m_state = kStreamFailed;
    m_errorText = keep;
}

void WavFileStream::Read(PcmData& block) {
    const int64_t frameBytes = m_header.blockAlign;
    // Also guards the divisions by frameBytes below.
    if (m_data == nullptr || frameBytes < 1) return SetError("Failed to open file stream\n");
    block.SetFormat(uint32_t(m_info.frequency), uint32_t(m_info.channels), m_header.bitsPerSample / 8u);
    block.AddPositionMark(int64_t(block.GetSize()) / frameBytes, m_playPosition);
    for (;;) {
        // There is no rounding to whole frames as in VorbisStream::Read: a frame has 1, 2 or 4
        // bytes, and the 16,384 bytes of a queue block are a multiple of each.
        int64_t space = int64_t(block.GetFreeSpace());
        if (space < 1) return;
        if (m_looping && IsInLoopRegion()) space = std::min(space / frameBytes, m_loopEnd - m_playPosition) * frameBytes;
        // Keeps the read inside the data chunk, since chunks that follow it would otherwise be
        // played as sound. At the last frame the space becomes 0 and the stream ends.
        space = std::min(space, (m_totalFrames - m_playPosition) * frameBytes);
        if (space <= 0) {
            m_state = kStreamEnded;
            return;
        }
        const size_t n = FileRead(block.GetWritePointer(), size_t(space), m_data);
        // The file can be shorter than its header says, and that counts as a normal end.
        if (n == 0) {
            m_state = kStreamEnded;
            return;
        }
        const int64_t before = m_playPosition, loopEnd = m_loopEnd;
        block.Advance(n);
        // With the data at byte 44 and 4 bytes per frame, a file offset of 4044 is frame 1000.
        m_playPosition = (g_HostFilesystem.tell(m_data) - int64_t(m_header.dataOffset)) / frameBytes;
        if (m_looping && before < loopEnd && m_playPosition >= loopEnd) {
            // The reverse conversion: a loop start of 200 seeks to byte 844. The position is then
            // read back from the file, not assumed.
            g_HostFilesystem.seek(m_data, int64_t(m_header.dataOffset) + frameBytes * m_loopStart, kSeekSet);
            m_playPosition = (g_HostFilesystem.tell(m_data) - int64_t(m_header.dataOffset)) / frameBytes;
            block.AddPositionMark(int64_t(block.GetSize()) / frameBytes, m_playPosition);
        }
    }
}

void WavFileStream::Seek(double seconds) {
    const int64_t target = FramesOf(seconds, m_info.frequency);
    // A closed or failed stream has no file and a blank header, so leaving here also avoids
    // dividing by its block align.
    if (target == m_playPosition || m_data == nullptr) return;
    // A target whose byte offset would not fit in 64 bits asks for the farthest offset that does.
    const int64_t align = m_header.blockAlign, limit = (INT64_MAX - int64_t(m_header.dataOffset)) / align;
    g_HostFilesystem.seek(m_data, int64_t(m_header.dataOffset) + align * std::clamp(target, -limit, limit), kSeekSet);
    // The seek's result is not tested; the position is taken from where the file now stands. If
    // that is past the last frame, the next Read ends the stream.
    m_playPosition = (g_HostFilesystem.tell(m_data) - int64_t(m_header.dataOffset)) / m_header.blockAlign;
    UpdateLoopState();
}

// ---- probes and whole decodes

bool VorbisMemoryStream_Probe(const void* data, int64_t size, StreamInfo& out) {
    VorbisMemoryStream stream(data, size);
    stream.Open();
    const bool ok = stream.IsOpen();
    if (ok) {
        // Copied only on success, so a failed probe leaves the caller's value alone.
        out = stream.Info();
        stream.Close();
    } else {
        Host_Log(2, "%s", stream.GetErrorText().c_str());
    }
    return ok;
}

bool VorbisFileStream_ProbeFile(const char* path, StreamInfo& out) {
    void* file = HostOpen(path);
    if (file == nullptr) {
        Host_Log(2, "Error: Failed to open file stream\n");
        return false;
    }
    VorbisDecoder decoder;
    const int r = ov_open_callbacks(file, &decoder.file, nullptr, 0, FileCallbacks());
    if (r < 0) {
        ClearFailedOpen(&decoder.file);
        g_HostFilesystem.close(file);
        Host_Log(2, "Error: Failed to open file stream: %s", VorbisStream_ErrorText(r));
        return false;
    }
    StreamInfo info;
    // Without an error string ReadInfo logs the failure itself, so nothing more is logged here.
    const bool ok = ReadInfo(&decoder.file, info, nullptr, nullptr, nullptr);
    if (ok) out = info;
    // This closes the host's file too, through HostClose, on success and failure alike; a separate
    // close would be a second one.
    ov_clear(&decoder.file);
    return ok;
}

bool WavFileStream_ProbeFile(const char* path, StreamInfo& out) {
    void* file = HostOpen(path);
    if (file == nullptr) {
        Host_Log(2, "Error: Failed to open file stream\n");
        return false;
    }
    WavHeader header{};
    if (!WavHeader_Parse(header, file)) {
        g_HostFilesystem.close(file);
        Host_Log(2, "Error: Failed to open file stream: %s\n", header.errorText.c_str());
        return false;
    }
    out.frequency = int32_t(header.frequency);
    out.channels = header.channels;
    out.duration = double(header.dataSize) / (double(header.blockAlign) * double(header.frequency));
    // Only the header was needed, and no stream owns the file, so both ways out after a successful
    // open close it.
    g_HostFilesystem.close(file);
    return true;
}

void DecodeVorbisMemory(PcmData*& out, const void* data, int64_t size) {
    // Stays null on each failure path, so callers can test the pointer alone.
    out = nullptr;
    VorbisMemoryStream stream(data, size);
    stream.Open();
    if (!stream.IsOpen()) {
        Host_Log(2, "%s", stream.GetErrorText().c_str());
        return;
    }
    // Sized for the whole sound in 16-bit samples: 88,200 stereo frames take 352,800 bytes. A
    // single Read can then decode everything, as it loops until no whole frame fits.
    const uint64_t bytes = uint64_t(stream.Info().channels) * uint64_t(stream.TotalFrames()) * 2;
    auto* samples = static_cast<uint8_t*>(Host_Alloc(size_t(bytes)));
    if (samples == nullptr) {
        stream.Close();
        return;
    }
    auto* block = new PcmData(samples, bytes, 0xFFFFFFFFu);
    stream.Read(*block);
    if (stream.GetState() == kStreamFailed) {
        Host_Log(2, "%s", stream.GetErrorText().c_str());
        // The block and its samples are separate allocations and both are released here; on
        // success both pass to the caller.
        delete block;
        Host_Free(samples);
        return;
    }
    // A mismatch is only logged, and the block is still handed out with what was decoded.
    if (block->GetFreeSpace() != 0 || stream.PlayPosition() != stream.TotalFrames())
        Host_Log(3, "Warning: Memory stream did not finish where expected\n");
    stream.Close();
    out = block;
}

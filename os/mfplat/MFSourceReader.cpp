/*
 * Reads a media file through FFmpeg and hands out its first video stream as BGR0 pictures and its
 * first audio stream as 16-bit PCM, with times in 100-ns units. Packets go from the demuxer to one
 * of two decoders; the frames are converted and queued, and MFSourceReader_ReadSample empties that
 * queue before it reads further. Creating the media source comes first, because it loads the
 * function table the rest calls through. A stream gives samples only once its output has been set.
 * Seeking discards the queue and what the decoders hold.
 */
#include "os/mfplat/MFSourceReader.h"

#include <algorithm>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <iterator>

#include "os/kernel32/OS_Library.h"

namespace {

// FFmpeg is loaded when a game first opens a video; every other call of this file comes after that open.
#define FFMPEG_FUNCTIONS(X) X(av_channel_layout_compare) X(av_channel_layout_copy) X(av_channel_layout_default) \
    X(av_channel_layout_uninit) X(av_dict_free) X(av_dict_set) X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) \
    X(av_log_set_level) X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(av_read_frame) X(av_rescale_q) \
    X(av_seek_frame) X(avcodec_alloc_context3) X(avcodec_find_decoder) X(avcodec_flush_buffers) \
    X(avcodec_free_context) X(avcodec_open2) X(avcodec_parameters_to_context) X(avcodec_receive_frame) \
    X(avcodec_send_packet) X(avformat_close_input) X(avformat_find_stream_info) X(avformat_open_input) \
    X(swr_alloc_set_opts2) X(swr_convert) X(swr_free) X(swr_get_out_samples) X(swr_init) X(sws_freeContext) \
    X(sws_getCachedContext) X(sws_scale)
// The one X list makes both these members and the symbol table below, so a function added to the
// list appears in both.
struct LibraryFunctions {
    FFMPEG_FUNCTIONS(OS_LIBRARY_MEMBER)
};
LibraryFunctions s_av;
// Dependency order: avutil comes first because the other libraries need it. The null ends the
// list.
const char* const kFFmpegFiles[] = {TAVELL_SONAME_AVUTIL,   TAVELL_SONAME_SWRESAMPLE, TAVELL_SONAME_SWSCALE,
                                    TAVELL_SONAME_AVCODEC,  TAVELL_SONAME_AVFORMAT,   nullptr};
const OS_LibrarySymbol kFFmpegSymbols[] = {FFMPEG_FUNCTIONS(OS_LIBRARY_SYMBOL)};
OS_LazyLibrary s_ffmpeg{"Video playback", kFFmpegFiles, kFFmpegSymbols, std::size(kFFmpegSymbols), &s_av};

constexpr AVRational kHundredNanoseconds = {1, 10000000};
// The largest frame side taken: larger frames are refused as corrupt rather than allocated.
constexpr int kLargestFrameSide = 16384;
// Range of the PCM output rate: a 96000 Hz stream is delivered at 48000 Hz.
constexpr int kLowestRate = 8000, kHighestRate = 48000;
// What a source frame may hold to be resampled: damaged streams can claim rates whose resampling filter would take
// minutes to build, or more channels than the resampler takes. Frames outside these are dropped.
// Bytes past a frame's last pixel that the scaler may write.
constexpr size_t kScalerSlack = 256;
constexpr int kLowestSourceRate = 1000, kHighestSourceRate = 384000, kMostSourceChannels = 64;

// index and codec are set together by Decoder_Open; -1 and null mean that the file has no usable
// stream of this type.
struct Decoder {
    int index = -1;
    AVCodecContext* codec = nullptr;
    int64_t nextTime = 0; // where a sample without a time stamp starts
};

// A converted sample waiting for MFSourceReader_ReadSample. The queue owns it until then, and
// sample is not null because Receive queues only conversions that succeeded.
struct PendingSample {
    DWORD stream;
    DWORD flags;
    MFSample* sample;
};

// FFmpeg accepts a null context here and nulls the pointer, so a decoder that was never opened can
// be passed too.
void Decoder_Free(Decoder& d) {
    s_av.avcodec_free_context(&d.codec);
    d.index = -1;
}

// Opens the decoder of the first stream of the type; false when there is none or it cannot be decoded.
bool Decoder_Open(AVFormatContext* fmt, AVMediaType type, Decoder& d) {
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVCodecParameters* par = fmt->streams[i]->codecpar;
        if (par->codec_type != type)
            continue;
        const AVCodec* codec = s_av.avcodec_find_decoder(par->codec_id);
        // The first stream of the type decides: when it cannot be decoded, later ones are not
        // tried.
        if (!codec)
            return false;
        // These are the sizes the file claims. VideoSample checks again, since a decoded frame may
        // differ from them.
        if (type == AVMEDIA_TYPE_VIDEO &&
            (par->width <= 0 || par->height <= 0 || par->width > kLargestFrameSide || par->height > kLargestFrameSide))
            return false;
        if (type == AVMEDIA_TYPE_AUDIO && (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0))
            return false;
        AVCodecContext* c = s_av.avcodec_alloc_context3(codec);
        if (!c)
            return false;
        if (s_av.avcodec_parameters_to_context(c, par) < 0 || s_av.avcodec_open2(c, codec, nullptr) < 0) {
            s_av.avcodec_free_context(&c);
            return false;
        }
        // Gives the decoder the unit in which the packets' time stamps count.
        c->pkt_timebase = fmt->streams[i]->time_base;
        d.index = int(i);
        d.codec = c;
        return true;
    }
    return false;
}

} // namespace

struct MFMediaSource {
    AVFormatContext* fmt = nullptr;
};

// Owns the source, both decoders, the converters and the queued samples. packet and frame are
// single buffers used over and over, so each must be unreferenced before it is filled again.
// draining is set before ended, and only a seek clears them.
struct MFSourceReader {
    MFMediaSource* source = nullptr;
    Decoder video, audio;
    bool videoOutput = false;
    int width = 0, height = 0; // the current video type's frame size
    SwsContext* scale = nullptr;
    SwrContext* resample = nullptr;
    int resampleRate = 0, resampleFormat = -1; // the source frames the resampler was made for
    AVChannelLayout resampleLayout{};
    int audioChannels = 0, audioRate = 0; // the PCM output
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::deque<PendingSample> pending;
    bool draining = false; // the file has been read to its end; the decoders give what they hold
    // Set once the decoders have been drained; the queue may still hold samples then.
    bool ended = false;
};

HRESULT MFCreateMediaSourceFromURL(const char* path, MFMediaSource** out) {
    if (!path || !out)
        return E_INVALIDARG;
    *out = nullptr;
    // Must precede the first call through s_av, whose pointers are filled by this load.
    if (!OS_LazyLibrary_Load(s_ffmpeg))
        return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
    s_av.av_log_set_level(AV_LOG_QUIET);
    // Only plain files: a game's path never reaches the network or another protocol.
    AVDictionary* options = nullptr;
    s_av.av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* fmt = nullptr;
    const int r = s_av.avformat_open_input(&fmt, path, nullptr, &options);
    // The open leaves the options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    s_av.av_dict_free(&options);
    // A failed open has already freed the context, so there is nothing to close.
    if (r < 0)
        return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
    // Reads ahead to fill in stream parameters that the header lacks. The packets it read are
    // buffered and still come out of av_read_frame.
    if (s_av.avformat_find_stream_info(fmt, nullptr) < 0 || fmt->nb_streams == 0) {
        s_av.avformat_close_input(&fmt);
        return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
    }
    *out = new MFMediaSource{fmt};
    return S_OK;
}

void MFMediaSource_Release(MFMediaSource* source) {
    if (!source)
        return;
    s_av.avformat_close_input(&source->fmt);
    delete source;
}

// Takes over the source whatever the result: it is released on failure too, so the caller must not
// release it after this call. A file without a decodable stream still gives a reader; the calls
// for the missing stream then return MF_E_INVALIDSTREAMNUMBER.
HRESULT MFCreateSourceReaderFromMediaSource(MFMediaSource* source, MFSourceReader** out) {
    if (!source || !out) {
        MFMediaSource_Release(source);
        return E_INVALIDARG;
    }
    auto* r = new MFSourceReader;
    r->source = source;
    r->packet = s_av.av_packet_alloc();
    r->frame = s_av.av_frame_alloc();
    if (!r->packet || !r->frame) {
        // Works on a half-built reader, because the FFmpeg free functions accept null, and it
        // releases the source as well.
        MFSourceReader_Release(r);
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    AVFormatContext* fmt = source->fmt;
    if (Decoder_Open(fmt, AVMEDIA_TYPE_VIDEO, r->video)) {
        r->width = r->video.codec->width;
        r->height = r->video.codec->height;
    }
    Decoder_Open(fmt, AVMEDIA_TYPE_AUDIO, r->audio);
    *out = r;
    return S_OK;
}

// Frees the samples still queued. Those already returned by MFSourceReader_ReadSample belong to
// the caller.
void MFSourceReader_Release(MFSourceReader* reader) {
    if (!reader)
        return;
    for (PendingSample& p : reader->pending)
        MFSample_Release(p.sample);
    Decoder_Free(reader->video);
    Decoder_Free(reader->audio);
    s_av.sws_freeContext(reader->scale);
    s_av.swr_free(&reader->resample);
    s_av.av_channel_layout_uninit(&reader->resampleLayout);
    s_av.av_packet_free(&reader->packet);
    s_av.av_frame_free(&reader->frame);
    MFMediaSource_Release(reader->source);
    delete reader;
}

// Stream numbers are those of the file and also count streams that are not decoded.
HRESULT MFSourceReader_GetNativeMajorType(MFSourceReader* reader, DWORD stream, DWORD typeIndex, MFMajorType* out) {
    if (!reader || !out)
        return E_INVALIDARG;
    if (stream >= reader->source->fmt->nb_streams)
        return MF_E_INVALIDSTREAMNUMBER;
    // Each stream offers a single type, so index 1 already ends the enumeration.
    if (typeIndex > 0)
        return MF_E_NO_MORE_TYPES;
    switch (reader->source->fmt->streams[stream]->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        *out = MFMediaType_Video;
        break;
    case AVMEDIA_TYPE_AUDIO:
        *out = MFMediaType_Audio;
        break;
    default:
        *out = MFMediaType_Unknown;
        break;
    }
    return S_OK;
}

// Before the first frame this is the size the decoder was opened with; afterwards VideoSample
// keeps it at that of the latest frame.
HRESULT MFSourceReader_GetFrameSize(MFSourceReader* reader, uint32_t* width, uint32_t* height) {
    if (!reader || !width || !height)
        return E_INVALIDARG;
    if (reader->video.index < 0)
        return MF_E_INVALIDSTREAMNUMBER;
    *width = uint32_t(reader->width);
    *height = uint32_t(reader->height);
    return S_OK;
}

HRESULT MFSourceReader_SetVideoOutputRGB32(MFSourceReader* reader) {
    if (!reader)
        return E_INVALIDARG;
    if (reader->video.index < 0)
        return MF_E_INVALIDSTREAMNUMBER;
    // Until this is set, MFSourceReader_ReadSample drops video packets undecoded, so set it before
    // the first read.
    reader->videoOutput = true;
    return S_OK;
}

// Four bytes a pixel without padding: a width of 640 gives 2560. It is positive because
// VideoSample stores the top row first.
HRESULT MFSourceReader_GetDefaultStride(MFSourceReader* reader, int32_t* stride) {
    if (!reader || !stride)
        return E_INVALIDARG;
    if (reader->video.index < 0)
        return MF_E_INVALIDSTREAMNUMBER;
    if (!reader->videoOutput)
        return MF_E_ATTRIBUTENOTFOUND;
    *stride = reader->width * 4;
    return S_OK;
}

// Fills format with what will be delivered and switches audio on, since a nonzero audioChannels is
// what lets audio packets through. A 5.1 stream at 96000 Hz gives 2 channels, 48000 Hz, a block of
// 4 bytes and 192000 bytes a second.
HRESULT MFSourceReader_SetAudioOutputPCM(MFSourceReader* reader, WAVEFORMATEX* format) {
    if (!reader || !format)
        return E_INVALIDARG;
    if (reader->audio.index < 0)
        return MF_E_INVALIDSTREAMNUMBER;
    const AVCodecContext* c = reader->audio.codec;
    // More channels than two are mixed down to stereo: the play queues take one or two.
    reader->audioChannels = c->ch_layout.nb_channels == 1 ? 1 : 2;
    // Rates outside what the play queues take are resampled to the nearest one they do.
    reader->audioRate = std::clamp(c->sample_rate, kLowestRate, kHighestRate);
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = uint16_t(reader->audioChannels);
    format->nSamplesPerSec = uint32_t(reader->audioRate);
    format->wBitsPerSample = 16;
    format->nBlockAlign = uint16_t(reader->audioChannels * 2);
    format->nAvgBytesPerSec = format->nSamplesPerSec * format->nBlockAlign;
    format->cbSize = 0;
    return S_OK;
}

HRESULT MFSourceReader_GetDuration(MFSourceReader* reader, int64_t* duration) {
    if (!reader || !duration)
        return E_INVALIDARG;
    // FFmpeg counts this in microseconds: 2500000 becomes 25000000. An unknown length is reported
    // as 0.
    const int64_t d = reader->source->fmt->duration;
    *duration = d == AV_NOPTS_VALUE || d < 0 ? 0 : s_av.av_rescale_q(d, AV_TIME_BASE_Q, kHundredNanoseconds);
    return S_OK;
}

HRESULT MFSourceReader_GetCharacteristics(MFSourceReader* reader, DWORD* characteristics) {
    if (!reader || !characteristics)
        return E_INVALIDARG;
    // pb is null for formats that do their own input; these are reported as not seekable.
    const AVIOContext* pb = reader->source->fmt->pb;
    *characteristics = pb && (pb->seekable & AVIO_SEEKABLE_NORMAL) ? DWORD(MFMEDIASOURCE_CAN_SEEK) : 0u;
    return S_OK;
}

namespace {

// The frame's start in 100-ns units from the stream's start; frames without a time stamp follow the one before.
int64_t FrameTime(MFSourceReader* r, Decoder& d) {
    const AVStream* s = r->source->fmt->streams[d.index];
    const int64_t ts = r->frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE)
        return d.nextTime;
    // Streams may start at a nonzero stamp. With a time base of 1/90000, a start of 9000 and a
    // stamp of 99000, the frame lies 90000 ticks in, which is 10000000 units.
    const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
    return s_av.av_rescale_q(ts - start, s->time_base, kHundredNanoseconds);
}

// Converts the current frame into a new sample owned by the caller, or returns null when the frame
// is to be dropped.
MFSample* VideoSample(MFSourceReader* r, DWORD* flags) {
    const AVFrame* f = r->frame;
    if (f->width <= 0 || f->height <= 0 || f->width > kLargestFrameSide || f->height > kLargestFrameSide)
        return nullptr;
    // Streams can change size midway. The flag tells the caller to ask for frame size and stride
    // again before using the pixels.
    if (f->width != r->width || f->height != r->height) {
        r->width = f->width;
        r->height = f->height;
        *flags |= MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED;
    }
    // Hands back the same context while size and format stay the same, else frees it and makes
    // another, so the result must replace the old pointer. Both sizes are equal: only the pixel
    // format changes.
    r->scale = s_av.sws_getCachedContext(r->scale, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                    AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!r->scale)
        return nullptr;
    auto* s = new MFSample;
    // The scaler's vector code writes whole blocks of pixels, past the end of a line whose width is not a
    // multiple of its block: the buffer holds a block's slack beyond the last line, cut off afterwards.
    const size_t bytes = size_t(f->width) * size_t(f->height) * 4;
    // A 640x480 frame takes 1228800 bytes, so 1229056 are allocated and the later resize cuts them
    // back to 1228800.
    s->data.resize(bytes + kScalerSlack);
    uint8_t* planes[4] = {s->data.data(), nullptr, nullptr, nullptr};
    int strides[4] = {f->width * 4, 0, 0, 0};
    // The scaler returns the number of rows written; anything but the full height is a failure.
    if (s_av.sws_scale(r->scale, f->data, f->linesize, 0, f->height, planes, strides) != f->height) {
        delete s;
        return nullptr;
    }
    s->data.resize(bytes);
    const AVStream* st = r->source->fmt->streams[r->video.index];
#if LIBAVUTIL_VERSION_MAJOR >= 58
    const int64_t ticks = f->duration;
#else
    const int64_t ticks = f->pkt_duration;
#endif
    // Without a length of its own a frame lasts one period of the average rate: 30/1 gives 333333
    // units. av_inv_q is an inline function of FFmpeg's headers, which is why it is not called
    // through s_av.
    if (ticks > 0)
        s->duration = s_av.av_rescale_q(ticks, st->time_base, kHundredNanoseconds);
    else if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
        s->duration = s_av.av_rescale_q(1, av_inv_q(st->avg_frame_rate), kHundredNanoseconds);
    return s;
}

// Resamples the current frame into a new sample, or returns null when there is nothing to deliver.
// audioChannels is 0 until MFSourceReader_SetAudioOutputPCM was called.
MFSample* AudioSample(MFSourceReader* r) {
    AVFrame* f = r->frame;
    if (r->audioChannels == 0 || f->nb_samples <= 0)
        return nullptr;
    if (f->sample_rate < kLowestSourceRate || f->sample_rate > kHighestSourceRate ||
        f->ch_layout.nb_channels <= 0 || f->ch_layout.nb_channels > kMostSourceChannels)
        return nullptr;
    // A stream may change its rate, sample format or layout between frames: the resampler is made again for it,
    // since one made for fewer channels than a frame holds would read past its planes.
    if (r->resample && (f->sample_rate != r->resampleRate || f->format != r->resampleFormat ||
                        s_av.av_channel_layout_compare(&f->ch_layout, &r->resampleLayout) != 0))
        s_av.swr_free(&r->resample);
    if (!r->resample) {
        AVChannelLayout outLayout;
        s_av.av_channel_layout_default(&outLayout, r->audioChannels);
        if (s_av.swr_alloc_set_opts2(&r->resample, &outLayout, AV_SAMPLE_FMT_S16, r->audioRate, &f->ch_layout,
                                AVSampleFormat(f->format), f->sample_rate, 0, nullptr) < 0 ||
            s_av.swr_init(r->resample) < 0) {
            // Also discards a resampler that was allocated but not initialised, and nulls the
            // pointer so that the next frame tries again.
            s_av.swr_free(&r->resample);
            return nullptr;
        }
        r->resampleRate = f->sample_rate;
        r->resampleFormat = f->format;
        s_av.av_channel_layout_uninit(&r->resampleLayout);
        // A layout can own memory, so it is copied by the library and not by assignment. Without
        // the copy the next frame could not be compared, hence the resampler goes too.
        if (s_av.av_channel_layout_copy(&r->resampleLayout, &f->ch_layout) < 0) {
            s_av.swr_free(&r->resample);
            return nullptr;
        }
    }
    // An upper bound that includes samples the resampler still holds from earlier frames; the
    // buffer is cut to the real count below.
    const int room = s_av.swr_get_out_samples(r->resample, f->nb_samples);
    if (room <= 0)
        return nullptr;
    auto* s = new MFSample;
    s->data.resize(size_t(room) * size_t(r->audioChannels) * 2);
    // The output format is interleaved, so one plane holds all channels.
    uint8_t* outPlanes[1] = {s->data.data()};
    // extended_data is used because data has only eight pointers, too few for planar audio with
    // more channels.
    const int n =
        s_av.swr_convert(r->resample, outPlanes, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    // Zero need not be an error: the resampler can keep the input and give it out with a later
    // frame.
    if (n <= 0) {
        delete s;
        return nullptr;
    }
    // 512 stereo samples at 48000 Hz take 2048 bytes and last 106667 units.
    s->data.resize(size_t(n) * size_t(r->audioChannels) * 2);
    s->duration = s_av.av_rescale_q(n, AVRational{1, r->audioRate}, kHundredNanoseconds);
    return s;
}

// Moves every frame the decoder has ready into the pending samples.
void Receive(MFSourceReader* r, Decoder& d) {
    // Compares addresses, so d must be the reader's own member and not a copy.
    const bool isVideo = &d == &r->video;
    // Stops when the decoder wants more input or is at its end. Emptying it each time leaves it
    // ready to take the next packet.
    while (s_av.avcodec_receive_frame(d.codec, r->frame) >= 0) {
        DWORD flags = 0;
        MFSample* s = isVideo ? VideoSample(r, &flags) : AudioSample(r);
        if (s) {
            s->time = FrameTime(r, d);
            // After a sample at 0 lasting 333333 units, a frame without a time stamp starts at
            // 333333.
            d.nextTime = s->time + s->duration;
            r->pending.push_back({DWORD(d.index), flags, s});
        }
        s_av.av_frame_unref(r->frame);
    }
}

// Flushing also takes a drained decoder out of its end state; without it, no packet would be
// accepted after a seek from the end.
void Flush(Decoder& d) {
    if (d.codec)
        s_av.avcodec_flush_buffers(d.codec);
    d.nextTime = 0;
}

} // namespace

// Each pass of the loop does one thing: deliver a queued sample, report the end, drain the
// decoders or read one packet. It loops because a packet may give no sample or several. The caller
// owns the returned sample. At the end the result is S_OK with a null sample and the end-of-stream
// flag, again on each call until a seek.
HRESULT MFSourceReader_ReadSample(MFSourceReader* reader, DWORD stream, DWORD* actualStream, DWORD* flags,
                                  int64_t* time, MFSample** sample) {
    if (!reader || !actualStream || !flags || !time || !sample)
        return E_INVALIDARG;
    if (stream != MF_SOURCE_READER_ANY_STREAM)
        return MF_E_INVALIDSTREAMNUMBER;
    *sample = nullptr;
    *flags = 0;
    *time = 0;
    MFSourceReader* r = reader;
    for (;;) {
        if (!r->pending.empty()) {
            const PendingSample p = r->pending.front();
            r->pending.pop_front();
            *actualStream = p.stream;
            *flags = p.flags;
            *time = p.sample->time;
            *sample = p.sample;
            return S_OK;
        }
        // Tested after the queue, so that the drained samples go out before the end is reported.
        if (r->ended) {
            *actualStream = DWORD(r->video.index >= 0 ? r->video.index : r->audio.index);
            *flags = MF_SOURCE_READERF_ENDOFSTREAM;
            return S_OK;
        }
        if (r->draining) {
            // A null packet tells a decoder that no more input follows, and it then releases the
            // frames it held back for reordering.
            for (Decoder* d : {&r->video, &r->audio})
                if (d->codec && s_av.avcodec_send_packet(d->codec, nullptr) >= 0)
                    Receive(r, *d);
            r->ended = true;
            continue;
        }
        // A read error is treated like the end of the file: what was decoded so far is still
        // delivered.
        if (s_av.av_read_frame(r->source->fmt, r->packet) < 0) {
            r->draining = true;
            continue;
        }
        // Packets of other streams, or of one whose output is not set, get no decoder and are
        // dropped. A missing stream's index of -1 matches no packet.
        Decoder* d = r->packet->stream_index == r->video.index && r->videoOutput     ? &r->video
                     : r->packet->stream_index == r->audio.index && r->audioChannels ? &r->audio
                                                                                     : nullptr;
        // A packet the decoder refuses (damaged data) is dropped; reading goes on with the next.
        if (d && s_av.avcodec_send_packet(d->codec, r->packet) >= 0)
            Receive(r, *d);
        // Needed for dropped packets as well, since the same packet is filled again; a decoder
        // keeps its own reference to the data.
        s_av.av_packet_unref(r->packet);
    }
}

// Seeks to the nearest point at or before position where decoding can start, so the first samples
// may be earlier than asked for.
HRESULT MFSourceReader_SetCurrentPosition(MFSourceReader* reader, int64_t position) {
    if (!reader || position < 0)
        return E_INVALIDARG;
    AVFormatContext* fmt = reader->source->fmt;
    // Stream -1 in the seek below means microseconds on the file's own time line: position
    // 50000000 gives 5000000, and a file starting at 1400000 is sought at 6400000.
    int64_t at = s_av.av_rescale_q(position, kHundredNanoseconds, AV_TIME_BASE_Q);
    if (fmt->start_time != AV_NOPTS_VALUE)
        at += fmt->start_time;
    if (s_av.av_seek_frame(fmt, -1, at, AVSEEK_FLAG_BACKWARD) < 0)
        return E_FAIL;
    // Done only after the seek succeeded, so a failed one leaves queue and decoders as they were.
    for (PendingSample& p : reader->pending)
        MFSample_Release(p.sample);
    reader->pending.clear();
    Flush(reader->video);
    Flush(reader->audio);
    // Lets a reader that had reached the end deliver samples again.
    reader->draining = false;
    reader->ended = false;
    return S_OK;
}

// Frees a sample together with its pixel or sound data; null does nothing.
void MFSample_Release(MFSample* sample) {
    delete sample;
}

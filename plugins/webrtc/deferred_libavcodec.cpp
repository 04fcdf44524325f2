// libwebrtc decodes H.264 through libavcodec and libavutil. Linked directly, they make the dynamic loader
// map them and some ninety codec and video acceleration libraries at every start of the client. These
// definitions take the place of the few entry points libwebrtc calls and forward to libavcodec (which
// brings its libavutil), opened through DeferredLibrary when the WebRTC engine is first made.
//
// The executable's own definitions win over the shared libraries', and with --as-needed the linker then
// leaves both out of the executable's dependencies. When the library cannot be opened, every entry point
// answers as libavcodec does for a codec it lacks (no decoder, no context, an error code) instead of
// stopping the process; libwebrtc's H.264 decoder does not survive a missing context, so the engine leaves
// H.264 out when openLibavcodec() fails.

#include "plugins/webrtc/deferred_libavcodec.h"

#include "plugins/webrtc/deferred_library.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <cerrno>

namespace {

using velmora::plugins::DeferredLibrary;

// Its libavutil comes with it: resolve() also finds libavutil's functions.
DeferredLibrary &libavcodec()
{
    static DeferredLibrary library("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR));
    return library;
}

template<typename Function>
Function *resolve(const char *name)
{
    return libavcodec().resolve<Function>(name);
}

constexpr int unavailable = AVERROR(ENOSYS);

} // namespace

void velmora::plugins::openLibavcodec()
{
    libavcodec().open();
}

extern "C" {

const AVCodec *avcodec_find_decoder(enum AVCodecID id)
{
    static auto *const real = resolve<decltype(avcodec_find_decoder)>("avcodec_find_decoder");
    return real ? real(id) : nullptr;
}

AVCodecContext *avcodec_alloc_context3(const AVCodec *codec)
{
    static auto *const real = resolve<decltype(avcodec_alloc_context3)>("avcodec_alloc_context3");
    return real ? real(codec) : nullptr;
}

void avcodec_free_context(AVCodecContext **context)
{
    static auto *const real = resolve<decltype(avcodec_free_context)>("avcodec_free_context");
    if (real)
        real(context);
}

int avcodec_open2(AVCodecContext *context, const AVCodec *codec, AVDictionary **options)
{
    static auto *const real = resolve<decltype(avcodec_open2)>("avcodec_open2");
    return real ? real(context, codec, options) : unavailable;
}

void avcodec_align_dimensions(AVCodecContext *context, int *width, int *height)
{
    static auto *const real = resolve<decltype(avcodec_align_dimensions)>("avcodec_align_dimensions");
    if (real)
        real(context, width, height);
}

int avcodec_send_packet(AVCodecContext *context, const AVPacket *packet)
{
    static auto *const real = resolve<decltype(avcodec_send_packet)>("avcodec_send_packet");
    return real ? real(context, packet) : unavailable;
}

int avcodec_receive_frame(AVCodecContext *context, AVFrame *frame)
{
    static auto *const real = resolve<decltype(avcodec_receive_frame)>("avcodec_receive_frame");
    return real ? real(context, frame) : unavailable;
}

AVPacket *av_packet_alloc(void)
{
    static auto *const real = resolve<decltype(av_packet_alloc)>("av_packet_alloc");
    return real ? real() : nullptr;
}

void av_packet_free(AVPacket **packet)
{
    static auto *const real = resolve<decltype(av_packet_free)>("av_packet_free");
    if (real)
        real(packet);
}

AVFrame *av_frame_alloc(void)
{
    static auto *const real = resolve<decltype(av_frame_alloc)>("av_frame_alloc");
    return real ? real() : nullptr;
}

void av_frame_free(AVFrame **frame)
{
    static auto *const real = resolve<decltype(av_frame_free)>("av_frame_free");
    if (real)
        real(frame);
}

void av_frame_unref(AVFrame *frame)
{
    static auto *const real = resolve<decltype(av_frame_unref)>("av_frame_unref");
    if (real)
        real(frame);
}

AVBufferRef *av_buffer_create(uint8_t *data, size_t size, void (*free)(void *opaque, uint8_t *data), void *opaque,
                              int flags)
{
    static auto *const real = resolve<decltype(av_buffer_create)>("av_buffer_create");
    return real ? real(data, size, free, opaque, flags) : nullptr;
}

void *av_buffer_get_opaque(const AVBufferRef *buffer)
{
    static auto *const real = resolve<decltype(av_buffer_get_opaque)>("av_buffer_get_opaque");
    return real ? real(buffer) : nullptr;
}

int av_image_check_size(unsigned int width, unsigned int height, int logOffset, void *logContext)
{
    static auto *const real = resolve<decltype(av_image_check_size)>("av_image_check_size");
    return real ? real(width, height, logOffset, logContext) : unavailable;
}

} // extern "C"

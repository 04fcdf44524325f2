/*
 * Lists the X11 screens and windows, with thumbnails on request, and turns one of them into a
 * video track. A listing runs on a pool thread and hands its answer to the waiting coroutine
 * through a LibraryResult. A capture has a thread of its own, which makes the capturer, checks the
 * source, reports through a second LibraryResult and then pushes I420 frames into a
 * PushedVideoSource at a fixed rate. Ending that source is what stops the thread, so the stop
 * callback is set before the thread starts.
 */
#include "plugins/webrtc/library_namespace.h"
#include "plugins/webrtc/desktop_capture.h"

#include "core/log/log.h"
#include "core/platform/platform_exception.h"
#include "plugins/webrtc/local_media.h"
#include "plugins/webrtc/native_media_track.h"
#include "plugins/webrtc/pushed_video_source.h"
#include "plugins/webrtc/qt_thread.h"
#include "plugins/webrtc/webrtc_engine.h"

#include <api/make_ref_counted.h>
#include <api/video/i420_buffer.h>
#include <common_video/include/video_frame_buffer_pool.h>
#include <modules/desktop_capture/desktop_capture_options.h>
#include <modules/desktop_capture/desktop_capturer.h>
#include <modules/desktop_capture/desktop_frame.h>
#include <rtc_base/time_utils.h>
#include <third_party/libyuv/include/libyuv/convert.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QThreadPool>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace velmora::plugins {

namespace {

using velmora::webrtc::DesktopCaptureSource;
using velmora::webrtc::DesktopSourceType;

constexpr int kDefaultFrameRate = 15;

// Gives the failures raised here one code, which the catch blocks below pass on to the waiting
// coroutine.
platform::PlatformException captureFailure(const QString &message)
{
    return platform::PlatformException(QStringLiteral("desktopCapture"), message);
}

// Xlib's default error handler ends the process; a window that vanishes while it is captured must not.
int logXError(Display *, XErrorEvent *event)
{
    log::write(u"webrtc", u"xError", {{QStringLiteral("code"), int(event->error_code)},
                                      {QStringLiteral("request"), int(event->request_code)}});
    return 0;
}

// The handler belongs to the whole process, not to one connection, so it is set once and takes the
// place of the one set before it.
void installXErrorHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] { XSetErrorHandler(logXError); });
}

// One connection to the X server, for the capturers made with these options.
webrtc::DesktopCaptureOptions openDisplay()
{
    // Comes before the connection is made, so that errors on it already reach logXError().
    installXErrorHandler();
    webrtc::DesktopCaptureOptions options = webrtc::DesktopCaptureOptions::CreateDefault();
    if (!options.x_display())
        throw captureFailure(QStringLiteral("no X display"));
    return options;
}

// The default argument is evaluated at each call that leaves it out: a capture thread thus gets a
// connection of its own, while listOfType() passes in the one its two listings share.
std::unique_ptr<webrtc::DesktopCapturer> makeCapturer(DesktopSourceType type,
                                                      const webrtc::DesktopCaptureOptions &options = openDisplay())
{
    std::unique_ptr<webrtc::DesktopCapturer> capturer = type == DesktopSourceType::screen
                                                            ? webrtc::DesktopCapturer::CreateScreenCapturer(options)
                                                            : webrtc::DesktopCapturer::CreateWindowCapturer(options);
    if (!capturer)
        throw captureFailure(QStringLiteral("no capturer for this desktop"));
    return capturer;
}

// Keeps the frame of one synchronous CaptureFrame() call (X11 capturers answer before returning).
class FrameCatcher : public webrtc::DesktopCapturer::Callback
{
public:
    void OnCaptureResult(webrtc::DesktopCapturer::Result result, std::unique_ptr<webrtc::DesktopFrame> frame) override
    {
        // A failed capture clears the frame, so an older picture cannot be taken for this one.
        this->frame = result == webrtc::DesktopCapturer::Result::SUCCESS ? std::move(frame) : nullptr;
    }
    std::unique_ptr<webrtc::DesktopFrame> frame;
};

bool hasPixels(const webrtc::DesktopFrame *frame)
{
    return frame && frame->size().width() > 0 && frame->size().height() > 0 && frame->data();
}

// Fits the frame into the given size and centres it on black. A 1920x1080 frame in 320x200 is
// scaled to 320x180 and drawn at y = (200 - 180) / 2 = 10.
QByteArray thumbnailOf(const webrtc::DesktopFrame &frame, QSize size)
{
    // This image uses the frame's memory without copying it, so the frame must outlive it.
    // Format_RGB32 ignores the fourth byte of each pixel, so the frame's alpha has no effect.
    const QImage picture(frame.data(), frame.size().width(), frame.size().height(), frame.stride(),
                         QImage::Format_RGB32);
    QImage thumbnail(size, QImage::Format_RGB32);
    thumbnail.fill(Qt::black);
    const QImage scaled = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The temporary painter is destroyed at the end of this statement, so painting has finished
    // before the image is saved.
    QPainter(&thumbnail).drawImage((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    thumbnail.save(&buffer, "PNG");
    return png;
}

QString prefixOf(DesktopSourceType type)
{
    return type == DesktopSourceType::screen ? QStringLiteral("screen:") : QStringLiteral("window:");
}

// Throws if the sources cannot be listed, but a source that cannot be selected or captured stays
// in the list without a thumbnail.
QList<DesktopCaptureSource> listOfType(DesktopSourceType type, QSize thumbnailSize,
                                      const webrtc::DesktopCaptureOptions &options)
{
    std::unique_ptr<webrtc::DesktopCapturer> capturer = makeCapturer(type, options);
    webrtc::DesktopCapturer::SourceList list;
    if (!capturer->GetSourceList(&list))
        throw captureFailure(QStringLiteral("cannot list the sources"));
    FrameCatcher catcher;
    capturer->Start(&catcher);
    QList<DesktopCaptureSource> sources;
    int number = 0;
    for (const webrtc::DesktopCapturer::Source &source : list) {
        // Counts titled sources too: an untitled window in third place is "Window 3" even if the
        // first two have names.
        ++number;
        DesktopCaptureSource entry{.id = prefixOf(type) + QString::number(source.id),
                                   .name = QString::fromStdString(source.title),
                                   .type = type};
        if (entry.name.isEmpty())
            entry.name = (type == DesktopSourceType::screen ? QStringLiteral("Screen %1") : QStringLiteral("Window %1")).arg(number);
        // A default QSize() is invalid and a zero side makes it empty; either way nothing is
        // captured, which keeps a plain listing cheap.
        if (thumbnailSize.isValid() && !thumbnailSize.isEmpty() && capturer->SelectSource(source.id)) {
            // Without this, a capture that brings no answer would give this source the previous
            // one's picture.
            catcher.frame.reset();
            capturer->CaptureFrame();
            if (hasPixels(catcher.frame.get()))
                entry.thumbnail = thumbnailOf(*catcher.frame, thumbnailSize);
        }
        sources.append(entry);
    }
    return sources;
}

// Captures one source on a thread of its own (a capturer is used on the thread that made it) and feeds
// the frames, as I420, to the source.
class DisplayCapture : public webrtc::DesktopCapturer::Callback
{
public:
    // The clamp keeps the rate from 1 to 60, so the division in run() never meets a zero.
    DisplayCapture(rtc::scoped_refptr<PushedVideoSource> source, int frameRate)
        : m_source(std::move(source))
        , m_frameRate(std::clamp(frameRate, 1, 60))
    {}

    // The thread uses this object, so it has to be joined before the members go.
    ~DisplayCapture() override { stop(); }

    // Starts the thread; `started` is settled once the source was selected, or rejected.
    void start(DesktopSourceType type, webrtc::DesktopCapturer::SourceId id, std::shared_ptr<LibraryResult<Done>> started)
    {
        m_thread = std::thread([this, type, id, started] { run(type, id, started); });
    }

    // Can be called more than once: after the join the thread is no longer joinable. The caller
    // waits for the capture in progress and the rest of the sleep, up to a second at one frame per
    // second. A call from the capture thread itself only sets the flag, since a thread cannot join
    // itself.
    void stop()
    {
        m_stopping = true;
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
    }

    // Called on the capture thread, from within CaptureFrame() in run(). A failed or empty capture
    // is skipped and the loop tries again at the next period.
    void OnCaptureResult(webrtc::DesktopCapturer::Result result, std::unique_ptr<webrtc::DesktopFrame> frame) override
    {
        if (result != webrtc::DesktopCapturer::Result::SUCCESS || !hasPixels(frame.get()))
            return;
        // I420 needs even sizes; an odd last column or row is dropped.
        const int width = frame->size().width() & ~1;
        const int height = frame->size().height() & ~1;
        // A side of one pixel has become 0 by now (1 & ~1), while 1367 becomes 1366.
        if (width <= 0 || height <= 0)
            return;
        // Into a buffer the library has let go of: a screen's frames are megabytes each.
        rtc::scoped_refptr<webrtc::I420Buffer> buffer = m_buffers.CreateI420Buffer(width, height);
        if (!buffer)
            return;
        // What libyuv calls ARGB lies in memory as B, G, R, A, which is the byte order of a
        // DesktopFrame.
        libyuv::ARGBToI420(frame->data(), frame->stride(), buffer->MutableDataY(), buffer->StrideY(),
                           buffer->MutableDataU(), buffer->StrideU(), buffer->MutableDataV(), buffer->StrideV(),
                           width, height);
        m_source->push(webrtc::VideoFrame::Builder()
                           .set_video_frame_buffer(buffer)
                           .set_timestamp_us(rtc::TimeMicros())
                           .set_rotation(webrtc::kVideoRotation_0)
                           .build());
    }

private:
    // Body of the capture thread. Settles the result exactly once: rejected before any frame is
    // captured, or resolved just before the loop.
    void run(DesktopSourceType type, webrtc::DesktopCapturer::SourceId id, std::shared_ptr<LibraryResult<Done>> started)
    {
        std::unique_ptr<webrtc::DesktopCapturer> capturer;
        try {
            capturer = makeCapturer(type);
            webrtc::DesktopCapturer::SourceList list;
            // The answer is not checked: an id missing from whatever list comes back is refused
            // below.
            capturer->GetSourceList(&list);
            // The id may come from an older listing, and its window may have closed since.
            const bool exists = std::any_of(list.begin(), list.end(), [id](const auto &source) { return source.id == id; });
            if (!exists || !capturer->SelectSource(id))
                throw captureFailure(QStringLiteral("no such source"));
        } catch (const platform::PlatformException &e) {
            // An exception leaving a thread's function would end the process, so the failure
            // travels to the waiting coroutine instead.
            started->reject(e.code(), e.message());
            return;
        }
        capturer->Start(this);
        started->resolve(Done{});
        // At 15 frames per second this is 66666 microseconds.
        const auto period = std::chrono::microseconds(1000000 / m_frameRate);
        auto next = std::chrono::steady_clock::now();
        while (!m_stopping) {
            capturer->CaptureFrame();
            // The deadline moves on from the last deadline, not from now, so capture time does not
            // lower the rate: with a period of 66 ms and a capture of 20 ms, the sleep is 46 ms.
            // After a slow capture the deadline may have passed, and the loop runs without
            // sleeping until it has caught up.
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    rtc::scoped_refptr<PushedVideoSource> m_source;
    // Used on the capture thread only.
    webrtc::VideoFrameBufferPool m_buffers;
    int m_frameRate;
    // Set by the thread that calls stop() and read by the capture thread, hence atomic.
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
};

struct SourceName
{
    DesktopSourceType type;
    webrtc::DesktopCapturer::SourceId id;
};

// Reads back the ids listOfType() makes: "window:42" gives the window type and 42. An unknown
// prefix, or a rest that is not a whole number, gives nullopt.
std::optional<SourceName> parseSourceId(const QString &text)
{
    for (DesktopSourceType type : {DesktopSourceType::screen, DesktopSourceType::window}) {
        if (!text.startsWith(prefixOf(type)))
            continue;
        bool ok = false;
        const qlonglong id = text.mid(prefixOf(type).size()).toLongLong(&ok);
        if (ok)
            return SourceName{type, webrtc::DesktopCapturer::SourceId(id)};
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<QList<DesktopCaptureSource>> listDesktopSources(bool screens, bool windows, QSize thumbnailSize)
{
    // The worker holds this result too, so it can still settle it after the caller has stopped
    // waiting.
    auto result = LibraryResult<QList<DesktopCaptureSource>>::make();
    QThreadPool::globalInstance()->start([result, screens, windows, thumbnailSize] {
        try {
            const webrtc::DesktopCaptureOptions options = openDisplay();
            QList<DesktopCaptureSource> sources;
            if (screens)
                sources += listOfType(DesktopSourceType::screen, thumbnailSize, options);
            if (windows)
                sources += listOfType(DesktopSourceType::window, thumbnailSize, options);
            // Screens come before windows. If either listing fails, the whole request is rejected
            // and no partial list is returned.
            result->resolve(sources);
        } catch (const platform::PlatformException &e) {
            result->reject(e.code(), e.message());
        }
    });
    auto pending = result->result(QStringLiteral("desktopCaptureSources"), kOperationLimit);
    QList<DesktopCaptureSource> sources = co_await std::move(pending);
    co_return sources;
}

// Reads only the video constraints; audio constraints have no effect here.
QCoro::Task<std::shared_ptr<velmora::webrtc::MediaStream>>
captureDisplay(std::shared_ptr<WebRtcEngine> engine, velmora::webrtc::MediaConstraints constraints)
{
    const velmora::webrtc::VideoConstraints video = constraints.video.value_or(velmora::webrtc::VideoConstraints{});
    SourceName name{DesktopSourceType::screen, 0};
    if (!video.deviceId.isEmpty()) {
        const std::optional<SourceName> parsed = parseSourceId(video.deviceId);
        if (!parsed)
            throw captureFailure(QStringLiteral("no such source"));
        name = *parsed;
    } else {
        auto listing = listDesktopSources(true, false, QSize());
        const QList<DesktopCaptureSource> screens = co_await std::move(listing);
        if (screens.isEmpty())
            throw captureFailure(QStringLiteral("no screen"));
        // The id was just built with the prefix that parseSourceId() looks for, so the optional
        // holds a value.
        name = *parseSourceId(screens.front().id);
    }

    // Only the frame rate is used; width and height are fillers, as frames keep the size of the
    // source.
    const int frameRate = video.captureFormat({.width = 1, .height = 1, .frameRate = kDefaultFrameRate}).frameRate;
    auto source = rtc::make_ref_counted<PushedVideoSource>(true);
    auto capture = std::make_shared<DisplayCapture>(source, frameRate);
    // The callback shares ownership of the capture, which keeps it alive after this coroutine has
    // returned.
    source->setOnEnd([capture] { capture->stop(); });
    auto started = LibraryResult<Done>::make();
    capture->start(name.type, name.id, started);
    try {
        auto starting = started->result(QStringLiteral("getDisplayMedia"), kOperationLimit);
        co_await std::move(starting);
    } catch (...) {
        // The wait can also fail while the thread is running, so the source is ended to stop it.
        source->end();
        throw;
    }

    // No catch is needed from here: videoTrackOf() ends the source itself if the track cannot be
    // made.
    auto making = videoTrackOf(engine, source, QStringLiteral("getDisplayMedia"));
    std::shared_ptr<NativeMediaTrack> track = co_await std::move(making);
    auto stream = std::make_shared<velmora::webrtc::MediaStream>(newMediaId());
    stream->addTrack(track);
    co_return stream;
}

} // namespace velmora::plugins

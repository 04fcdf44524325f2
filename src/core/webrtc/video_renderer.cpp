#include "core/webrtc/video_renderer.h"

#include "core/webrtc/video_sink.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

namespace velmora::webrtc {

namespace {

const QEvent::Type kFrameArrived = QEvent::Type(QEvent::registerEventType());

// A frame waiting on a library thread for the Qt thread.
class WaitingFrame
{
public:
    virtual ~WaitingFrame() = default;
    // On the Qt thread: the frame goes to its renderer, if it still has one.
    virtual void handOver() = 0;
};

// Hands the frames that came since the last tick to their renderers, a tick at most every kPeriod: the Qt
// thread wakes once for all of a stage's pictures rather than once for each of their frames, and their
// repaints come together in one paint. Made on the Qt thread by the first renderer, for the process.
class FrameTick : public QObject
{
public:
    static constexpr std::chrono::milliseconds kPeriod{12};

    static FrameTick &instance()
    {
        static FrameTick *const tick = new FrameTick;
        return *tick;
    }

    // From any thread.
    void schedule(std::weak_ptr<WaitingFrame> frame)
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(frame));
        if (std::exchange(m_scheduled, true))
            return;
        QMetaObject::invokeMethod(
            this, [this] { QTimer::singleShot(kPeriod, this, [this] { handOver(); }); }, Qt::QueuedConnection);
    }

    // On the Qt thread.
    void handOver()
    {
        std::vector<std::weak_ptr<WaitingFrame>> waiting;
        {
            std::lock_guard lock(m_mutex);
            waiting.swap(m_waiting);
            m_scheduled = false;
        }
        for (const std::weak_ptr<WaitingFrame> &weak : waiting) {
            if (const std::shared_ptr<WaitingFrame> frame = weak.lock())
                frame->handOver();
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::weak_ptr<WaitingFrame>> m_waiting;
    bool m_scheduled = false;
};

} // namespace

// The newest frame, handed over from the library's threads at the next tick of the FrameTick. A frame
// that finds one waiting replaces it (and the library gets the one replaced back at once).
class VideoRenderer::LatestFrame : public VideoSink,
                                   public WaitingFrame,
                                   public std::enable_shared_from_this<LatestFrame>
{
public:
    explicit LatestFrame(QObject *receiver)
        : m_receiver(receiver)
    {}

    void onFrame(const VideoFramePtr &frame) override
    {
        VideoFramePtr replaced;
        {
            std::lock_guard lock(m_mutex);
            replaced = std::exchange(m_frame, frame);
            if (m_waiting || !m_receiver)
                return;
            m_waiting = true;
        }
        FrameTick::instance().schedule(weak_from_this());
    }

    void handOver() override
    {
        QObject *receiver = nullptr;
        {
            std::lock_guard lock(m_mutex);
            receiver = m_receiver;
        }
        // The receiver is let go of on this thread, after disconnect(): it is still there.
        if (receiver) {
            QEvent arrived(kFrameArrived);
            QCoreApplication::sendEvent(receiver, &arrived);
        }
    }

    VideoFramePtr take()
    {
        std::lock_guard lock(m_mutex);
        m_waiting = false;
        return std::exchange(m_frame, nullptr);
    }

    // After this no frame is handed to the receiver (called before it goes).
    void disconnect()
    {
        std::lock_guard lock(m_mutex);
        m_receiver = nullptr;
    }

private:
    std::mutex m_mutex;
    QObject *m_receiver;
    VideoFramePtr m_frame;
    bool m_waiting = false;
};

void handOverWaitingFrames()
{
    FrameTick::instance().handOver();
}

VideoRenderer::VideoRenderer(QWidget *parent)
    : QWidget(parent)
{
    FrameTick::instance(); // made here, on the Qt thread
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VideoRenderer::~VideoRenderer()
{
    detach();
}

void VideoRenderer::setStream(MediaStreamPtr stream)
{
    detach();
    m_stream = std::move(stream);
    m_track = m_stream ? m_stream->newestVideoTrack() : nullptr;
    if (!m_track) {
        forgetFrame();
        return;
    }
    m_sink = std::make_shared<LatestFrame>(this);
    m_track->addVideoSink(m_sink);
}

void VideoRenderer::detach()
{
    if (m_sink) {
        m_sink->disconnect();
        if (m_track)
            m_track->removeVideoSink(m_sink);
    }
    m_sink.reset();
    m_track.reset();
    m_trackFrameShown = false;
}

void VideoRenderer::forgetFrame()
{
    if (!m_frame)
        return;
    m_frame.reset();
    m_fitted.clear();
    update();
    Q_EMIT videoSizeChanged(QSize());
}

void VideoRenderer::setMirrored(bool mirrored)
{
    if (m_mirrored == mirrored)
        return;
    m_mirrored = mirrored;
    update();
}

void VideoRenderer::setObjectFit(ObjectFit fit)
{
    if (m_fit == fit)
        return;
    m_fit = fit;
    update();
}

bool VideoRenderer::event(QEvent *event)
{
    if (event->type() == kFrameArrived) {
        takeFrame();
        return true;
    }
    return QWidget::event(event);
}

void VideoRenderer::takeFrame()
{
    if (!m_sink)
        return;
    VideoFramePtr frame = m_sink->take();
    if (!frame)
        return;
    const QSize previous = m_frame ? m_frame->size() : QSize();
    m_frame = std::move(frame);
    ++m_framesShown;
    // Scaled once per frame, before the paint: repaints without a new frame only copy it. A renderer out
    // of sight converts nothing.
    if (isVisible()) {
        m_fitted.fit(m_frame, look());
        update();
    }
    if (m_frame->size() != previous)
        Q_EMIT videoSizeChanged(m_frame->size());
    if (!std::exchange(m_trackFrameShown, true))
        Q_EMIT firstFrameShown();
    Q_EMIT frameShown();
}

void VideoRenderer::setCornerRadius(qreal radius)
{
    if (m_cornerRadius == radius)
        return;
    m_cornerRadius = radius;
    setAttribute(Qt::WA_OpaquePaintEvent, radius <= 0);
    update();
}

void VideoRenderer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_fitted.fit(m_frame, look());
    m_fitted.paint(painter, rect());
}

VideoLook VideoRenderer::look() const
{
    return VideoLook{.box = size(),
                     .cover = m_fit == ObjectFit::cover,
                     .mirrored = m_mirrored,
                     .cornerRadius = m_cornerRadius,
                     .devicePixelRatio = devicePixelRatioF()};
}

} // namespace velmora::webrtc

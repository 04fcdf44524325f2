#include "core/webrtc/video_renderer.h"

#include "core/webrtc/video_fit.h"
#include "core/webrtc/video_sink.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <mutex>

namespace velmora::webrtc {

namespace {

const QEvent::Type kFrameArrived = QEvent::Type(QEvent::registerEventType());

} // namespace

// The newest frame, handed over from the library's threads. One event is posted per frame that finds none
// waiting; frames arriving before it is handled replace the waiting one.
class VideoRenderer::LatestFrame : public VideoSink
{
public:
    explicit LatestFrame(QObject *receiver)
        : m_receiver(receiver)
    {}

    void onFrame(const QImage &frame) override
    {
        std::lock_guard lock(m_mutex);
        m_frame = frame;
        if (!m_posted && m_receiver) {
            m_posted = true;
            QCoreApplication::postEvent(m_receiver, new QEvent(kFrameArrived));
        }
    }

    QImage take()
    {
        std::lock_guard lock(m_mutex);
        m_posted = false;
        return std::exchange(m_frame, QImage());
    }

    // After this no event is posted to the receiver (called before it goes).
    void disconnect()
    {
        std::lock_guard lock(m_mutex);
        m_receiver = nullptr;
    }

private:
    std::mutex m_mutex;
    QObject *m_receiver;
    QImage m_frame;
    bool m_posted = false;
};

VideoRenderer::VideoRenderer(QWidget *parent)
    : QWidget(parent)
{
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
    if (!m_stream)
        return;
    const auto videos = m_stream->videoTracks();
    if (videos.empty())
        return;
    m_track = videos.front();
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
}

void VideoRenderer::setMirrored(bool mirrored)
{
    if (m_mirrored == mirrored)
        return;
    m_mirrored = mirrored;
    m_fitted = QImage();
    update();
}

void VideoRenderer::setObjectFit(ObjectFit fit)
{
    if (m_fit == fit)
        return;
    m_fit = fit;
    m_fitted = QImage();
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
    QImage frame = m_sink->take();
    if (frame.isNull())
        return;
    const QSize previous = m_frame.size();
    m_frame = std::move(frame);
    ++m_framesShown;
    // Scaled once per frame, before the paint: repaints without a new frame only copy it.
    m_fitted = QImage();
    if (isVisible())
        fitFrame();
    update();
    if (m_frame.size() != previous)
        Q_EMIT videoSizeChanged(m_frame.size());
    Q_EMIT frameShown();
}

void VideoRenderer::setCornerRadius(qreal radius)
{
    if (m_cornerRadius == radius)
        return;
    m_cornerRadius = radius;
    m_fitted = QImage();
    setAttribute(Qt::WA_OpaquePaintEvent, radius <= 0);
    update();
}

void VideoRenderer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_fitted.isNull() && !m_frame.isNull())
        fitFrame();
    if (m_cornerRadius > 0) {
        // The rounded picture is made once per frame (fitFrame); without one, a rounded black box.
        if (!m_fitted.isNull()) {
            painter.drawImage(QPoint(0, 0), m_fitted);
            return;
        }
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(rounded, Qt::black);
        return;
    }
    painter.fillRect(rect(), Qt::black);
    if (!m_fitted.isNull())
        painter.drawImage(m_fittedAt, m_fitted);
}

void VideoRenderer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_fitted = QImage();
}

void VideoRenderer::fitFrame()
{
    FittedVideoFrame fitted = fitVideoFrame(m_frame, size(), m_fit == ObjectFit::cover, m_mirrored, m_cornerRadius,
                                            devicePixelRatioF());
    m_fitted = std::move(fitted.image);
    m_fittedAt = fitted.at;
}

} // namespace velmora::webrtc

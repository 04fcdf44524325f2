#include "features/meeting/in_call/stage/meeting_video_feed.h"

#include "core/webrtc/video_fit.h"
#include "core/webrtc/video_renderer.h"

#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>

namespace velmora::meeting {

MeetingVideoFeed::MeetingVideoFeed(std::function<void()> onFrame, QObject *parent)
    : QObject(parent)
    , m_onFrame(std::move(onFrame))
{}

QString MeetingVideoFeed::identityFor(const QString &prefix, std::optional<qint64> uid,
                                      const webrtc::VideoRenderer *renderer)
{
    const webrtc::MediaStreamPtr stream = renderer ? renderer->stream() : nullptr;
    return prefix + u'|' + (uid ? QString::number(*uid) : QString()) + u'|' + (stream ? stream->id() : QString())
           + QStringLiteral("|v=") + QString::number(stream ? stream->videoTracks().size() : 0);
}

void MeetingVideoFeed::setSource(webrtc::VideoRenderer *renderer, const QString &identity)
{
    if (renderer == m_source && identity == m_identity)
        return;
    m_source = renderer;
    m_identity = identity;
    m_fitted = QImage();
    m_fittedKey = 0;
    listen();
}

void MeetingVideoFeed::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (!shown)
        m_fitted = QImage(); // a hidden view keeps no scaled picture
    listen();
}

void MeetingVideoFeed::listen()
{
    disconnect(m_frames);
    if (!m_shown || !m_source)
        return;
    m_frames = connect(m_source.data(), &webrtc::VideoRenderer::frameShown, this, [this] {
        if (m_onFrame)
            m_onFrame();
    });
}

void MeetingVideoFeed::paint(QPainter &painter, const QRectF &box, MeetingVideoFit fit, bool mirrored, qreal radius)
{
    const QImage frame = m_source ? m_source->currentFrame() : QImage();
    const QSize size = box.toAlignedRect().size();
    if (frame.isNull() || size.isEmpty()) {
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        painter.fillPath(path, Qt::black);
        return;
    }
    if (m_fitted.isNull() || m_fittedKey != frame.cacheKey() || m_fittedBox != size || m_fittedFit != fit
        || m_fittedMirrored != mirrored || m_fittedRadius != radius) {
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        webrtc::FittedVideoFrame fitted =
            webrtc::fitVideoFrame(frame, size, fit == MeetingVideoFit::cover, mirrored, radius, ratio);
        m_fitted = std::move(fitted.image);
        m_fittedAt = fitted.at;
        m_fittedKey = frame.cacheKey();
        m_fittedBox = size;
        m_fittedFit = fit;
        m_fittedMirrored = mirrored;
        m_fittedRadius = radius;
    }
    const QPoint origin = box.toAlignedRect().topLeft();
    if (radius <= 0)
        painter.fillRect(QRect(origin, size), Qt::black);
    painter.drawImage(origin + m_fittedAt, m_fitted);
}

} // namespace velmora::meeting

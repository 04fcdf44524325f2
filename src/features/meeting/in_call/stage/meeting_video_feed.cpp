#include "features/meeting/in_call/stage/meeting_video_feed.h"

#include "core/webrtc/black_video_frame.h"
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
        if (m_look)
            fit(*m_look);
        if (m_onFrame)
            m_onFrame();
    });
}

bool MeetingVideoFeed::hasPicture() const
{
    if (!m_source || !m_source->hasFrame())
        return false;
    const QImage &frame = m_source->currentFrame();
    if (frame.cacheKey() != m_checkedKey) {
        m_checkedKey = frame.cacheKey();
        m_checkedBlack = webrtc::isBlackVideoFrame(frame);
    }
    return !m_checkedBlack;
}

void MeetingVideoFeed::fit(const Look &look)
{
    const QImage frame = m_source ? m_source->currentFrame() : QImage();
    if (frame.isNull() || (!m_fitted.isNull() && m_fittedKey == frame.cacheKey() && m_fittedLook == look))
        return;
    webrtc::FittedVideoFrame fitted = webrtc::fitVideoFrame(frame, look.box, look.fit == MeetingVideoFit::cover,
                                                            look.mirrored, look.radius, look.ratio);
    m_fitted = std::move(fitted.image);
    m_fittedAt = fitted.at;
    m_fittedKey = frame.cacheKey();
    m_fittedLook = look;
}

void MeetingVideoFeed::paint(QPainter &painter, const QRectF &box, MeetingVideoFit fit, bool mirrored, qreal radius)
{
    const QRect target = box.toAlignedRect();
    m_look = Look{.box = target.size(),
                  .fit = fit,
                  .mirrored = mirrored,
                  .radius = radius,
                  .ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0};
    this->fit(*m_look);
    if (m_fitted.isNull()) {
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        painter.fillPath(path, Qt::black);
        return;
    }
    if (radius <= 0)
        painter.fillRect(target, Qt::black);
    painter.drawImage(target.topLeft() + m_fittedAt, m_fitted);
}

} // namespace velmora::meeting

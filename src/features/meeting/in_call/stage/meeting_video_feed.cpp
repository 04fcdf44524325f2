/*
 * Carries frames from a renderer to a view and keeps the scaled copy that a paint draws.
 * setSource() and setShown() both lead to listen(), which holds at most one connection to the
 * renderer; each frame that arrives is fitted to m_look before the callback tells the view.
 * paint() sets m_look, so frames that come before the first paint are not scaled.
 */
#include "features/meeting/in_call/stage/meeting_video_feed.h"

#include "core/webrtc/black_video_frame.h"
#include "core/webrtc/video_renderer.h"

#include <QPainter>
#include <QPaintDevice>

namespace velmora::meeting {

MeetingVideoFeed::MeetingVideoFeed(std::function<void()> onFrame, QObject *parent)
    : QObject(parent)
    , m_onFrame(std::move(onFrame))
{}

// With prefix "mcell", user 42 and a stream "abc" of one video track this gives
// "mcell|42|abc|v=1"; with neither user nor renderer, "mcell|||v=0".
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
    listen();
}

void MeetingVideoFeed::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (!shown)
        m_fitted.clear(); // a hidden view keeps no scaled picture
    listen();
}

void MeetingVideoFeed::listen()
{
    // Without this a second call would leave two connections, and every frame would be handled
    // twice.
    disconnect(m_frames);
    if (!m_shown || !m_source)
        return;
    m_frames = connect(m_source.data(), &webrtc::VideoRenderer::frameShown, this, [this] {
        fit();
        if (m_onFrame)
            m_onFrame();
    });
}

bool MeetingVideoFeed::hasPicture() const
{
    if (!m_source || !m_source->hasFrame())
        return false;
    const webrtc::VideoFramePtr &frame = m_source->frame();
    // The black test runs once per frame object; asking again about the same frame returns the
    // kept answer.
    if (frame != m_checkedFrame) {
        m_checkedFrame = frame;
        m_checkedBlack = webrtc::isBlackVideoFrame(*frame);
    }
    return !m_checkedBlack;
}

void MeetingVideoFeed::fit()
{
    if (m_look)
        m_fitted.fit(m_source ? m_source->frame() : nullptr, *m_look);
}

void MeetingVideoFeed::paint(QPainter &painter, const QRectF &box, MeetingVideoFit fit, bool mirrored, qreal radius,
                             const QColor &backdrop)
{
    const QRect target = box.toAlignedRect();
    m_look = webrtc::VideoLook{.box = target.size(),
                               .cover = fit == MeetingVideoFit::cover,
                               .mirrored = mirrored,
                               .cornerRadius = radius,
                               .devicePixelRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0,
                               .backdrop = backdrop};
    // The parameter `fit` hides the method, hence `this->`. The call is needed here because a
    // first paint or a changed box has no picture scaled for it yet.
    this->fit();
    m_fitted.paint(painter, target);
}

} // namespace velmora::meeting

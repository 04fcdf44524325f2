#pragma once

#include "core/webrtc/fitted_video.h"
#include "features/meeting/in_call/stage/meeting_stage_layout.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

namespace velmora::webrtc {
class VideoRenderer;
}

namespace velmora::meeting {

// What one stage view shows of a video: the renderer that receives it (held by the in-meeting
// controller, never shown itself), the fit, the mirroring and the corner radius. A view paints the
// renderer's newest frame scaled to its box: each frame is scaled once, as it arrives, to the box and look
// of the last paint, into the image of the frame before, so that a paint only copies it. Only a view that
// is shown listens to the renderer's frames and scales them, so a hidden tile costs nothing.
//
// The identity names the stream and its number of video tracks ("mcell|<uid>|<stream>|v=<n>"): a new
// identity drops the picture kept, the same one keeps it across rebuilds.
class MeetingVideoFeed : public QObject
{
    Q_OBJECT
public:
    // `onFrame` is told of every frame while the feed listens (the view repaints).
    explicit MeetingVideoFeed(std::function<void()> onFrame, QObject *parent = nullptr);

    void setSource(webrtc::VideoRenderer *renderer, const QString &identity);
    webrtc::VideoRenderer *source() const { return m_source; }
    const QString &identity() const { return m_identity; }
    // Listens to the renderer's frames only while shown.
    void setShown(bool shown);

    // Whether the renderer's newest frame is a picture: there is one, and it is not black all over (what a
    // member's camera turned off sends; webrtc::isBlackVideoFrame). Without a picture a view shows its
    // placeholder; the first picture after black frames brings the video back.
    bool hasPicture() const;

    // Paints the newest frame into `box`: black (rounded) without one, which views avoid by showing their
    // placeholder while the feed has no picture. An opaque `backdrop` is the colour behind the rounded
    // corners, which the picture then covers (webrtc::VideoLook).
    void paint(QPainter &painter, const QRectF &box, MeetingVideoFit fit, bool mirrored, qreal radius,
               const QColor &backdrop = {});

    // "<prefix>|<uid>|<stream id>|v=<video tracks>", the stream the renderer shows ("" and 0 without one).
    static QString identityFor(const QString &prefix, std::optional<qint64> uid, const webrtc::VideoRenderer *renderer);

private:
    void listen();
    // Scales the renderer's newest frame for the look of the last paint unless that is done already.
    void fit();

    std::function<void()> m_onFrame;
    QPointer<webrtc::VideoRenderer> m_source;
    QString m_identity;
    QMetaObject::Connection m_frames;
    bool m_shown = false;
    webrtc::FittedVideo m_fitted;
    // The look of the last paint.
    std::optional<webrtc::VideoLook> m_look;
    // The frame last looked at by hasPicture(), and whether it was black.
    mutable webrtc::VideoFramePtr m_checkedFrame;
    mutable bool m_checkedBlack = false;
};

} // namespace velmora::meeting

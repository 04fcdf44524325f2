#pragma once

#include "core/webrtc/fitted_video.h"
#include "core/webrtc/media_stream.h"
#include "core/webrtc/video_frame.h"

#include <QSize>
#include <QWidget>

#include <memory>

namespace velmora::webrtc {

class VideoSink;

// Shows the newest frame of the newest video track of the stream attached to it (the browser's video
// element with its srcObject). Frames arrive on the library's threads; only the newest one waits to be
// painted, so frames that come faster than the widget paints are dropped, never queued. Without a frame
// it paints black: a view with a placeholder of its own shows it until hasFrame(). A frame is converted
// only while the renderer is visible, scaled to its size as it is taken; a renderer that only holds a
// stream for views elsewhere (fitted with FittedVideo from frame()) converts nothing itself.
class VideoRenderer : public QWidget
{
    Q_OBJECT
public:
    enum class ObjectFit { contain, cover };

    explicit VideoRenderer(QWidget *parent = nullptr);
    ~VideoRenderer() override;

    // Attaches the stream's newest video track; none detaches. A track added to the stream later is shown
    // once the stream is attached again. Attaching a video track keeps the last frame until the track's
    // first one arrives (a rebind, or a member's track replaced, shows no black in between); attaching no
    // video track (none, or a stream without one) lets go of it, so a camera turned on again never shows
    // the picture it last showed.
    void setStream(MediaStreamPtr stream);
    const MediaStreamPtr &stream() const { return m_stream; }

    void setMirrored(bool mirrored);
    bool mirrored() const { return m_mirrored; }
    void setObjectFit(ObjectFit fit);
    ObjectFit objectFit() const { return m_fit; }
    // Rounds the corners of the painted area (the parent shows through outside them); 0 by default.
    void setCornerRadius(qreal radius);

    // Whether there is a frame to show: the newest of the track attached, or the last one kept for it.
    bool hasFrame() const { return m_frame != nullptr; }
    // Whether the track attached now has shown a frame of its own (false again at every setStream).
    bool trackFrameShown() const { return m_trackFrameShown; }
    // The size of the newest frame shown; 0 before the first.
    int videoWidth() const { return m_frame ? m_frame->size().width() : 0; }
    int videoHeight() const { return m_frame ? m_frame->size().height() : 0; }
    // The newest frame shown (none before the first), for views that paint it elsewhere.
    const VideoFramePtr &frame() const { return m_frame; }
    // Frames taken for painting since construction (frames dropped in between are not counted).
    quint64 framesShown() const { return m_framesShown; }

Q_SIGNALS:
    void videoSizeChanged(QSize size);
    // Each frame taken for painting.
    void frameShown();
    // The first frame of the track attached now, before its frameShown().
    void firstFrameShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    class LatestFrame;

    void detach();
    void forgetFrame();
    void takeFrame();
    VideoLook look() const;

    MediaStreamPtr m_stream;
    MediaStreamTrackPtr m_track;
    std::shared_ptr<LatestFrame> m_sink;
    VideoFramePtr m_frame;
    quint64 m_framesShown = 0;
    bool m_trackFrameShown = false;
    bool m_mirrored = false;
    ObjectFit m_fit = ObjectFit::contain;
    qreal m_cornerRadius = 0;
    FittedVideo m_fitted;
};

// Renderers take the frames that came since the last tick together, at a tick of at most 12 ms. This hands
// the frames waiting for the next tick to their renderers now (Qt thread only), for a caller that must see
// them land before it goes on, as a benchmark's round of frames before its timed paint.
void handOverWaitingFrames();

} // namespace velmora::webrtc

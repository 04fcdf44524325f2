#pragma once

#include "core/state/provider_container.h"
#include "core/webrtc/media_stream.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace velmora::design {
class IconView;
class StyledLabel;
} // namespace velmora::design

namespace velmora::webrtc {
class VideoRenderer;
}

namespace velmora::meeting {

// The pre-join page's camera preview: a dark card 200 px high with rounded corners that shows the local
// camera mirrored and scaled to cover it while a capture with a track is held and has shown a frame, else a
// camera placeholder, with "视频预览" / "Video preview" and a line that says whether the camera is connected.
//
// It holds at most one capture. Every sync() and release() lets go of the capture held at once and makes
// any capture still opening stop as soon as it arrives, so the camera (and its light) goes off however
// quickly the user switches modes or leaves. A failed capture only shows the placeholder.
class MeetingPrejoinPreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 200;

    explicit MeetingPrejoinPreview(state::ProviderContainer &container, QWidget *parent = nullptr);
    ~MeetingPrejoinPreview() override;

    // Releases what is held or opening, then opens the camera (video only, the user-facing one) when
    // `wanted`.
    void sync(bool wanted);
    // Releases what is held or opening; nothing opens again until the next sync(true).
    void release();

    // True while a capture with at least one track is held (its picture shows from its first frame).
    bool showsCamera() const { return m_stream && !m_stream->tracks().empty(); }
    webrtc::VideoRenderer *renderer() const { return m_renderer; }

    void retranslate();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> open(quint64 attempt);
    void showCurrent();
    void placeCaption();

    state::ProviderContainer &m_container;
    webrtc::VideoRenderer *m_renderer;
    design::IconView *m_placeholder;
    QWidget *m_caption;
    design::StyledLabel *m_title;
    design::StyledLabel *m_status;
    webrtc::MediaStreamPtr m_stream;
    quint64 m_attempt = 0; // the capture that may still be taken; older ones are stopped on arrival
};

} // namespace velmora::meeting

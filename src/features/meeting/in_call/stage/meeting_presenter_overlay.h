#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace velmora::webrtc {
class VideoRenderer;
}
namespace velmora::design {
class IconButton;
}

namespace velmora::meeting {

class MeetingVideoFeed;

// Another participant's shared screen over the stage. Expanded: a 16:9 panel at the bottom centre (12 from
// the sides, 92 above the bottom) on black at 87 % with an amber border, the presenter's video letterboxed
// or, without video or until its first frame, the waiting text, and a close button at its top right.
// Collapsed: a round amber button at the bottom right (12 from the right, 88 above the bottom) that brings
// the panel back. The widget covers only the panel or the button; placeIn() puts it over the stage it
// belongs to.
class MeetingPresenterOverlay : public QWidget
{
    Q_OBJECT
public:
    struct Texts
    {
        QString waiting;
        QString hideTooltip;
        QString showTooltip;
    };

    MeetingPresenterOverlay(std::function<void()> onHide, std::function<void()> onShow, QWidget *parent = nullptr);
    ~MeetingPresenterOverlay() override;

    void setState(bool expanded, webrtc::VideoRenderer *presenter, const Texts &texts);
    bool expanded() const { return m_expanded; }
    // Whether the panel shows the presenter's video: it is bound and has a frame (else the waiting text).
    bool hasPresenterVideo() const;
    // Places the panel or button inside a stage of `area` (in the parent's coordinates).
    void placeIn(const QRect &area);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::function<void()> m_onHide;
    std::function<void()> m_onShow;
    MeetingVideoFeed *m_feed;
    design::IconButton *m_close;
    design::IconButton *m_open;
    QPointer<webrtc::VideoRenderer> m_presenter;
    Texts m_texts;
    bool m_expanded = true;
    QRect m_area;
};

} // namespace velmora::meeting

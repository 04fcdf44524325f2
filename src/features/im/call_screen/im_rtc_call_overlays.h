#pragma once

// The call screen's smaller layers: the picture-in-picture box, the calling block of video calls and
// the error screen.

#include <QImage>
#include <QWidget>

#include <functional>

namespace velmora::design {
class IconButton;
class StyledLabel;
class ThemeButton;
}

namespace velmora::im {

// The 108 x 152 box of the video that is not the large picture: rounded, a thin white border, a dark
// fill. In one-to-one calls it shows the swap icon and a tap swaps the pictures; in group calls it only
// shows the local video. The page puts the renderer in it. Object name "imRtcCallPip" (its icon
// "imRtcCallPipSwap").
class RtcCallPipBox : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kSize{108, 152};

    RtcCallPipBox(std::function<void()> onTap, QWidget *parent = nullptr);

    void setSwappable(bool swappable);
    bool swappable() const { return m_swappable; }
    // Places `renderer` inside the border.
    void holdRenderer(QWidget *renderer);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeChildren();

    std::function<void()> m_onTap;
    bool m_swappable = true;
    QWidget *m_renderer = nullptr;
    QWidget *m_swapIcon;
    QImage m_frame; // its outline and background, painted for its size
};

// Video calls while calling: a spinner, "正在呼叫…" and "等待对方接听", centred, ignoring the pointer.
// Object name "imRtcCallCallingBlock".
class RtcCallCallingBlock : public QWidget
{
    Q_OBJECT
public:
    explicit RtcCallCallingBlock(QWidget *parent = nullptr);
};

// The error screen: "关闭" at the upper left, the error icon and text in the centre, "返回" near the bottom;
// both buttons end the call. Object names "imRtcCallErrorClose", "imRtcCallErrorText",
// "imRtcCallErrorBack".
class RtcCallErrorView : public QWidget
{
    Q_OBJECT
public:
    RtcCallErrorView(std::function<void()> onLeave, QWidget *parent = nullptr);

    void setError(const QString &text, bool ended);

private:
    design::IconButton *m_close;
    design::StyledLabel *m_text;
    design::ThemeButton *m_back;
};

} // namespace velmora::im

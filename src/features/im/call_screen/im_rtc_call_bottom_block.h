#pragma once

#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace velmora::design {
class IconButton;
class ImChromeAppBottomNav;
class ThemeButton;
}

namespace velmora::im {

// Camera switching is a build-time capability; the desktop build has none, so its controls are absent.
inline constexpr bool kImRtcCameraSwitchAvailable = false;

// The bottom of the call screen over a gradient to near-black: the control row, then the main
// navigation bar. Voice calls and group video calls have the single "挂断" pill; a one-to-one video call
// has four slots: microphone, camera, hang-up and the camera switch (an empty space on the desktop).
// A pointer going down anywhere in the block is reported through onPointerDown before it reaches the
// control.
//
// Object names: "imRtcCallHangUp", "imRtcCallMic", "imRtcCallCamera", "imRtcCallSwitchSlot",
// "imRtcCallNav" (the navigation bar).
class RtcCallBottomBlock : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> pointerDown;
        std::function<void()> hangUp;
        std::function<void()> toggleMic;
        std::function<void()> toggleCamera;
        std::function<void()> switchCamera;
        std::function<void(int)> navigate;
    };

    RtcCallBottomBlock(bool singleVideoControls, Actions actions, QWidget *parent = nullptr);

    // The control row as the call has it: the switches' looks and whether anything may be pressed.
    void setState(bool micMuted, bool cameraOff, bool ended);
    // The error screen hides the control row; the navigation bar stays.
    void setControlsShown(bool shown);
    design::ImChromeAppBottomNav *navigationBar() const { return m_nav; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void watchPointer(QObject *object);

    Actions m_actions;
    QWidget *m_controls;
    design::ThemeButton *m_hangUpPill = nullptr;
    design::IconButton *m_hangUpRound = nullptr;
    design::IconButton *m_mic = nullptr;
    design::IconButton *m_camera = nullptr;
    design::IconButton *m_switchCamera = nullptr;
    design::ImChromeAppBottomNav *m_nav;
};

} // namespace velmora::im

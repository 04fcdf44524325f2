#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora::design {
class IconButton;
class Spinner;
class StyledLabel;
}

namespace velmora::im {

class RtcCallDot;

// The call screen's top bar: the down-arrow that ends the call, the title with the status line under it
// (the kind and role before the clock runs, else the dot, "正在呼叫" or "通话中" and the elapsed time),
// and in group calls placed by this side the invite button, a spinner while an invitation is under way.
//
// Object names: "imRtcCallClose", "imRtcCallTitle", "imRtcCallStatus" (the status text), "imRtcCallDot",
// "imRtcCallDuration", "imRtcCallInvite", "imRtcCallInviteSpinner".
class RtcCallTopBar : public QWidget
{
    Q_OBJECT
public:
    struct Model
    {
        QString title;
        QString statusText;
        // While the clock runs: the dot's colour and the elapsed time; none before.
        std::optional<QRgb> dot;
        QString duration;
        bool closeEnabled = true;
        bool inviteShown = false;
        bool inviteInProgress = false;
    };

    RtcCallTopBar(std::function<void()> onClose, std::function<void()> onInvite, QWidget *parent = nullptr);

    void setModel(const Model &model);

private:
    design::IconButton *m_close;
    design::StyledLabel *m_title;
    RtcCallDot *m_dot;
    design::StyledLabel *m_status;
    design::StyledLabel *m_duration;
    design::IconButton *m_invite;
    design::Spinner *m_inviteSpinner;
};

} // namespace velmora::im

#pragma once

#include "features/meeting/in_call/meeting_top_bar_lines.h"

#include <QWidget>

#include <functional>

class QBoxLayout;

namespace velmora::design {
class StyledLabel;
class IconButton;
}

namespace velmora::meeting {

// The in-meeting top bar on the dark screen: the title and the lines of MeetingTopBarLines on the left
// (a long press there asks for the media diagnostics; "重新加入" under a connection that could not be
// restored runs `onRejoin`), the home button, then the network label and the
// meeting line on the right. Wide (at least 900) it has roomier insets.
class MeetingInCallTopBar : public QWidget
{
    Q_OBJECT
public:
    MeetingInCallTopBar(const QString &title, std::function<void()> onHome, std::function<void()> onDiagnostics,
                        std::function<void()> onRejoin, QWidget *parent = nullptr);

    void show(const MeetingTopBarLines &lines);
    void setWide(bool wide);

private:
    QBoxLayout *m_row = nullptr;
    design::StyledLabel *m_status = nullptr;
    design::StyledLabel *m_count = nullptr;
    design::StyledLabel *m_presenter = nullptr;
    design::StyledLabel *m_recording = nullptr;
    design::StyledLabel *m_error = nullptr;
    QWidget *m_rejoin = nullptr;
    design::StyledLabel *m_network = nullptr;
    design::StyledLabel *m_meetingLine = nullptr;
};

} // namespace velmora::meeting

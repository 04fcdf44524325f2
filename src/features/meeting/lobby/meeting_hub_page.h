#pragma once

#include "core/navigation/page.h"
#include "core/navigation/route_args/meeting_route_args.h"

#include <QCoro/QCoroTask>

class QAbstractButton;
class QVBoxLayout;

namespace velmora::design {
class AppTopBar;
}

namespace velmora::meeting {

// "/meeting": the meeting home. Join by number (typed, pasted or from an invite link on the
// clipboard), open the personal room, start a quick video or voice meeting, schedule one, and the
// history. Starting creates the room with a fresh six-digit password and opens the pre-join with it;
// joining looks the room up and hands over to the looked-up join. Every flow ends silently when the hub
// is gone.
class MeetingHubPage : public navigation::Page
{
    Q_OBJECT
public:
    explicit MeetingHubPage(state::ProviderContainer &container, QWidget *parent = nullptr);

    // The hub holds no input of its own: its body is built again in the new language.
    void retranslate() override;

private:
    QCoro::Task<> _showQuickMeetingSheet();
    QCoro::Task<> _startQuick(MeetingCallMode mode);
    QCoro::Task<> _openPersonalRoom();
    QCoro::Task<> _showJoinSheet();
    QCoro::Task<> _joinByLookupCode(QString text);
    QCoro::Task<> _joinFromClipboard();
    // The start options, then the room, then the pre-join.
    QCoro::Task<> startRoom(QString sheetTitle, QString defaultTopic, MeetingCallMode mode, bool personal);
    QWidget *buildBody();

    state::ProviderContainer &m_container;
    design::AppTopBar *m_topBar = nullptr;
    QAbstractButton *m_history = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
};

} // namespace velmora::meeting

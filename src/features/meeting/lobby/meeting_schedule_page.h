#pragma once

#include "core/navigation/page.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QTime>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace velmora::design {
class AppTopBar;
class AppSwitch;
class BusyButton;
class SegmentedButton;
}

namespace velmora::kit {
class Tile;
}

namespace velmora::meeting {

class MeetingInviteConfigController;

// "/meeting/schedule": topic, start date and time, duration, who may join and the security options;
// "生成会议"/"Generate meeting" creates the room at once and shows its number, link and password, with the
// ways on: the pre-join, sharing into an IM chat, or closing the form. The button stays disabled while its
// request runs, so a double click creates one room.
class MeetingSchedulePage : public navigation::Page
{
    Q_OBJECT
public:
    explicit MeetingSchedulePage(state::ProviderContainer &container, QWidget *parent = nullptr);

    // The form is built again in the new language with what was entered, chosen and scrolled to.
    void retranslate() override;

private:
    QCoro::Task<> _pickDate();
    QCoro::Task<> _pickTime();
    QCoro::Task<> _submit();
    void refresh();
    // The form's body; sets the members that point into it.
    QWidget *buildForm();

    state::ProviderContainer &m_container;
    MeetingInviteConfigController *m_config;
    QDate m_startDate;
    QTime m_startTime{10, 0};
    int m_duration = 60;
    bool m_submitting = false;

    design::AppTopBar *m_topBar = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLineEdit *m_topic = nullptr;
    QLineEdit *m_password = nullptr;
    QWidget *m_passwordField = nullptr;
    kit::Tile *m_dateRow = nullptr;
    kit::Tile *m_timeRow = nullptr;
    design::AppSwitch *m_requirePassword = nullptr;
    design::AppSwitch *m_waitingRoom = nullptr;
    design::AppSwitch *m_muteOnJoin = nullptr;
    design::AppSwitch *m_allowShare = nullptr;
    design::BusyButton *m_generate = nullptr;
};

} // namespace velmora::meeting

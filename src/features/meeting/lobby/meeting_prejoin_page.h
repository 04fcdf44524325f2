#pragma once

#include "core/navigation/page.h"
#include "core/navigation/route_args/meeting_route_args.h"
#include "features/meeting/data/meeting_room.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace velmora::design {
class AppSwitch;
class AppTopBar;
class SegmentedButton;
} // namespace velmora::design

namespace velmora::meeting {

class MeetingPrejoinPreview;

// "/meeting/prejoin": between choosing a meeting and being in it. Loads the room (a refused read with a
// meeting number in the address is retried by looking the number up), then shows the meeting number,
// topic, notices, the password the opener knows, the invite link and invitation text with a copy
// button, the video or voice choice with the camera preview, the password and display-name fields and
// the microphone and camera switches. Join admits the user and replaces the page with the in-meeting
// page. Missing room, loading and error states show in its place.
class MeetingPrejoinPage : public navigation::Page
{
    Q_OBJECT
public:
    MeetingPrejoinPage(state::ProviderContainer &container, MeetingPrejoinRouteArgs args, QWidget *parent = nullptr);

    const std::optional<MeetingRoom> &room() const { return m_room; }
    MeetingPrejoinPreview *preview() const { return m_preview; }

    void retranslate() override;

private:
    QCoro::Task<> _loadRoom();
    void _setRoomLoaded(MeetingRoom room);
    void failLoad(const QString &text);
    QCoro::Task<> _join();
    void chooseMode(MeetingCallMode mode);
    void _syncLocalVideoPreview();

    QString _displayRoomCode() const;
    QString _topicResolved() const;
    bool iAmHost() const;
    std::optional<QString> knownPassword() const; // the trimmed host-known password, none when blank

    // Shows the body of the current state in place of the one shown.
    void showState();
    QWidget *readyBody();
    QWidget *roomCard();
    QWidget *messageBody(const QString &name, const QString &text);
    void applyMode();
    void close();

    state::ProviderContainer &m_container;
    MeetingPrejoinRouteArgs m_args;

    MeetingCallMode _joinMode;
    bool m_loading = true;
    std::optional<QString> m_errorText; // "invalid": no room id
    std::optional<MeetingRoom> m_room;
    bool m_microphoneOn = false;
    bool m_cameraOn = false;
    QString m_passwordText;
    QString m_displayNameText = QStringLiteral("You"); // shown and editable, sent nowhere

    design::AppTopBar *m_topBar = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
    MeetingPrejoinPreview *m_preview; // kept across rebuilds of the ready body
    design::SegmentedButton *m_modeSelector = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_displayName = nullptr;
    design::AppSwitch *m_microphone = nullptr;
    design::AppSwitch *m_camera = nullptr;
    QWidget *m_cameraRow = nullptr;
};

} // namespace velmora::meeting

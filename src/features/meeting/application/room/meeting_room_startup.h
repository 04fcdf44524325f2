#pragma once

// The start-up of one meeting page, run once, as a list of steps: the two core renderers; the room and
// its members; the call (the host starts it, a guest waits for it); the SFU session; the consent; the
// device permissions; the peer's connection; then the poll and the first media refresh. Each step
// completes with whether the start-up goes on; the page's end stops it at the next step, and any
// failure ends it with the status "连接异常" and the failure's text. A peer that connected without
// its session (the SFU never took its socket) ends the start-up connected, and the room's restore
// takes over.

#include "features/meeting/application/room/meeting_room_context.h"
#include "features/meeting/application/room/meeting_room_leaving.h"
#include "features/meeting/application/room/meeting_room_renderers.h"
#include "features/meeting/application/room/meeting_room_state.h"
#include "features/meeting/application/room/meeting_room_switches.h"
#include "features/meeting/application/room/meeting_stage_binding.h"

#include "core/webrtc/im_sfu_session.h"
#include "core/platform/permissions_plugin.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace velmora::meeting {

class MeetingRoomStartup : public QObject
{
    Q_OBJECT
public:
    // `mediaChanged` hears the peer's media changes.
    MeetingRoomStartup(MeetingRoomContext &context, MeetingRoomState &room, MeetingRoomSwitches &switches,
                       MeetingRoomRenderers &renderers, MeetingStageBinding &binding, MeetingRoomLeaving &leaving,
                       std::function<void()> mediaChanged);

    // From the page's creation until the start-up ends.
    bool connecting() const { return _connecting; }
    const std::optional<QString> &connectError() const { return _connectError; }

    // Runs the start-up once (nobody awaits it).
    void start();

Q_SIGNALS:
    // The start-up has ended, connected or not (also when it stopped because the page went).
    void ended();

private:
    using Step = QCoro::Task<bool> (MeetingRoomStartup::*)();

    QCoro::Task<> _bootstrapMeetingRtc();
    QCoro::Task<bool> prepareRenderers();
    QCoro::Task<bool> readRoom();
    QCoro::Task<bool> findCall();
    QCoro::Task<bool> fetchSession();
    QCoro::Task<bool> askConsent();
    QCoro::Task<bool> askCameraPermission();
    QCoro::Task<bool> askMicrophonePermission();
    QCoro::Task<bool> connectPeer();
    // Asks for the device behind a switch that is on; a refusal turns the switch off.
    QCoro::Task<bool> askDevicePermission(platform::Permission permission, QString flowEvent, MeetingMediaSwitch which);
    void declineConsent();
    void connected();
    void failStartup(const QString &text);

    MeetingRoomContext &m_context;
    MeetingRoomState &m_room;
    MeetingRoomSwitches &m_switches;
    MeetingRoomRenderers &m_renderers;
    MeetingStageBinding &m_binding;
    MeetingRoomLeaving &m_leaving;
    std::function<void()> m_mediaChanged;
    bool m_started = false;
    bool _connecting = true; // from creation until the start-up ends
    std::optional<QString> _connectError;
    // What the steps hand on.
    QString m_callId;
    std::optional<webrtc::ImSfuSession> m_session;
    bool m_wantVideo = false;
};

} // namespace velmora::meeting

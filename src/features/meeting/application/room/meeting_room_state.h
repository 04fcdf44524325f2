#pragma once

// The room as the meeting page knows it, and keeping it current: the room and its members with who is
// host, read at the start-up, during a guest's wait for the host's call (at once and every 8 s) and,
// once connected, every 45 s and on the room's events. The polls are coalesced: one in flight and at
// most one waiting, whatever the rate of the events. Reads are numbered: an answer older than one
// already applied (the start-up's and a poll's may overlap) is dropped. A 403 "not a room member" tells membershipRevoked(); every applied read
// tells roomApplied() with what it replaced, for the own switches and the media to follow. A member the SFU
// says left the call with her own "bye" is gone at once, room socket up or not, and the room is read
// again until the service agrees.

#include "features/meeting/application/room/meeting_room_context.h"
#include "features/meeting/application/meeting_room_events.h"
#include "features/meeting/data/meeting_member_row.h"
#include "features/meeting/data/meeting_members_snapshot.h"
#include "features/meeting/data/meeting_room.h"

#include "core/async/coalesced_runner.h"
#include "core/navigation/route_args/meeting_route_args.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace velmora::async {
class Timer;
template<typename T>
class OneShotResult;
} // namespace velmora::async

namespace velmora::meeting {

// The service no longer counts the user as a member of the room: 403 with the message "not a room
// member" (any letter case, blanks around it).
bool meetingIsNotRoomMember(std::exception_ptr failure);

// What an applied room read replaced, and the member row of the signed-in user in it.
struct MeetingRoomApplied
{
    qint64 oldPresentingUserId = 0;
    qint64 oldFloorUserId = 0;
    std::optional<MeetingMemberRow> myRow;
    // The user was the host before this read.
    bool wasHost = false;
    // The start-up's own read after connecting leaves the peer's senders alone.
    bool skipLocalSfuSenderResync = false;
};

class MeetingRoomState : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRoomPollPeriod{45000};
    static constexpr std::chrono::milliseconds kGuestPollPeriod{8000};
    static constexpr std::chrono::milliseconds kGuestWaitLimit{120000};
    // The pause before a poll that was asked for while another ran.
    static constexpr std::chrono::milliseconds kPollSpacing{100};
    // After the SFU said a member left, the room is read again this often while the reads still list her
    // (her leave reaches the service just after her "bye"), at most this many times: a member the
    // service still lists after that is shown again.
    static constexpr std::chrono::milliseconds kLeaverRecheckPeriod{500};
    static constexpr int kLeaverRechecks = 10;

    explicit MeetingRoomState(MeetingRoomContext &context);
    ~MeetingRoomState() override;

    const std::optional<MeetingRoom> &room() const { return _room; }
    const QList<MeetingMemberRow> &memberRows() const { return _memberRows; }
    bool isHost() const { return _isHost; }
    bool isCreatorOrHost() const { return _isCreatorOrHost; }
    // Who was a member at an earlier read and is none at the last: her media may linger in the peer a
    // while, but she is gone from the stage. A departed member who comes back is a member again.
    const QSet<qint64> &departedUserIds() const { return m_departedUserIds; }
    bool waitingForHostCall() const { return _waitingForHostCall; }
    int unreadChatCount() const { return _unreadChatCount; }
    // Audio when the room is known to be an audio room, else the route's mode.
    MeetingCallMode callModeEffective() const;

    // The start-up's read of the room and its members (the members may fail: the room is taken
    // without them); completes with the room as read. A failure of the room read is passed on.
    QCoro::Task<MeetingRoom> readForStartup();
    // A guest's wait for the host's call: polls at once and every 8 s until a poll sees a call, the
    // page ends or 120 s have passed, then reads the room again. Completes with its call id (trimmed,
    // empty when none); a failure of that read is passed on.
    QCoro::Task<QString> waitForHostCallId();
    // The page's end releases a waiting start-up.
    void releaseHostCallWaiter();

    // The 45 s poll (started once connected; stopped by the endings; started again by a failed end).
    void startRoomPoll();
    void stopRoomPoll();
    // A poll: at once when none runs, else once after the one under way. The peer's senders are synced
    // again unless every request that it answers skipped that (the start-up's own after connecting).
    void pollInBackground(bool skipLocalSfuSenderResync = false);

    // The SFU says the member left the call with her own "bye": she is leaving the meeting. She is gone from
    // the members, the stage and the count at once, whether the room's socket is up or not; the room is
    // read at once and again until a read no longer lists her, which brings the host role she handed on
    // with it, and reads that still list her meanwhile keep her out.
    void memberLeftTheCall(qint64 userId);

    // A chat message of the room: another member's message counts as unread while the chat panel is
    // closed (at most 99).
    void countChatMessage(const MeetingRoomEvent &event);
    void setChatPanelOpen(bool open);

Q_SIGNALS:
    // The room and its members were replaced by a newer read.
    void roomApplied(const MeetingRoomApplied &applied);
    // The service no longer counts the user as a member.
    void membershipRevoked();

private:
    QCoro::Task<> _pollRoomLive();
    // Reads the room, then the members (without them when `membersOptional` and their read fails);
    // applies them unless a newer read was applied meanwhile. None when the page went meanwhile.
    QCoro::Task<std::optional<MeetingRoom>> read(bool membersOptional, bool skipLocalSfuSenderResync);
    void apply(const MeetingRoom &room, const std::optional<MeetingMembersSnapshot> &snapshot,
               bool skipLocalSfuSenderResync);
    void _notifyActiveCallIdIfWaiting(const MeetingRoom &room);
    void takeMembers(const QList<MeetingMemberRow> &members);
    void recheckLeavers();

    MeetingRoomContext &m_context;
    std::optional<MeetingRoom> _room;
    QList<MeetingMemberRow> _memberRows;
    QSet<qint64> m_departedUserIds;
    // Gone by the SFU's word while the last read still listed them.
    QSet<qint64> m_leftTheCall;
    int m_leaverRechecksLeft = 0;
    std::unique_ptr<async::Timer> m_leaverRecheck;
    bool _isHost = false;
    bool _isCreatorOrHost = false;
    // Reads are numbered; an answer older than one already applied is dropped.
    quint64 m_readSeq = 0;
    quint64 m_appliedReadSeq = 0;
    std::unique_ptr<async::Timer> _roomPollTimer;
    std::shared_ptr<async::OneShotResult<bool>> _hostCallIdWaiter;
    bool _waitingForHostCall = false;
    int _unreadChatCount = 0;
    bool _chatPanelOpen = false;
    async::CoalescedRunner m_polls{[this] { return _pollRoomLive(); }, kPollSpacing, "meeting_in_call"};
    bool m_sendersResyncWanted = false;
};

} // namespace velmora::meeting

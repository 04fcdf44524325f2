// The room's state while the page is open: the 45 s poll and the polls that room events, the guest's
// wait and a transfer start; who is host; the host's mutes and the mic-queue floor on the own toggles;
// the loss of membership; the room events and the unread chat counter.

#include "features/meeting/application/room/meeting_room_controller.h"

#include "features/meeting/application/room/meeting_room_peer.h"
#include "features/meeting/data/meeting_repository.h"

#include "core/async/fire_and_forget.h"
#include "core/async/one_shot_result.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/network/http_request_error.h"
#include "l10n/active_localization.h"

#include <QJsonObject>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

// The service no longer counts the user as a member of the room: 403 with the message "not a room
// member" (any letter case, blanks around it).
bool requestErrorIsNotRoomMember(const network::HttpRequestError &failure)
{
    // The response is tested before it is opened: a 403 without a body, or with a body that is no
    // JSON object, does not count as lost membership.
    if (failure.statusCode() != 403 || !failure.response() || !failure.response()->data.isObject())
        return false;
    const QJsonValue message = failure.response()->data.toObject().value(u"message"_s);
    if (message.isUndefined() || message.isNull())
        return false;
    const QString text = message.isString() ? message.toString() : message.toVariant().toString();
    return text.trimmed().toLower() == u"not a room member"_s;
}

// A user id in an event: a number truncated to an integer; 0 otherwise.
qint64 eventUserId(const QJsonValue &value)
{
    // Below 9.0e15 a double still holds each integer exactly and the cast cannot overflow. So 42.9
    // gives 42, while 1e16, NaN and the string "42" give 0, which the chat counter treats as no
    // sender.
    if (!value.isDouble() || !std::isfinite(value.toDouble()) || std::abs(value.toDouble()) > 9.0e15)
        return 0;
    return qint64(std::trunc(value.toDouble()));
}

} // namespace

// Calling this again replaces the timer, so two periods never run side by side.
void MeetingRoomController::_startRoomPoll()
{
    const QPointer<MeetingRoomController> self(this);
    _roomPollTimer = makeTimer(kRoomPollPeriod, false, [self] {
        if (self)
            self->pollInBackground();
    });
}

void MeetingRoomController::stopRoomPoll()
{
    // Ends the period only: a poll already under way goes on and is stopped by its own checks of
    // the page.
    _roomPollTimer.reset();
}

bool MeetingRoomController::roomPollRunning() const
{
    return _roomPollTimer && _roomPollTimer->isActive();
}

void MeetingRoomController::pollInBackground(bool skipLocalSfuSenderResync)
{
    async::fireAndForget(_pollRoomLive(skipLocalSfuSenderResync), "meeting_in_call");
}

// Reads the room, then the members, and applies both or nothing: if either read fails, the state
// stays as it was. The guard and the page are checked after each await, before any member is used.
QCoro::Task<> MeetingRoomController::_pollRoomLive(bool skipLocalSfuSenderResync)
{
    const QPointer<MeetingRoomController> guard(this);
    if (!m_pageShown)
        co_return;
    // The number is taken before the first request, so it gives the order of asking, not of
    // answering. If poll 5 is applied while poll 4 still waits, 4 < 5 drops the late answer.
    const quint64 readSeq = ++m_roomReadSeq;
    // The repository and the room id are copied into the frame, so the requests do not lean on the
    // controller, which may go away during a wait.
    const MeetingRepository meetings = repository();
    const qint64 roomId = m_args.roomId;
    bool revoked = false;
    try {
        auto roomFetch = meetings.getRoom(roomId);
        const MeetingRoom room = co_await roomFetch;
        if (!guard || !m_pageShown)
            co_return;
        auto membersFetch = meetings.listMeetingMembers(roomId);
        const MeetingMembersSnapshot snapshot = co_await membersFetch;
        if (!guard || !m_pageShown)
            co_return;
        // Polls overlap: an answer to an older read than one already applied would put old state back
        // (the host flag of before a transfer, say).
        if (readSeq < m_appliedRoomReadSeq) {
            log::write(u"meeting_in_call", u"roomPollStale",
                       {{u"seq"_s, qint64(readSeq)}, {u"applied"_s, qint64(m_appliedRoomReadSeq)}});
            co_return;
        }
        m_appliedRoomReadSeq = readSeq;
        applyPoll(room, snapshot, skipLocalSfuSenderResync);
    } catch (const network::HttpRequestError &failure) {
        revoked = requestErrorIsNotRoomMember(failure);
    } catch (...) {
        // The next trigger tries again.
    }
    // The handler only sets a flag, since co_await is not allowed inside one. The number is
    // compared here too: a 403 to poll 3 is ignored once poll 4 has been applied. The guard stands
    // before the comparison because that reads a member.
    if (revoked && guard && readSeq >= m_appliedRoomReadSeq)
        co_await _onPollRoomMembershipRevoked();
}

void MeetingRoomController::applyPoll(const MeetingRoom &fetched, const MeetingMembersSnapshot &snapshot,
                                      bool skipLocalSfuSenderResync)
{
    const qint64 myId = me();
    // Points into the snapshot, so it is good only during this call. It stays null when the list
    // lacks me, and then no host mute is applied.
    const MeetingMemberRow *myRow = nullptr;
    for (const MeetingMemberRow &row : snapshot.members) {
        if (row.userId == myId) {
            myRow = &row;
            break;
        }
    }
    // The old presenter and floor have to be taken before _room is overwritten below; the changes
    // further down are found by comparing with them.
    const qint64 oldPresenting = _room ? _room->presentingUserId : 0;
    const qint64 oldFloor = _room ? _room->floorUserId : 0;
    // The floor and the queue flag come from the members' answer, which was asked for after the
    // room's, so the later of the two decides.
    const MeetingRoom room = fetched.copyWith(snapshot.floorUserId, snapshot.micQueueEnabled);
    const bool queue = snapshot.micQueueEnabled;
    const qint64 newFloor = snapshot.floorUserId;
    // The test for at least 1 keeps an unknown user (0) from matching a room whose host is 0.
    const bool hostNow = myId >= 1 && room.hostUserId == myId;
    const bool floorMovedAway = queue && !hostNow && myId >= 1 && oldFloor == myId && newFloor != myId;
    const bool mustGoQuiet = queue && !hostNow && myId >= 1 && newFloor != myId && (_micOn || _camOn);

    _room = room;
    _memberRows = snapshot.members;
    _isHost = hostNow;
    // The creator counts when known, else the host. With creator 3 and host 7 only user 3 passes;
    // with creator 0 and host 7, user 7 does.
    _isCreatorOrHost = myId >= 1 && myId == (room.creatorUserId >= 1 ? room.creatorUserId : room.hostUserId);
    if (myRow && myRow->micMutedByHost && _micOn)
        _micOn = false;
    if (myRow && myRow->camMutedByHost && _camOn)
        _camOn = false;
    if (mustGoQuiet) {
        _micOn = false;
        _camOn = false;
    }
    // Only the end of presenting resets this: 7 to 0 does, a handover from 7 to 9 does not.
    if (room.presentingUserId < 1 && oldPresenting > 0)
        m_presenterExpanded = true;
    requestRebuild();

    if (floorMovedAway) {
        // After the next frame, so that the toggles already show off.
        const QPointer<MeetingRoomController> self(this);
        // Page and hook are tested when the queued call runs, as either may have changed since it
        // was posted.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && self->m_pageShown && self->m_hooks.showNotice)
                    self->m_hooks.showNotice(l10n::pick(u"发言权已切换，你的麦克风和摄像头已关闭。"_s,
                                                        u"The floor moved to someone else; your mic and camera were turned off."_s));
            },
            Qt::QueuedConnection);
    }

    // The host cleared the share: the capture stops here too, not only on the service.
    if (_sharingScreen && myId >= 1 && oldPresenting == myId && room.presentingUserId != myId)
        async::fireAndForget(stopCaptureAfterHostClearedShare(), "meeting_in_call");

    // Has to stay above the early return below, or a waiter would not be released while there is
    // no peer.
    _notifyActiveCallIdIfWaiting(fetched);

    if (!_rtcReady || !_sfuPeer)
        return;
    if (!skipLocalSfuSenderResync) {
        async::fireAndForget(_sfuPeer->setLocalMicEnabled(_micOn), "meeting_in_call");
        async::fireAndForget(_sfuPeer->setLocalCamEnabled(_camOn), "meeting_in_call");
    }
    // Runs even when the senders are left alone: the members may have changed, and the stage has
    // to follow them.
    _queueSfuUiSync();
}

QCoro::Task<> MeetingRoomController::stopCaptureAfterHostClearedShare()
{
    const QPointer<MeetingRoomController> guard(this);
    _sharingScreen = false;
    requestRebuild();
    const std::shared_ptr<MeetingRoomPeer> peer = _sfuPeer;
    if (!peer)
        co_return;
    try {
        auto stopping = peer->stopDisplayCapture(_camOn, [] {}, callModeEffective() == MeetingCallMode::video);
        co_await stopping;
    } catch (...) {
    }
    if (guard && m_pageShown)
        _onSfuTracksChanged();
}

void MeetingRoomController::_notifyActiveCallIdIfWaiting(const MeetingRoom &room)
{
    // A call id of blanks counts as no call. The isComplete() test keeps a second poll that sees
    // the call from completing the waiter again.
    if (_hostCallIdWaiter && !_hostCallIdWaiter->isComplete() && !room.activeCallId.trimmed().isEmpty())
        _hostCallIdWaiter->complete(true);
}

QCoro::Task<> MeetingRoomController::_onPollRoomMembershipRevoked()
{
    if (!m_pageShown)
        co_return;
    // Keeps the controller alive while the media are released; the page is tested again
    // afterwards, because it may have closed meanwhile and then must not navigate.
    const auto keep = shared_from_this();
    co_await stopSharingAndReleaseMedia();
    if (m_pageShown)
        _navigateToMeetingEnded();
}

void MeetingRoomController::handleRoomEvent(const MeetingRoomEvent &event)
{
    switch (event.kind) {
    case MeetingRoomEventKind::closed:
        async::fireAndForget(_onMeetingClosedFromWs(), "meeting_in_call");
        return;
    // These events serve only as triggers: their data is not read, and the poll fetches the state
    // from the service.
    case MeetingRoomEventKind::recording:
    case MeetingRoomEventKind::members:
    case MeetingRoomEventKind::room:
        pollInBackground();
        return;
    case MeetingRoomEventKind::chat: {
        const QJsonValue message = event.data.value(u"message"_s);
        if (!message.isObject())
            return;
        const qint64 sender = eventUserId(message.toObject().value(u"user_id"_s));
        // Own messages, and those whose sender could not be read (0), do not count.
        if (sender <= 0 || sender == me() || !m_pageShown || m_chatPanelOpen)
            return;
        // At 99 the sum of 100 is cut back to 99.
        _unreadChatCount = std::clamp(_unreadChatCount + 1, 0, 99);
        requestRebuild();
        return;
    }
    }
}

} // namespace velmora::meeting

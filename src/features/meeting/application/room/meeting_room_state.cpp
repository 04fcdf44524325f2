#include "features/meeting/application/room/meeting_room_state.h"

#include "core/async/finish_within.h"
#include "core/async/one_shot_result.h"
#include "core/async/run_on_worker.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "screen_kit/failure_texts.h"

#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace velmora::meeting {

bool meetingIsNotRoomMember(std::exception_ptr failure)
{
    const kit::FailureParts parts = kit::unwrapFailure(failure);
    return parts.request && parts.request->statusCode() == 403
        && parts.serviceMessage.compare(u"not a room member"_s, Qt::CaseInsensitive) == 0;
}

namespace {

// A user id in an event: a number truncated to an integer; 0 otherwise.
qint64 eventUserId(const QJsonValue &value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()) || std::abs(value.toDouble()) > 9.0e15)
        return 0;
    return qint64(std::trunc(value.toDouble()));
}

} // namespace

MeetingRoomState::MeetingRoomState(MeetingRoomContext &context)
    : m_context(context)
{
}

MeetingRoomState::~MeetingRoomState() = default;

MeetingCallMode MeetingRoomState::callModeEffective() const
{
    if (_room && _room->isAudioMode())
        return MeetingCallMode::audio;
    return m_context.args().linkPreferredMode;
}

QCoro::Task<MeetingRoom> MeetingRoomState::readForStartup()
{
    auto reading = read(true, false);
    const std::optional<MeetingRoom> room = co_await reading;
    co_return room.value_or(MeetingRoom());
}

QCoro::Task<std::optional<MeetingRoom>> MeetingRoomState::read(bool forStartup, bool skipLocalSfuSenderResync)
{
    const QPointer<MeetingRoomState> guard(this);
    const quint64 readSeq = ++m_readSeq;
    const MeetingRepository meetings = m_context.repository();
    const qint64 roomId = m_context.roomId();
    auto roomFetch = meetings.getRoom(roomId);
    const MeetingRoom room = co_await roomFetch;
    if (!guard || !m_context.pageShown())
        co_return std::nullopt;
    std::optional<MeetingMembersSnapshot> snapshot;
    try {
        auto membersFetch = meetings.listMeetingMembers(roomId);
        snapshot = co_await membersFetch;
    } catch (...) {
        // At the start-up the members come with the next poll; a poll fails as a whole.
        if (!forStartup)
            throw;
    }
    if (!guard || !m_context.pageShown())
        co_return std::nullopt;
    // Reads overlap: an answer to an older read than one already applied would put old state back (the
    // host flag of before a transfer, say).
    if (readSeq < m_appliedReadSeq) {
        log::write(u"meeting_in_call", u"roomPollStale",
                   {{u"seq"_s, qint64(readSeq)}, {u"applied"_s, qint64(m_appliedReadSeq)}});
        co_return room;
    }
    m_appliedReadSeq = readSeq;
    if (forStartup) {
        const qint64 myId = m_context.me();
        _room = snapshot ? room.copyWith(snapshot->floorUserId, snapshot->micQueueEnabled) : room;
        if (snapshot)
            takeMembers(snapshot->members);
        _isHost = myId >= 1 && _room->hostUserId == myId;
        _isCreatorOrHost = myId >= 1 && myId == (_room->creatorUserId >= 1 ? _room->creatorUserId : _room->hostUserId);
        m_context.requestRebuild();
    } else {
        apply(room, snapshot, skipLocalSfuSenderResync);
    }
    co_return room;
}

void MeetingRoomState::startRoomPoll()
{
    _roomPollTimer = m_context.makeTimer(kRoomPollPeriod, false, [this] { pollInBackground(); });
}

void MeetingRoomState::stopRoomPoll()
{
    _roomPollTimer.reset();
}

void MeetingRoomState::pollInBackground(bool skipLocalSfuSenderResync)
{
    if (!skipLocalSfuSenderResync)
        m_sendersResyncWanted = true;
    m_polls.request();
}

QCoro::Task<> MeetingRoomState::_pollRoomLive()
{
    const QPointer<MeetingRoomState> guard(this);
    if (!m_context.pageShown())
        co_return;
    const bool skipLocalSfuSenderResync = !std::exchange(m_sendersResyncWanted, false);
    const quint64 readSeq = m_readSeq + 1; // the number read() gives this poll's read
    bool revoked = false;
    try {
        auto reading = read(false, skipLocalSfuSenderResync);
        co_await reading;
    } catch (...) {
        // Anything else: the next trigger tries again.
        revoked = meetingIsNotRoomMember(std::current_exception());
    }
    // A newer read that succeeded meanwhile knows better.
    if (revoked && guard && readSeq >= m_appliedReadSeq)
        Q_EMIT membershipRevoked();
}

void MeetingRoomState::apply(const MeetingRoom &fetched, const std::optional<MeetingMembersSnapshot> &snapshot,
                             bool skipLocalSfuSenderResync)
{
    const qint64 myId = m_context.me();
    MeetingRoomApplied applied;
    applied.oldPresentingUserId = _room ? _room->presentingUserId : 0;
    applied.oldFloorUserId = _room ? _room->floorUserId : 0;
    applied.skipLocalSfuSenderResync = skipLocalSfuSenderResync;
    applied.wasHost = _isHost;
    const MeetingRoom room = fetched.copyWith(snapshot->floorUserId, snapshot->micQueueEnabled);
    for (const MeetingMemberRow &row : snapshot->members) {
        if (row.userId == myId) {
            applied.myRow = row;
            break;
        }
    }
    _room = room;
    takeMembers(snapshot->members);
    _isHost = myId >= 1 && room.hostUserId == myId;
    _isCreatorOrHost = myId >= 1 && myId == (room.creatorUserId >= 1 ? room.creatorUserId : room.hostUserId);
    m_context.requestRebuild();
    Q_EMIT roomApplied(applied);
    _notifyActiveCallIdIfWaiting(fetched);
}

void MeetingRoomState::takeMembers(const QList<MeetingMemberRow> &members)
{
    // A member who left the call stays out while a read still lists her; a read without her settles it.
    // A large room lists thousands: each is looked at once, and the rows are shared, not copied, when
    // nobody is kept out.
    QSet<qint64> present;
    present.reserve(members.size());
    for (const MeetingMemberRow &row : members)
        present.insert(row.userId);
    m_leftTheCall &= present;
    QList<MeetingMemberRow> shown;
    if (m_leftTheCall.isEmpty()) {
        shown = members;
    } else {
        for (const MeetingMemberRow &row : members) {
            if (!m_leftTheCall.contains(row.userId))
                shown.append(row);
        }
        for (const qint64 userId : std::as_const(m_leftTheCall))
            present.remove(userId);
    }
    for (const MeetingMemberRow &row : std::as_const(_memberRows)) {
        if (!present.contains(row.userId))
            m_departedUserIds.insert(row.userId);
    }
    m_departedUserIds.removeIf([&present](qint64 userId) { return present.contains(userId); });
    // The rows replaced are let go of on the bulk worker, where they were read: freeing a large room's
    // texts one by one took milliseconds of this thread.
    async::releaseOnBulkWorker(std::exchange(_memberRows, std::move(shown)));
}

void MeetingRoomState::memberLeftTheCall(qint64 userId)
{
    if (userId <= 0 || userId == m_context.me() || !m_context.pageShown())
        return;
    const auto row = std::find_if(_memberRows.cbegin(), _memberRows.cend(),
                                  [userId](const MeetingMemberRow &member) { return member.userId == userId; });
    if (row == _memberRows.cend())
        return;
    _memberRows.erase(row);
    m_departedUserIds.insert(userId);
    m_leftTheCall.insert(userId);
    m_context.logFlow(u"member.leftCall"_s, {{u"userId"_s, QString::number(userId)}});
    m_context.requestRebuild();
    m_leaverRechecksLeft = kLeaverRechecks;
    if (!m_leaverRecheck)
        m_leaverRecheck = m_context.makeTimer(kLeaverRecheckPeriod, false, [this] { recheckLeavers(); });
    else
        m_leaverRecheck->start(kLeaverRecheckPeriod);
    pollInBackground();
}

void MeetingRoomState::recheckLeavers()
{
    if (m_leftTheCall.isEmpty() || !m_context.pageShown()) {
        m_leaverRecheck->stop();
        return;
    }
    if (--m_leaverRechecksLeft < 0) {
        // The service keeps them (back already, or out of the call only): the next read shows them again.
        m_context.logFlow(u"member.leftCall.unconfirmed"_s, {{u"count"_s, QString::number(m_leftTheCall.size())}});
        m_leftTheCall.clear();
        m_leaverRecheck->stop();
    }
    pollInBackground();
}

void MeetingRoomState::_notifyActiveCallIdIfWaiting(const MeetingRoom &room)
{
    if (_hostCallIdWaiter && !_hostCallIdWaiter->isComplete() && !room.activeCallId.trimmed().isEmpty())
        _hostCallIdWaiter->complete(true);
}

QCoro::Task<QString> MeetingRoomState::waitForHostCallId()
{
    const QPointer<MeetingRoomState> guard(this);
    _waitingForHostCall = true;
    m_context.requestRebuild();
    const auto waiter = std::make_shared<async::OneShotResult<bool>>();
    _hostCallIdWaiter = waiter;
    pollInBackground();
    const std::unique_ptr<async::Timer> ticks = m_context.makeTimer(kGuestPollPeriod, false, [this, waiter] {
        if (m_context.pageShown() && _hostCallIdWaiter == waiter)
            pollInBackground();
    });
    m_context.logFlow(u"bootstrap.waitHostCallId.start"_s);
    auto waiting = async::waitWithin(waiter, kGuestWaitLimit);
    const bool released = co_await waiting;
    ticks->stop();
    if (!guard)
        co_return QString();
    if (!released)
        m_context.logFlow(u"bootstrap.waitHostCallId.timeout"_s);
    if (_hostCallIdWaiter == waiter)
        _hostCallIdWaiter.reset();
    if (!m_context.pageShown())
        co_return QString();
    _waitingForHostCall = false;
    m_context.requestRebuild();
    auto reading = read(true, false);
    const std::optional<MeetingRoom> room = co_await reading;
    co_return room ? room->activeCallId.trimmed() : QString();
}

void MeetingRoomState::releaseHostCallWaiter()
{
    if (const auto waiter = std::exchange(_hostCallIdWaiter, {}); waiter && !waiter->isComplete())
        waiter->complete(false);
}

void MeetingRoomState::countChatMessage(const MeetingRoomEvent &event)
{
    const QJsonValue message = event.data.value(u"message"_s);
    if (!message.isObject())
        return;
    const qint64 sender = eventUserId(message.toObject().value(u"user_id"_s));
    if (sender <= 0 || sender == m_context.me() || !m_context.pageShown() || _chatPanelOpen)
        return;
    _unreadChatCount = std::clamp(_unreadChatCount + 1, 0, 99);
    m_context.requestRebuild();
}

void MeetingRoomState::setChatPanelOpen(bool open)
{
    _chatPanelOpen = open;
    if (open && _unreadChatCount != 0) {
        _unreadChatCount = 0;
        m_context.requestRebuild();
    }
}

} // namespace velmora::meeting

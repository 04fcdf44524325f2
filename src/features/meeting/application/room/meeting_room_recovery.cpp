#include "features/meeting/application/room/meeting_room_recovery.h"

#include "features/meeting/application/room/meeting_room_peer.h"

#include "core/async/delay.h"
#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "l10n/active_localization.h"
#include "screen_kit/failure_texts.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velmora::meeting {

MeetingRoomRecovery::MeetingRoomRecovery(MeetingRoomContext &context, MeetingRoomState &room,
                                         MeetingRoomRenderers &renderers, MeetingStageBinding &binding,
                                         std::function<MeetingSfuConnectOptions()> connectOptions)
    : m_context(context)
    , m_room(room)
    , m_renderers(renderers)
    , m_binding(binding)
    , m_connectOptions(std::move(connectOptions))
{
}

void MeetingRoomRecovery::follow()
{
    const std::shared_ptr<MeetingRoomPeer> &peer = m_context.peer();
    if (!m_context.pageShown() || !m_context.rtcReady() || !peer)
        return;
    if (m_awaitingMedia) {
        if (peer->mediaFlowing()) {
            restored();
        } else if (peer->signalingLost()) {
            // Lost again before its media flowed: the next try, at once.
            m_awaitingMedia = false;
            m_giveUp.stop();
            async::fireAndForget(restore(peer, m_generation), "meeting_in_call");
        }
        return;
    }
    if (m_state != MeetingRestore::none || !peer->signalingLost())
        return;
    begin(peer);
}

void MeetingRoomRecovery::rejoin()
{
    const std::shared_ptr<MeetingRoomPeer> &peer = m_context.peer();
    if (m_state != MeetingRestore::failed || !m_context.pageShown() || !peer)
        return;
    begin(peer);
}

void MeetingRoomRecovery::begin(const std::shared_ptr<MeetingRoomPeer> &lost)
{
    ++m_generation;
    m_beganMs = async::timeSource().monotonicMs();
    m_attempt = 0;
    m_awaitingMedia = false;
    m_giveUp.stop();
    setState(MeetingRestore::restoring);
    m_context.logFlow(u"restore.start"_s);
    async::fireAndForget(restore(lost, m_generation), "meeting_in_call");
}

void MeetingRoomRecovery::restored()
{
    m_awaitingMedia = false;
    m_giveUp.stop();
    m_context.logFlow(u"restore.done"_s, {{u"attempt"_s, QString::number(m_attempt)}});
    setState(MeetingRestore::none);
}

void MeetingRoomRecovery::fail()
{
    m_awaitingMedia = false;
    m_giveUp.stop();
    m_context.logFlow(u"restore.failed"_s, {{u"attempts"_s, QString::number(m_attempt)}});
    setState(MeetingRestore::failed);
}

void MeetingRoomRecovery::membershipLost()
{
    if (!m_context.pageShown())
        return;
    const std::shared_ptr<MeetingRoomPeer> &peer = m_context.peer();
    const bool away = m_state != MeetingRestore::none || m_awaitingMedia || (peer && peer->connectionLost());
    if (!away) {
        Q_EMIT roomGone();
        return;
    }
    async::fireAndForget(joinAgain(), "meeting_in_call");
}

QCoro::Task<bool> MeetingRoomRecovery::joinAgain()
{
    if (m_joiningAgain)
        co_return false; // the join under way decides
    const QPointer<MeetingRoomRecovery> guard(this);
    m_joiningAgain = true;
    m_context.logFlow(u"restore.join_again"_s);
    std::exception_ptr failure;
    try {
        const MeetingRepository meetings = m_context.repository();
        auto joining = meetings.joinRoom(m_context.roomId(), m_context.args().joinPassword);
        co_await joining;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return false;
    m_joiningAgain = false;
    if (!failure) {
        m_room.pollInBackground();
        co_return true;
    }
    const kit::FailureParts parts = kit::unwrapFailure(failure);
    const int status = parts.request ? parts.request->statusCode().value_or(0) : 0;
    log::write(u"meeting_in_call", u"joinAgainFailed", {{u"status"_s, QString::number(status)}});
    // Refused (the room closed, or a password or an invitation that no longer holds): she cannot come back.
    // Anything else (the service out of reach) is tried again by the next restore or read.
    if ((status == 403 || status == 404) && m_context.pageShown())
        Q_EMIT roomGone();
    co_return false;
}

void MeetingRoomRecovery::setState(MeetingRestore state)
{
    m_state = state;
    if (state == MeetingRestore::failed)
        m_failure = l10n::pick(u"会议连接无法恢复，请重新加入"_s,
                               u"The meeting's connection could not be restored. Rejoin to continue."_s);
    else
        m_failure.reset();
    m_context.requestRebuild();
}

QCoro::Task<> MeetingRoomRecovery::restore(std::shared_ptr<MeetingRoomPeer> lost, quint64 generation)
{
    const QPointer<MeetingRoomRecovery> guard(this);
    // A rejoin began anew, the page went, or an ending released the media meanwhile: nothing is left to restore.
    const auto outdated = [&] { return !guard || generation != m_generation; };
    const auto ended = [&] { return !m_context.pageShown() || m_context.peer() != lost; };
    while (true) {
        if (async::timeSource().monotonicMs() - m_beganMs >= kGiveUpAfter.count()) {
            fail();
            co_return;
        }
        ++m_attempt;
        auto trying = tryOnce(lost, generation);
        if (co_await trying || outdated())
            co_return;
        auto pause = async::delay(kRetrySpacing);
        co_await pause;
        if (outdated())
            co_return;
        if (ended()) {
            setState(MeetingRestore::none);
            co_return;
        }
    }
}

QCoro::Task<bool> MeetingRoomRecovery::tryOnce(std::shared_ptr<MeetingRoomPeer> lost, quint64 generation)
{
    const QPointer<MeetingRoomRecovery> guard(this);
    const auto current = [&] {
        return guard && generation == m_generation && m_context.pageShown() && m_context.peer() == lost;
    };
    std::shared_ptr<MeetingRoomPeer> fresh;
    try {
        const MeetingRepository meetings = m_context.repository();
        auto reading = meetings.getRoom(m_context.roomId());
        const QString callId = (co_await reading).activeCallId.trimmed();
        if (!guard)
            co_return false;
        if (callId.isEmpty()) {
            // No call: not started again yet, or the room closed while she was away (its members 404), or she
            // was let go meanwhile.
            bool roomThere = true;
            bool member = true;
            try {
                auto listing = meetings.listMeetingMembers(m_context.roomId());
                co_await listing;
            } catch (...) {
                const kit::FailureParts parts = kit::unwrapFailure(std::current_exception());
                roomThere = !(parts.request && parts.request->statusCode() == 404);
                member = !meetingIsNotRoomMember(std::current_exception());
                if (roomThere && member)
                    throw; // the next try's
            }
            if (!guard || !m_context.pageShown())
                co_return false;
            if (!roomThere) {
                Q_EMIT roomGone();
            } else if (!member) {
                auto joining = joinAgain();
                co_await joining;
            }
            co_return false;
        }
        std::optional<webrtc::ImSfuSession> session;
        bool member = true;
        try {
            auto fetching = meetings.getSfuSession(callId, m_context.roomId());
            session = co_await fetching;
        } catch (...) {
            if (!meetingIsNotRoomMember(std::current_exception()))
                throw;
            member = false;
        }
        if (!guard)
            co_return false;
        if (!member) {
            // The service let her go while her connection was away: she joins again and asks once more.
            auto joining = joinAgain();
            const bool joined = co_await joining;
            if (!guard || !joined)
                co_return false;
            auto fetchingAgain = meetings.getSfuSession(callId, m_context.roomId());
            session = co_await fetchingAgain;
        }
        if (!session || !current())
            co_return false;
        const MeetingRoomPeerFactory makePeer = m_context.container().read(meetingRoomPeerFactoryProvider);
        if (!makePeer)
            co_return false;
        fresh = makePeer(*session);
        auto connecting = fresh->connect(m_connectOptions());
        co_await connecting;
    } catch (const std::exception &failure) {
        log::write(u"meeting_in_call", u"restoreTryFailed", {{u"reason"_s, QString::fromUtf8(failure.what())}});
        if (fresh)
            async::fireAndForget(fresh->dispose(), "meeting_in_call");
        co_return false;
    }
    // A peer whose session was lost while it connected (its socket never opened, say) is no restore.
    if (!current() || fresh->signalingLost()) {
        if (fresh->signalingLost())
            log::write(u"meeting_in_call", u"restoreTryFailed", {{u"reason"_s, u"session_lost"_s}});
        async::fireAndForget(fresh->dispose(), "meeting_in_call");
        co_return false;
    }
    // The new peer takes the lost one's place; the stage binds its streams afresh.
    m_renderers.disposeGalleryRenderers();
    m_binding.resetSyncBookkeeping();
    m_context.setPeer(fresh);
    async::fireAndForget(lost->dispose(), "meeting_in_call");
    m_context.logFlow(u"restore.peer"_s, {{u"attempt"_s, QString::number(m_attempt)}});
    // Restored only once its media flow: until then the page goes on saying the connection is lost, for the rest of
    // the minute.
    if (fresh->mediaFlowing()) {
        restored();
    } else {
        m_awaitingMedia = true;
        const qint64 leftMs = std::max<qint64>(0, m_beganMs + kGiveUpAfter.count() - async::timeSource().monotonicMs());
        m_giveUp.start(std::chrono::milliseconds(leftMs), [this] {
            if (m_awaitingMedia)
                fail();
        });
    }
    m_context.requestRebuild();
    m_binding.followPeerMedia();
    async::fireAndForget(m_binding.refreshRemoteVideo(), "meeting_in_call");
    m_room.pollInBackground();
    co_return true;
}

} // namespace velmora::meeting

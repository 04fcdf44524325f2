/*
 * Replaces a meeting's lost media connection with a new one while the page stays open. follow()
 * notices the loss and begin() starts a numbered restoring, whose restore() loop repeats tryOnce()
 * until a new peer sits in the context or the time is up. From then on follow() and the m_giveUp
 * timer decide between restored() and fail(). The coroutines share m_generation, m_beganMs and
 * m_awaitingMedia with these methods, so after a wait they check that the object lives and the
 * generation is still theirs before they touch members.
 */
#include "features/meeting/application/room/meeting_room_recovery.h"

#include "features/meeting/application/room/meeting_room_peer.h"

#include "core/async/delay.h"
#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "l10n/active_localization.h"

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
    , m_rejoin(context, room)
{
    // Passes the rejoin's verdict on, so that a listener needs to connect to this object alone.
    connect(&m_rejoin, &MeetingRoomRejoin::roomGone, this, &MeetingRoomRecovery::roomGone);
}

void MeetingRoomRecovery::follow()
{
    const std::shared_ptr<MeetingRoomPeer> &peer = m_context.peer();
    if (!m_context.pageShown() || !m_context.rtcReady() || !peer)
        return;
    // This has to come before the state check below: while media are awaited the state is still
    // restoring, and that check would return without seeing them flow.
    if (m_awaitingMedia) {
        if (peer->mediaFlowing()) {
            restored();
        } else if (peer->signalingLost()) {
            // Lost again before its media flowed: the next try, at once.
            m_awaitingMedia = false;
            m_giveUp.stop();
            // Runs under the same generation and leaves m_beganMs and m_attempt alone, so the
            // minute goes on: a new peer lost 40 s after the start leaves 20 s for further tries.
            async::fireAndForget(restore(peer, m_generation), "meeting_in_call");
        }
        return;
    }
    // A failed restoring also stops here, so a peer that still reports its loss does not start
    // another one; that takes rejoin().
    if (m_state != MeetingRestore::none || !peer->signalingLost())
        return;
    begin(peer);
}

void MeetingRoomRecovery::rejoin()
{
    const std::shared_ptr<MeetingRoomPeer> &peer = m_context.peer();
    if (m_state != MeetingRestore::failed || !m_context.pageShown() || !peer)
        return;
    // The peer now in the context counts as the lost one, even if it is a replacement whose media
    // came too late.
    begin(peer);
}

void MeetingRoomRecovery::begin(const std::shared_ptr<MeetingRoomPeer> &lost)
{
    ++m_generation;
    // A monotonic clock, so setting the system time neither shortens nor stretches the minute.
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
    // Cleared so that media which begin to flow after the failure no longer lead follow() to
    // restored().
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
    // A failed or unfinished restoring counts as away even when the present peer reports no lost
    // connection, since a replacement may be connected without media yet.
    const bool away = m_state != MeetingRestore::none || m_awaitingMedia || (peer && peer->connectionLost());
    if (!away) {
        Q_EMIT roomGone();
        return;
    }
    async::fireAndForget(m_rejoin.joinAgain(), "meeting_in_call");
}

void MeetingRoomRecovery::setState(MeetingRestore state)
{
    // The text is chosen in the language active at the moment of failing, and any other state
    // clears it. The rebuild is requested even when the state stays the same.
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
    // Reads members without looking at the guard, so it may be called only after outdated() has
    // answered false.
    const auto ended = [&] { return !m_context.pageShown() || m_context.peer() != lost; };
    while (true) {
        // Checked only between tries, so a try under way is not cut short. If one fails at 59 s,
        // the 2 s pause ends at 61 s and the restoring fails without another try.
        if (async::timeSource().monotonicMs() - m_beganMs >= kGiveUpAfter.count()) {
            fail();
            co_return;
        }
        ++m_attempt;
        auto trying = tryOnce(lost, generation);
        // True from the try means that a new peer is in place, not that its media flow; the loop
        // ends here and follow() takes over.
        if (co_await trying || outdated())
            co_return;
        auto pause = async::delay(kRetrySpacing);
        co_await pause;
        if (outdated())
            co_return;
        // The meeting ended during the pause, so the state goes back to none and no failure text
        // appears.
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
            // No call: not started again yet, or the room closed or let her go while she was away.
            auto checking = m_rejoin.checkRoomWithoutCall();
            co_await checking;
            co_return false;
        }
        auto fetching = m_rejoin.sessionFor(callId);
        const std::optional<webrtc::ImSfuSession> session = co_await fetching;
        if (!guard)
            co_return false;
        // No session means that the service refused the join or another join is under way; the
        // loop asks again after its pause.
        if (!session || !current())
            co_return false;
        const MeetingRoomPeerFactory makePeer = m_context.container().read(meetingRoomPeerFactoryProvider);
        if (!makePeer)
            co_return false;
        fresh = makePeer(*session);
        auto connecting = fresh->connect(m_connectOptions());
        co_await connecting;
    } catch (const std::exception &failure) {
        // The object may be gone by now, so this handler uses only locals: the failure and the
        // unfinished peer.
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
    // From here on current() would answer false, because the context no longer holds the lost
    // peer.
    m_context.setPeer(fresh);
    async::fireAndForget(lost->dispose(), "meeting_in_call");
    m_context.logFlow(u"restore.peer"_s, {{u"attempt"_s, QString::number(m_attempt)}});
    // Restored only once its media flow: until then the page goes on saying the connection is lost, for the rest of
    // the minute.
    if (fresh->mediaFlowing()) {
        // follow() looks only at the context's peer, so media that began before the swap would
        // otherwise go unnoticed.
        restored();
    } else {
        m_awaitingMedia = true;
        // What is left of the minute: begun at 10000 ms and now at 45000 ms gives 10000 + 60000 -
        // 45000 = 25000 ms. A connect that ran past the minute gives 0 instead of a negative time.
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

#include "features/meeting/application/room/meeting_room_recovery.h"

#include "features/meeting/application/room/meeting_room_peer.h"

#include "core/async/delay.h"
#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "l10n/active_localization.h"

#include <QPointer>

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
    if (m_awaitingTransport) {
        if (peer->connected()) {
            m_awaitingTransport = false;
            m_context.logFlow(u"restore.connected"_s);
            setState(MeetingRestore::none);
        } else if (peer->signalingLost()) {
            // Lost again before its transport ever connected: another session.
            m_awaitingTransport = false;
            async::fireAndForget(restore(peer), "meeting_in_call");
        }
        return;
    }
    if (m_state != MeetingRestore::none || !peer->signalingLost())
        return;
    async::fireAndForget(restore(peer), "meeting_in_call");
}

void MeetingRoomRecovery::rejoin()
{
    const std::shared_ptr<MeetingRoomPeer> &peer = m_context.peer();
    if (m_state != MeetingRestore::failed || !m_context.pageShown() || !peer)
        return;
    m_awaitingTransport = false;
    async::fireAndForget(restore(peer), "meeting_in_call");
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

QCoro::Task<> MeetingRoomRecovery::restore(std::shared_ptr<MeetingRoomPeer> lost)
{
    const QPointer<MeetingRoomRecovery> guard(this);
    setState(MeetingRestore::restoring);
    m_context.logFlow(u"restore.start"_s);
    // The page went, or an ending released the media meanwhile: nothing is left to restore.
    const auto ended = [&] { return !guard || !m_context.pageShown() || m_context.peer() != lost; };
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        auto trying = tryOnce(lost);
        if (co_await trying) {
            m_context.logFlow(u"restore.done"_s, {{u"attempt"_s, QString::number(attempt)}});
            co_return;
        }
        auto pause = async::delay(kRetrySpacing);
        co_await pause;
        if (ended()) {
            if (guard)
                setState(MeetingRestore::none);
            co_return;
        }
    }
    m_context.logFlow(u"restore.failed"_s);
    setState(MeetingRestore::failed);
}

QCoro::Task<bool> MeetingRoomRecovery::tryOnce(std::shared_ptr<MeetingRoomPeer> lost)
{
    const QPointer<MeetingRoomRecovery> guard(this);
    std::shared_ptr<MeetingRoomPeer> fresh;
    try {
        const MeetingRepository meetings = m_context.repository();
        auto reading = meetings.getRoom(m_context.roomId());
        const QString callId = (co_await reading).activeCallId.trimmed();
        if (!guard || callId.isEmpty())
            co_return false;
        auto fetching = meetings.getSfuSession(callId, m_context.roomId());
        const std::optional<webrtc::ImSfuSession> session = co_await fetching;
        if (!guard || !session || !m_context.pageShown() || m_context.peer() != lost)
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
    if (!guard || !m_context.pageShown() || m_context.peer() != lost) {
        async::fireAndForget(fresh->dispose(), "meeting_in_call");
        co_return false;
    }
    // The new peer takes the lost one's place; the stage binds its streams afresh.
    m_renderers.disposeGalleryRenderers();
    m_binding.resetSyncBookkeeping();
    m_context.setPeer(fresh);
    // Connected only once its transport is: until then the page goes on saying the connection is being restored.
    m_awaitingTransport = !fresh->connected();
    setState(m_awaitingTransport ? MeetingRestore::restoring : MeetingRestore::none);
    async::fireAndForget(lost->dispose(), "meeting_in_call");
    m_context.requestRebuild();
    m_binding.followPeerMedia();
    async::fireAndForget(m_binding.refreshRemoteVideo(), "meeting_in_call");
    m_room.pollInBackground();
    co_return true;
}

} // namespace velmora::meeting

/*
 * Keeps what the call screen knows beyond the engine: the microphone and camera switches, the
 * running invitation and the ids already invited. Its methods check the engine's state first, act
 * on the engine, the tracks or the repository, and emit changed when its own fields change. The
 * asynchronous ones look at a guard after each wait, since their owner may be gone by then.
 */
#include "features/im/call_screen/im_rtc_call_screen_state.h"

#include "features/im/application/call_engine/im_rtc_call_engine.h"
#include "features/im/data/im_call_invite_payload.h"
#include "features/im/data/im_repository.h"

#include "core/navigation/page.h"
#include "core/platform/platform_providers.h"
#include "core/webrtc/set_media_stream_track_enabled_safe.h"
#include "core/webrtc/webrtc_plugin.h"

#include <QJsonObject>
#include <QPointer>

namespace velmora::im {

// The id list is read through m_engine because the parameter is empty after the move; m_engine
// must therefore be declared before the list.
ImRtcCallScreenState::ImRtcCallScreenState(state::ProviderContainer &container, std::shared_ptr<ImRtcCallEngine> engine,
                                           QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_engine(std::move(engine))
    , m_alreadyInvitedIds(m_engine->routeArgs().invitedUserIds.value_or(QList<qint64>{}))
{
}

// True only for the caller, from the moment a peer connection exists until the remote description
// is set or an error appears.
bool ImRtcCallScreenState::calling() const
{
    return m_engine->routeArgs().isCaller && !m_engine->remoteDescriptionSet() && !m_engine->errorText()
           && m_engine->peerConnection();
}

bool ImRtcCallScreenState::connected() const
{
    return m_engine->remoteMediaStarted() && !m_engine->ended();
}

QCoro::Task<> ImRtcCallScreenState::applyLocalMicToggle()
{
    return switchTracks(false);
}

QCoro::Task<> ImRtcCallScreenState::applyLocalCameraToggle()
{
    if (!m_engine->routeArgs().isVideo)
        return []() -> QCoro::Task<> { co_return; }();
    return switchTracks(true);
}

QCoro::Task<> ImRtcCallScreenState::switchTracks(bool video)
{
    const webrtc::MediaStreamPtr stream = m_engine->localStream();
    if (!stream || m_engine->ended())
        co_return;
    const auto self = navigation::ownerGuard(this);
    // The engine lives as long as this state's owner, and the plug-in as long as the process.
    auto *plugin = m_container.read(platform::webRtcPluginProvider);
    // The flags say "off", the tracks want "enabled": with m_micMuted false, target is true and
    // each audio track is set to enabled = false.
    const bool target = !(video ? m_cameraOff : m_micMuted);
    for (const webrtc::MediaStreamTrackPtr &track : video ? stream->videoTracks() : stream->audioTracks()) {
        auto switching = webrtc::setMediaStreamTrackEnabledSafe(plugin, *track, !target);
        co_await switching;
        if (!self)
            co_return;
    }
    // Tested again because the call may have ended during the waits. The flag changes only here,
    // after the tracks, so the controls do not show a switch that threw.
    if (!self || m_engine->ended())
        co_return;
    (video ? m_cameraOff : m_micMuted) = target;
    Q_EMIT changed();
}

void ImRtcCallScreenState::toggleVideoPipLayout()
{
    const ImRtcCallRouteArgs &args = m_engine->routeArgs();
    if (args.isGroup || !args.isVideo || m_engine->ended())
        return;
    m_engine->setLocalVideoIsMain(!m_engine->localVideoIsMain());
}

bool ImRtcCallScreenState::canInviteMore() const
{
    const ImRtcCallRouteArgs &args = m_engine->routeArgs();
    return args.isGroup && args.isCaller && !m_engine->ended() && !m_inviteInProgress;
}

void ImRtcCallScreenState::setInviteInProgress(bool inProgress)
{
    // An unchanged value emits nothing, which spares the page a full repaint.
    if (m_inviteInProgress == inProgress)
        return;
    m_inviteInProgress = inProgress;
    Q_EMIT changed();
}

// The ids are taken by value and the route arguments copied, so both live in the coroutine across
// its waits.
QCoro::Task<> ImRtcCallScreenState::inviteMembers(QList<qint64> userIds, qint64 myUserId)
{
    const auto self = navigation::ownerGuard(this);
    const ImRtcCallRouteArgs args = m_engine->routeArgs();
    const ImRepository repository = m_container.read(imRepositoryProvider);
    // One signal per member, each awaited before the next; an exception ends the loop and passes
    // to the caller.
    for (const qint64 userId : userIds) {
        auto posting = repository.postCallSignal(args.conversationId, args.callId, QStringLiteral("invite"),
                                                 imCallInvitePayload(args.isVideo, true, myUserId), userId);
        co_await posting;
        if (!self)
            co_return;
    }
    // Recorded only after all the posts have returned, and without duplicates, so the next picker
    // receives these members as already invited.
    for (const qint64 userId : userIds) {
        if (!m_alreadyInvitedIds.contains(userId))
            m_alreadyInvitedIds.append(userId);
    }
    Q_EMIT changed();
}

} // namespace velmora::im

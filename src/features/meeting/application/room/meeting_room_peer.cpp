/*
 * Puts a MeetingSfuPeer behind the MeetingRoomPeer interface and builds the factories through
 * which a meeting gets one. The wrapper adds no state of its own: a call goes straight to the peer
 * it holds, and a returned task is that peer's own task. The provider starts with an empty
 * factory; meetingSfuRoomPeerFactory gives the working one, which makes a new peer and a new
 * wrapper for each SFU session passed to it.
 */
#include "features/meeting/application/room/meeting_room_peer.h"

#include "core/state/provider_container.h"
#include "core/webrtc/sfu_socket.h"
#include "core/webrtc/webrtc_plugin.h"

namespace velmora::meeting {
namespace {

// MeetingSfuPeer as a MeetingRoomPeer. The peer keeps itself alive while its coroutines run, so the
// forwarded tasks need nothing of this wrapper.
class SfuRoomPeer final : public MeetingRoomPeer
{
public:
    explicit SfuRoomPeer(std::shared_ptr<MeetingSfuPeer> peer)
        : m_peer(std::move(peer))
    {
    }

    QCoro::Task<> connect(MeetingSfuConnectOptions options) override { return m_peer->connect(std::move(options)); }
    QCoro::Task<> dispose() override { return m_peer->dispose(); }
    QCoro::Task<> setLocalMicEnabled(bool enabled) override { return m_peer->setLocalMicEnabled(enabled); }
    QCoro::Task<> setLocalCamEnabled(bool enabled) override { return m_peer->setLocalCamEnabled(enabled); }
    void setRemoteMixOutputEnabled(bool enabled) override { m_peer->setRemoteMixOutputEnabled(enabled); }
    void setShownVideo(const QSet<qint64> &userIds) override { m_peer->setShownVideo(userIds); }
    QCoro::Task<> startDisplayCapture(std::function<void()> onChanged,
                                      std::optional<webrtc::DesktopCaptureSource> source) override
    {
        // The callback and the source arrive by value, so they are moved on to the peer instead of
        // being copied again.
        return m_peer->startDisplayCapture(std::move(onChanged), std::move(source));
    }
    QCoro::Task<> stopDisplayCapture(bool camOn, std::function<void()> onChanged, bool wantVideo) override
    {
        return m_peer->stopDisplayCapture(camOn, std::move(onChanged), wantVideo);
    }

    QMap<qint64, webrtc::MediaStreamPtr> remoteStreamsByUserId() const override { return m_peer->remoteStreamsByUserId(); }
    webrtc::MediaStreamPtr localPreviewStream() const override { return m_peer->localPreviewStream(); }
    webrtc::MediaStreamPtr remoteMixStream() const override { return m_peer->remoteMixStream(); }
    bool signalingLost() const override { return m_peer->signalingLost(); }
    bool connectionLost() const override { return m_peer->connectionLost(); }
    bool mediaFlowing() const override { return m_peer->mediaFlowing(); }

private:
    std::shared_ptr<MeetingSfuPeer> m_peer;
};

} // namespace

// The default is an empty std::function. Calling it would throw std::bad_function_call, so a
// reader has to test it first, as MeetingRoomRecovery::tryOnce does.
const state::StateProvider<MeetingRoomPeerFactory> meetingRoomPeerFactoryProvider(
    [](state::Ref) { return MeetingRoomPeerFactory(); });

MeetingRoomPeerFactory meetingSfuRoomPeerFactory(state::ProviderContainer &container)
{
    // The container is captured by reference and must outlive the returned factory. Both providers
    // are read when a peer is made, not when the factory is.
    return [&container](const webrtc::ImSfuSession &session) -> std::shared_ptr<MeetingRoomPeer> {
        return std::make_shared<SfuRoomPeer>(MeetingSfuPeer::create(container.read(platform::webRtcPluginProvider),
                                                                     container.read(webrtc::sfuSocketOpenerProvider),
                                                                     session));
    };
}

} // namespace velmora::meeting

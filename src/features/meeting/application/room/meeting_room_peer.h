#pragma once

#include "features/meeting/application/meeting_sfu_peer.h"

#include "core/webrtc/im_sfu_session.h"
#include "core/state/providers.h"
#include "core/webrtc/desktop_capture_source.h"
#include "core/webrtc/media_stream.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace velmora::meeting {

// What the in-meeting controller needs of a meeting's media connection: MeetingSfuPeer's operations
// (see meeting_sfu_peer.h for what each does), behind an interface so that the controller's tests run
// on a scripted peer. Qt thread only.
class MeetingRoomPeer
{
public:
    virtual ~MeetingRoomPeer() = default;

    virtual QCoro::Task<> connect(MeetingSfuConnectOptions options) = 0;
    virtual QCoro::Task<> dispose() = 0;
    virtual QCoro::Task<> setLocalMicEnabled(bool enabled) = 0;
    virtual QCoro::Task<> setLocalCamEnabled(bool enabled) = 0;
    virtual void setRemoteMixOutputEnabled(bool enabled) = 0;
    virtual void setShownVideo(const QSet<qint64> &userIds) = 0;
    virtual QCoro::Task<> startDisplayCapture(std::function<void()> onChanged,
                                              std::optional<webrtc::DesktopCaptureSource> source) = 0;
    virtual QCoro::Task<> stopDisplayCapture(bool camOn, std::function<void()> onChanged, bool wantVideo) = 0;

    virtual QMap<qint64, webrtc::MediaStreamPtr> remoteStreamsByUserId() const = 0;
    virtual webrtc::MediaStreamPtr localPreviewStream() const = 0;
    virtual webrtc::MediaStreamPtr remoteMixStream() const = 0;
    // The peer lost its session for good: every reopen of the SFU socket failed or brought nothing back (after an
    // outage the service has ended the SFU session, so only a new one can bring the media back). onChanged runs
    // when this comes.
    virtual bool signalingLost() const = 0;
    // The connection is lost: the SFU is not heard on it and its recovery runs, or its signalling is lost.
    // onChanged runs whenever this changes; it clears when the SFU answers again.
    virtual bool connectionLost() const = 0;
    // The transport is connected, the SFU answers on it and media arrived on it since (or the SFU announces none).
    // onChanged runs whenever this changes.
    virtual bool mediaFlowing() const = 0;
};

// Makes the peer of one meeting call from its SFU session.
using MeetingRoomPeerFactory = std::function<std::shared_ptr<MeetingRoomPeer>(const webrtc::ImSfuSession &session)>;

// The factory the controller uses. Empty until the application installs the real one
// (meetingSfuRoomPeerFactory); without one, a start-up fails with "会议媒体不可用".
extern const state::StateProvider<MeetingRoomPeerFactory> meetingRoomPeerFactoryProvider;

// The real peer: a MeetingSfuPeer on the container's WebRTC plug-in and SFU socket opener.
MeetingRoomPeerFactory meetingSfuRoomPeerFactory(state::ProviderContainer &container);

} // namespace velmora::meeting

#pragma once

// A scripted meeting peer for the controller's tests: it records every call in order, connects at once
// (or when the test lets it, or fails), and holds the remote streams, the preview and the mix that the
// test gives it. The streams are made of the fake WebRTC plug-in's tracks.

#include "features/meeting/application/room/meeting_room_peer.h"

#include "core/async/one_shot_result.h"
#include "support/fake_webrtc.h"

#include <QStringList>

#include <memory>

namespace velmora::testing {

class FakeRoomPeer final : public meeting::MeetingRoomPeer
{
public:
    QCoro::Task<> connect(meeting::MeetingSfuConnectOptions options) override
    {
        calls.append(QStringLiteral("connect"));
        connectOptions = options;
        if (holdConnect) {
            auto waiting = async::OneShotResult<bool>::wait(connectRelease);
            co_await waiting;
        }
        if (connectFailure)
            throw meeting::MeetingSfuPeerError(*connectFailure);
        if (connectOptions.onChanged)
            connectOptions.onChanged();
    }
    QCoro::Task<> dispose() override
    {
        calls.append(QStringLiteral("dispose"));
        if (holdDispose) {
            auto waiting = async::OneShotResult<bool>::wait(disposeRelease);
            co_await waiting;
        }
        disposed = true;
        connectOptions = {};
    }
    QCoro::Task<> setLocalMicEnabled(bool enabled) override
    {
        calls.append(QStringLiteral("mic:%1").arg(enabled));
        co_return;
    }
    QCoro::Task<> setLocalCamEnabled(bool enabled) override
    {
        calls.append(QStringLiteral("cam:%1").arg(enabled));
        co_return;
    }
    void setRemoteMixOutputEnabled(bool enabled) override { calls.append(QStringLiteral("speaker:%1").arg(enabled)); }
    void setShownVideo(const QSet<qint64> &userIds) override { shownVideo = userIds; }
    QCoro::Task<> startDisplayCapture(std::function<void()> onChanged,
                                      std::optional<webrtc::DesktopCaptureSource> source) override
    {
        calls.append(QStringLiteral("startDisplayCapture"));
        displaySource = source;
        if (onDisplayCall)
            onDisplayCall();
        if (startDisplayFailure)
            throw meeting::MeetingSfuPeerError(*startDisplayFailure);
        if (onChanged)
            onChanged();
        co_return;
    }
    QCoro::Task<> stopDisplayCapture(bool camOn, std::function<void()> onChanged, bool wantVideo) override
    {
        calls.append(QStringLiteral("stopDisplayCapture:%1:%2").arg(camOn).arg(wantVideo));
        if (onDisplayCall)
            onDisplayCall();
        if (onChanged)
            onChanged();
        co_return;
    }

    QMap<qint64, webrtc::MediaStreamPtr> remoteStreamsByUserId() const override { return remotes; }
    webrtc::MediaStreamPtr localPreviewStream() const override { return preview; }
    // Read once by every media sync pass of the controller.
    webrtc::MediaStreamPtr remoteMixStream() const override
    {
        ++mixReads;
        return mix;
    }
    bool signalingLost() const override { return lost; }
    bool connectionLost() const override { return lost || mediaLost; }
    bool mediaFlowing() const override { return flowing && !lost && !mediaLost; }

    // The peer reports a media change, as after a track event.
    void changed()
    {
        if (connectOptions.onChanged)
            connectOptions.onChanged();
    }
    // The SFU says a member left the call with her own "bye": her stream goes, as the peer's does, and the
    // controller is told.
    void memberLeft(qint64 userId)
    {
        remotes.remove(userId);
        changed();
        if (connectOptions.onMemberLeft)
            connectOptions.onMemberLeft(userId);
    }
    void speaking(const QSet<qint64> &userIds)
    {
        if (connectOptions.onSpeakingChanged)
            connectOptions.onSpeakingChanged(userIds);
    }

    // A remote member's stream "591u<id>" with an audio track and, when asked, a video track.
    static webrtc::MediaStreamPtr memberStream(qint64 userId, bool video = true)
    {
        auto stream = std::make_shared<webrtc::MediaStream>(QStringLiteral("591u%1").arg(userId));
        stream->addTrack(std::make_shared<FakeMediaStreamTrack>(QStringLiteral("591u%1-audio").arg(userId),
                                                                webrtc::MediaKind::audio));
        if (video)
            stream->addTrack(std::make_shared<FakeMediaStreamTrack>(QStringLiteral("591u%1-video").arg(userId),
                                                                    webrtc::MediaKind::video));
        return stream;
    }
    static FakeMediaStreamTrack &videoOf(const webrtc::MediaStreamPtr &stream)
    {
        return static_cast<FakeMediaStreamTrack &>(*stream->videoTracks().front());
    }

    int count(const QString &call) const { return int(calls.count(call)); }

    QStringList calls;
    meeting::MeetingSfuConnectOptions connectOptions;
    bool holdConnect = false;
    std::shared_ptr<async::OneShotResult<bool>> connectRelease = std::make_shared<async::OneShotResult<bool>>();
    bool holdDispose = false;
    std::shared_ptr<async::OneShotResult<bool>> disposeRelease = std::make_shared<async::OneShotResult<bool>>();
    std::optional<QString> connectFailure;
    // Runs as startDisplayCapture or stopDisplayCapture begins (to see what the service holds then).
    std::function<void()> onDisplayCall;
    std::optional<QString> startDisplayFailure;
    // The source of the last startDisplayCapture.
    std::optional<webrtc::DesktopCaptureSource> displaySource;
    bool disposed = false;
    QMap<qint64, webrtc::MediaStreamPtr> remotes;
    webrtc::MediaStreamPtr preview;
    webrtc::MediaStreamPtr mix;
    // What signalingLost() says; the test calls changed() after setting it, as the peer does.
    bool lost = false;
    // Media lost while the signalling stands: connectionLost() without signalingLost().
    bool mediaLost = false;
    // Whether media flow on its connection: mediaFlowing() while nothing is lost.
    bool flowing = true;
    mutable int mixReads = 0;
    // What the controller told the peer last of the video shown; none before it told anything.
    std::optional<QSet<qint64>> shownVideo;
};

} // namespace velmora::testing

#pragma once

#include "features/im/incoming_call/im_incoming_call_ring.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace velmora::platform {
class AudioPlayer;
}
namespace velmora::async {
template<typename T>
class OneShotResult;
}

namespace velmora::im {

// The ringer of the application: plays the ring tone "wav/call.wav" through the audio playback plug-in
// (the container's audioPlaybackPluginProvider, read at each start) four times, each play on the
// player of its own play loop and waited for until it completes (at most 90 s). When nobody has
// answered by then it declines on the callee's behalf ("decline" call signal, then the "timeout" call
// log) and takes the invite away.
//
// A stop() (the caller hung up, the user took or refused the call) ends the loop at once. A sound that
// cannot be played ends the ring silently; the invite stays. Qt thread only.
class ImPlayingCallRing : public ImIncomingCallRing, public std::enable_shared_from_this<ImPlayingCallRing>
{
public:
    static constexpr int kPlays = 4;
    static constexpr std::chrono::seconds kPlayLimit{90};
    static QString assetPath() { return QStringLiteral("wav/call.wav"); }

    ImPlayingCallRing();
    ~ImPlayingCallRing() override;

    void start(const QString &callId, state::ProviderContainer &container, qint64 conversationId) override;
    QCoro::Task<> stop() override;

private:
    enum class PlayEnd { completed, timedOut, released };

    QCoro::Task<> ring(QString callId, state::ProviderContainer &container, qint64 conversationId);
    QCoro::Task<> playLoop(QString callId, state::ProviderContainer &container, qint64 conversationId);
    QCoro::Task<PlayEnd> playOnce(std::shared_ptr<platform::AudioPlayer> player);
    QCoro::Task<> autoDecline(QString callId, state::ProviderContainer &container, qint64 conversationId);
    QCoro::Task<> stopPlaying();
    void releasePlayer(const std::shared_ptr<platform::AudioPlayer> &player);
    bool ringsFor(const QString &callId) const;

    bool m_stopped = false;
    std::optional<QString> m_currentCallId;
    std::shared_ptr<platform::AudioPlayer> m_player;
    // The wait for the current play's end: stop() ends it at once.
    std::shared_ptr<async::OneShotResult<PlayEnd>> m_playEnd;
    bool m_loopRunning = false;
    quint64 m_loopGeneration = 0;
    // A start waiting for the previous ring to stop.
    std::optional<QString> m_startingCallId;
};

} // namespace velmora::im

// Who is speaking, found from the peer connection's statistics every 280 ms: the own microphone and every
// remote audio track whose member is known, each scored by its level or its energy gained since the last
// poll (meeting_speech_score.h). The speaking callback hears of the set only when it changed.

#include "features/meeting/application/meeting_sfu_peer.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"

namespace velmora::meeting {

// Replaces an earlier timer and forgets both the last set and the scorer's earlier readings, so a
// restart measures afresh. Without a callback it stops there and no new timer is made.
void MeetingSfuPeer::_startSpeechLevelMonitor()
{
    // Deleted from the event loop rather than here, so a timeout handler of this timer that is
    // still running can return first.
    if (_speechPollTimer)
        _speechPollTimer.release()->deleteLater();
    _lastSpeakingUserIds.clear();
    m_speechScorer.clear();
    if (!_onSpeakingChanged)
        return;
    _speechPollTimer = async::timeSource().createTimer();
    _speechPollTimer->setSingleShot(false);
    // The peer owns the timer and the timer owns the handler: a shared pointer captured here would
    // keep the peer alive for good.
    const std::weak_ptr<MeetingSfuPeer> weak = weak_from_this();
    QObject::connect(_speechPollTimer.get(), &async::Timer::timeout, _speechPollTimer.get(), [weak] {
        const auto peer = weak.lock();
        // A tick that comes while a poll runs is dropped.
        if (!peer || peer->_speechPollBusy || !peer->live())
            return;
        peer->_speechPollBusy = true;
        // The peer is a parameter, not a capture: parameters live in the coroutine frame, while a
        // capture would die with the temporary lambda at the first suspension.
        async::fireAndForget(
            [](std::shared_ptr<MeetingSfuPeer> self) -> QCoro::Task<> {
                // Clears the flag on every way out, an exception included; a flag left set would
                // drop every later tick.
                struct ClearBusy
                {
                    bool &busy;
                    ~ClearBusy() { busy = false; }
                } clearBusy{self->_speechPollBusy};
                auto polling = self->_pollSpeakingOnce();
                co_await polling;
            }(peer),
            "meeting_sfu_speaking");
    });
    _speechPollTimer->start(kSpeechPollPeriod);
}

// Searches the streams that acceptRemoteTrack() filled; 0 means no member is known for the track,
// and the poll then skips it.
qint64 MeetingSfuPeer::_userIdForRemoteAudioTrackId(const QString &trackId) const
{
    for (auto it = _remoteStreamsByUserId.begin(); it != _remoteStreamsByUserId.end(); ++it) {
        for (const webrtc::MediaStreamTrackPtr &track : it.value()->audioTracks()) {
            if (track->id() == trackId)
                return it.key();
        }
    }
    return 0;
}

// Builds the set of speakers anew, awaiting one statistics read per audio track in turn, and
// reports it only when it differs from the last one.
QCoro::Task<> MeetingSfuPeer::_pollSpeakingOnce()
{
    auto keep = shared_from_this();
    if (!live() || !_onSpeakingChanged)
        co_return;
    const webrtc::PeerConnectionPtr pc = _pc;
    QSet<qint64> speaking;
    try {
        for (const webrtc::RtpSenderPtr &sender : pc->senders()) {
            const webrtc::MediaStreamTrackPtr track = sender->track();
            if (!track || track->kind() != webrtc::MediaKind::audio || !track->enabled())
                continue;
            auto reading = sender->getStats();
            const webrtc::StatsReport report = co_await reading;
            // The peer may have gone down while the read was awaited, so this is checked after
            // each one; the poll then ends without a report.
            if (!live())
                co_return;
            const double score = m_speechScorer.maxSpeechScoreFromStats(statsScopedToTrack(report, track->id()));
            if (score > kLocalSpeakingThreshold && _localUserId > 0)
                speaking.insert(_localUserId);
        }
        for (const webrtc::RtpReceiverPtr &receiver : pc->receivers()) {
            const webrtc::MediaStreamTrackPtr track = receiver->track();
            if (!track || track->kind() != webrtc::MediaKind::audio || !track->enabled() || track->id().isEmpty())
                continue;
            const qint64 userId = _userIdForRemoteAudioTrackId(track->id());
            if (userId <= 0)
                continue;
            auto reading = receiver->getStats();
            const webrtc::StatsReport report = co_await reading;
            if (!live())
                co_return;
            if (m_speechScorer.maxSpeechScoreFromStats(statsScopedToTrack(report, track->id()))
                > kRemoteSpeakingThreshold)
                speaking.insert(userId);
        }
    } catch (const std::exception &failure) {
        // A failed read ends the scoring, not the poll: the speakers found before it still go
        // through the comparison below.
        log::write(kLogArea, u"speaking_poll_failed", {{"error", failure.what()}});
    }
    if (_disposed || speaking == _lastSpeakingUserIds)
        co_return;
    // Stored before the call, so the set is already current if the callback comes back into the
    // peer.
    _lastSpeakingUserIds = speaking;
    if (_onSpeakingChanged)
        _onSpeakingChanged(speaking);
}

} // namespace velmora::meeting

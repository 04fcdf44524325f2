/*
 * Polls the connection's statistics on a timer and reports the set of speaking members when it
 * changes. start() arms a one-shot timer whose handler re-arms it and, unless a poll is still
 * running, starts one as a coroutine that holds the monitor. A poll suspends once, for the
 * statistics, and what it relied on may have changed by then, so it checks again before it scores
 * and before it reports. stop() does not cancel a running poll; pollEnded() is the way to wait for
 * it.
 */
#include "features/meeting/application/meeting_speaking_monitor.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "features/meeting/application/meeting_peer_media.h"

namespace velmora::meeting {

std::shared_ptr<MeetingSpeakingMonitor> MeetingSpeakingMonitor::create(std::shared_ptr<MeetingPeerMedia> media,
                                                                       MemberOfAudioTrack memberOf)
{
    return std::shared_ptr<MeetingSpeakingMonitor>(new MeetingSpeakingMonitor(std::move(media), std::move(memberOf)));
}

MeetingSpeakingMonitor::MeetingSpeakingMonitor(std::shared_ptr<MeetingPeerMedia> media, MemberOfAudioTrack memberOf)
    : m_media(std::move(media))
    , m_memberOf(std::move(memberOf))
{ }

MeetingSpeakingMonitor::~MeetingSpeakingMonitor() = default;

void MeetingSpeakingMonitor::start(qint64 localUserId, std::function<void(const QSet<qint64> &)> onSpeakingChanged)
{
    // Drops the earlier timer, callback and readings first. The last set is cleared below, so a
    // first poll that finds nobody speaking equals it and is not reported.
    stop();
    _localUserId = localUserId > 0 ? localUserId : 0;
    _onSpeakingChanged = std::move(onSpeakingChanged);
    _lastSpeakingUserIds.clear();
    if (!_onSpeakingChanged)
        return;
    scheduleNextPoll();
}

void MeetingSpeakingMonitor::scheduleNextPoll()
{
    const std::weak_ptr<MeetingSpeakingMonitor> weak = weak_from_this();
    _speechPollTimer.start(kSpeechPollPeriod, [weak] {
        const auto self = weak.lock();
        if (!self || !self->_onSpeakingChanged)
            return;
        // Re-armed before the poll starts, so the period does not stretch by the time a poll takes
        // and a dropped tick does not end the chain. It ends once the callback is gone.
        self->scheduleNextPoll();
        // A tick that comes while a poll runs is dropped.
        if (self->_speechPollBusy || !self->m_media->live())
            return;
        self->_speechPollBusy = true;
        async::fireAndForget(
            [](std::shared_ptr<MeetingSpeakingMonitor> monitor) -> QCoro::Task<> {
                // Runs on every way out of the coroutine, an exception included; otherwise
                // pollEnded() would wait for good and every later tick would be dropped.
                struct EndPoll
                {
                    MeetingSpeakingMonitor &monitor;
                    ~EndPoll() { monitor.onPollEnded(); }
                } endPoll{*monitor};
                auto polling = monitor->_pollSpeakingOnce();
                co_await polling;
            }(self),
            "meeting_sfu_speaking");
    });
}

void MeetingSpeakingMonitor::stop()
{
    _speechPollTimer.stop();
    _onSpeakingChanged = {};
    m_speechScorer.clear();
}

QCoro::Task<> MeetingSpeakingMonitor::pollEnded()
{
    auto keep = shared_from_this();
    // With no poll under way nothing would come to finish the wait, so it returns at once.
    if (!_speechPollBusy)
        co_return;
    auto ending = m_pollEnded.next();
    co_await ending;
}

void MeetingSpeakingMonitor::onPollEnded()
{
    // Cleared before the waiters are told, so one that resumes finds no poll under way.
    _speechPollBusy = false;
    m_pollEnded.finish();
}

QCoro::Task<> MeetingSpeakingMonitor::_pollSpeakingOnce()
{
    auto keep = shared_from_this();
    if (!m_media->live() || !_onSpeakingChanged)
        co_return;
    const webrtc::PeerConnectionPtr pc = m_media->pc;
    // False after stop(), once the media are down, or when `pc` has been replaced during the wait:
    // the report would then describe a connection no longer in use.
    const auto stillPolling = [this, pc] { return m_media->live() && m_media->pc == pc && _onSpeakingChanged; };
    QSet<qint64> speaking;
    try {
        // One read of the connection's statistics a poll, each track scored from its own entries: a read
        // per sender and receiver would copy and convert the whole report some 25 times a poll in a
        // meeting of 25.
        auto reading = pc->getStats();
        const webrtc::StatsReport report = co_await reading;
        if (!stillPolling())
            co_return;
        for (const webrtc::RtpSenderPtr &sender : pc->senders()) {
            const webrtc::MediaStreamTrackPtr track = sender->track();
            // A disabled track is skipped, so a muted microphone does not count as speaking.
            if (!track || track->kind() != webrtc::MediaKind::audio || !track->enabled())
                continue;
            const double score = m_speechScorer.maxSpeechScoreFromStats(statsScopedToTrack(report, track->id()));
            if (score > kLocalSpeakingThreshold && _localUserId > 0)
                speaking.insert(_localUserId);
        }
        for (const webrtc::RtpReceiverPtr &receiver : pc->receivers()) {
            const webrtc::MediaStreamTrackPtr track = receiver->track();
            if (!track || track->kind() != webrtc::MediaKind::audio || !track->enabled() || track->id().isEmpty())
                continue;
            const qint64 userId = m_memberOf(track->id());
            if (userId > 0
                && m_speechScorer.maxSpeechScoreFromStats(statsScopedToTrack(report, track->id()))
                    > kRemoteSpeakingThreshold)
                speaking.insert(userId);
        }
    } catch (const std::exception &failure) {
        // When the read itself fails, the set is still empty here: if member 7 was speaking
        // before, the callback now hears of an empty set.
        log::write(MeetingPeerMedia::kLogArea, u"speaking_poll_failed", {{"error", failure.what()}});
    }
    // Also guards the call below, since stillPolling() is true only while there is a callback.
    if (!stillPolling() || speaking == _lastSpeakingUserIds)
        co_return;
    _lastSpeakingUserIds = speaking;
    _onSpeakingChanged(speaking);
}

} // namespace velmora::meeting

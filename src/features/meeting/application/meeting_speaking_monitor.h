#pragma once

#include "features/meeting/application/meeting_speech_score.h"

#include "core/async/end_waiters.h"
#include "core/async/single_shot_timer.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace velmora::meeting {

struct MeetingPeerMedia;

// Who is speaking, found from the peer connection's statistics every 280 ms: the own microphone and every
// remote audio track whose member is known, each scored by its level or by its energy gained since the
// last poll (meeting_speech_score.h). The callback hears of the set only when it changed. Qt thread only;
// made with create(): its polls keep it alive.
class MeetingSpeakingMonitor : public std::enable_shared_from_this<MeetingSpeakingMonitor>
{
public:
    static constexpr std::chrono::milliseconds kSpeechPollPeriod{280};
    // A member speaks with a score above these.
    static constexpr double kLocalSpeakingThreshold = 0.018;
    static constexpr double kRemoteSpeakingThreshold = 0.022;

    // The member who sends a remote audio track; 0 for none.
    using MemberOfAudioTrack = std::function<qint64(const QString &trackId)>;

    static std::shared_ptr<MeetingSpeakingMonitor> create(std::shared_ptr<MeetingPeerMedia> media,
                                                          MemberOfAudioTrack memberOf);
    ~MeetingSpeakingMonitor();

    // Polls from now on for `localUserId` (0 or less: none); nothing without a callback.
    void start(qint64 localUserId, std::function<void(const QSet<qint64> &)> onSpeakingChanged);
    // The timer stops, the callback and the energy cache are dropped.
    void stop();
    // Completes once no poll is under way (at once when none is): a poll waits on the connection's
    // statistics, which the peer lets come back before it closes the connection.
    QCoro::Task<> pollEnded();

private:
    MeetingSpeakingMonitor(std::shared_ptr<MeetingPeerMedia> media, MemberOfAudioTrack memberOf);
    // The next poll, kSpeechPollPeriod from now.
    void scheduleNextPoll();
    QCoro::Task<> _pollSpeakingOnce();
    void onPollEnded();

    std::shared_ptr<MeetingPeerMedia> m_media;
    MemberOfAudioTrack m_memberOf;
    async::SingleShotTimer _speechPollTimer;
    bool _speechPollBusy = false;
    // Told when the poll under way has ended.
    async::EndWaiters m_pollEnded;
    qint64 _localUserId = 0;
    std::function<void(const QSet<qint64> &)> _onSpeakingChanged;
    QSet<qint64> _lastSpeakingUserIds;
    // The last "totalAudioEnergy" per statistics entry.
    MeetingSpeechScorer m_speechScorer;
};

} // namespace velmora::meeting

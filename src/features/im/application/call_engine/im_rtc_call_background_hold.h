#pragma once

#include "core/async/single_shot_timer.h"
#include "core/platform/app_lifecycle_state.h"

#include <QObject>

#include <chrono>
#include <functional>

namespace velmora::im {

// What going to the background and coming back do to a running call. Going (paused or hidden): the connection's
// recoveries are held and the media-loss rule stopped, and the platform's bubble is asked for. Coming back: the
// recoveries are let go; 320 ms later the connection's state decides as a report would, and when it is healthy in a
// video call the renderers attach again right after and once more 420 ms later. 380 ms after the return the platform's
// hook to show the call screen again runs (the desktop has none).
//
// Qt thread only; the waits come from async::timeSource().
class ImRtcCallBackgroundHold : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kResumeHookDelay{380};
    static constexpr std::chrono::milliseconds kResumeRecheckDelay{320};
    static constexpr std::chrono::milliseconds kVideoNudgeSecondDelay{420};

    struct Hooks
    {
        // The call runs and its page is shown; `established`: started and not failed.
        std::function<bool()> running;
        std::function<bool()> established;
        // Into the background: hold the recoveries, stop the media-loss rule, show the bubble.
        std::function<void()> backgrounded;
        // Back: let the recoveries go, stop the media-loss rule (the recheck decides again).
        std::function<void()> returned;
        // The connection's state handled as a report of it; true when it was healthy.
        std::function<bool()> recheckHealthy;
        // The renderers attach again.
        std::function<void()> nudge;
    };

    ImRtcCallBackgroundHold(bool video, Hooks hooks);

    void didChangeAppLifecycleState(platform::AppLifecycleState state);
    // In the background now: a disconnected report waits for the return's recheck.
    bool inBackground() const { return m_inBackground; }
    void stop();

private:
    void _reevaluateConnectionAfterResume();
    void _scheduleImRtcVideoNudgeAfterResume();

    const bool m_video;
    Hooks m_hooks;
    bool m_inBackground = false;
    bool m_stopped = false;
    quint64 m_videoNudgeGeneration = 0;
    async::SingleShotTimer m_resumeHookTimer;
    async::SingleShotTimer m_resumeRecheckTimer;
    async::SingleShotTimer m_videoNudgeTimer;
};

} // namespace velmora::im

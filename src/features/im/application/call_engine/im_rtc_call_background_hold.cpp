/*
 * Turns the application's lifecycle reports into calls on the hooks, some at once and some through
 * single-shot timers. A return starts two independent waits, and a healthy recheck in a video call
 * leads on to two nudges, one deferred and one delayed. Each delayed step asks the hooks again
 * when it runs, since the call may have ended meanwhile, and stop() ends the whole chain.
 */
#include "features/im/application/call_engine/im_rtc_call_background_hold.h"

#include "core/async/deferral.h"
#include "core/log/log.h"
#include "features/im/application/call_engine/im_rtc_call_log_area.h"

namespace velmora::im {

ImRtcCallBackgroundHold::ImRtcCallBackgroundHold(bool video, Hooks hooks)
    : m_video(video)
    , m_hooks(std::move(hooks))
{ }

void ImRtcCallBackgroundHold::stop()
{
    m_stopped = true;
    // The deferred nudge has no timer to stop; the changed generation makes it do nothing.
    ++m_videoNudgeGeneration;
    m_resumeHookTimer.stop();
    m_resumeRecheckTimer.stop();
    m_videoNudgeTimer.stop();
}

void ImRtcCallBackgroundHold::didChangeAppLifecycleState(platform::AppLifecycleState state)
{
    using platform::AppLifecycleState;
    if (m_stopped)
        return;
    switch (state) {
    case AppLifecycleState::paused:
    case AppLifecycleState::hidden:
        m_inBackground = true;
        m_resumeHookTimer.stop();
        m_hooks.backgrounded();
        return;
    case AppLifecycleState::resumed:
        m_inBackground = false;
        m_hooks.returned();
        m_resumeHookTimer.start(kResumeHookDelay, [this] {
            // The platforms with a background mode bring their call screen back here; the desktop has none.
            if (m_hooks.running())
                log::write(kImRtcCallLogArea, u"resume_hook");
        });
        if (m_hooks.established())
            _reevaluateConnectionAfterResume();
        return;
    // Leaves m_inBackground as it was: inactive after hidden still counts as background.
    case AppLifecycleState::inactive:
        return;
    }
}

void ImRtcCallBackgroundHold::_reevaluateConnectionAfterResume()
{
    m_resumeRecheckTimer.start(kResumeRecheckDelay, [this] {
        // recheckHealthy() comes before m_video because it also acts on the connection's state,
        // which audio calls need too.
        if (m_hooks.running() && m_hooks.recheckHealthy() && m_video)
            _scheduleImRtcVideoNudgeAfterResume();
    });
}

void ImRtcCallBackgroundHold::_scheduleImRtcVideoNudgeAfterResume()
{
    if (!m_hooks.established())
        return;
    // Outdates nudges still waiting from an earlier return: once the counter goes from 1 to 2, a
    // closure holding 1 does nothing.
    const quint64 generation = ++m_videoNudgeGeneration;
    const auto nudge = [this, generation] {
        if (generation == m_videoNudgeGeneration && m_hooks.running() && m_hooks.established())
            m_hooks.nudge();
    };
    // After the next frame, and once more when the window has surely been painted again.
    async::defer(this, nudge);
    m_videoNudgeTimer.start(kVideoNudgeSecondDelay, nudge);
}

} // namespace velmora::im

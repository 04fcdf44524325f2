#pragma once

#include "app/app_root_layers.h"

#include "core/platform/app_lifecycle_state.h"

namespace velmora::state {
class ProviderContainer;
}

namespace velmora::app {

// The root layer that brings IM state back after the application returns to the foreground from the
// background (minimised, hidden or suspended): 120 ms after such a resume it reconnects the event socket,
// reloads the conversation list (deferred), refreshes the push token, keeps the keep-alive task running,
// clears the shown notifications and opens a pending call invite. A return from inactive alone (on the
// desktop: the focus went to another window and came back) only updates the state, since the socket
// stays connected meanwhile. A pending invite is also opened once after the first frame. It keeps
// appLifecycleStateProvider up to date.
class ImRealtimeLifecycleObserver : public RootLayer
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kResumeDelay{120};

    explicit ImRealtimeLifecycleObserver(state::ProviderContainer &container, QWidget *parent = nullptr);
    ~ImRealtimeLifecycleObserver() override;

    // One change of the application's state (the application's own and its window's minimising).
    void handleLifecycleState(platform::AppLifecycleState state);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void afterResume();
    void drainPendingCallInvite();

    state::ProviderContainer &m_container;
    QPointer<QWidget> m_watchedWindow;
    bool m_background = false;
    bool m_shown = false;
};

} // namespace velmora::app

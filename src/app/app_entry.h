#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <future>
#include <memory>

namespace velmora::platform {
class PluginRegistry;
}

namespace velmora::state {
class ProviderContainer;
}

namespace velmora::app {

class AppImageLoader;
class AppWindowCloseGuard;
class VelmoraxApp;

// The start-up steps before the root view, each awaited before the next.
struct AppEntrySteps
{
    using Step = std::function<QCoro::Task<>(state::ProviderContainer &)>;

    // Initialises the cloud app platform core; any failure is ignored.
    Step initCloudPlatform;
    // Loads the proxy preferences and installs the process-wide proxy rule.
    Step initHttpProxy;
    // What a failing start does (after logging it): by default the application quits with status 1,
    // since the window would otherwise never be shown.
    std::function<void(const QString &reason)> onFailure;

    // The steps of the running client.
    static AppEntrySteps defaults();
};

// Initialises the cloud app platform core through its plug-in; nothing when the host registered none.
QCoro::Task<> initCloudPlatformCore(state::ProviderContainer &container);

// The module's root view as the host receives it: owns the one state container, runs the entry
// sequence, then shows VelmoraxApp and emits firstFrameReady(). In order:
//  1. the toolkit is ready (the host made the application object);
//  2. the cloud app platform core, failures ignored;
//  3. the proxy preferences and the process-wide proxy rule;
//  4. the back action is the root view's own (Escape, Alt+Left, the mouse's back button), revoked
//     sessions are handed to the kick coordinator, and image views fetch through the shared HTTP client
//     (AppImageLoader, taken out again when this view goes);
//  5. VelmoraxApp inside the container, and the window's close held until the work that must go out
//     before it (navigation::windowCloseTasksProvider) has.
class AppEntryView : public QWidget
{
    Q_OBJECT
public:
    AppEntryView(std::unique_ptr<state::ProviderContainer> container, platform::PluginRegistry *registry,
                 AppEntrySteps steps = AppEntrySteps::defaults(), QWidget *parent = nullptr);
    ~AppEntryView() override;

    state::ProviderContainer &container() const { return *m_container; }
    // Null until the entry sequence has reached the root view.
    VelmoraxApp *app() const;

Q_SIGNALS:
    // The root view is built and can draw its first screen (the host shows its window then).
    void firstFrameReady();
    // The entry sequence failed before the root view; the client cannot start.
    void entryFailed(const QString &reason);

private:
    QCoro::Task<> run();
    QCoro::Task<> runSteps();

    std::unique_ptr<state::ProviderContainer> m_container;
    AppEntrySteps m_steps;
    QPointer<VelmoraxApp> m_app;
    AppWindowCloseGuard *m_closeGuard = nullptr;
    std::shared_ptr<AppImageLoader> m_imageLoader;
    std::future<void> m_fontWarmUp;
};

} // namespace velmora::app

#pragma once

#include "profile_secure_storage.h"
#include "support/manual_time_source.h"

#include "core/platform/plugin_registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmora::app {
class AppEntryView;
class VelmoraxApp;
}
namespace velmora::navigation {
class Page;
}
namespace velmora::state {
class ProviderContainer;
}

namespace velmora::testing {

struct ChatClientOptions
{
    QString profileDir;  // the session, the preferences and the message caches and outboxes
    QString serviceUrl;  // "http://127.0.0.1:<port>"
    QString user;        // signs in with these when the profile holds no session (none: stays signed out)
    QString password;
    bool manualClock = false; // time stands still until advance()
    // Adds native services to the client's registry (the WebRTC plug-in of a process that links it).
    std::function<void(platform::PluginRegistry &)> registerPlugins;
};

// The whole client as the entry starts it (entry steps, root view, router, the real pages), on a
// profile folder of its own, against the service at the given address.
class ChatClient
{
public:
    explicit ChatClient(ChatClientOptions options);
    ~ChatClient();

    // Starts the client and waits for its home page; signs in through the sign-in page when the
    // profile holds no session (without a user it waits for the sign-in page instead). Throws
    // std::runtime_error when that does not happen.
    QCoro::Task<> start();

    state::ProviderContainer &container() const;
    app::VelmoraxApp *app() const;
    navigation::Page *page() const;
    QString routeName() const;
    // My user id once the profile is known, else 0.
    qint64 myUserId() const;
    QString imLocalFolder() const;

    // The manual clock, null with the system's.
    ManualTimeSource *clock() const { return m_clock.get(); }

private:
    QCoro::Task<> signIn();

    ChatClientOptions m_options;
    std::unique_ptr<ManualTimeSource> m_clock;
    std::unique_ptr<async::ScopedTimeSource> m_clockInstalled;
    ProfileSecureStorage m_storage;
    platform::PluginRegistry m_registry;
    std::unique_ptr<app::AppEntryView> m_entry;
};

} // namespace velmora::testing

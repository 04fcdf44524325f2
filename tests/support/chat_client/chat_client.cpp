/*
 * Runs the whole client application inside this process, on the caller's profile folder and
 * service address. The constructor sets up what must exist before the application does: the clock,
 * the secure storage and the plug-in registry. start() then redirects the application's file and
 * network settings, shows its entry view and polls the current route until it is the sign-in or
 * home page, signing in with simulated key and mouse events where needed. The accessors look
 * through that entry view at each call.
 */
#include "chat_client.h"

#include "event_loop_waits.h"

#include "app/app_entry.h"
#include "app/velmorax_app.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "core/navigation/page.h"
#include "core/network/api_client.h"
#include "core/platform/platform_providers.h"
#include "core/platform/plugin_names.h"
#include "core/state/provider_container.h"
#include "core/storage/storage_providers.h"
#include "features/auth/application/auth_profile.h"
#include "features/im/data/im_replay_store.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace velmora::testing {
namespace {

// No page gives an empty name, so a wait for a route simply goes on until there is a page.
QString routeOf(navigation::Page *page)
{
    return page ? page->property("routeName").toString() : QString();
}

} // namespace

// m_storage takes its path from m_options, not from the moved-from argument, which works because
// m_options is declared first and so is initialised first.
ChatClient::ChatClient(ChatClientOptions options)
    : m_options(std::move(options))
    , m_storage(QDir(m_options.profileDir).filePath(QStringLiteral("secure_storage.json")))
{
    if (m_options.manualClock) {
        // Starts at the real time, so what an earlier run of the profile stored keeps its age.
        m_clock = std::make_unique<ManualTimeSource>(QDateTime::currentMSecsSinceEpoch());
        // Installed before start() builds the container, and declared after m_clock so that it
        // goes before the clock it refers to.
        m_clockInstalled = std::make_unique<async::ScopedTimeSource>(*m_clock);
    }
    // The registry is given the address of m_storage, which is declared ahead of it and of m_entry
    // and so outlives both.
    m_registry.add(QString(platform::kSecureStoragePlugin), &m_storage);
    if (m_options.registerPlugins)
        m_options.registerPlugins(m_registry);
}

ChatClient::~ChatClient()
{
    // reset() empties m_entry before it deletes the view, so app() and page() give null during the
    // teardown, while registry, storage and clock still exist.
    m_entry.reset();
}

QCoro::Task<> ChatClient::start()
{
    auto container = std::make_unique<state::ProviderContainer>();
    const QDir profile(m_options.profileDir);
    const QString preferencesFile = profile.filePath(QStringLiteral("preferences.json"));
    container->overrideWith(storage::preferencesFilePathProvider,
                            state::Provider<QString>([preferencesFile](state::Ref) { return preferencesFile; }));
    const QString imLocal = imLocalFolder();
    container->overrideWith(im::imLocalCacheFolderProvider,
                            state::Provider<QString>([imLocal](state::Ref) { return imLocal; }));
    const QString baseUrl = m_options.serviceUrl;
    container->overrideWith(network::httpClientOptionsProvider,
                            state::Provider<network::HttpClientOptions>([baseUrl](state::Ref) {
                                network::HttpClientOptions http = network::defaultHttpClientOptions();
                                http.baseUrl = baseUrl;
                                return http;
                            }));

    app::AppEntrySteps steps = app::AppEntrySteps::defaults();
    QString failure;
    steps.onFailure = [&failure](const QString &reason) { failure = reason; };
    m_entry = std::make_unique<app::AppEntryView>(std::move(container), &m_registry, steps);
    m_entry->resize(414, 736);
    m_entry->show();

    // A reported failure ends this wait at once rather than after 20 s, and its reason goes into
    // the message below.
    auto started = waitUntil([this, &failure] { return !failure.isEmpty() || app(); }, 20s);
    if (!co_await std::move(started) || !failure.isEmpty())
        throw std::runtime_error("the client did not start: " + failure.toStdString());
    auto known = waitUntil([this] { return routeName() == u"login" || routeName() == u"home"; }, 20s);
    if (!co_await std::move(known))
        throw std::runtime_error("the client stayed at " + routeName().toStdString());
    if (routeName() == u"login" && !m_options.user.isEmpty())
        co_await signIn();
}

QCoro::Task<> ChatClient::signIn()
{
    auto *identifier = page()->findChild<QLineEdit *>(QStringLiteral("identifierField"));
    auto *password = page()->findChild<QLineEdit *>(QStringLiteral("passwordField"));
    auto *button = page()->findChild<QAbstractButton *>(QStringLiteral("loginButton"));
    if (!identifier || !password || !button)
        throw std::runtime_error("the sign-in page has no fields");
    QTest::keyClicks(identifier, m_options.user);
    QTest::keyClicks(password, m_options.password);
    QTest::mouseClick(button, Qt::LeftButton);
    auto home = waitUntil([this] { return routeName() == u"home"; }, 20s);
    if (!co_await std::move(home))
        throw std::runtime_error("signing in as " + m_options.user.toStdString() + " did not reach home");
}

// Needs the entry view that start() makes; myUserId() reads through here and so needs it too.
state::ProviderContainer &ChatClient::container() const
{
    return m_entry->container();
}

app::VelmoraxApp *ChatClient::app() const
{
    return m_entry ? m_entry->app() : nullptr;
}

navigation::Page *ChatClient::page() const
{
    return app() ? app()->navigatorView()->currentPage() : nullptr;
}

QString ChatClient::routeName() const
{
    return routeOf(page());
}

qint64 ChatClient::myUserId() const
{
    const auto profile = container().read(auth::authProfileProvider);
    // Two things can be lacking, the provider's value or a profile within that value, and either
    // gives 0.
    return profile.hasValue() && *profile.value() ? (*profile.value())->id : 0;
}

QString ChatClient::imLocalFolder() const
{
    return QDir(m_options.profileDir).filePath(QStringLiteral("im_local"));
}

} // namespace velmora::testing

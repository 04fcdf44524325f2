#pragma once

// The whole client as the entry starts it (entry steps, root view, router, real pages), wired to the
// local test service: secure storage in memory (its reads can be held back), preferences in a
// temporary folder, the platform's languages fixed, and every notice recorded.

#include "app/app_entry.h"
#include "app/velmorax_app.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "core/navigation/page.h"
#include "core/network/api_client.h"
#include "core/network/client_http_proxy_runtime.h"
#include "core/platform/platform_providers.h"
#include "core/platform/plugin_names.h"
#include "core/platform/plugin_registry.h"
#include "core/state/provider_container.h"
#include "core/storage/platform_preferences.h"
#include "core/storage/storage_providers.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/snack_bar_messenger.h"
#include "features/im/data/im_replay_store.h"
#include "features/im/data/im_repository.h"
#include "l10n/locale_settings.h"
#include "support/fake_secure_storage.h"
#include "support/run_queued_turns.h"
#include "support/test_service_launcher.h"
#include "support/wait_for.h"

#include <QAbstractButton>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QNetworkProxyFactory>
#include <QScrollArea>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <coroutine>
#include <memory>
#include <vector>

namespace velmora::testing {

// Makes the preferences of `container` load from `file` only once `gate` opens.
inline QCoro::Task<std::shared_ptr<storage::PlatformPreferences>> loadPreferencesAfter(TestGate *gate, QString file)
{
    co_await gate->wait();
    co_return co_await storage::PlatformPreferences::load(file);
}
inline void holdPreferences(state::ProviderContainer &container, TestGate &gate, const QString &file)
{
    container.overrideWith(storage::platformPreferencesProvider,
                           state::FutureProvider<std::shared_ptr<storage::PlatformPreferences>>(
                               [gate = &gate, file](state::Ref) { return loadPreferencesAfter(gate, file); }));
}

struct ScreensOptions
{
    QList<l10n::AppLocale> platformLocales{l10n::AppLocale::parse(u"zh-CN")};
    std::chrono::milliseconds receiveTimeout{10'000};
    bool holdTokenReads = false; // the session stays loading until storage.release()
    QHash<QString, QString> secureValues = {};                               // stored before the start
    QHash<QString, storage::PlatformPreferences::Value> preferences = {}; // written before the start
    QString preferencesFile = {}; // empty: preferences.json in a temporary folder
    QString imLocalFolder = {};   // the message caches and outboxes; empty: a temporary folder
    // Runs on the container before the client starts (overrides of providers).
    std::function<void(state::ProviderContainer &)> configure = {};
};

class ScreensHarness
{
public:
    explicit ScreensHarness(const TestServiceLauncher &service, ScreensOptions options = {})
    {
        storage.gate.open = !options.holdTokenReads;
        storage.values = options.secureValues;
        registry.add(QString(platform::kSecureStoragePlugin), &storage);
        auto container = std::make_unique<state::ProviderContainer>();
        const QString preferencesFile = options.preferencesFile.isEmpty()
                                            ? preferencesDir.filePath(QStringLiteral("preferences.json"))
                                            : options.preferencesFile;
        if (!options.preferences.isEmpty())
            writePreferences(preferencesFile, options.preferences);
        container->overrideWith(storage::preferencesFilePathProvider,
                                state::Provider<QString>([preferencesFile](state::Ref) { return preferencesFile; }));
        // 0.0.0.0 reaches the local service without counting as loopback, so a saved proxy is asked.
        const QString baseUrl = QStringLiteral("http://0.0.0.0:%1").arg(service.port());
        const auto receiveTimeout = options.receiveTimeout;
        container->overrideWith(network::httpClientOptionsProvider,
                                state::Provider<network::HttpClientOptions>([baseUrl, receiveTimeout](state::Ref) {
                                    network::HttpClientOptions http = network::defaultHttpClientOptions();
                                    http.baseUrl = baseUrl;
                                    http.receiveTimeout = receiveTimeout;
                                    return http;
                                }));
        container->set(l10n::platformLocalesProvider, options.platformLocales);
        imLocalFolder = options.imLocalFolder.isEmpty() ? localDataDir.filePath(QStringLiteral("im_local"))
                                                        : options.imLocalFolder;
        container->overrideWith(im::imLocalCacheFolderProvider,
                                state::Provider<QString>([folder = imLocalFolder](state::Ref) { return folder; }));
        if (options.configure)
            options.configure(*container);
        network::ClientHttpProxyRuntime::instance().setEnvironmentLookup([](const char *) { return QByteArray(); });

        app::AppEntrySteps steps = app::AppEntrySteps::defaults();
        steps.onFailure = [this](const QString &reason) { entryFailure = reason; };
        entry = std::make_unique<app::AppEntryView>(std::move(container), &registry, steps);
        entry->resize(414, 736);
        entry->show();
        velmora::testing::waitFor([](app::AppEntryView *view) -> QCoro::Task<> {
            co_await qCoro(view, &app::AppEntryView::firstFrameReady);
        }(entry.get()));
        QObject::connect(app()->messenger(), &design::SnackBarMessenger::currentChanged, app()->messenger(), [this] {
            const QString message = app()->messenger()->currentMessage();
            if (!message.isEmpty())
                notices.append(message);
        });
    }

    ~ScreensHarness()
    {
        entry.reset();
        network::ClientHttpProxyRuntime::instance().set(false, false, QString());
        network::ClientHttpProxyRuntime::instance().setEnvironmentLookup({});
        QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
    }

    state::ProviderContainer &container() const { return entry->container(); }
    app::VelmoraxApp *app() const { return entry->app(); }
    navigation::AppRouter &router() const { return app()->router(); }
    navigation::Page *page() const { return app()->navigatorView()->currentPage(); }
    QString routeName() const { return page() ? page()->property("routeName").toString() : QString(); }
    QString location() const { return router().currentLocation(); }

    template<typename T>
    T *pageAs() const
    {
        return qobject_cast<T *>(page());
    }

    // A widget of the current page by object name; fails the test when there is none.
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        T *widget = page() ? page()->findChild<T *>(name) : nullptr;
        EXPECT_NE(widget, nullptr) << "no " << name.toStdString() << " on " << routeName().toStdString();
        return widget;
    }

    QString lastNotice() const { return notices.isEmpty() ? QString() : notices.constLast(); }

    // Waits until a notice arrives that was not there before the call's `before` count.
    bool waitForNotice(qsizetype before, int timeoutMs = 5000) const
    {
        return QTest::qWaitFor([&] { return notices.size() > before; }, timeoutMs);
    }
    bool waitForRoute(const QString &name, int timeoutMs = 5000) const
    {
        return QTest::qWaitFor([&] { return routeName() == name; }, timeoutMs);
    }

    static void writePreferences(const QString &file, const QHash<QString, storage::PlatformPreferences::Value> &values)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(storage::PlatformPreferences::encode(values));
    }

    // Runs the turns that the last step queued (runQueuedTurns).
    static void settle() { ASSERT_TRUE(runQueuedTurns()); }

    // Lets what the client has started run its course (runQueuedTurns), then makes a request through its
    // own HTTP client (the signed-in user's conversation list, read and dropped) and waits for the answer.
    // What the client sent before went out earlier over the same loopback, so the service has logged it by
    // then, and the answers to it came earlier too and have been handled: a request log or a notice
    // checked next for what must not have happened cannot miss a late one.
    void afterEarlierRequests() const
    {
        ASSERT_TRUE(runQueuedTurns());
        velmora::testing::waitFor(container().read(im::imRepositoryProvider).listConversations());
        ASSERT_TRUE(runQueuedTurns());
    }

    // A left click in the middle of `widget`, scrolled into view first.
    static void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(up))
                scroll->ensureWidgetVisible(widget);
        }
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    }

    // Replaces the text of a field by typing.
    static void type(QLineEdit *edit, const QString &text)
    {
        ASSERT_NE(edit, nullptr);
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    // Answers the open confirmation dialog.
    void answerDialog(bool confirm) const
    {
        design::ModalHost *host = app()->modalHost();
        ASSERT_TRUE(QTest::qWaitFor([host] { return host->count() > 0; }, 3000));
        auto *button = host->topContent()->findChild<QAbstractButton *>(
            confirm ? QStringLiteral("confirmDialogConfirm") : QStringLiteral("confirmDialogCancel"));
        ASSERT_NE(button, nullptr);
        click(button);
        ASSERT_TRUE(QTest::qWaitFor([host] { return host->count() == 0; }, 3000));
        settle();
    }

    GatedSecureStorage storage;
    platform::PluginRegistry registry;
    QTemporaryDir preferencesDir;
    QTemporaryDir localDataDir;
    QString imLocalFolder;
    QString entryFailure;
    QStringList notices;
    std::unique_ptr<app::AppEntryView> entry;
};

} // namespace velmora::testing

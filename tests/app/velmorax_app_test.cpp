/*
 * Tests the client's entry and root view as one assembly: AppEntryView runs the start steps and
 * then creates a VelmoraxApp, whose router, modal host, back handler, messenger and incoming-call
 * layer are checked together. Containers come with the test's own preferences file, pages, network
 * address and secure storage, so a user is signed in by putting a token into the fake storage
 * before the app is made. Closing that storage's gate holds the token read back and keeps the app
 * on the splash. Much of the reaction to a change comes on later turns of the event loop, hence
 * the settle() calls between acting and checking.
 */
#include "app/app_background.h"
#include "app/app_entry.h"
#include "app/app_pages.h"
#include "app/app_root_layers.h"
#include "app/app_router_provider.h"
#include "app/im_incoming_call_layer.h"
#include "app/velmorax_app.h"
#include "core/async/fire_and_forget.h"
#include "core/navigation/navigator_view.h"
#include "core/network/api_client.h"
#include "core/platform/platform_providers.h"
#include "core/platform/plugin_names.h"
#include "core/platform/plugin_registry.h"
#include "core/storage/preference_keys.h"
#include "core/storage/storage_providers.h"
#include "design_system/components/app_root_canvas_stack.h"
#include "design_system/components/app_snack_bar.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/snack_bar_messenger.h"
#include "features/auth/application/auth_session.h"
#include "l10n/active_localization.h"
#include "l10n/locale_settings.h"
#include "support/fake_secure_storage.h"
#include "support/wait_for.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora::app {
namespace {

// A page that records how often it was retranslated and in which language.
class LanguageProbePage : public navigation::Page
{
public:
    using Page::Page;
    // Reads the active language inside the call, so sawChinese also shows that the language had
    // been switched by the time the page was told.
    void retranslate() override
    {
        ++retranslations;
        sawChinese = l10n::isChineseActive();
    }
    int retranslations = 0;
    bool sawChinese = false;
};

// The fixture's members outlive the containers and views, which the tests hold as locals. That
// order is needed, since the registry, the storage and the background counter are reached by
// address.
class RootViewTest : public ::testing::Test
{
protected:
    RootViewTest()
    {
        preferencesFile = dir.filePath("preferences.json");
        registry.add(QString(platform::kSecureStoragePlugin), &secureStorage);
    }
    // Reads a test held back and never let through end now, after the test's container and views.
    void TearDown() override
    {
        secureStorage.release();
        settle();
    }

    // A container as the entry makes it, with the test's preferences file and secure storage.
    std::unique_ptr<state::ProviderContainer> makeContainer()
    {
        auto container = std::make_unique<state::ProviderContainer>();
        // A copy for the lambda, so that the provider holds the path itself and not a pointer to
        // the fixture.
        const QString file = preferencesFile;
        container->overrideWith(storage::preferencesFilePathProvider,
                                state::Provider<QString>([file](state::Ref) { return file; }));
        container->overrideWith(appPageRegistryProvider,
                                state::Provider<std::shared_ptr<const navigation::PageRegistry>>([](state::Ref) {
                                    auto pages = std::make_shared<navigation::PageRegistry>();
                                    // Only "home" gets a builder, so "/" shows the probe page that
                                    // the language test looks for; the other routes have no
                                    // registered page.
                                    pages->add("home", [](const navigation::RouteMatch &, state::ProviderContainer &c) {
                                        return new LanguageProbePage(c);
                                    });
                                    return std::shared_ptr<const navigation::PageRegistry>(pages);
                                }));
        // Signed-in cases start the client's requests and event socket: keep them on loopback, where
        // nothing listens on the discard port.
        container->overrideWith(network::httpClientOptionsProvider,
                                state::Provider<network::HttpClientOptions>([](state::Ref) {
                                    // Starts from the client's defaults, so nothing but the base
                                    // address differs from a normal run.
                                    network::HttpClientOptions http = network::defaultHttpClientOptions();
                                    http.baseUrl = QStringLiteral("http://127.0.0.1:9");
                                    return http;
                                }));
        container->set(platform::pluginRegistryProvider, &registry);
        return container;
    }

    // The app keeps working with `container`, so the caller must keep it alive longer than the
    // app. The tests do so by declaring the container first, as locals are destroyed in reverse
    // order.
    std::unique_ptr<VelmoraxApp> makeApp(state::ProviderContainer &container)
    {
        auto app = std::make_unique<VelmoraxApp>(container);
        app->resize(414, 736);
        // Counts the requests to leave for the background in place of carrying them out, so a test
        // can tell "back with nothing to pop" from a back that closed something.
        app->backHandler()->setMoveToBackground([this]() -> QCoro::Task<> {
            ++backgroundRequests;
            co_return;
        });
        app->show();
        return app;
    }

    // Runs several rounds because handling one event can post the next, as when a finished token
    // read changes the session and that in turn moves the router. It doesn't wait for time to
    // pass: work that depends on a timer or on a file needs waitFor().
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    QString preferencesFile;
    testing::GatedSecureStorage secureStorage;
    // Declared after secureStorage, whose address it is given, so it is destroyed before it.
    platform::PluginRegistry registry;
    int backgroundRequests = 0;
};

TEST_F(RootViewTest, StartShowsTheSplashThenTheLoginPage)
{
    secureStorage.gate.open = false; // the stored token is still being read
    AppEntrySteps steps = AppEntrySteps::defaults();
    QStringList order;
    steps.initCloudPlatform = [&order](state::ProviderContainer &) -> QCoro::Task<> {
        order.append("cloud");
        throw std::runtime_error("no cloud configuration"); // ignored
        // Never reached, but the keyword makes the lambda a coroutine: the exception is then kept
        // in the returned task and not thrown by the call itself.
        co_return;
    };
    // Copied out first, because the wrapper takes the place of the very field it would otherwise
    // call.
    auto proxy = steps.initHttpProxy;
    steps.initHttpProxy = [&order, proxy](state::ProviderContainer &c) -> QCoro::Task<> {
        order.append("proxy");
        co_await proxy(c);
    };
    bool failed = false;
    steps.onFailure = [&failed](const QString &) { failed = true; };

    AppEntryView entry(makeContainer(), &registry, steps);
    entry.resize(414, 736);
    int firstFrames = 0;
    // Connecting after construction is early enough: the constructor returns before there is a
    // root view, as the null app() below confirms.
    QObject::connect(&entry, &AppEntryView::firstFrameReady, [&] {
        ++firstFrames;
        order.append("firstFrame");
    });
    QObject::connect(&entry, &AppEntryView::entryFailed, [&order](const QString &) { order.append("failed"); });
    EXPECT_EQ(entry.app(), nullptr);

    // The view is passed as an argument, which copies the pointer into the coroutine's own frame,
    // so the coroutine doesn't depend on the lambda object.
    ASSERT_TRUE(testing::waitFor([](AppEntryView *view) -> QCoro::Task<bool> {
        co_await qCoro(view, &AppEntryView::firstFrameReady);
        co_return true;
    }(&entry)));
    // The cloud step's exception neither stopped the run nor kept the proxy step from following
    // it. A failure signal would have shown up here as "failed".
    EXPECT_EQ(order, (QStringList{"cloud", "proxy", "firstFrame"}));
    EXPECT_FALSE(failed);
    ASSERT_NE(entry.app(), nullptr);
    EXPECT_EQ(entry.app()->router().currentLocation(), "/splash");
    EXPECT_EQ(entry.app()->navigatorView()->currentPage()->property("routeName").toString(), "splash");

    secureStorage.release(); // nothing stored: signed out
    settle();
    EXPECT_EQ(entry.app()->router().currentLocation(), "/login");
    EXPECT_EQ(entry.app()->navigatorView()->currentPage()->property("routeName").toString(), "login");
    // The login page took the place of the splash and was not pushed on it, so back can't return
    // to the splash.
    EXPECT_EQ(entry.app()->router().depth(), 1);
    EXPECT_EQ(firstFrames, 1);
}

TEST_F(RootViewTest, AFailingProxyStepEndsTheEntryBeforeTheRootView)
{
    AppEntrySteps steps = AppEntrySteps::defaults();
    steps.initHttpProxy = [](state::ProviderContainer &) -> QCoro::Task<> {
        throw std::runtime_error("proxy rule failed");
        co_return;
    };
    QString failure;
    // The reason is the exception's own text, which the check below compares word for word.
    steps.onFailure = [&failure](const QString &reason) { failure = reason; };
    AppEntryView entry(makeContainer(), &registry, steps);
    bool firstFrame = false;
    QObject::connect(&entry, &AppEntryView::firstFrameReady, [&firstFrame] { firstFrame = true; });
    // Enough without a longer wait, since the failing step throws without suspending first.
    settle();
    EXPECT_EQ(failure, "proxy rule failed");
    EXPECT_EQ(entry.app(), nullptr);
    EXPECT_FALSE(firstFrame);
}

TEST_F(RootViewTest, CloudPlatformFailuresOfEitherKindAreIgnored)
{
    // With no co_ keyword this is an ordinary function, so the exception leaves the call itself.
    // failLater below is a coroutine: its exception is kept in the task and appears only when that
    // is awaited, about a millisecond later. The entry has to catch both kinds.
    const AppEntrySteps::Step failAtOnce = [](state::ProviderContainer &) -> QCoro::Task<> {
        throw std::runtime_error("no-config"); // before any task exists
    };
    const AppEntrySteps::Step failLater = [](state::ProviderContainer &) -> QCoro::Task<> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw std::runtime_error("invalid-config");
    };
    for (const auto &cloud : {failAtOnce, failLater}) {
        AppEntrySteps steps = AppEntrySteps::defaults();
        steps.initCloudPlatform = cloud;
        bool failed = false;
        steps.onFailure = [&failed](const QString &) { failed = true; };
        AppEntryView entry(makeContainer(), &registry, steps);
        ASSERT_TRUE(testing::waitFor([](AppEntryView *view) -> QCoro::Task<bool> {
            co_await qCoro(view, &AppEntryView::firstFrameReady);
            co_return true;
        }(&entry)));
        EXPECT_FALSE(failed);
        ASSERT_NE(entry.app(), nullptr);
    }
}

TEST_F(RootViewTest, LayersWrapTheRoutedScreenInOrder)
{
    auto container = makeContainer();
    auto app = makeApp(*container);
    QStringList outward;
    // Climbs from the navigator view through its parents, so the list runs from the innermost
    // layer to the outermost. Plain widgets in between are passed over, which leaves room for
    // helper widgets without breaking the test.
    for (QWidget *w = app->navigatorView(); w && w != app.get(); w = w->parentWidget()) {
        // The class name comes with its namespaces; section() keeps the part after the last "::",
        // so design::AppRootCanvasStack becomes "AppRootCanvasStack".
        if (qobject_cast<RootLayer *>(w) || qobject_cast<design::AppRootCanvasStack *>(w))
            outward.append(QString::fromLatin1(w->metaObject()->className()).section("::", -1));
    }
    EXPECT_EQ(outward, (QStringList{"AppRootCanvasStack", "AppOverlayReturnObserver", "ImRealtimeLifecycleObserver",
                                    "AppFirstLaunchPermissionsLayer", "AppRootNavigatorBackHandler", "ForcePhoneLayout"}));
    // The modal layer and the incoming-call layer lie over the canvas, the call layer topmost.
    QWidget *stack = app->incomingCallLayer()->parentWidget();
    EXPECT_TRUE(stack->isAncestorOf(app->modalHost()));
    // Qt stacks sibling widgets in the order of children(), so the last one lies on top.
    EXPECT_EQ(stack->children().last(), app->incomingCallLayer());
}

TEST_F(RootViewTest, SessionChangesRunTheRedirectAgain)
{
    secureStorage.values.insert("access_token", "token-1");
    auto container = makeContainer();
    auto app = makeApp(*container);
    settle();
    EXPECT_EQ(app->router().currentLocation(), "/"); // the splash yields once the session is known

    app->router().go("/im");
    auto &session = container->notifier(auth::authSessionProvider);
    testing::waitFor(session.signOut());
    settle();
    EXPECT_EQ(app->router().currentLocation(), "/login");

    // Signing in again leads to the home page, not back to "/im", where the user was when the
    // session ended.
    testing::waitFor(session.signIn("token-2", std::nullopt));
    settle();
    EXPECT_EQ(app->router().currentLocation(), "/");
}

TEST_F(RootViewTest, BackClosesTheModalThenThePageThenLeavesForTheBackground)
{
    secureStorage.values.insert("access_token", "token-1");
    auto container = makeContainer();
    auto app = makeApp(*container);
    settle();
    async::fireAndForget(app->router().push("/settings"), "test");

    auto *dialog = new QLabel("dialog");
    async::fireAndForget(app->modalHost()->showDialog(dialog), "test");
    ASSERT_EQ(app->modalHost()->count(), 1);

    // One call does one thing: with a dialog over a pushed page, it takes two calls to reach the
    // root page and a third to ask for the background.
    app->backHandler()->handleBack(); // the dialog, not the page below it
    EXPECT_EQ(app->modalHost()->count(), 0);
    EXPECT_EQ(app->router().currentLocation(), "/settings");

    app->backHandler()->handleBack(); // the page
    EXPECT_EQ(app->router().currentLocation(), "/");
    EXPECT_EQ(backgroundRequests, 0);

    app->backHandler()->handleBack(); // nothing to pop: the root page stays
    settle();
    EXPECT_EQ(backgroundRequests, 1);
    EXPECT_EQ(app->router().currentLocation(), "/");
    EXPECT_EQ(app->router().depth(), 1);
}

TEST_F(RootViewTest, EscapeAltLeftAndTheMouseBackButtonAreTheBackAction)
{
    secureStorage.values.insert("access_token", "token-1");
    auto container = makeContainer();
    auto app = makeApp(*container);
    settle();
    // Three pages over the root page make a depth of 4; the three back actions below bring it to
    // 3, 2 and 1.
    for (int i = 0; i < 3; ++i)
        async::fireAndForget(app->router().push(QStringLiteral("/settings/legal/t%1").arg(i)), "test");
    ASSERT_EQ(app->router().depth(), 4);

    // The events are sent to the page, not to the app, as they would reach a widget inside the
    // window. The page is fetched anew each time because the previous back action closed the last
    // one.
    QWidget *page = app->navigatorView()->currentPage();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(page, &escape);
    EXPECT_EQ(app->router().depth(), 3);

    page = app->navigatorView()->currentPage();
    QKeyEvent altLeft(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier);
    QCoreApplication::sendEvent(page, &altLeft);
    EXPECT_EQ(app->router().depth(), 2);

    QKeyEvent plainLeft(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(app->navigatorView()->currentPage(), &plainLeft);
    EXPECT_EQ(app->router().depth(), 2); // not a back action

    page = app->navigatorView()->currentPage();
    // Qt wants the position both in the widget and on the screen; the second is worked out from
    // the first so that they agree.
    QMouseEvent back(QEvent::MouseButtonPress, QPointF(10, 10), page->mapToGlobal(QPointF(10, 10)), Qt::BackButton,
                     Qt::BackButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page, &back);
    EXPECT_EQ(app->router().depth(), 1);

    // Another window's keys are not ours.
    QWidget other;
    // The stack is down to its root page, where a back action would ask for the background. The
    // counter staying at 0 therefore shows that this key was ignored.
    QKeyEvent otherEscape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&other, &otherEscape);
    settle();
    EXPECT_EQ(backgroundRequests, 0);
}

TEST_F(RootViewTest, FirstLaunchFlagIsWrittenOnce)
{
    // Opens a container of its own on each call, so the answer comes from the file and not from
    // what the running app holds in memory. No value means that the flag was never written, which
    // differs from a stored false.
    auto readFlag = [this]() -> std::optional<bool> {
        state::ProviderContainer fresh;
        const QString file = preferencesFile;
        fresh.overrideWith(storage::preferencesFilePathProvider,
                           state::Provider<QString>([file](state::Ref) { return file; }));
        return testing::waitFor(fresh.future(storage::platformPreferencesProvider))
            ->getBool(QString(storage::PreferenceKeys::kFirstLaunchHandled));
    };
    EXPECT_EQ(readFlag(), std::nullopt);

    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch);
        auto container = makeContainer();
        // Fetched before the app exists, so the counter is connected before the first-launch layer
        // can write. The app uses the same container and so the same preferences object.
        auto preferences = testing::waitFor(container->future(storage::platformPreferencesProvider));
        int writes = 0;
        QObject::connect(preferences.get(), &storage::PlatformPreferences::writeFinished, [&writes] { ++writes; });
        auto app = makeApp(*container);
        // Awaited on both launches: the layer reports that it is done even when it had nothing to
        // write.
        ASSERT_TRUE(testing::waitFor([](AppFirstLaunchPermissionsLayer *layer) -> QCoro::Task<bool> {
            co_await qCoro(layer, &AppFirstLaunchPermissionsLayer::firstLaunchHandled);
            co_return true;
        }(app->firstLaunchLayer())));
        settle();
        EXPECT_EQ(writes, launch == 1 ? 1 : 0); // read, and not written again on later launches
        EXPECT_EQ(readFlag(), true);
    }
}

TEST_F(RootViewTest, IncomingCallLayerLiesAboveEveryRoute)
{
    // Holds the app on the splash, so that the layer can be checked there first and then again
    // after the move to the login page.
    secureStorage.gate.open = false;
    auto container = makeContainer();
    auto app = makeApp(*container);
    ImIncomingCallLayer *layer = app->incomingCallLayer();
    EXPECT_FALSE(layer->isVisible()); // nothing offered: nothing shown, nothing blocked
    auto *panel = new QLabel("incoming");
    layer->setContent(panel);

    const QPoint centre = app->rect().center();
    // childAt() gives the deepest visible widget at a point, so it returns the panel only while no
    // page, dialog or notice covers the centre of the window.
    auto topmostIsPanel = [&] {
        EXPECT_TRUE(layer->isVisible());
        EXPECT_EQ(layer->geometry(), app->rect());
        EXPECT_EQ(app->childAt(centre), panel);
    };

    EXPECT_EQ(app->router().currentLocation(), "/splash");
    topmostIsPanel();

    secureStorage.release();
    settle();
    EXPECT_EQ(app->router().currentLocation(), "/login");
    topmostIsPanel();

    async::fireAndForget(app->modalHost()->showDialog(new QLabel("dialog")), "test");
    design::appRootScaffoldMessengerKey().currentState()->showPlain("notice");
    topmostIsPanel();

    // Taking the content away hides the layer, so the point at the centre belongs to what lies
    // below again.
    layer->setContent(nullptr);
    EXPECT_FALSE(layer->isVisible());
    EXPECT_NE(app->childAt(centre), panel);
}

TEST_F(RootViewTest, NoticesFromDialogsSheetsAndTheCallLayerReachTheRootMessenger)
{
    secureStorage.gate.open = false;
    auto container = makeContainer();
    auto app = makeApp(*container);
    // Looked up after makeApp(), as the key's current state is the messenger of the app that is
    // running.
    design::SnackBarMessenger *messenger = design::appRootScaffoldMessengerKey().currentState();
    ASSERT_NE(messenger, nullptr);

    auto *dialog = new QLabel("dialog");
    async::fireAndForget(app->modalHost()->showDialog(dialog), "test");
    auto *sheet = new QLabel("sheet");
    async::fireAndForget(app->modalHost()->showSheet(sheet), "test");
    auto *panel = new QLabel("incoming");
    app->incomingCallLayer()->setContent(panel);

    // None of the three sits inside the routed page, yet each must find the root messenger. The
    // texts differ, so a message left over from the previous round can't pass for the new one.
    for (QLabel *context : {dialog, sheet, panel}) {
        design::AppSnackBar::show(context, context->text());
        EXPECT_EQ(messenger->currentMessage(), context->text());
    }
    // Clears the layer and the modals while the app still exists, and lets what they set off run
    // before it is destroyed.
    app->incomingCallLayer()->setContent(nullptr);
    app->modalHost()->dismissAll();
    settle();
}

TEST_F(RootViewTest, LanguageChangeReachesTheOpenPage)
{
    secureStorage.values.insert("access_token", "token-1");
    auto container = makeContainer();
    // Starting in English makes the switch to Chinese below a real change.
    container->set(l10n::platformLocalesProvider, {l10n::AppLocale::parse(u"en_US")});
    auto app = makeApp(*container);
    settle();
    // LanguageProbePage has no Q_OBJECT macro, so qobject_cast can't be used for it.
    auto *page = dynamic_cast<LanguageProbePage *>(app->navigatorView()->currentPage());
    ASSERT_NE(page, nullptr);
    // Only the increase counts, since the page may already have been retranslated while the app
    // started. Each change must add exactly one call, so the second check expects two more than
    // this.
    const int before = page->retranslations;

    auto &language = container->notifier(l10n::localeSettingsProvider);
    testing::waitFor(language.setLanguage(l10n::AppLanguage::zh));
    settle();
    EXPECT_EQ(page->retranslations, before + 1);
    EXPECT_TRUE(page->sawChinese);

    testing::waitFor(language.setLanguage(l10n::AppLanguage::en));
    settle();
    EXPECT_EQ(page->retranslations, before + 2);
    EXPECT_FALSE(page->sawChinese);
}

TEST_F(RootViewTest, DesktopBackgroundHooksAnswerAtOnce)
{
    EXPECT_NO_THROW(testing::waitFor(tryMoveAppToBackground()));
    // notApplicable is an ordinary answer, not an error: the caller learns that no overlay was
    // shown here and nothing is thrown.
    EXPECT_EQ(testing::waitFor(appBackgroundOverlayTryShowPayload({{"call_id", "rtc_1"}}, "title", "subtitle")),
              AppBackgroundOverlayTryResult::notApplicable);
}

} // namespace
} // namespace velmora::app

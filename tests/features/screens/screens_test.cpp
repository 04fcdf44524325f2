// The foundation screens one behaviour at a time: how sign-in and registration fail (every failure
// ends in one notice, a second press is ignored, a closed screen stays quiet), the fields and the
// demonstration buttons, the settings hub's language and account actions, the legal documents, the
// proxy screen's loading, refusal and save, and the splash screen's own moves.

#include "screens_harness.h"

#include "core/network/api_client.h"
#include "core/network/http_interceptor.h"
#include "core/network/network_proxy.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preferences_store.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/selection_controls.h"
#include "features/auth/application/auth_session.h"
#include "features/auth/pages/login_page.h"
#include "features/auth/pages/register_page.h"
#include "features/settings/legal_document_page.h"
#include "features/settings/network_proxy_settings_page.h"
#include "features/settings/settings_hub_page.h"
#include "features/settings/settings_tile.h"
#include "features/splash/splash_page.h"
#include "core/async/fire_and_forget.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/styled_label.h"
#include "l10n/active_localization.h"
#include "support/test_service_suite.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStackedLayout>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora {
namespace {

// Parsed once for the tests that want an English client. ScreensOptions otherwise fixes the
// platform languages to zh-CN, which is why the other tests compare against Chinese notices.
const l10n::AppLocale kEnglish = l10n::AppLocale::parse(u"en-US");

// A rule for the service: answer `path` with `status` and `body` after `delay`; no status: as usual.
vt::ServiceRule rule(const QString &path, std::optional<int> status = std::nullopt,
                     std::optional<QJsonValue> body = std::nullopt, std::chrono::milliseconds delay = 0ms)
{
    // Status and delay are independent: a rule with a delay and no status gives the ordinary
    // answer late. The time-out case relies on this, since the sign-in it delays would otherwise
    // succeed.
    vt::ServiceRule made;
    made.path = path;
    made.status = status;
    made.body = std::move(body);
    made.delay = delay;
    return made;
}

// The path of every request of the client that failed, recorded as its HTTP client hands the failure to
// its interceptors, just before the caller receives it.
class FailedRequests : public network::HttpInterceptor, public std::enable_shared_from_this<FailedRequests>
{
public:
    // Makes the repositories of `container` use a client like the shared one with this interceptor last.
    void watch(state::ProviderContainer &container)
    {
        // Needs an object already owned by a shared_ptr, because shared_from_this() throws
        // otherwise; create it with std::make_shared. It also has to run before the client starts,
        // which is what ScreensOptions::configure is for.
        container.overrideWith(
            network::httpClientProvider,
            state::Provider<std::shared_ptr<network::HttpClient>>([self = shared_from_this()](state::Ref ref) {
                // The base client comes from apiClientProvider, not from httpClientProvider: the
                // latter is the provider being overridden here, and asking it would lead back into
                // this function.
                const std::shared_ptr<network::HttpClient> shared = ref.watch(network::apiClientProvider)->http();
                // This is a copy of the list, so appending the recorder leaves the shared client's
                // own interceptors as they were. The new client is created with the same options
                // and therefore the same base address and time-outs.
                QList<std::shared_ptr<network::HttpInterceptor>> interceptors = shared->interceptors();
                interceptors.append(self);
                return network::HttpClient::create(shared->options(), std::move(interceptors));
            }));
    }

    // The error arrives as a const reference and nothing is returned, so the recorder can't change
    // what the caller will see.
    QCoro::Task<> onError(const network::HttpRequestError &error) override
    {
        // Just the path is kept, without host or query, so a test can compare it with the same
        // text it gave to rule().
        paths.append(error.request().url.path());
        co_return;
    }

    QStringList paths;
};

class ScreensTest : public vt::TestServiceSuite
{
protected:
    // Asks the service for its log on each call and keeps the entries whose path matches exactly,
    // in the order logged. An empty result says something only when a request, had one been sent,
    // would have arrived by now, so first wait for whatever ends the action under test.
    static QList<vt::RecordedRequest> requestsTo(const QString &path)
    {
        QList<vt::RecordedRequest> found;
        for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
            if (request.path == path)
                found.append(request);
        }
        return found;
    }

    // A client started signed in as alice.
    static vt::ScreensOptions signedIn(vt::ScreensOptions options = {})
    {
        // The token is a real one from the service, placed in secure storage before the start, so
        // the client finds a session and goes to home instead of login. It replaces an
        // access_token the caller may have put in the options; the other options pass through
        // unchanged.
        options.secureValues.insert(u"access_token"_s,
                                    vt::waitFor(service->login(u"alice"_s, QString::fromLatin1(vt::kAlice.password))));
        return options;
    }

    // Takes both the location to push and the name of the route expected there, which differ:
    // "/settings/network-proxy" arrives as "settingsNetworkProxy". The ASSERT leaves just this
    // helper when the wait fails, so the calling test carries on unless it checks for a fatal
    // failure itself.
    static void open(vt::ScreensHarness &h, const QString &location, const QString &route)
    {
        // The push is started and not awaited; arrival is judged by the route name below.
        async::fireAndForget(h.router().push(location), "test");
        ASSERT_TRUE(h.waitForRoute(route)) << "at " << h.routeName().toStdString();
    }

    // Works on a filled form as well, since type() clears a field before typing into it.
    static void fillLogin(vt::ScreensHarness &h, const QString &identifier, const QString &password)
    {
        h.type(h.find<QLineEdit>(u"identifierField"_s), identifier);
        h.type(h.find<QLineEdit>(u"passwordField"_s), password);
    }

    // The widget that has the keyboard focus in the client's window.
    static QWidget *focused(vt::ScreensHarness &h) { return h.app()->window()->focusWidget(); }

    // A key pressed where the focus is, as from the keyboard.
    static void press(vt::ScreensHarness &h, Qt::Key key)
    {
        // The focus is looked up anew for each key because the previous key may have moved it. It
        // is the window's own focus widget, which Qt keeps even while the window is not the active
        // one.
        QWidget *target = focused(h);
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key);
    }

    // The object names of the Tab stops, from the widget named `first` around to it again.
    static QStringList tabCycle(vt::ScreensHarness &h, const QString &first)
    {
        // Starts from a known widget and collects names until Tab comes back to it. A focus chain
        // that never returns ends after 40 presses with 41 names, so the comparison in the test
        // fails instead of the loop running for ever.
        QWidget *start = h.find(first);
        start->setFocus(Qt::TabFocusReason);
        QStringList names{first};
        for (int i = 0; i < 40; ++i) {
            press(h, Qt::Key_Tab);
            QWidget *now = focused(h);
            if (!now || now == start)
                break;
            // A stop without an object name is listed by its class name, so an unexpected stop
            // shows up in the comparison instead of being skipped.
            names.append(now->objectName().isEmpty() ? QString::fromLatin1(now->metaObject()->className())
                                                     : now->objectName());
        }
        return names;
    }

    // For each case of a table: the service as seeded, plus the case's own rule when it has one.
    static void resetService(const std::optional<vt::ServiceRule> &extra)
    {
        // The reset has to come first: it takes away the rule of the previous case, and run after
        // addRule it would take away the new one too. Without it the two-second delay of the
        // time-out case would still hold up the cases after it.
        vt::waitFor(service->reset());
        if (extra)
            vt::waitFor(service->addRule(*extra));
    }

    // Presses `button` on a screen that has shown nothing yet; expects exactly `notice`, the button
    // usable again and the screen still `route`.
    static void expectOnlyNoticeAfterPressing(vt::ScreensHarness &h, const QString &button, const QString &notice,
                                              const QString &route)
    {
        // Requires that no notice has been recorded yet, because it waits for the count to exceed
        // zero and then compares the complete list. Its ASSERT returns from this helper alone, so
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        h.click(h.find(button));
        ASSERT_TRUE(h.waitForNotice(0));
        // The wait above ends at the first notice. Running the queued turns gives a second notice
        // the chance to appear, and the page the chance to enable its button again, before either
        // is checked.
        h.settle();
        EXPECT_EQ(h.notices, QStringList{notice});
        EXPECT_TRUE(h.find(button)->isEnabled());
        EXPECT_EQ(h.routeName(), route);
    }
};

// --- Sign-in ---

TEST_F(ScreensTest, EverySignInFailureEndsInOneNoticeAndTheButtonComesBack)
{
    // One row per way to fail. A row without a rule leaves the service as seeded, so its failure
    // comes from the client's own storage.
    struct Case
    {
        const char *name;
        std::optional<vt::ServiceRule> rule;
        bool failTokenWrites;
        QString notice;
    };
    // The message in the service's answer is appended to the general text after a colon; the cases
    // below that carry no message expect the general text alone.
    const vt::ServiceRule serviceMessage = rule(u"/auth/login"_s, 401, QJsonObject{{"message", "账号已冻结"}});
    // The delay is far beyond the 300 ms receive time-out set below, so the client gives up first.
    // The answer it no longer waits for would have been a normal success.
    const vt::ServiceRule slow = rule(u"/auth/login"_s, std::nullopt, std::nullopt, 2s);
    // Valid JSON with a success status, so the status check passes and the failure comes from the
    // shape of the answer.
    const vt::ServiceRule notAnObject = rule(u"/auth/login"_s, 200, QJsonArray{1, 2});
    // This one is an object as expected, and the wrong type is found a step later, when the token
    // field is read.
    const vt::ServiceRule wrongType = rule(u"/auth/login"_s, 200, QJsonObject{{"access_token", 5}});
    const Case cases[] = {
        {"service message", serviceMessage, false, u"登录失败: 账号已冻结"_s},
        {"time-out", slow, false, u"请求超时"_s},
        {"answer not an object", notAnObject, false, u"登录失败"_s},
        // Not an HTTP or format failure: shown all the same instead of being lost.
        {"field of the wrong type", wrongType, false, u"登录失败"_s},
        {"tokens cannot be stored", std::nullopt, true, u"登录失败"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetService(c.rule);
        vt::ScreensOptions options;
        // Set for the whole table, so the ordinary answers of the other cases have to arrive
        // within 300 ms as well.
        options.receiveTimeout = 300ms;
        vt::ScreensHarness h(*service, options);
        ASSERT_TRUE(h.waitForRoute(u"login"_s));
        // Switched on after the sign-in page is up, so starting the client is not disturbed. In
        // the last case the service accepts the correct password and the sign-in fails while the
        // tokens are being stored.
        h.storage.failWrites = c.failTokenWrites;
        fillLogin(h, u"alice"_s, QString::fromLatin1(vt::kAlice.password));
        ASSERT_NO_FATAL_FAILURE(expectOnlyNoticeAfterPressing(h, u"loginButton"_s, c.notice, u"login"_s));
        // The button and the page's own flag are separate pieces of state: the helper has checked
        // the button, this checks the flag.
        EXPECT_FALSE(h.pageAs<auth::LoginPage>()->isSigningIn());
        // No failure may leave a token behind, since the next start would take it for a session.
        EXPECT_FALSE(h.storage.values.contains(u"access_token"_s));
        // The fields stay as typed for a retry.
        EXPECT_EQ(h.find<QLineEdit>(u"identifierField"_s)->text(), u"alice"_s);
    }
}

TEST_F(ScreensTest, ASecondPressWhileSigningInIsIgnored)
{
    // Keeps the first sign-in waiting for 400 ms, so that the second call and the click below both
    // fall within it.
    vt::waitFor(service->addRule(rule(u"/auth/login"_s, std::nullopt, std::nullopt, 400ms)));
    vt::ScreensHarness h(*service);
    ASSERT_TRUE(h.waitForRoute(u"login"_s));
    fillLogin(h, u"alice"_s, QString::fromLatin1(vt::kAlice.password));
    auto *page = h.pageAs<auth::LoginPage>();
    // Calling submit() directly, without a click, is what makes two submissions in one turn of the
    // event loop possible.
    page->submit();
    EXPECT_FALSE(h.find(u"loginButton"_s)->isEnabled());
    page->submit(); // the same turn, before the button could have been redrawn
    // The third attempt goes through the disabled button, where Qt drops the mouse press. The
    // second call of submit() bypassed the button, so between them both guards are used.
    h.click(h.find(u"loginButton"_s));
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
    // One request for three attempts. The count is read after home has appeared, when the delayed
    // sign-in is complete.
    EXPECT_EQ(requestsTo(u"/auth/login"_s).size(), 1);
    EXPECT_TRUE(h.notices.isEmpty()) << h.notices.join(u" | "_s).toStdString();
}

TEST_F(ScreensTest, LeavingTheSignInScreenWhileItWaitsShowsNothingLater)
{
    // The refusal is held back for 300 ms, which leaves time to move to the registration page
    // before it arrives.
    vt::waitFor(service->addRule(rule(u"/auth/login"_s, 401, QJsonObject{{"message", "nope"}}, 300ms)));
    // Shared ownership is required by watch(). The lambda below holds a second reference, and the
    // test keeps its own to read the recorded paths.
    auto failures = std::make_shared<FailedRequests>();
    vt::ScreensOptions options;
    options.configure = [failures](state::ProviderContainer &container) { failures->watch(container); };
    vt::ScreensHarness h(*service, options);
    ASSERT_TRUE(h.waitForRoute(u"login"_s));
    fillLogin(h, u"alice"_s, u"whatever"_s);
    h.click(h.find(u"loginButton"_s));
    h.router().go(u"/register"_s);
    ASSERT_TRUE(h.waitForRoute(u"register"_s));
    // Signed out, the client makes no request of its own to wait for: the refusal reaching the client is
    // the signal, and the sign-in's reaction to it runs in the turns right after.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures->paths.contains(u"/auth/login"_s); }, 5000));
    h.settle();
    // Shows that the sign-in was really sent; otherwise the silence checked next would prove
    // nothing.
    EXPECT_EQ(requestsTo(u"/auth/login"_s).size(), 1);
    EXPECT_TRUE(h.notices.isEmpty()) << h.notices.join(u" | "_s).toStdString();
    EXPECT_EQ(h.routeName(), u"register"_s);
}

TEST_F(ScreensTest, TypingThePasswordAndPressingEnterSignsIn)
{
    vt::ScreensHarness h(*service);
    ASSERT_TRUE(h.waitForRoute(u"login"_s));
    // Tab runs through the controls as they are laid out, with no stop that shows nothing.
    EXPECT_EQ(tabCycle(h, u"identifierField"_s),
              (QStringList{u"identifierField"_s, u"passwordField"_s, u"passwordVisibility"_s, u"rememberMe"_s,
                           u"forgotPassword"_s, u"loginButton"_s, u"webAccountButton"_s, u"enterpriseButton"_s,
                           u"registerLink"_s, u"helpButton"_s}));

    // Focus is set again explicitly, so that the typing below doesn't depend on where the Tab
    // round ended.
    h.find(u"identifierField"_s)->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(focused(h), u"alice"_s);
    press(h, Qt::Key_Return); // on to the password
    // Enter in the first field moves the focus and sends nothing; Enter in the password field
    // submits.
    EXPECT_EQ(focused(h), h.find(u"passwordField"_s));
    EXPECT_TRUE(requestsTo(u"/auth/login"_s).isEmpty());
    QTest::keyClicks(focused(h), QString::fromLatin1(vt::kAlice.password));
    press(h, Qt::Key_Return);
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
    // An ASSERT, not an EXPECT, because the next line calls first(), which must not be called on
    // an empty list.
    ASSERT_EQ(requestsTo(u"/auth/login"_s).size(), 1);
    const QJsonObject sent = QJsonDocument::fromJson(requestsTo(u"/auth/login"_s).first().body).object();
    EXPECT_EQ(sent.value("identifier").toString(), u"alice"_s);
}

TEST_F(ScreensTest, EnterInTheLastFieldRunsTheRegistrationAndTheProxySave)
{
    {
        // The blocks keep the two clients apart. The harness destructor puts the process-wide
        // proxy settings back, so the first client must be gone before the second one starts.
        SCOPED_TRACE("registration");
        vt::ScreensHarness h(*service);
        ASSERT_TRUE(h.waitForRoute(u"login"_s));
        h.router().go(u"/register"_s);
        ASSERT_TRUE(h.waitForRoute(u"register"_s));
        EXPECT_EQ(tabCycle(h, u"loginAction"_s),
                  (QStringList{u"loginAction"_s, u"fullNameField"_s, u"companyField"_s, u"emailField"_s,
                               u"phoneField"_s, u"passwordField"_s, u"passwordVisibility"_s,
                               u"createAccountButton"_s}));
        h.find(u"passwordField"_s)->setFocus(Qt::TabFocusReason);
        // Key_Enter is the key of the number pad; the proxy half below uses Key_Return, so both
        // keys are covered. The form is still empty, hence the notice about missing fields and no
        // request.
        press(h, Qt::Key_Enter);
        ASSERT_TRUE(h.waitForNotice(0));
        EXPECT_EQ(h.lastNotice(), u"请填写姓名、公司、邮箱、手机号与登录密码"_s);
        EXPECT_TRUE(requestsTo(u"/auth/register"_s).isEmpty());
    }
    {
        SCOPED_TRACE("proxy address");
        vt::ScreensHarness h(*service, signedIn());
        ASSERT_TRUE(h.waitForRoute(u"home"_s));
        open(h, u"/settings/network-proxy"_s, u"settingsNetworkProxy"_s);
        // The proxy page shows a progress indicator until the preferences have loaded. The queued
        // turns must run first, so that the switch clicked next is on a form that is showing.
        h.settle();
        // The address field is disabled while the custom proxy is off, and Tab skips disabled
        // widgets. Without this click "addressField" would be missing from the list below.
        h.click(h.find(u"useCustomSwitch"_s));
        EXPECT_EQ(tabCycle(h, u"appTopBarBack"_s),
                  (QStringList{u"appTopBarBack"_s, u"useCustomSwitch"_s, u"addressField"_s, u"bypassSwitch"_s,
                               u"saveButton"_s}));
        h.find(u"addressField"_s)->setFocus(Qt::TabFocusReason);
        // An address without a port is refused, so the notice about the port proves that Enter
        // started the save, without anything being stored.
        QTest::keyClicks(focused(h), u"127.0.0.1"_s);
        press(h, Qt::Key_Return);
        ASSERT_TRUE(h.waitForNotice(0));
        EXPECT_EQ(h.lastNotice(), u"代理地址缺少端口，例如 127.0.0.1:7890"_s);
    }
}

TEST_F(ScreensTest, SignInFieldsButtonsAndHelp)
{
    vt::ScreensHarness h(*service);
    ASSERT_TRUE(h.waitForRoute(u"login"_s));

    // The eye shows and hides the password.
    auto *password = h.find<QLineEdit>(u"passwordField"_s);
    // The icon shows what a press will do next: the open eye while the password is hidden, the
    // crossed one while it is visible.
    auto *eye = h.find<design::IconButton>(u"passwordVisibility"_s);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(eye->glyph(), design::Icon::visibility);
    h.click(eye);
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->glyph(), design::Icon::visibilityOff);
    h.click(eye);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    // "Remember me" only ticks itself.
    auto *remember = h.find<design::AppCheckBox>(u"rememberMe"_s);
    EXPECT_FALSE(remember->isChecked());
    h.click(remember);
    EXPECT_TRUE(remember->isChecked());
    EXPECT_TRUE(h.notices.isEmpty());

    // Options that do not exist yet say so.
    for (const QString &name : {u"forgotPassword"_s, u"webAccountButton"_s, u"enterpriseButton"_s}) {
        // The three buttons give the same text, so lastNotice() alone couldn't tell a new notice
        // from the previous one. The count taken before the click can.
        const qsizetype before = h.notices.size();
        h.click(h.find(name));
        ASSERT_TRUE(h.waitForNotice(before)) << name.toStdString();
        EXPECT_EQ(h.lastNotice(), u"该能力即将开放（演示）"_s);
    }
    EXPECT_EQ(requestsTo(u"/auth/login"_s).size(), 0);

    // Help opens above the sign-in page.
    h.click(h.find(u"helpButton"_s));
    ASSERT_TRUE(h.waitForRoute(u"help"_s));
    // Two entries mean that sign-in is still beneath help; a replaced page would leave one.
    EXPECT_EQ(h.router().depth(), 2);
}

TEST_F(ScreensTest, AnEnglishPlatformGetsTheEnglishSignIn)
{
    vt::ScreensOptions english;
    // Replaces the zh-CN default instead of adding to it, so English is the platform's single
    // language.
    english.platformLocales = {kEnglish};
    vt::ScreensHarness h(*service, english);
    ASSERT_TRUE(h.waitForRoute(u"login"_s));
    EXPECT_EQ(h.find<design::StyledLabel>(u"title"_s)->text(), u"Secure Sign In"_s);
    EXPECT_EQ(h.find<QLineEdit>(u"identifierField"_s)->placeholderText(), u"Enter your credentials"_s);
    EXPECT_EQ(h.find<QLineEdit>(u"passwordField"_s)->placeholderText(), u"••••••••"_s);
    // Both fields are empty here, so the client refuses by itself and this becomes the first
    // notice.
    h.click(h.find(u"loginButton"_s));
    ASSERT_TRUE(h.waitForNotice(0));
    EXPECT_EQ(h.lastNotice(), u"Enter phone/email and password"_s);
    fillLogin(h, u"alice"_s, u"wrong-password"_s);
    h.click(h.find(u"loginButton"_s));
    // One notice is already recorded, so the wait has to start from 1; from 0 it would end at once
    // and the old text would be compared.
    ASSERT_TRUE(h.waitForNotice(1));
    EXPECT_EQ(h.lastNotice(), u"Sign-in failed: Wrong account or password"_s);
}

// --- Registration ---

struct RegistrationForm
{
    // The defaults form a valid registration: the password has 13 characters where 8 are needed. A
    // test changes the field it is about, and a refusal can then be put down to that field.
    QString fullName = u"Dana Liu"_s;
    QString company = u"Liu Holdings"_s;
    QString email = u"dana@example.com"_s;
    QString phone = u"13800000077"_s;
    QString password = u"dana-password"_s;
};

// Types all five fields each time, which also overwrites the bad value that an earlier case left
// in the same form.
void fillRegistration(vt::ScreensHarness &h, const RegistrationForm &form)
{
    h.type(h.find<QLineEdit>(u"fullNameField"_s), form.fullName);
    h.type(h.find<QLineEdit>(u"companyField"_s), form.company);
    h.type(h.find<QLineEdit>(u"emailField"_s), form.email);
    h.type(h.find<QLineEdit>(u"phoneField"_s), form.phone);
    h.type(h.find<QLineEdit>(u"passwordField"_s), form.password);
}

TEST_F(ScreensTest, RegistrationChecksItsFieldsBeforeSendingAnything)
{
    const QString fillIn = u"请填写姓名、公司、邮箱、手机号与登录密码"_s;
    const QString tooShort = u"密码至少 8 位"_s;
    struct Case
    {
        const char *name;
        // A pointer to member names the field a row replaces, so one loop serves fields of the
        // form without a switch.
        QString RegistrationForm::*field;
        QString value;
        QString notice;
    };
    // Missing fields are checked before the length: an empty password gets the fill-in notice, not
    // the one about 8 characters. The length counts blanks, so " 12345 " is 1 + 5 + 1 = 7 and
    // still too short.
    const Case cases[] = {
        {"blank name", &RegistrationForm::fullName, u"   "_s, fillIn},
        {"blank company", &RegistrationForm::company, u" "_s, fillIn},
        {"blank e-mail", &RegistrationForm::email, u"\t"_s, fillIn},
        {"blank phone", &RegistrationForm::phone, QString(), fillIn},
        {"empty password", &RegistrationForm::password, QString(), fillIn},
        {"seven characters", &RegistrationForm::password, u"1234567"_s, tooShort},
        {"seven characters and blanks around them count", &RegistrationForm::password, u" 12345 "_s, tooShort},
    };
    // One client serves the whole table, since a refused form stays open. Notices therefore pile
    // up, and each case waits relative to the count taken before its click.
    vt::ScreensHarness h(*service);
    ASSERT_TRUE(h.waitForRoute(u"login"_s));
    open(h, u"/register"_s, u"register"_s);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RegistrationForm form;
        // Reads as form.*(c.field), because the dot binds tighter than ".*". The row "seven
        // characters", for instance, sets form.password to "1234567" and leaves the other defaults
        // alone.
        form.*c.field = c.value;
        fillRegistration(h, form);
        const qsizetype before = h.notices.size();
        h.click(h.find(u"createAccountButton"_s));
        ASSERT_TRUE(h.waitForNotice(before));
        EXPECT_EQ(h.lastNotice(), c.notice);
    }
    // Checked once after the loop, so a request sent by any of the seven cases would be caught.
    EXPECT_EQ(requestsTo(u"/auth/register"_s).size(), 0);
}

TEST_F(ScreensTest, EightBlanksPassThePasswordRuleAndAreSentAsTyped)
{
    vt::ScreensHarness h(*service);
    ASSERT_TRUE(h.waitForRoute(u"login"_s));
    open(h, u"/register"_s, u"register"_s);
    RegistrationForm form;
    // The name loses its outer blanks on the way to the service while the password keeps its own,
    // so this form shows both treatments in a single request.
    form.fullName = u"  Dana Liu "_s;
    // Exactly eight blanks, the shortest length allowed. A trimmed password would be empty and be
    // refused as missing.
    form.password = u"        "_s;
    fillRegistration(h, form);
    h.click(h.find(u"createAccountButton"_s));
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
    const QList<vt::RecordedRequest> sent = requestsTo(u"/auth/register"_s);
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(sent.first().body).object();
    EXPECT_EQ(body.value("password").toString(), u"        "_s);
    EXPECT_EQ(body.value("full_name").toString(), u"Dana Liu"_s);
    // Looks for the welcome among the notices instead of comparing the list, so a further notice
    // after reaching home doesn't matter.
    EXPECT_TRUE(h.notices.contains(u"注册成功，欢迎使用"_s));
}

TEST_F(ScreensTest, RegistrationFailuresEndInOneNotice)
{
    struct Case
    {
        const char *name;
        std::optional<vt::ServiceRule> rule;
        bool failTokenWrites;
        QString email;
        QString notice;
    };
    // The e-mail of the first row belongs to a seeded account, so the service refuses by itself.
    // The second row answers with the success status 201 but a bare string, and in the third the
    // service accepts and the client's storage fails.
    const Case cases[] = {
        {"already registered", std::nullopt, false, QString::fromLatin1(vt::kAlice.email),
         u"注册失败: E-mail or phone already registered"_s},
        {"answer not an object", rule(u"/auth/register"_s, 201, QJsonValue(u"created"_s)), false,
         u"erin@example.com"_s, u"注册失败"_s},
        {"tokens cannot be stored", std::nullopt, true, u"fay@example.com"_s, u"注册失败"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetService(c.rule);
        vt::ScreensHarness h(*service);
        ASSERT_TRUE(h.waitForRoute(u"login"_s));
        open(h, u"/register"_s, u"register"_s);
        h.storage.failWrites = c.failTokenWrites;
        RegistrationForm form;
        form.email = c.email;
        // Makes an 11-digit number from the e-mail: 139 followed by the hash reduced below
        // 100000000 and padded to eight digits. A remainder of 1234 gives 13900001234. The number
        // thus varies with the address, which keeps the e-mail as the cause of the "already
        // registered" answer.
        form.phone = u"139%1"_s.arg(qHash(c.email) % 100000000, 8, 10, QLatin1Char('0'));
        fillRegistration(h, form);
        ASSERT_NO_FATAL_FAILURE(
            expectOnlyNoticeAfterPressing(h, u"createAccountButton"_s, c.notice, u"register"_s));
        // A refused registration leaves the typed values in place for another try.
        EXPECT_EQ(h.find<QLineEdit>(u"emailField"_s)->text(), c.email);
    }
}

TEST_F(ScreensTest, TheRegistrationBarsLogInReplacesTheStack)
{
    vt::ScreensOptions english;
    english.platformLocales = {kEnglish};
    vt::ScreensHarness h(*service, english);
    ASSERT_TRUE(h.waitForRoute(u"login"_s));
    h.click(h.find(u"registerLink"_s));
    ASSERT_TRUE(h.waitForRoute(u"register"_s));
    // Sign-in lies beneath registration at this point. The link in the bar must bring the depth
    // back to 1; pushing another sign-in page would make it 3.
    EXPECT_EQ(h.router().depth(), 2);
    auto *logIn = h.find<QAbstractButton>(u"loginAction"_s);
    EXPECT_EQ(logIn->text(), u"Log in"_s);
    EXPECT_EQ(h.find<design::StyledLabel>(u"title"_s)->text(), u"Create Business Account"_s);
    h.click(logIn);
    ASSERT_TRUE(h.waitForRoute(u"login"_s));
    EXPECT_EQ(h.router().depth(), 1);
}

// --- Settings hub ---

TEST_F(ScreensTest, AccountActionsAskFirstAndDeletionIsOnlyADemonstration)
{
    const vt::ScreensOptions options = signedIn();
    // Built from the very token this client starts with, so that its requests can be told from
    // those of other clients in the log.
    const QByteArray bearer = "Bearer " + options.secureValues.value(u"access_token"_s).toUtf8();
    vt::ScreensHarness h(*service, options);
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
    open(h, u"/settings"_s, u"settings"_s);
    // Cleared after the settings page is open, so the reads made while starting and opening pages
    // are not held against the account actions.
    vt::waitFor(service->clearRequests());

    h.click(h.find(u"deleteAccount"_s));
    // Refusing comes first: were the dialog's answer ignored, a notice would already be there
    // before the confirmed attempt.
    h.answerDialog(false);
    EXPECT_TRUE(h.notices.isEmpty());
    h.click(h.find(u"deleteAccount"_s));
    h.answerDialog(true);
    ASSERT_TRUE(h.waitForNotice(0));
    EXPECT_EQ(h.lastNotice(), u"已提交账号注销申请（演示）。"_s);

    h.click(h.find(u"signOut"_s));
    h.answerDialog(false);
    h.settle();
    EXPECT_EQ(h.routeName(), u"settings"_s);
    // Refusing to sign out must leave the stored token as well as the page.
    EXPECT_TRUE(h.storage.values.contains(u"access_token"_s));
    // Nothing of this client reached the account side of the service. The IM realtime side keeps its own
    // traffic, including the profile read that checks the session after its socket failed a few times in a
    // row (which a loaded machine can cause). A client of an earlier test may still have a request on its
    // way, under its own token.
    for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
        if (request.header("Authorization") == bearer) {
            const bool sessionCheck = request.method == "GET" && request.path == u"/me"_s;
            EXPECT_TRUE(request.path.startsWith(u"/im/"_s) || sessionCheck)
                << request.method.toStdString() << ' ' << request.path.toStdString();
        }
    }
}

TEST_F(ScreensTest, TheHubFollowsALanguageChosenElsewhereAndKeepsItsEntries)
{
    vt::ScreensHarness h(*service, signedIn());
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
    open(h, u"/settings"_s, u"settings"_s);
    // The page and its switch are kept as pointers across the language change, so the checks below
    // hold for the same widgets: the open page has to update itself.
    auto *hub = h.pageAs<settings::SettingsHubPage>();
    auto *languages = h.find<design::SegmentedButton>(u"languageSwitch"_s);
    // Position 0 is "follow system" and position 2 is English, as the checks after the change
    // show.
    EXPECT_EQ(languages->selected(), 0);

    // Changes the setting through its provider, not through the switch, so the switch can move
    // only by listening to the setting.
    vt::waitFor(h.container().notifier(l10n::localeSettingsProvider).setLanguage(l10n::AppLanguage::en));
    ASSERT_TRUE(QTest::qWaitFor([&] { return languages->selected() == 2; }, 3000));
    EXPECT_EQ(hub->shownLanguage(), l10n::AppLanguage::en);
    EXPECT_EQ(hub->findChild<design::AppTopBar *>()->title(), u"Account & security"_s);

    // Every jump entry pushes its route above the hub.
    const QStringList entries{u"/profile"_s, u"/messages"_s, u"/customers"_s, u"/resources"_s, u"/help"_s,
                              u"/devices"_s, u"/support"_s, u"/finance"_s, u"/meeting"_s, u"/im"_s};
    for (const QString &location : entries) {
        h.click(h.find(u"entry:"_s + location));
        // Home, the hub and the opened entry make three. The pop below returns to two, so each
        // entry starts from the same stack and a missing push is noticed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.router().depth() == 3; }, 3000)) << location.toStdString();
        EXPECT_EQ(h.router().currentPath(), location);
        h.router().pop();
        ASSERT_TRUE(h.waitForRoute(u"settings"_s));
    }
    auto *proxy = h.find<settings::SettingsTile>(u"entry:/settings/network-proxy"_s);
    EXPECT_EQ(proxy->title(), u"HTTP proxy (desktop)"_s);
    // Compares the first 25 characters, which end inside "WebSo", so the rest of the sentence may
    // change without touching this test.
    EXPECT_EQ(proxy->subtitleLabel()->text().left(25), u"Applies to REST and WebSo"_s);
    // This title stays Chinese in the English interface too, and the check holds it to that.
    EXPECT_EQ(h.find<settings::SettingsTile>(u"entry:/im"_s)->title(), u"IM 会话中心"_s);
    EXPECT_FALSE(h.find<settings::SettingsTile>(u"signOut"_s)->hasChevron());
}

TEST_F(ScreensTest, TheHubShowsFollowSystemWhileTheSettingLoads)
{
    // The page is built directly on a container, without the harness, so that nothing but the held
    // preferences decides what it shows. The order of these locals matters: they are destroyed in
    // reverse, so the page goes before the container, and the container before the gate and
    // registry it has pointers to.
    vt::FakeSecureStorage storage;
    platform::PluginRegistry registry;
    registry.add(QString(platform::kSecureStoragePlugin), &storage);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"preferences.json"_s);
    QHash<QString, storage::PlatformPreferences::Value> stored;
    stored.insert(QString(storage::PreferenceKeys::kLocaleCode), u"en"_s);
    // Written while the gate is still closed, so the later load finds the finished file.
    vt::ScreensHarness::writePreferences(file, stored);
    vt::TestGate gate;
    state::ProviderContainer container;
    container.set(platform::pluginRegistryProvider, &registry);
    vt::holdPreferences(container, gate, file);
    settings::SettingsHubPage hub(container);
    auto *languages = hub.findChild<design::SegmentedButton *>(u"languageSwitch"_s);
    // Lets the load run as far as the gate, so the values checked next are those of a page that is
    // truly waiting.
    vt::ScreensHarness::settle();
    EXPECT_EQ(hub.shownLanguage(), l10n::AppLanguage::system);
    EXPECT_EQ(languages->selected(), 0);
    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return languages->selected() == 2; }, 3000));
    EXPECT_EQ(hub.shownLanguage(), l10n::AppLanguage::en);
}

// --- Legal documents ---

TEST_F(ScreensTest, EveryTypeButPrivacyIsTheUserAgreement)
{
    // The two rows that carry the rule are "cookies", an unknown type, and "Privacy" with a
    // capital: both give the user agreement, so the match is exact and case-sensitive. An empty
    // list of locales keeps the zh-CN default.
    const struct
    {
        QString location;
        QList<l10n::AppLocale> locales;
        QString title;
        QString body;
    } cases[] = {
        {u"/settings/legal/privacy"_s, {}, u"隐私政策"_s, u"隐私政策占位文案。\n上架 App Store 前请替换为正式文本。"_s},
        {u"/settings/legal/terms"_s, {}, u"用户协议"_s, u"用户协议占位文案。\n上架 App Store 前请替换为正式文本。"_s},
        {u"/settings/legal/cookies"_s, {}, u"用户协议"_s, u"用户协议占位文案。\n上架 App Store 前请替换为正式文本。"_s},
        {u"/settings/legal/Privacy"_s, {}, u"用户协议"_s, u"用户协议占位文案。\n上架 App Store 前请替换为正式文本。"_s},
        {u"/settings/legal/privacy"_s, {kEnglish}, u"Privacy policy"_s,
         u"Privacy Policy placeholder.\nPlease replace with official policy text before App Store submission."_s},
        {u"/settings/legal/terms"_s, {kEnglish}, u"User agreement"_s,
         u"User Agreement placeholder.\nPlease replace with official agreement text before App Store submission."_s},
    };
    // Signs in once; the six clients of the table start from copies with the same token.
    const vt::ScreensOptions chinese = signedIn();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        // A fresh copy per case, so English set for one row doesn't carry over to the next.
        vt::ScreensOptions options = chinese;
        if (!c.locales.isEmpty())
            options.platformLocales = c.locales;
        vt::ScreensHarness h(*service, options);
        ASSERT_TRUE(h.waitForRoute(u"home"_s));
        open(h, c.location, u"settingsLegalDoc"_s);
        auto *page = h.pageAs<settings::LegalDocumentPage>();
        // pageAs() gives null when the current page is of another type; stopping here keeps the
        // lines below from using it.
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->title(), c.title);
        EXPECT_EQ(page->body(), c.body);
    }
}

// --- Proxy settings ---

TEST_F(ScreensTest, TheProxyScreenShowsWhatIsStoredAndStoresNothingUntilSaved)
{
    vt::ScreensOptions options = signedIn();
    options.preferences.insert(QString(storage::PreferenceKeys::kClientProxyBypassSystem), true);
    options.preferences.insert(QString(storage::PreferenceKeys::kClientProxyUseCustom), false);
    options.preferences.insert(QString(storage::PreferenceKeys::kClientProxyAddress), u"http://127.0.0.1:7890"_s);
    vt::ScreensHarness h(*service, options);
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
    open(h, u"/settings/network-proxy"_s, u"settingsNetworkProxy"_s);
    auto *page = h.pageAs<settings::NetworkProxySettingsPage>();
    // Waits on the setting that is stored as true. The custom proxy is stored as false, which is
    // also what the page reports before loading, so it couldn't show that the values have arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->bypassSystemProxy(); }, 3000));
    EXPECT_FALSE(page->useCustomProxy());
    EXPECT_EQ(page->address(), u"http://127.0.0.1:7890"_s);
    EXPECT_FALSE(h.find(u"addressField"_s)->isEnabled());

    // The counter is compared with this starting value: changes on the form must leave it alone,
    // and a save must raise it by exactly one.
    const int reloads = h.container().read(network::networkProxyReloadProvider);
    h.click(h.find(u"useCustomSwitch"_s));
    h.click(h.find(u"bypassSwitch"_s));
    EXPECT_TRUE(page->useCustomProxy());
    EXPECT_FALSE(page->bypassSystemProxy());
    EXPECT_TRUE(h.find(u"addressField"_s)->isEnabled());
    h.settle();
    // Taken before the save and read again after it. The later checks therefore expect this object
    // to read through to the shared preferences, not to hold a snapshot.
    const storage::PreferencesStore store = vt::waitFor(h.container().future(storage::preferencesStoreProvider));
    EXPECT_FALSE(store.clientProxyUseCustom());
    EXPECT_TRUE(store.clientProxyBypassSystem());
    EXPECT_EQ(h.container().read(network::networkProxyReloadProvider), reloads);

    // Saved: stored, in force and the client rebuilt.
    h.click(h.find(u"saveButton"_s));
    ASSERT_TRUE(h.waitForNotice(0));
    EXPECT_EQ(h.lastNotice(), u"已保存，部分连接可能会自动重连。"_s);
    EXPECT_TRUE(store.clientProxyUseCustom());
    EXPECT_FALSE(store.clientProxyBypassSystem());
    EXPECT_EQ(network::ClientHttpProxyRuntime::instance().resolveFindProxy(QUrl(u"http://example.com/"_s)),
              u"PROXY 127.0.0.1:7890"_s);
    EXPECT_EQ(h.container().read(network::networkProxyReloadProvider), reloads + 1);
}

TEST_F(ScreensTest, AnUnusableProxyAddressIsRefusedWithItsReason)
{
    vt::ScreensHarness h(*service, signedIn());
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
    open(h, u"/settings/network-proxy"_s, u"settingsNetworkProxy"_s);
    h.settle();
    h.click(h.find(u"useCustomSwitch"_s));
    h.type(h.find<QLineEdit>(u"addressField"_s), u"127.0.0.1"_s);
    h.click(h.find(u"saveButton"_s));
    ASSERT_TRUE(h.waitForNotice(0));
    EXPECT_EQ(h.lastNotice(), u"代理地址缺少端口，例如 127.0.0.1:7890"_s);
    const storage::PreferencesStore store = vt::waitFor(h.container().future(storage::preferencesStoreProvider));
    // The switch on the page is on, yet a refused save stores neither the switch nor the address,
    // and the reload counter stays at 0.
    EXPECT_FALSE(store.clientProxyUseCustom());
    EXPECT_TRUE(store.clientProxyAddress().isEmpty());
    EXPECT_EQ(h.container().read(network::networkProxyReloadProvider), 0);
}

TEST_F(ScreensTest, AProxySaveThatCannotBeWrittenSaysSoInsteadOfSaved)
{
    // The preferences live below a plain file, so they load empty and every write fails.
    QTemporaryDir dir;
    // Creates an ordinary file and then uses its name as a folder. No file can be opened beneath
    // it, whatever the permissions of the account running the test.
    QFile blocker(dir.filePath(u"blocker"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    vt::ScreensOptions options = signedIn();
    options.preferencesFile = dir.filePath(u"blocker/preferences.json"_s);
    vt::ScreensHarness h(*service, options);
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
    open(h, u"/settings/network-proxy"_s, u"settingsNetworkProxy"_s);
    h.settle();
    h.click(h.find(u"useCustomSwitch"_s));
    // A complete address with a port, so the check of the address passes and the save gets as far
    // as writing.
    h.type(h.find<QLineEdit>(u"addressField"_s), u"127.0.0.1:8118"_s);
    h.click(h.find(u"saveButton"_s));
    ASSERT_TRUE(h.waitForNotice(0));
    // Compares the beginning only, because the reason after the colon comes from the failed write
    // and its wording isn't fixed here.
    EXPECT_TRUE(h.lastNotice().startsWith(u"保存失败："_s)) << h.lastNotice().toStdString();
    EXPECT_FALSE(h.notices.contains(u"已保存，部分连接可能会自动重连。"_s));
}

TEST_F(ScreensTest, TheProxyScreenWaitsForThePreferencesAndSavesNothingBefore)
{
    vt::FakeSecureStorage storage;
    platform::PluginRegistry registry;
    registry.add(QString(platform::kSecureStoragePlugin), &storage);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"preferences.json"_s);
    QHash<QString, storage::PlatformPreferences::Value> stored;
    // Both stored values differ from what an unloaded page reports, so the checks before and after
    // the gate opens can't be confused.
    stored.insert(QString(storage::PreferenceKeys::kClientProxyUseCustom), true);
    stored.insert(QString(storage::PreferenceKeys::kClientProxyAddress), u"127.0.0.1:3128"_s);
    vt::ScreensHarness::writePreferences(file, stored);
    vt::TestGate gate;
    state::ProviderContainer container;
    container.set(platform::pluginRegistryProvider, &registry);
    vt::holdPreferences(container, gate, file);
    settings::NetworkProxySettingsPage page(container);
    // The pages of this layout are told apart by index: 0 is the progress indicator, 1 the failure
    // text and 2 the form.
    auto *states = page.findChild<QStackedLayout *>();
    ASSERT_NE(states, nullptr);
    vt::ScreensHarness::settle();
    EXPECT_EQ(states->currentIndex(), 0); // the progress indicator
    EXPECT_FALSE(page.useCustomProxy());
    EXPECT_TRUE(page.address().isEmpty());
    // The gate is still closed here, so a save that waited for the preferences would not return.
    // It has to give up at once, and the reload counter shows that it did nothing.
    vt::waitFor(page.save()); // before the preferences have loaded: nothing
    EXPECT_EQ(container.read(network::networkProxyReloadProvider), 0);
    gate.release();

    ASSERT_TRUE(QTest::qWaitFor([&] { return page.useCustomProxy(); }, 3000));
    EXPECT_EQ(states->currentIndex(), 2); // the form
    EXPECT_EQ(page.address(), u"127.0.0.1:3128"_s);
}

TEST_F(ScreensTest, TheProxyScreenShowsWhyThePreferencesDidNotLoad)
{
    state::ProviderContainer container;
    // Replaces the store itself, so neither a preferences file nor the platform plugins are
    // needed.
    container.overrideWith(storage::preferencesStoreProvider,
                           state::FutureProvider<storage::PreferencesStore>(
                               [](state::Ref) -> QCoro::Task<storage::PreferencesStore> {
                                   // The co_return after the throw is never reached but must stay:
                                   // it makes the lambda a coroutine, and the exception is then
                                   // kept in the task and reaches the page as a failed load.
                                   // Without it the exception would leave the call directly.
                                   throw std::runtime_error("preferences unreadable");
                                   co_return storage::PreferencesStore(nullptr);
                               }));
    settings::NetworkProxySettingsPage page(container);
    auto *failure = page.findChild<design::StyledLabel *>(u"failure"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failure->text() == u"preferences unreadable"_s; }, 3000));
    EXPECT_EQ(page.findChild<QStackedLayout *>()->currentIndex(), 1);
}

// --- Splash ---

TEST_F(ScreensTest, ASignedInStartLeavesTheSplashOnceTheSessionIsKnown)
{
    vt::ScreensOptions options = signedIn();
    // With the token reads held the session stays undecided, and the client can go neither to home
    // nor to login.
    options.holdTokenReads = true;
    vt::ScreensHarness h(*service, options);
    EXPECT_EQ(h.routeName(), u"splash"_s);
    // Runs what is queued while the reads are still held; a splash that left by itself after a
    // turn or two would be seen here.
    h.settle();
    EXPECT_EQ(h.routeName(), u"splash"_s);
    h.storage.release();
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
    // Home replaces the splash instead of lying above it, so going back can't return there.
    EXPECT_EQ(h.router().depth(), 1);
}

// The splash page on a router without the session redirect, so its own moves show.
class SplashAloneTest : public ::testing::Test
{
protected:
    SplashAloneTest()
    {
        registry.add(QString(platform::kSecureStoragePlugin), &storage);
        container.set(platform::pluginRegistryProvider, &registry);
    }

    // Kept apart from the constructor so that a test can first put a token into storage; the
    // splash page looks at the session once it is shown.
    void start()
    {
        std::vector<navigation::RouteDef> routes;
        for (const auto &[pattern, name] : {std::pair(u"/splash"_s, u"splash"_s), std::pair(u"/login"_s, u"login"_s),
                                             std::pair(u"/"_s, u"home"_s)}) {
            navigation::RouteDef route;
            route.pattern = pattern;
            route.name = name;
            routes.push_back(route);
        }
        router = std::make_unique<navigation::AppRouter>(navigation::RouteResolver(std::move(routes)), u"/splash"_s);
        view = std::make_unique<navigation::NavigatorView>(*router, [this](const navigation::RouteEntry &entry) -> navigation::Page * {
            if (entry.name() == u"splash"_s)
                return new splash::SplashPage(container);
            // The other routes get a bare page, since these tests look at the router's location
            // and not at what is displayed.
            return new navigation::Page(container);
        });
        view->resize(414, 736);
        view->show();
    }

    ~SplashAloneTest() override
    {
        // The view was built on a reference to the router and its pages use the container, so the
        // view goes first, then the router, while the container still exists.
        view.reset();
        router.reset();
    }

    // Declared ahead of the container because the registry points to the storage and the container
    // to the registry; members are destroyed in reverse, so both outlive it.
    vt::FakeSecureStorage storage;
    platform::PluginRegistry registry;
    state::ProviderContainer container;
    std::unique_ptr<navigation::AppRouter> router;
    std::unique_ptr<navigation::NavigatorView> view;
};

TEST_F(SplashAloneTest, ASignedInSessionMovesOnAndASignedOutOneStays)
{
    // The mere presence of a token counts as signed in here, so its text doesn't matter.
    storage.values.insert(u"access_token"_s, u"t-1"_s);
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return router->currentLocation() == u"/"_s; }, 3000));

    // Emptying the storage has to precede the invalidation, or the session could load again with
    // the old token.
    storage.values.clear();
    container.invalidate(auth::authSessionProvider);
    router->go(u"/splash"_s);
    // The splash moves on, or not, once the session has loaded again and its check has resumed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !container.read(auth::authSessionProvider).isLoading(); }, 3000));
    ASSERT_TRUE(vt::runQueuedTurns());
    EXPECT_EQ(router->currentLocation(), u"/splash"_s);
}

TEST_F(SplashAloneTest, SkipGoesToTheSignInAndEnterGoesHome)
{
    // The storage is empty, so the session is signed out and the splash stays put; the moves below
    // come from the buttons alone.
    start();
    // The location is compared right after the click without waiting, so the button must navigate
    // within the click itself.
    vt::ScreensHarness::click(view->currentPage()->findChild<QWidget *>(u"skipButton"_s));
    EXPECT_EQ(router->currentLocation(), u"/login"_s);
    router->go(u"/splash"_s);
    // The current page is asked for again, because the splash now showing was opened by the go()
    // above and the earlier pointer would belong to the page that was left.
    vt::ScreensHarness::click(view->currentPage()->findChild<QWidget *>(u"enterButton"_s));
    EXPECT_EQ(router->currentLocation(), u"/"_s);
}

} // namespace
} // namespace velmora

// The foundation screens end to end, against the local test service: the start through the splash to
// sign-in, the fill-in and failure notices, registration, the settings hub's language switch, the
// legal pages, the proxy screen with the next request going through the saved proxy, sign-out and a
// sign-in that lands home.

#include "screens_harness.h"

#include "design_system/components/selection_controls.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/pages/login_page.h"
#include "features/auth/pages/register_page.h"
#include "features/settings/legal_document_page.h"
#include "features/settings/network_proxy_settings_page.h"
#include "features/settings/settings_hub_page.h"
#include "features/settings/settings_tile.h"
#include "features/splash/splash_page.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/selection_controls.h"
#include "core/async/fire_and_forget.h"
#include "support/test_service_suite.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora {
namespace {

class ScreensEndToEndTest : public vt::TestServiceSuite
{
protected:
    static int requestsTo(const QString &path)
    {
        int count = 0;
        for (const vt::RecordedRequest &request : vt::waitFor(service->requests()))
            count += request.path == path;
        return count;
    }
};

QString topBarTitle(QWidget *page)
{
    auto *bar = page->findChild<design::AppTopBar *>();
    return bar ? bar->title() : QString();
}

// Types each text into the field of that name on the current page.
void fill(vt::ScreensHarness &h, std::initializer_list<std::pair<QString, QString>> fields)
{
    for (const auto &[name, text] : fields)
        h.type(h.find<QLineEdit>(name), text);
}

// Presses `button` and expects `notice` to be the next notice shown.
void expectNoticeOnPress(vt::ScreensHarness &h, const QString &button, const QString &notice)
{
    const qsizetype before = h.notices.size();
    h.click(h.find(button));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), notice);
}

TEST_F(ScreensEndToEndTest, SignInRegistrationSettingsLegalProxyAndSignOut)
{
    vt::ScreensOptions options;
    options.holdTokenReads = true;
    vt::ScreensHarness h(*service, options);
    ASSERT_TRUE(h.entryFailure.isEmpty()) << h.entryFailure.toStdString();

    // The start: the splash while the stored token is read, then the sign-in page.
    EXPECT_EQ(h.location(), u"/splash"_s);
    EXPECT_NE(h.pageAs<splash::SplashPage>(), nullptr);
    h.storage.release();
    ASSERT_TRUE(h.waitForRoute(u"login"_s));
    EXPECT_EQ(h.location(), u"/login"_s);
    ASSERT_NE(h.pageAs<auth::LoginPage>(), nullptr);

    // The fill-in notice, for empty fields and for an identifier of blanks; nothing is sent.
    ASSERT_NO_FATAL_FAILURE(expectNoticeOnPress(h, u"loginButton"_s, u"请填写手机号/邮箱与密码"_s));
    fill(h, {{u"identifierField"_s, u"   "_s}, {u"passwordField"_s, u"alice-password"_s}});
    ASSERT_NO_FATAL_FAILURE(expectNoticeOnPress(h, u"loginButton"_s, u"请填写手机号/邮箱与密码"_s));
    EXPECT_EQ(requestsTo(u"/auth/login"_s), 0);

    // A wrong password: the prefix, ": " and the service's own message; the button is back.
    fill(h, {{u"identifierField"_s, u"alice"_s}, {u"passwordField"_s, u"wrong-password"_s}});
    ASSERT_NO_FATAL_FAILURE(expectNoticeOnPress(h, u"loginButton"_s, u"登录失败: Wrong account or password"_s));
    EXPECT_TRUE(h.find(u"loginButton"_s)->isEnabled());
    EXPECT_EQ(h.routeName(), u"login"_s);

    // Registration, with its validation notices, then success.
    h.click(h.find(u"registerLink"_s));
    ASSERT_TRUE(h.waitForRoute(u"register"_s));
    ASSERT_NE(h.pageAs<auth::RegisterPage>(), nullptr);
    ASSERT_NO_FATAL_FAILURE(
        expectNoticeOnPress(h, u"createAccountButton"_s, u"请填写姓名、公司、邮箱、手机号与登录密码"_s));
    fill(h, {{u"fullNameField"_s, u"Carol Chen"_s},
             {u"companyField"_s, u"Carol Trading Ltd"_s},
             {u"emailField"_s, u"carol@example.com"_s},
             {u"phoneField"_s, u"13800000009"_s},
             {u"passwordField"_s, u"1234567"_s}});
    ASSERT_NO_FATAL_FAILURE(expectNoticeOnPress(h, u"createAccountButton"_s, u"密码至少 8 位"_s));
    EXPECT_EQ(requestsTo(u"/auth/register"_s), 0);
    fill(h, {{u"passwordField"_s, u"carol-password"_s}});
    qsizetype before = h.notices.size();
    h.click(h.find(u"createAccountButton"_s));
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
    EXPECT_EQ(h.location(), u"/"_s);
    EXPECT_TRUE(h.notices.mid(before).contains(u"注册成功，欢迎使用"_s)) << h.notices.join(u" | "_s).toStdString();
    EXPECT_FALSE(h.storage.values.value(u"access_token"_s).isEmpty());
    EXPECT_EQ(requestsTo(u"/auth/register"_s), 1);

    // The settings hub: the language switch turns it English and back.
    async::fireAndForget(h.router().push(u"/settings"_s), "test");
    ASSERT_TRUE(h.waitForRoute(u"settings"_s));
    auto *hub = h.pageAs<settings::SettingsHubPage>();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(topBarTitle(hub), u"账号与安全"_s);
    auto *languages = h.find<design::SegmentedButton>(u"languageSwitch"_s);
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(languages->selected(), 0); // follow system
    QTest::mouseClick(languages, Qt::LeftButton, Qt::NoModifier, languages->segmentRect(2).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return topBarTitle(hub) == u"Account & security"_s; }, 3000));
    EXPECT_EQ(h.find<settings::SettingsTile>(u"entry:/profile"_s)->title(), u"Profile"_s);
    EXPECT_EQ(languages->labels(), (QStringList{u"Follow system"_s, u"Simplified Chinese"_s, u"English"_s}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->shownLanguage() == l10n::AppLanguage::en; }, 3000));
    EXPECT_EQ(languages->selected(), 2);
    QTest::mouseClick(languages, Qt::LeftButton, Qt::NoModifier, languages->segmentRect(1).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return topBarTitle(hub) == u"账号与安全"_s; }, 3000));
    EXPECT_EQ(h.find<settings::SettingsTile>(u"entry:/profile"_s)->title(), u"个人资料"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return languages->selected() == 1; }, 3000));

    // The legal pages open above the hub.
    const struct
    {
        QString entry;
        QString title;
        QString body;
    } legal[] = {
        {u"entry:/settings/legal/privacy"_s, u"隐私政策"_s, u"隐私政策占位文案。\n上架 App Store 前请替换为正式文本。"_s},
        {u"entry:/settings/legal/terms"_s, u"用户协议"_s, u"用户协议占位文案。\n上架 App Store 前请替换为正式文本。"_s},
    };
    for (const auto &document : legal) {
        h.click(h.find(document.entry));
        ASSERT_TRUE(h.waitForRoute(u"settingsLegalDoc"_s)) << document.entry.toStdString();
        auto *page = h.pageAs<settings::LegalDocumentPage>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->title(), document.title);
        EXPECT_EQ(page->body(), document.body);
        h.router().pop();
        ASSERT_TRUE(h.waitForRoute(u"settings"_s));
    }

    // The proxy: saving shows its notice and the next request goes through the test proxy.
    h.click(h.find(u"entry:/settings/network-proxy"_s));
    ASSERT_TRUE(h.waitForRoute(u"settingsNetworkProxy"_s));
    auto *proxyPage = h.pageAs<settings::NetworkProxySettingsPage>();
    ASSERT_NE(proxyPage, nullptr);
    h.settle();
    EXPECT_FALSE(h.find(u"addressField"_s)->isEnabled());
    h.click(h.find(u"useCustomSwitch"_s));
    EXPECT_TRUE(h.find(u"addressField"_s)->isEnabled());
    h.type(h.find<QLineEdit>(u"addressField"_s), u"127.0.0.1:%1"_s.arg(service->proxyPort()));
    ASSERT_NO_FATAL_FAILURE(expectNoticeOnPress(h, u"saveButton"_s, u"已保存，部分连接可能会自动重连。"_s));
    const vt::ProxyStats idle = vt::waitFor(service->proxyStats());
    const auth::AuthUser me = vt::waitFor(h.container().read(auth::authRepositoryProvider).fetchMe());
    EXPECT_EQ(me.email, u"carol@example.com"_s);
    const vt::ProxyStats carried = vt::waitFor(service->proxyStats());
    // The IM realtime side may reload its lists meanwhile: the profile request is the one to find.
    ASSERT_GE(carried.httpRequests, idle.httpRequests + 1);
    const auto since = carried.entries.mid(idle.entries.size());
    EXPECT_TRUE(std::any_of(since.begin(), since.end(), [](const vt::ProxyEntry &e) { return e.path == u"/me"_s; }));

    // Manual proxy off again: the next request goes direct. (A list reload that the reconnect above
    // started may still reach the proxy on a slow machine, so the profile request is the one to look for.)
    h.click(h.find(u"useCustomSwitch"_s));
    before = h.notices.size();
    h.click(h.find(u"saveButton"_s));
    ASSERT_TRUE(h.waitForNotice(before));
    vt::waitFor(h.container().read(auth::authRepositoryProvider).fetchMe());
    const auto afterOff = vt::waitFor(service->proxyStats()).entries.mid(carried.entries.size());
    EXPECT_TRUE(std::none_of(afterOff.begin(), afterOff.end(), [](const vt::ProxyEntry &e) { return e.path == u"/me"_s; }));
    h.router().pop();
    ASSERT_TRUE(h.waitForRoute(u"settings"_s));

    // Sign-out asks first: cancelled, nothing changes; confirmed, back to the sign-in page.
    h.click(h.find(u"signOut"_s));
    h.answerDialog(false);
    EXPECT_EQ(h.routeName(), u"settings"_s);
    EXPECT_TRUE(h.storage.values.contains(u"access_token"_s));
    h.click(h.find(u"signOut"_s));
    h.answerDialog(true);
    ASSERT_TRUE(h.waitForRoute(u"login"_s));
    EXPECT_EQ(h.location(), u"/login"_s);
    EXPECT_EQ(h.router().depth(), 1);
    EXPECT_FALSE(h.storage.values.contains(u"access_token"_s));

    // The right password lands home.
    fill(h, {{u"identifierField"_s, u"alice"_s}, {u"passwordField"_s, u"alice-password"_s}});
    h.click(h.find(u"loginButton"_s));
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
    EXPECT_EQ(h.location(), u"/"_s);
    EXPECT_FALSE(h.storage.values.value(u"access_token"_s).isEmpty());
}

} // namespace
} // namespace velmora

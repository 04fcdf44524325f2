// A session that the service no longer stands by, as the whole client shows it: the service forgot
// every session and a request is refused, or the service revokes the session on the event socket. Either
// way the user lands on the sign-in page with nothing of the old session left over it (a sheet or a
// dialog that was open) and the kick notice with the service's own text, in the user's language.

#include "screens_harness.h"

#include "core/async/fire_and_forget.h"
#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/snack_bar_messenger.h"
#include "support/test_service_suite.h"

#include <QLabel>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::session_kick_screen_test {

enum class Ending {
    serviceForgotSessions, // the service's memory is gone; the next request with the old token is refused
    revokedOnEventSocket,  // the service revokes the session and says so on the event socket
};

struct KickCase
{
    const char *name;
    l10n::AppLocale platformLocale;
    design::ModalKind openModal;
    Ending ending;
    QString expectedNotice;
};

void PrintTo(const KickCase &c, std::ostream *out) { *out << c.name; }

class SessionKickScreenTest : public vt::TestServiceSuite, public ::testing::WithParamInterface<KickCase>
{
protected:
    static vt::ScreensOptions signedInAsAlice(const l10n::AppLocale &locale)
    {
        vt::ScreensOptions options;
        options.platformLocales = {locale};
        options.secureValues.insert(u"access_token"_s,
                                    vt::waitFor(service->login(u"alice"_s, QString::fromLatin1(vt::kAlice.password))));
        return options;
    }

    static bool aliceHasAnEventSocket()
    {
        return QTest::qWaitFor([] { return vt::waitFor(service->openImSockets(vt::kAlice.id)) > 0; }, 5000);
    }
};

TEST_P(SessionKickScreenTest, EndsOnTheSignInPageWithTheNoticeAndNothingOfTheSessionOverIt)
{
    const KickCase &c = GetParam();
    vt::ScreensHarness h(*service, signedInAsAlice(c.platformLocale));
    ASSERT_TRUE(h.waitForRoute(u"home"_s));

    // Something of the signed-in session stays open over its pages.
    design::ModalHost *modals = h.app()->modalHost();
    async::fireAndForget(modals->show(c.openModal, new QLabel(u"open over the session"_s)), "test");
    ASSERT_EQ(modals->count(), 1);

    switch (c.ending) {
    case Ending::serviceForgotSessions: {
        vt::waitFor(service->reset());
        // The failed request reaches its caller once the kick has run.
        auto refused = h.container().read(network::httpClientProvider)->get(u"/me"_s);
        EXPECT_THROW(vt::waitFor(std::move(refused)), network::HttpRequestError);
        break;
    }
    case Ending::revokedOnEventSocket:
        ASSERT_TRUE(aliceHasAnEventSocket());
        vt::waitFor(service->revokeImSession(vt::kAlice.id, u"  账号已在别处登录  "_s));
        break;
    }

    ASSERT_TRUE(QTest::qWaitFor([&] { return h.notices.contains(c.expectedNotice); }, 5000))
        << "notices: " << h.notices.join(u" | "_s).toStdString();
    h.settle();

    EXPECT_EQ(h.routeName(), u"login"_s);
    EXPECT_EQ(modals->count(), 0) << "a modal of the ended session covers the sign-in page";
    EXPECT_EQ(h.app()->messenger()->currentMessage(), c.expectedNotice);
    ASSERT_NE(h.app()->messenger()->currentSnackBar(), nullptr);
    EXPECT_TRUE(h.app()->messenger()->currentSnackBar()->isVisible());
    EXPECT_EQ(h.notices.count(c.expectedNotice), 1) << h.notices.join(u" | "_s).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Endings, SessionKickScreenTest,
    ::testing::Values(
        KickCase{"ServiceForgotSessionsEnglishSheet", l10n::AppLocale::parse(u"en-US"), design::ModalKind::sheet,
                 Ending::serviceForgotSessions,
                 u"Your account signed in on another device. This session was signed out.\n"
                 "Session expired, please sign in again"_s},
        KickCase{"RevokedOnEventSocketChineseDialog", l10n::AppLocale::parse(u"zh-CN"), design::ModalKind::dialog,
                 Ending::revokedOnEventSocket, u"您的账号已在其他设备登录，当前会话已退出。\n账号已在别处登录"_s}),
    [](const ::testing::TestParamInfo<KickCase> &info) { return std::string(info.param.name); });

} // namespace velmora::session_kick_screen_test

// The kick: the 3 s window on the monotonic clock, what an accepted kick does, the notice and its
// language, and a kick whose token deletion fails.

#include "auth_test_context.h"

#include "features/auth/application/auth_session.h"
#include "features/auth/application/auth_session_kick_coordinator.h"

#include "core/async/time_source.h"
#include "core/platform/platform_exception.h"
#include "l10n/locale_settings.h"
#include "support/manual_time_source.h"
#include "support/wait_for.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace velmora::auth;
using velmora::l10n::AppLanguage;
using velmora::l10n::AppLocale;
namespace vt = velmora::testing;

namespace {

const QString kChineseNotice = u"您的账号已在其他设备登录，当前会话已退出。"_s;

// Lets the queued step after a kick (navigation and notice) run.
void drainEvents()
{
    // Several rounds, because a step run in one round may queue another for the next.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Starts each test signed in as t1 with a messenger attached. The manual clock is declared before
// the context, so it is in place when the context is built and outlasts it.
class KickTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        signedIn(u"t1"_s);
        context.attachMessenger();
    }

    // Stores a session and makes it the session value.
    void signedIn(const QString &token)
    {
        // Writing to the storage does not change a session value already read. Invalidating the
        // provider makes it read the tokens again, and the wait confirms that the new one has
        // arrived.
        context.storage.values.insert(u"access_token"_s, token);
        context.storage.values.insert(u"refresh_token"_s, u"r-"_s + token);
        context.container.invalidate(authSessionProvider);
        ASSERT_EQ(vt::waitFor(context.container.future(authSessionProvider)), std::optional<QString>(token));
    }

    // Returns once the kick and its queued navigation and notice are through. An exception from
    // the coroutine would leave before the draining, so the test for a failing deletion does not
    // use this helper.
    void kick(std::optional<QString> message = std::nullopt)
    {
        vt::waitFor(context.coordinator()->onKicked(std::move(message)));
        drainEvents();
    }

    bool sessionEnded() { return !isSignedIn(context.container.read(authSessionProvider)); }

    vt::ManualTimeSource clock;
    velmora::async::ScopedTimeSource scopedClock{clock};
    vt::AuthTestContext context;
};

TEST_F(KickTest, AcceptedKickSignsOutGoesToLoginAndShowsTheNotice)
{
    kick();
    EXPECT_TRUE(sessionEnded());
    EXPECT_FALSE(context.storage.values.contains(u"access_token"_s));
    EXPECT_FALSE(context.storage.values.contains(u"refresh_token"_s));
    EXPECT_EQ(context.navigations, QStringList{u"/login"_s});
    EXPECT_EQ(context.notice(), vt::kEnglishKickNotice);
}

// With the accepted kick at 0 ms, the kicks at 1000 and 2999 ms are dropped and the one at 3000 ms
// is accepted.
TEST_F(KickTest, KickWithinThreeSecondsOfTheLastAcceptedOneIsDropped)
{
    kick();
    // The first notice is hidden and a new session started, so that a dropped kick can be told
    // from one that ran: it leaves the session alone and shows no notice.
    context.messenger->hideCurrentSnackBar();
    signedIn(u"t2"_s);

    clock.advance(1s);
    kick(u"again"_s);
    EXPECT_FALSE(sessionEnded()) << "a dropped kick signs nobody out";
    EXPECT_EQ(context.storage.values.value(u"access_token"_s), u"t2");
    EXPECT_EQ(context.navigations.size(), 1);
    EXPECT_TRUE(context.notice().isEmpty());

    // The window counts from the last accepted kick, not from the dropped one: 2999 ms after it, still
    // dropped; at 3000 ms accepted although the dropped kick was only 2 s ago.
    clock.advance(1999ms);
    kick();
    EXPECT_FALSE(sessionEnded());
    clock.advance(1ms);
    kick(u"third"_s);
    EXPECT_TRUE(sessionEnded());
    EXPECT_EQ(context.navigations.size(), 2);
    EXPECT_EQ(context.notice(), vt::kEnglishKickNotice + u"\nthird"_s);
}

// Nobody signs in between the kicks. The second one still has to navigate and show its notice, so
// neither may depend on a session being there to end.
TEST_F(KickTest, SecondKickThreeSecondsLaterRunsFullyAlthoughTheSessionIsAlreadyOver)
{
    kick();
    context.messenger->hideCurrentSnackBar();
    clock.advance(3s);
    kick();
    EXPECT_TRUE(sessionEnded());
    EXPECT_EQ(context.navigations, (QStringList{u"/login"_s, u"/login"_s}));
    EXPECT_EQ(context.notice(), vt::kEnglishKickNotice);
}

// Moves the wall clock both ways while the monotonic time goes from 0 to 500 ms, where a kick is
// dropped, and then to 3000 ms, where one is accepted.
TEST_F(KickTest, WindowFollowsTheMonotonicClockNotTheWallClock)
{
    kick();
    signedIn(u"t2"_s);
    // The user sets the wall clock an hour ahead: still within the window.
    clock.setWallMs(clock.wallMs() + 3'600'000);
    clock.advance(500ms);
    kick();
    EXPECT_FALSE(sessionEnded());

    // The wall clock goes back a day: the window ends all the same, 3 s after the accepted kick.
    clock.setWallMs(clock.wallMs() - 86'400'000);
    clock.advance(2500ms);
    kick();
    EXPECT_TRUE(sessionEnded());
    EXPECT_EQ(context.navigations.size(), 2);
}

TEST_F(KickTest, KickArrivingWhileTheFirstOneWaitsIsDropped)
{
    // Both start in the same event, as when several requests fail with 401 at once.
    auto first = context.coordinator()->onKicked(u"first"_s);
    // A QCoro task starts running when it is called, so the first kick is already under way here
    // although nothing has waited for it yet.
    auto second = context.coordinator()->onKicked(u"second"_s);
    vt::waitFor(std::move(first));
    vt::waitFor(std::move(second));
    drainEvents();
    EXPECT_EQ(context.navigations.size(), 1);
    EXPECT_EQ(context.notice(), vt::kEnglishKickNotice + u"\nfirst"_s);
}

TEST_F(KickTest, KickBeforeTheRootMessengerExistsEndsTheSessionWithoutNotice)
{
    // Detaches the messenger that SetUp() attached. Session and navigation must not depend on it.
    velmora::design::appRootScaffoldMessengerKey().attach(nullptr);
    kick(u"message"_s);
    EXPECT_TRUE(sessionEnded());
    EXPECT_EQ(context.navigations, QStringList{u"/login"_s});
}

TEST_F(KickTest, KickWithoutARouterStillEndsTheSession)
{
    // An empty navigate function stands for the absent router. The notice must still appear.
    context.container.set(authKickNavigateProvider, KickNavigate());
    kick();
    EXPECT_TRUE(sessionEnded());
    EXPECT_EQ(context.notice(), vt::kEnglishKickNotice);
}

// The error reaches the caller, but only after the session has ended, and navigation and notice
// follow all the same.
TEST_F(KickTest, FailingTokenDeletionStillEndsTheSessionAndGoesToLogin)
{
    // Only the removal of the access token fails.
    context.storage.failRemoveOf = u"access_token"_s;
    EXPECT_THROW(vt::waitFor(context.coordinator()->onKicked(u"revoked"_s)), velmora::platform::PlatformException);
    drainEvents();
    const auto session = context.container.read(authSessionProvider);
    // The provider must hold a signed-out value and not the storage error.
    EXPECT_EQ(session.kind(), decltype(session)::Kind::Data);
    EXPECT_TRUE(sessionEnded());
    EXPECT_EQ(context.navigations, QStringList{u"/login"_s});
    EXPECT_EQ(context.notice(), vt::kEnglishKickNotice + u"\nrevoked"_s);
}

// A missing, empty or blank message gives the base text alone. Otherwise the message follows on a
// line of its own, trimmed at both ends but with its inner spaces kept.
TEST(KickNoticeTest, ComposesTheBaseTextAndTheTrimmedServiceMessage)
{
    struct Case
    {
        std::optional<QString> message;
        QString english;
    };
    const Case cases[] = {
        {std::nullopt, vt::kEnglishKickNotice},
        {u""_s, vt::kEnglishKickNotice},
        {u"   \t "_s, vt::kEnglishKickNotice},
        {u"  Signed in on a laptop \n"_s, vt::kEnglishKickNotice + u"\nSigned in on a laptop"_s},
        {u"a  b"_s, vt::kEnglishKickNotice + u"\na  b"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(composeKickNotice(c.message, false), c.english) << c.message.value_or(u"(none)"_s).toStdString();
        QString chinese = c.english;
        // Only the base text depends on the language, so the Chinese expectation is the English
        // one with that part replaced. The service message stays as it was sent.
        chinese.replace(vt::kEnglishKickNotice, kChineseNotice);
        EXPECT_EQ(composeKickNotice(c.message, true), chinese);
    }
}

// A chosen language wins over the platform. With the system setting only the first platform locale
// counts, so fr-FR before zh-CN gives English, as does an empty list.
TEST(KickLanguageTest, NoticeFollowsTheChosenLanguageElseThePlatformsCurrentLocale)
{
    struct Case
    {
        AppLanguage setting;
        std::initializer_list<const char16_t *> platform;
        bool chinese;
    };
    const Case cases[] = {
        {AppLanguage::zh, {u"en-US"}, true},
        {AppLanguage::en, {u"zh-CN"}, false},
        {AppLanguage::system, {u"de-DE"}, false},
        {AppLanguage::system, {u"zh-Hant-TW"}, true},
        // The platform's current locale decides, not the first supported preferred language.
        {AppLanguage::system, {u"fr-FR", u"zh-CN"}, false},
        {AppLanguage::system, {}, false},
    };
    for (const Case &c : cases) {
        // Each case gets its own clock and context, so a kick in one case cannot fall into the
        // window of the one before.
        vt::ManualTimeSource clock;
        velmora::async::ScopedTimeSource scopedClock(clock);
        QList<AppLocale> platform;
        for (const char16_t *tag : c.platform)
            platform.append(AppLocale::parse(QStringView(tag)));
        vt::AuthTestContext context(QStringLiteral("http://127.0.0.1:9"), platform);
        context.attachMessenger();
        // Waits until the choice is set, since the notice text depends on the language in force at
        // the kick.
        vt::waitFor(context.container.notifier(velmora::l10n::localeSettingsProvider).setLanguage(c.setting));

        vt::waitFor(context.coordinator()->onKicked(std::nullopt));
        drainEvents();
        EXPECT_EQ(context.notice(), c.chinese ? kChineseNotice : vt::kEnglishKickNotice)
            << velmora::l10n::toString(c.setting).toStdString() << " on "
            << (c.platform.size() ? QString::fromUtf16(*c.platform.begin()).toStdString() : "(none)");
    }
}

} // namespace

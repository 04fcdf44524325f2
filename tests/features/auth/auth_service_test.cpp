// The account session, the profile and the repository against the local test service: sign-in and
// sign-out with the stored tokens, the profile following the session, 401/403/500 on /me, the profile
// operations and the failures the sign-in screens tell apart.

#include "auth_test_context.h"

#include "features/auth/application/auth_profile.h"
#include "features/auth/application/auth_session.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/data/auth_response_format_error.h"

#include "core/network/http_request_error.h"
#include "support/run_queued_turns.h"
#include "support/test_service_launcher.h"
#include "support/test_service_suite.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace velmora::auth;
using velmora::network::HttpRequestError;
using velmora::state::AsyncValue;
namespace vt = velmora::testing;

namespace {

using ProfileValue = AsyncValue<std::optional<AuthUser>>;


// Keeps the event loop running until the predicate holds or 5000 ms have passed, and returns false
// on the time-out. The profile and the kick arrive on later turns of the loop, so a plain check
// right after an action could still see the old state.
template<typename Predicate>
bool eventually(Predicate predicate)
{
    return QTest::qWaitFor(predicate, 5000);
}

// The context is built from the service's base URL in a member initializer, so the service must
// already be running when the fixture is constructed, which is before SetUp. Each test then gets
// its own storage, container and list of navigations.
class AuthServiceTest : public velmora::testing::TestServiceSuite
{
protected:
    // The base class goes first. The messenger has to be attached before a kick happens, because
    // notice() gives an empty string without one and the tests compare the kick's text.
    void SetUp() override
    {
        TestServiceSuite::SetUp();
        context.attachMessenger();
        // The profile is watched, as the pages watch it.
        profileSubscription = context.container.listen(authProfileProvider, [](const ProfileValue &) {});
    }

    AuthRepository repository() { return context.container.read(authRepositoryProvider); }
    AuthSessionNotifier &session() { return context.container.notifier(authSessionProvider); }
    AuthProfileNotifier &profileNotifier() { return context.container.notifier(authProfileProvider); }
    ProfileValue profile() { return context.container.read(authProfileProvider); }
    bool signedIn() { return isSignedIn(context.container.read(authSessionProvider)); }

    // True for an error as much as for data, so a test that waits for this still has to check
    // which of the two it got.
    bool profileSettled() { return !profile().isLoading(); }
    // The value has two layers: the async state, and inside it an optional user that is empty when
    // signed out. The kind is checked first, so the inner value is read for Data alone and a
    // profile still loading does not count as a match.
    bool profileIs(qint64 userId)
    {
        const ProfileValue value = profile();
        return value.kind() == ProfileValue::Kind::Data && value.value()->has_value()
               && value.value()->value().id == userId;
    }
    // Asks for settled data without a user. A profile that is loading or in error gives false,
    // which keeps "signed out" apart from "not known yet" and "failed".
    bool profileIsNone()
    {
        const ProfileValue value = profile();
        return value.kind() == ProfileValue::Kind::Data && !value.value()->has_value();
    }

    // Signs in as Alice through the repository and the session, and waits for her profile.
    AuthTokens signInAsAlice()
    {
        // The login call only fetches the tokens; the session changes when they are handed to
        // signIn below.
        const AuthTokens tokens = vt::waitFor(repository().login(u"alice"_s, u"alice-password"_s));
        vt::waitFor(session().signIn(tokens.accessToken, tokens.refreshToken));
        // EXPECT rather than ASSERT, because the fatal form returns without a value and does not
        // compile in a function that returns the tokens.
        EXPECT_TRUE(eventually([&] { return profileIs(vt::kAlice.id); }));
        return tokens;
    }

    // Asks the service for its record on every call and compares the whole path, so "/me" does not
    // pick up "/me/avatar". The method is not compared: a GET and a PUT on "/me" both come back.
    QList<vt::RecordedRequest> requestsTo(const QString &path)
    {
        QList<vt::RecordedRequest> found;
        for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
            if (request.path == path)
                found.append(request);
        }
        return found;
    }

    // Scripts the answer to GET on "/me" alone, so a PUT on the same path is not affected. With
    // `times` at 1 the rule serves a single request and the next one gets the service's usual
    // answer again.
    void answerMe(int status, QJsonValue body, int times = -1)
    {
        vt::ServiceRule rule;
        rule.path = u"/me"_s;
        rule.method = "GET";
        rule.status = status;
        rule.body = std::move(body);
        rule.times = times;
        vt::waitFor(service->addRule(rule));
    }

    // Turns an expected HTTP failure into a value the test can inspect. An exception of another
    // type passes through and fails the test, and a task that succeeds reaches the throw at the
    // end, so neither can be mistaken for the failure asked for.
    template<typename T>
    static HttpRequestError httpFailureOf(QCoro::Task<T> task)
    {
        try {
            vt::waitFor(std::move(task));
        } catch (const HttpRequestError &error) {
            return error;
        }
        throw std::runtime_error("the request did not fail with an HTTP failure");
    }

    // Declared before the subscription, so it is destroyed after it: the subscription ends while
    // the container it belongs to still exists.
    vt::AuthTestContext context{service->baseUrl()};
    velmora::state::Subscription profileSubscription;
};

TEST_F(AuthServiceTest, SigningInStoresBothTokensAndTheProfileFollows)
{
    // SetUp's subscription has already started the profile. Until it settles its kind is not Data,
    // and the check for no profile below would fail.
    ASSERT_TRUE(eventually([&] { return profileSettled(); }));
    EXPECT_TRUE(profileIsNone()) << "signed out: no profile";
    EXPECT_TRUE(requestsTo(u"/me"_s).isEmpty()) << "signed out: no profile request";

    // The blanks and the tab around the identifier must be gone from the body compared below,
    // which is matched as exact text, order of keys included.
    const AuthTokens tokens = vt::waitFor(repository().login(u"  alice@example.com \t"_s, u"alice-password"_s));
    ASSERT_FALSE(tokens.accessToken.isEmpty());
    ASSERT_TRUE(tokens.refreshToken);
    const auto login = requestsTo(u"/auth/login"_s);
    ASSERT_EQ(login.size(), 1);
    EXPECT_EQ(login[0].body, R"({"identifier":"alice@example.com","password":"alice-password"})");
    EXPECT_FALSE(login[0].header("Authorization"));

    vt::waitFor(session().signIn(tokens.accessToken, tokens.refreshToken));
    EXPECT_TRUE(signedIn());
    EXPECT_EQ(context.storage.values.value(u"access_token"_s), tokens.accessToken);
    EXPECT_EQ(context.storage.values.value(u"refresh_token"_s), *tokens.refreshToken);

    ASSERT_TRUE(eventually([&] { return profileIs(vt::kAlice.id); }));
    const AuthUser alice = profile().value()->value();
    EXPECT_EQ(alice.userName, u"alice");
    EXPECT_EQ(alice.fullName, u"Alice Zhang");
    EXPECT_EQ(alice.email, u"alice@example.com");
    EXPECT_EQ(alice.publicUserNo, 880001);
    const auto me = requestsTo(u"/me"_s);
    // Read only after the profile has arrived, so the count covers the whole sign-in: it costs one
    // profile request, not one per stored token.
    ASSERT_EQ(me.size(), 1);
    EXPECT_EQ(me[0].header("Authorization"), "Bearer " + tokens.accessToken.toUtf8());
    EXPECT_TRUE(context.navigations.isEmpty());
}

TEST_F(AuthServiceTest, SigningOutClearsBothTokensAndTheProfileWithoutARequest)
{
    signInAsAlice();
    // Drops the login and profile requests of the sign-in, so that the empty list at the end
    // speaks for the sign-out alone.
    vt::waitFor(service->clearRequests());

    vt::waitFor(session().signOut());
    EXPECT_FALSE(signedIn());
    EXPECT_TRUE(context.storage.values.isEmpty());
    // The profile has to settle again before the requests are read; a profile request caused by
    // the sign-out would otherwise be missed.
    ASSERT_TRUE(eventually([&] { return profileIsNone(); }));
    EXPECT_TRUE(vt::waitFor(service->requests()).isEmpty());
}

TEST_F(AuthServiceTest, EmptyRefreshTokenLeavesTheStoredOneInPlace)
{
    // Written straight into the storage, so any change to it afterwards comes from the session.
    context.storage.values.insert(u"refresh_token"_s, u"earlier"_s);
    // An empty string and, below, an absent value are treated alike: the access token is replaced
    // and the refresh token stays "earlier". Signing out removes it even though this session never
    // wrote it.
    vt::waitFor(session().signIn(u"token-1"_s, u""_s));
    EXPECT_EQ(context.storage.values.value(u"refresh_token"_s), u"earlier");
    vt::waitFor(session().signIn(u"token-2"_s, std::nullopt));
    EXPECT_EQ(context.storage.values.value(u"access_token"_s), u"token-2");
    EXPECT_EQ(context.storage.values.value(u"refresh_token"_s), u"earlier");
    vt::waitFor(session().signOut());
    EXPECT_FALSE(context.storage.values.contains(u"refresh_token"_s));
}

TEST_F(AuthServiceTest, SessionStartsFromTheStoredToken)
{
    // Fetched from the service directly, so neither the fixture's repository nor its session takes
    // part.
    const QString token = vt::waitFor(service->login(u"bob"_s, u"bob-password"_s));
    vt::AuthTestContext restarted(service->baseUrl());
    // The token must be in the storage before the session is first read, since that read is what
    // the session starts from.
    restarted.storage.values.insert(u"access_token"_s, token);
    EXPECT_EQ(vt::waitFor(restarted.container.future(authSessionProvider)), std::optional<QString>(token));
    const std::optional<AuthUser> bob = vt::waitFor(restarted.container.future(authProfileProvider));
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->id, vt::kBob.id);
}

TEST_F(AuthServiceTest, UnreadableTokenStorageCountsAsSignedOut)
{
    vt::AuthTestContext locked(service->baseUrl());
    locked.storage.failReads = true;
    // The future passes the storage failure on and the session ends in error, yet isSignedIn gives
    // false for it. The profile does not inherit the error: it settles as none.
    EXPECT_ANY_THROW(vt::waitFor(locked.container.future(authSessionProvider)));
    EXPECT_TRUE(locked.container.read(authSessionProvider).hasError());
    EXPECT_FALSE(isSignedIn(locked.container.read(authSessionProvider)));
    EXPECT_EQ(vt::waitFor(locked.container.future(authProfileProvider)), std::nullopt);
}

TEST_F(AuthServiceTest, RevokedSessionOnMeGivesNoProfileAndAKick)
{
    const AuthTokens tokens = signInAsAlice();
    // Revoked at the service only. The client still holds and sends the token, so it learns of the
    // revocation from the 401 on its next request.
    vt::waitFor(service->revokeToken(tokens.accessToken));

    // The service answers 401 with its own message; the profile is none, not an error.
    EXPECT_EQ(vt::waitFor(profileNotifier().refreshProfile()), std::nullopt);
    // The kick runs apart from the refresh that triggered it and may come after its result, so its
    // navigation is waited for. Comparing the whole list also shows that it navigated once.
    ASSERT_TRUE(eventually([&] { return context.navigations == QStringList{u"/login"_s}; }));
    EXPECT_FALSE(signedIn());
    EXPECT_TRUE(context.storage.values.isEmpty());
    EXPECT_TRUE(eventually([&] { return profileIsNone(); }));
    // The notice is the fixed text, a line break and the message from the service's answer.
    EXPECT_EQ(context.notice(), vt::kEnglishKickNotice + u"\nSession expired, please sign in again"_s);
}

TEST_F(AuthServiceTest, ForbiddenProfileGivesNoProfileAndAKick)
{
    signInAsAlice();
    // Added after the sign-in, so Alice's profile first loads normally and the 403 meets a session
    // that was working.
    answerMe(403, QJsonObject{{"message", "Account disabled"}});

    // The subscription from SetUp still watches the profile, so invalidating it leads to a new
    // request without a further read here.
    context.container.invalidate(authProfileProvider);
    ASSERT_TRUE(eventually([&] { return context.navigations == QStringList{u"/login"_s}; }));
    EXPECT_FALSE(signedIn());
    EXPECT_TRUE(eventually([&] { return profileIsNone(); }));
    EXPECT_EQ(context.notice(), vt::kEnglishKickNotice + u"\nAccount disabled"_s);
}

TEST_F(AuthServiceTest, ServerErrorOnMeLeavesTheProfileInErrorAndTheSessionAlone)
{
    // In place before the sign-in, so the very first profile request fails and there is no earlier
    // profile to fall back on.
    answerMe(500, QJsonObject{{"message", "database down"}});
    const AuthTokens tokens = vt::waitFor(repository().login(u"alice"_s, u"alice-password"_s));
    vt::waitFor(session().signIn(tokens.accessToken, tokens.refreshToken));

    ASSERT_TRUE(eventually([&] { return profile().hasError(); }));
    try {
        // The error is held as an exception pointer, and rethrowing it is how its type is checked.
        // Anything but an HTTP failure leaves the try block and fails the test.
        std::rethrow_exception(profile().error());
    } catch (const HttpRequestError &error) {
        EXPECT_EQ(error.statusCode(), 500);
    }
    EXPECT_TRUE(signedIn());
    EXPECT_EQ(context.storage.values.value(u"access_token"_s), tokens.accessToken);
    ASSERT_TRUE(vt::runQueuedTurns()); // a kick follows the failure within a few turns
    EXPECT_TRUE(context.navigations.isEmpty());
}

TEST_F(AuthServiceTest, ProfileBodyThatIsAListIsAFormatFailure)
{
    signInAsAlice();
    answerMe(200, QJsonArray{QJsonObject{{"id", 1001}}});
    try {
        vt::waitFor(repository().fetchMe());
        // Without this line a body that was accepted would throw nothing and the test would pass.
        ADD_FAILURE() << "a list was read as a profile";
    } catch (const AuthResponseFormatError &error) {
        EXPECT_EQ(error.message(), u"Invalid /me response");
    }
    // The same answer once more through the provider: a format failure shows as an error of the
    // profile but, unlike a 401 or 403, leaves the session signed in.
    context.container.invalidate(authProfileProvider);
    ASSERT_TRUE(eventually([&] { return profile().hasError(); }));
    EXPECT_TRUE(signedIn());
}

TEST_F(AuthServiceTest, FailedProfileRefreshRestoresThePreviousProfile)
{
    signInAsAlice();
    QList<ProfileValue::Kind> seen;
    // Registered once the profile has settled, so `seen` collects the refresh alone. The returned
    // subscription must stay in a variable, as listening lasts only as long as it does.
    const auto watching = context.container.listen(authProfileProvider,
                                                   [&seen](const ProfileValue &value) { seen.append(value.kind()); });
    answerMe(500, QJsonObject{{"message", "try later"}}, 1);

    const HttpRequestError failure = httpFailureOf(profileNotifier().refreshProfile());
    EXPECT_EQ(failure.statusCode(), 500);
    // Loading and then Data, with no Error between: the failure goes to the caller of the refresh,
    // while watchers get the earlier profile back.
    EXPECT_EQ(seen, (QList<ProfileValue::Kind>{ProfileValue::Kind::Loading, ProfileValue::Kind::Data}));
    EXPECT_TRUE(profileIs(vt::kAlice.id)) << "not left loading, and the user id is still there";

    // The next refresh works again.
    EXPECT_EQ(vt::waitFor(profileNotifier().refreshProfile())->id, vt::kAlice.id);
}

TEST_F(AuthServiceTest, ProfileUpdateSendsTrimmedTextsAndReplacesTheProfile)
{
    signInAsAlice();
    // The avatar text is empty on purpose: the body below carries it as "" instead of leaving the
    // key out.
    const AuthUser updated = vt::waitFor(profileNotifier().updateProfile(
        u"  Alice W. "_s, u" Acme Ltd "_s, u""_s, u" alice@acme.test "_s, u"13900000000 "_s));
    EXPECT_EQ(updated.fullName, u"Alice W.");
    EXPECT_EQ(updated.companyName, u"Acme Ltd");
    EXPECT_EQ(updated.email, u"alice@acme.test");
    EXPECT_EQ(*profile().value(), std::optional<AuthUser>(updated));

    // The sign-in has already sent a GET to the same path, so the requests are narrowed to the PUT
    // before they are counted.
    const auto puts = [&] {
        QList<vt::RecordedRequest> list;
        for (const auto &request : requestsTo(u"/me"_s))
            if (request.method == "PUT")
                list.append(request);
        return list;
    }();
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].body, R"({"full_name":"Alice W.","company_name":"Acme Ltd","avatar_url":"","email":"alice@acme.test","phone":"13900000000"})");
}

TEST_F(AuthServiceTest, FailedProfileUpdateLeavesTheProfileUnchanged)
{
    signInAsAlice();
    const ProfileValue before = profile();
    vt::ServiceRule rule;
    rule.path = u"/me"_s;
    rule.method = "PUT";
    rule.status = 422;
    rule.body = QJsonObject{{"message", "E-mail taken"}};
    vt::waitFor(service->addRule(rule));

    // Only the first text is given. The 422 reaches the caller with the service's message, and the
    // profile seen by watchers stays equal to the one taken before.
    const HttpRequestError failure = httpFailureOf(profileNotifier().updateProfile(u"x"_s, {}, {}, {}, {}));
    EXPECT_EQ(authRepositoryErrorMessage(failure), std::optional<QString>(u"E-mail taken"_s));
    EXPECT_EQ(*profile().value(), *before.value());
    EXPECT_TRUE(signedIn());
}

TEST_F(AuthServiceTest, AvatarUploadSendsTheFileAndReplacesTheProfile)
{
    signInAsAlice();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"me.png"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is explicit: 8 signature bytes and 13 of text make 21, without the closing null.
    // The bytes outside plain text show whether the upload alters binary content.
    const QByteArray content("\x89PNG\r\n\x1a\n-avatar-bytes", 21);
    file.write(content);
    // Closing writes out the buffered bytes; the upload is given the path, not this open file.
    file.close();

    const AuthUser updated = vt::waitFor(profileNotifier().uploadAvatar({path, u"me.png"_s}));
    EXPECT_TRUE(updated.avatarUrl.startsWith(service->baseUrl() + u"/media/avatars/"_s)) << updated.avatarUrl.toStdString();
    EXPECT_EQ(profile().value()->value().avatarUrl, updated.avatarUrl);

    const auto uploads = requestsTo(u"/me/avatar"_s);
    ASSERT_EQ(uploads.size(), 1);
    // Only the start is compared, because the multipart boundary follows it in the header.
    EXPECT_TRUE(uploads[0].header("Content-Type").value_or(QByteArray()).startsWith("multipart/form-data"));
    EXPECT_TRUE(uploads[0].body.contains(R"(name="file"; filename="me.png")"));
    EXPECT_TRUE(uploads[0].body.contains(content));
    // The stored media is what was sent.
    EXPECT_EQ(vt::waitFor(repository().client()->getBytes(updated.avatarUrl)).body, content);
}

TEST_F(AuthServiceTest, WrongPasswordIsAnOrdinaryFailureWithTheServiceText)
{
    // The right password with a blank on each side. It is refused because, unlike the identifier,
    // it is not trimmed.
    const HttpRequestError failure = httpFailureOf(repository().login(u"alice"_s, u" alice-password "_s));
    EXPECT_EQ(failure.statusCode(), 401);
    EXPECT_EQ(authRepositoryErrorMessage(failure), std::optional<QString>(u"Wrong account or password"_s));
    const auto login = requestsTo(u"/auth/login"_s);
    ASSERT_EQ(login.size(), 1);
    EXPECT_TRUE(login[0].body.contains(R"("password":" alice-password ")")) << "the password is sent as typed";
    ASSERT_TRUE(vt::runQueuedTurns()); // a kick follows the failure within a few turns
    EXPECT_TRUE(context.navigations.isEmpty()) << "a refused sign-in is no kick";
}

TEST_F(AuthServiceTest, FailureWithoutAResponseHasNoServiceText)
{
    // Nothing listens on this port, so the connection fails before there is a status or a body.
    // The failure is still an HttpRequestError, but one without a response, and so without a text
    // from the service.
    vt::AuthTestContext unreachable(u"http://127.0.0.1:9"_s);
    const HttpRequestError failure =
        httpFailureOf(unreachable.container.read(authRepositoryProvider).login(u"alice"_s, u"pw"_s));
    EXPECT_FALSE(failure.response());
    EXPECT_EQ(authRepositoryErrorMessage(failure), std::nullopt);
}

TEST_F(AuthServiceTest, SignInAnswerThatIsNotAnObjectIsAFormatFailure)
{
    vt::ServiceRule rule;
    rule.path = u"/auth/login"_s;
    rule.status = 200;
    // The list holds the name of an expected key, so the test shows that the shape of the body is
    // checked and not merely whether the word occurs.
    rule.body = QJsonArray{u"access_token"_s};
    vt::waitFor(service->addRule(rule));
    try {
        vt::waitFor(repository().login(u"alice"_s, u"alice-password"_s));
        ADD_FAILURE() << "a list was read as tokens";
    } catch (const AuthResponseFormatError &error) {
        EXPECT_EQ(error.message(), u"Invalid auth response body");
    }
}

TEST_F(AuthServiceTest, RegistrationGivesTokensOfTheNewAccount)
{
    // Every text has blanks around it. The body below shows them trimmed from all but the
    // password, which must stay as typed or a later sign-in with it would fail.
    const AuthTokens tokens = vt::waitFor(repository().registerAccount(
        u" Carol Wu "_s, u" Carol Co "_s, u" carol@example.com "_s, u" 13800000003 "_s, u" carol-pass "_s));
    const auto registered = requestsTo(u"/auth/register"_s);
    ASSERT_EQ(registered.size(), 1);
    EXPECT_EQ(registered[0].body, R"({"full_name":"Carol Wu","company_name":"Carol Co","email":"carol@example.com","phone":"13800000003","password":" carol-pass "})");

    vt::waitFor(session().signIn(tokens.accessToken, tokens.refreshToken));
    // The new account's id is not known beforehand, so this waits for any user instead of using
    // profileIs. The outer check comes first because the inner value may only be read when there
    // is one.
    ASSERT_TRUE(eventually([&] { return profile().hasValue() && profile().value()->has_value(); }));
    const AuthUser carol = profile().value()->value();
    EXPECT_EQ(carol.fullName, u"Carol Wu");
    EXPECT_EQ(carol.userName, u"carol@example.com");
}

} // namespace

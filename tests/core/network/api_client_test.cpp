// The shared client as the providers build it, against the local test service: where the bearer token
// goes, which failures end the session (and which do not), and the rebuild after a proxy change.

#include "core/network/api_client.h"
#include "core/network/api_failure.h"
#include "core/network/network_proxy.h"
#include "core/platform/platform_providers.h"
#include "core/platform/plugin_registry.h"
#include "core/state/provider_container.h"
#include "core/storage/storage_providers.h"
#include "support/fake_secure_storage.h"
#include "support/test_service_launcher.h"
#include "support/test_service_suite.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

using namespace velmora::network;
using velmora::testing::RecordedRequest;
using velmora::testing::ServiceRule;
using velmora::testing::TestServiceLauncher;
namespace vt = velmora::testing;

namespace {

// Each test gets its own container, in which the real providers build the client around three
// replaced parts: secure storage is a fake, the base URL is the test service's, and the handler
// for an ended session only records its calls. Tests sign in by writing to the fake storage, set
// the service's answers with rules, and read back what arrived from the service's own records.
class ApiClientTest : public velmora::testing::TestServiceSuite
{
protected:
    // Nothing here reads the client provider, so all the overrides are in place before a test
    // first calls client().
    void SetUp() override
    {
        TestServiceSuite::SetUp();
        registry.add(QString(velmora::platform::kSecureStoragePlugin), &storage);
        container.set(velmora::platform::pluginRegistryProvider, &registry);
        container.overrideWith(httpClientOptionsProvider, velmora::state::Provider<HttpClientOptions>([](velmora::state::Ref) {
                                   HttpClientOptions options = defaultHttpClientOptions();
                                   options.baseUrl = service->baseUrl();
                                   return options;
                               }));
        container.set(sessionInvalidatedHandlerProvider, [this](std::optional<QString> message) -> QCoro::Task<> {
            kicks.append(message.value_or(QStringLiteral("<none>")));
            co_return;
        });
    }

    // Reads the provider on each call instead of keeping a pointer, so a test gets the current
    // client after a rebuild.
    std::shared_ptr<HttpClient> client() { return container.read(httpClientProvider); }

    // Logs in through the service helper, not the client under test, and writes the token straight
    // into the storage map. No storage read is counted for this.
    void signIn()
    {
        token = vt::waitFor(service->login(QStringLiteral("alice"), QStringLiteral("alice-password")));
        storage.values.insert(QString(velmora::storage::kAccessTokenKey), token);
    }

    // Runs a request that has to fail and returns its error by value. Exceptions of other types
    // pass through to the test.
    static HttpRequestError failureOf(QCoro::Task<HttpResponse> task)
    {
        try {
            vt::waitFor(std::move(task));
        } catch (const HttpRequestError &error) {
            return error;
        }
        // An unexpected success must not go unnoticed: this exception leaves the test body and
        // GoogleTest reports it as a failure.
        throw std::runtime_error("the request succeeded");
    }

    // Later matches overwrite earlier ones, so the last one in the service's list is returned.
    // With no match the result is a default record with an empty path, which the tests use as the
    // sign that nothing has arrived.
    static RecordedRequest lastRequestTo(const QString &path)
    {
        RecordedRequest found;
        for (const RecordedRequest &request : vt::waitFor(service->requests())) {
            if (request.path == path)
                found = request;
        }
        return found;
    }

    // Makes the service give a fixed answer for one path. A delay keeps the request under way long
    // enough for a test to change something before the answer comes.
    void answer(const QString &path, int status, const QJsonObject &body = {}, std::chrono::milliseconds delay = 0ms)
    {
        ServiceRule rule;
        rule.path = path;
        rule.status = status;
        rule.body = body;
        rule.delay = delay;
        vt::waitFor(service->addRule(rule));
    }

    // Members are destroyed in reverse order, so the container goes before the registry, and the
    // registry before the storage it points to. Keep these three in this order.
    vt::FakeSecureStorage storage;
    velmora::platform::PluginRegistry registry;
    velmora::state::ProviderContainer container;
    // One entry for each call of the session handler, in call order, so the size is the number of
    // kicks.
    QStringList kicks;
    QString token;
};

// Sign-in and registration are service paths too, yet they must go out without the token even
// though one is stored.
TEST_F(ApiClientTest, BearerGoesToServicePathsOnly)
{
    signIn();
    vt::waitFor(client()->get(QStringLiteral("/me")));
    vt::waitFor(client()->get(QStringLiteral("/im/conversations"))); // another service path
    failureOf(client()->postJson(QStringLiteral("/auth/login"), R"({"identifier":"x","password":"y"})"));
    // Written as an absolute URL, so the exemption has to hold for this spelling as well as for a
    // relative path.
    failureOf(client()->get(service->baseUrl() + QStringLiteral("/auth/register")));

    EXPECT_EQ(lastRequestTo(QStringLiteral("/me")).header("Authorization"), "Bearer " + token.toUtf8());
    EXPECT_EQ(lastRequestTo(QStringLiteral("/im/conversations")).header("Authorization"), "Bearer " + token.toUtf8());
    EXPECT_FALSE(lastRequestTo(QStringLiteral("/auth/login")).header("Authorization"));
    EXPECT_FALSE(lastRequestTo(QStringLiteral("/auth/register")).header("Authorization"));
}

// The token is tied to scheme, host and port together: a different host name or a different port
// is enough to withhold it.
TEST_F(ApiClientTest, BearerNeverGoesToAnotherHostOrPort)
{
    signIn();
    // Another host name for the same service: another origin.
    failureOf(client()->getBytes(QStringLiteral("http://localhost:%1/media/x.png").arg(service->port())));
    EXPECT_FALSE(lastRequestTo(QStringLiteral("/media/x.png")).header("Authorization"));
    // The service's own origin spelled as an absolute URL carries it.
    failureOf(client()->getBytes(service->baseUrl() + QStringLiteral("/media/y.png")));
    EXPECT_EQ(lastRequestTo(QStringLiteral("/media/y.png")).header("Authorization"), "Bearer " + token.toUtf8());

    // Another port on the same host: a bare listener that records what arrives.
    QTcpServer other;
    // Without a port argument the system picks a free one, which serverPort() reports below.
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost));
    QByteArray received;
    QObject::connect(&other, &QTcpServer::newConnection, &other, [&] {
        QTcpSocket *socket = other.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&received, socket] {
            // TCP may deliver the request in pieces, so the bytes are gathered and the answer
            // waits for the blank line that ends the header.
            received += socket->readAll();
            if (received.contains("\r\n\r\n"))
                socket->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        });
    });
    // The 204 counts as success, so this is awaited directly and not through failureOf.
    vt::waitFor(client()->getBytes(QStringLiteral("http://127.0.0.1:%1/file").arg(other.serverPort())));
    EXPECT_TRUE(received.startsWith("GET /file "));
    // Header names are case-insensitive, so the bytes are lowered before the search.
    EXPECT_FALSE(received.toLower().contains("authorization"));
    EXPECT_EQ(storage.reads, 1); // only the request to the service read the token
}

// A 401 alone is not enough to end a session: this request carried no token, so there was no
// session to end.
TEST_F(ApiClientTest, NoStoredTokenMeansNoHeaderAndNoKick)
{
    answer(QStringLiteral("/im/conversations"), 401, {{"message", "who are you"}});
    const HttpRequestError error = failureOf(client()->get(QStringLiteral("/im/conversations")));
    EXPECT_EQ(error.statusCode(), 401);
    EXPECT_FALSE(lastRequestTo(QStringLiteral("/im/conversations")).header("Authorization"));
    EXPECT_TRUE(kicks.isEmpty());
}

// The handler is told and the caller gets the error as well; neither replaces the other. The text
// from the service's body is what the handler receives.
TEST_F(ApiClientTest, RevokedSessionReachesTheKickAndTheCallerStillFails)
{
    signIn();
    answer(QStringLiteral("/im/messages"), 401, {{"message", "账号已在其他设备登录"}});
    const HttpRequestError error = failureOf(client()->postJson(QStringLiteral("/im/messages"), "{}"));
    EXPECT_EQ(error.statusCode(), 401);
    EXPECT_EQ(kicks, QStringList{QStringLiteral("账号已在其他设备登录")});

    // The service's own revocation, through the control API.
    vt::waitFor(service->revokeToken(token));
    // The handler here only records and leaves the token stored, so this request carries it again
    // and leads to a second kick.
    EXPECT_EQ(failureOf(client()->get(QStringLiteral("/me"))).statusCode(), 401);
    // Stops the test here if the second kick is absent, because at(1) would then be out of range.
    ASSERT_EQ(kicks.size(), 2);
    EXPECT_EQ(kicks.at(1), QStringLiteral("Session expired, please sign in again"));
}

// The same status means different things: on /me the account itself is refused, elsewhere only the
// one action. The friends request goes first so that the empty list proves it caused no kick.
TEST_F(ApiClientTest, ForbiddenEndsTheSessionOnlyOnMe)
{
    signIn();
    answer(QStringLiteral("/me"), 403, {{"detail", "account disabled"}});
    answer(QStringLiteral("/im/friends"), 403, {{"detail", "not your friend"}});
    EXPECT_EQ(failureOf(client()->get(QStringLiteral("/im/friends"))).statusCode(), 403);
    EXPECT_TRUE(kicks.isEmpty());
    EXPECT_EQ(failureOf(client()->get(QStringLiteral("/me"))).statusCode(), 403);
    EXPECT_EQ(kicks, QStringList{QStringLiteral("account disabled")});
}

// A valid token is stored, so the missing kick comes from the sign-in path being exempt and not
// from there being no session.
TEST_F(ApiClientTest, WrongPasswordAtSignInNeverKicks)
{
    signIn();
    const HttpRequestError error = failureOf(
        client()->postJson(QStringLiteral("/auth/login"), R"({"identifier":"alice","password":"nope"})"));
    EXPECT_EQ(error.statusCode(), 401);
    EXPECT_EQ(parseApiErrorMessage(error.response()->data), QStringLiteral("Wrong account or password"));
    EXPECT_TRUE(kicks.isEmpty());
}

// A 401 ends the session only if the token the request was sent with is still the stored one. Both
// ways of losing that match are tried: the token is replaced, then removed.
TEST_F(ApiClientTest, StaleTokensUnauthorizedDoesNotEndTheNewSession)
{
    signIn();
    answer(QStringLiteral("/im/conversations"), 401, {{"message", "old session"}}, 300ms);
    answer(QStringLiteral("/im/friends"), 401, {{"message", "old session"}}, 300ms);

    // Signed in again as someone else while the old session's request was under way.
    QCoro::Task<HttpResponse> pending = client()->get(QStringLiteral("/im/conversations"));
    // Once the service has recorded the request, the old token has been read and sent, so the swap
    // below falls between sending and answer. Events are processed because the client works on
    // this thread's event loop.
    while (lastRequestTo(QStringLiteral("/im/conversations")).path.isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    storage.values.insert(QString(velmora::storage::kAccessTokenKey), QStringLiteral("newer-session-token"));
    EXPECT_EQ(failureOf(std::move(pending)).statusCode(), 401);

    // Signed out meanwhile.
    storage.values.insert(QString(velmora::storage::kAccessTokenKey), token);
    // The original token was put back just above, so this request leaves with it and finds no
    // token stored when its 401 arrives.
    pending = client()->get(QStringLiteral("/im/friends"));
    while (lastRequestTo(QStringLiteral("/im/friends")).path.isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    storage.values.clear();
    EXPECT_EQ(failureOf(std::move(pending)).statusCode(), 401);

    EXPECT_TRUE(kicks.isEmpty());
}

// A failing token read must fail the request instead of sending it without the header. The storage
// error is kept as the cause, and the user-facing kind becomes network.
TEST_F(ApiClientTest, UnreadableTokenRejectsTheRequestAsANetworkFailure)
{
    storage.failReads = true;
    const HttpRequestError error = failureOf(client()->get(QStringLiteral("/me")));
    EXPECT_EQ(error.type(), HttpErrorType::unknown);
    EXPECT_TRUE(error.cause());
    EXPECT_EQ(toApiFailure(error).kind, ApiFailureKind::network);
    EXPECT_TRUE(lastRequestTo(QStringLiteral("/me")).path.isEmpty()); // never sent
    // Anonymous paths need no token and still work.
    vt::waitFor(client()->postJson(QStringLiteral("/auth/login"), R"({"identifier":"bob","password":"bob-password"})"));
    EXPECT_TRUE(kicks.isEmpty());
}

// Covers four moments at which the end can meet a request: two are waiting for their answers, one
// with a caller's cancel token and one without, a third is still reading its token, and a fourth
// starts afterwards. All must end as cancelled.
TEST_F(ApiClientTest, RequestsUnderWayWhenTheContainerEndsAreCancelledAndNoneGoesOutAfterwards)
{
    signIn();
    answer(QStringLiteral("/im/conversations"), 401, {{"message", "late"}}, 300ms);
    answer(QStringLiteral("/im/friends"), 401, {{"message", "late"}}, 300ms);

    // A client of its own whose container and secure storage end while its requests are under way, in
    // the order the host and the test harness end them: the container, then the services.
    auto endedStorage = std::make_unique<vt::GatedSecureStorage>();
    endedStorage->values = storage.values;
    velmora::platform::PluginRegistry endedRegistry;
    endedRegistry.add(QString(velmora::platform::kSecureStoragePlugin), endedStorage.get());
    // Held by pointer so that it can be destroyed in the middle of the test; the fixture's own
    // container lives until the end.
    auto ended = std::make_unique<velmora::state::ProviderContainer>();
    ended->set(velmora::platform::pluginRegistryProvider, &endedRegistry);
    ended->overrideWith(httpClientOptionsProvider, velmora::state::Provider<HttpClientOptions>([](velmora::state::Ref) {
                            HttpClientOptions options = defaultHttpClientOptions();
                            options.baseUrl = service->baseUrl();
                            return options;
                        }));
    int endedKicks = 0;
    ended->set(sessionInvalidatedHandlerProvider, [&endedKicks](std::optional<QString>) -> QCoro::Task<> {
        ++endedKicks;
        co_return;
    });
    // This shared pointer keeps the client object alive after its container is gone, so it can
    // still be called below.
    const std::shared_ptr<HttpClient> endedClient = ended->read(httpClientProvider);
    QCoro::Task<HttpResponse> pending = endedClient->get(QStringLiteral("/im/conversations"));
    HttpRequest withOwnToken;
    withOwnToken.pathOrUrl = QStringLiteral("/im/friends");
    withOwnToken.cancelToken = CancelToken::create();
    QCoro::Task<HttpResponse> pendingWithToken = endedClient->send(withOwnToken);
    while (lastRequestTo(QStringLiteral("/im/conversations")).path.isEmpty()
           || lastRequestTo(QStringLiteral("/im/friends")).path.isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // One more is still reading its bearer token as the container ends.
    endedStorage->gate.open = false;
    QCoro::Task<HttpResponse> unsent = endedClient->get(QStringLiteral("/im/groups"));
    // The order matters: the container ends while the token read is still held, then the read is
    // let go, and only then is the storage it belongs to destroyed.
    ended.reset();
    endedStorage->release();
    endedStorage.reset();

    // The list holds pointers because a task can be moved but not copied.
    for (QCoro::Task<HttpResponse> *task : {&pending, &pendingWithToken, &unsent})
        EXPECT_EQ(failureOf(std::move(*task)).type(), HttpErrorType::cancel);
    EXPECT_FALSE(withOwnToken.cancelToken->isCancelled()); // the caller's token stays the caller's
    // Nothing more goes out on the ended client.
    EXPECT_EQ(failureOf(endedClient->get(QStringLiteral("/me"))).type(), HttpErrorType::cancel);
    EXPECT_TRUE(lastRequestTo(QStringLiteral("/im/groups")).path.isEmpty());
    EXPECT_TRUE(lastRequestTo(QStringLiteral("/me")).path.isEmpty());
    EXPECT_EQ(endedKicks, 0);
    EXPECT_TRUE(kicks.isEmpty());
}

TEST_F(ApiClientTest, ACallersCancelTokenStillCancelsItsRequest)
{
    signIn();
    // With a ten-second delay and a 200 at the end, an ignored cancellation would show as a
    // success, which failureOf turns into a test failure.
    answer(QStringLiteral("/im/friends"), 200, {}, 10s);
    HttpRequest request;
    request.pathOrUrl = QStringLiteral("/im/friends");
    request.cancelToken = CancelToken::create();
    QCoro::Task<HttpResponse> pending = client()->send(request);
    while (lastRequestTo(QStringLiteral("/im/friends")).path.isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The request sent above shares this token through its pointer, so cancelling it here reaches
    // the request under way.
    request.cancelToken->cancel(QStringLiteral("page closed"));
    const HttpRequestError error = failureOf(std::move(pending));
    EXPECT_EQ(error.type(), HttpErrorType::cancel);
    EXPECT_EQ(error.message(), QStringLiteral("page closed"));

    // Already cancelled: never sent.
    request.pathOrUrl = QStringLiteral("/me");
    // The same token is used again. It stays cancelled and keeps its reason, so the new request
    // fails with the old text.
    EXPECT_EQ(failureOf(client()->send(request)).message(), QStringLiteral("page closed"));
    EXPECT_TRUE(lastRequestTo(QStringLiteral("/me")).path.isEmpty());
}

// Both clients are held at the same time, so the old one's address cannot be reused and comparing
// pointers is a sound test of identity.
TEST_F(ApiClientTest, ProxyReloadBuildsANewClientWithTheSameSettings)
{
    const std::shared_ptr<HttpClient> before = client();
    EXPECT_EQ(client(), before); // kept while nothing changes
    // Only the change of value matters: adding one makes the client provider build again.
    container.set(networkProxyReloadProvider, container.read(networkProxyReloadProvider) + 1);
    QCoreApplication::processEvents(); // the rebuild is queued
    const std::shared_ptr<HttpClient> after = client();
    ASSERT_NE(after, before);
    EXPECT_EQ(after->options(), before->options());
    // The fixture changes only the base URL, so these two limits come from the default options.
    EXPECT_EQ(after->options().connectTimeout, 15s);
    EXPECT_EQ(after->options().receiveTimeout, 30s);
    EXPECT_EQ(after->interceptors().size(), 3);

    // Signing in after the rebuild shows that the new client reads the token from storage when a
    // request is made, not when it is built.
    signIn();
    vt::waitFor(after->get(QStringLiteral("/me")));
    EXPECT_EQ(lastRequestTo(QStringLiteral("/me")).header("Authorization"), "Bearer " + token.toUtf8());
    EXPECT_EQ(lastRequestTo(QStringLiteral("/me")).header("Accept"), QByteArray("application/json"));
}

} // namespace

// The IM event socket: its address, the frames it passes on or skips, the ping, the reconnect rule,
// and its life with the session (no socket while signed out, one after a token change, the kick when
// the service keeps refusing the token). Frame-level rules run against a small server of the test's
// own; the rest against tools/testservice.

#include "features/im/application/realtime/im_event_socket.h"
#include "features/im/application/realtime/im_realtime_hooks.h"
#include "features/im/application/realtime/im_realtime_provider.h"
#include "features/auth/application/auth_session.h"
#include "features/auth/auth_test_context.h"

#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/realtime/event_socket_url.h"
#include "design_system/widget_test_helpers.h"
#include "support/event_socket_under_test.h"
#include "support/frame_server.h"
#include "support/hostile_socket_server.h"
#include "support/manual_time_source.h"
#include "support/test_service_suite.h"
#include "support/wait_for.h"

#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace velmora;
using namespace velmora::im;
namespace vt = velmora::testing;
using namespace std::chrono_literals;

namespace {

TEST(ImRealtimeUrlTest, SchemeHostPortPathAndTokenFollowTheBase)
{
    struct Case
    {
        const char *base;
        const char *token;
        const char *expected;
    };
    const Case cases[] = {
        {"https://api.example.com:8443/v1/base?x=1", "abc", "wss://api.example.com:8443/im/ws?token=abc"},
        {"http://127.0.0.1:18080", "abc", "ws://127.0.0.1:18080/im/ws?token=abc"},
        {"HTTP://example.com/", "abc", "ws://example.com/im/ws?token=abc"},
        // Everything that could end or split the value is encoded.
        {"https://example.com", "a+b/c=d&e f#g%", "wss://example.com/im/ws?token=a%2Bb%2Fc%3Dd%26e%20f%23g%25"},
    };
    for (const Case &c : cases) {
        const QUrl url = imRealtimeUrl(QString::fromLatin1(c.base), QString::fromLatin1(c.token));
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), QString::fromLatin1(c.expected)) << c.base;
        EXPECT_EQ(QUrlQuery(url).queryItemValue(u"token"_s, QUrl::FullyDecoded), QString::fromLatin1(c.token));
        EXPECT_FALSE(realtime::eventSocketUrlForLog(url).contains(QLatin1String(c.token))) << c.base;
    }
}

using velmora::testing::FrameServer;

// One loop of the socket, outside of any provider.
struct LoopUnderTest : vt::EventSocketUnderTest
{
    explicit LoopUnderTest(const QString &baseUrl)
        : EventSocketUnderTest(imRealtimeUrl(baseUrl, u"t0k3n"_s), imEventSocketSettings())
    {
    }
};

class ImEventSocketLoopTest : public ::testing::Test
{
protected:
    // Closes the server's side and lets the client clean up: then only its reconnect wait runs.
    void closeFromServer()
    {
        QWebSocket *peer = server.latest();
        peer->close();
        ASSERT_TRUE(vt::waitUntil([peer] { return peer->state() == QAbstractSocket::UnconnectedState; }));
        vt::waitUntil([] { return false; }, 30);
        ASSERT_EQ(clock.activeTimerCount(), 1);
    }

    vt::ManualTimeSource clock;
    async::ScopedTimeSource useClock{clock};
    FrameServer server;
};

TEST_F(ImEventSocketLoopTest, OnlyJsonObjectsBecomeEventsAndNothingElseDropsTheConnection)
{
    QStringList logged;
    log::setSink([&](const QString &line) { logged.append(line); });
    LoopUnderTest socket(server.baseUrl());
    ASSERT_TRUE(vt::waitUntil([&] { return server.openCount() == 1; }));

    QWebSocket *peer = server.latest();
    peer->sendTextMessage(u"[1,2]"_s);
    peer->sendTextMessage(u"42"_s);
    peer->sendTextMessage(u"null"_s);
    peer->sendTextMessage(u"pong"_s);
    peer->sendBinaryMessage(QByteArray("{\"event\":\"binary\"}"));
    peer->sendTextMessage(u"{\"event\":\"message_created\",\"data\":{\"id\":7}}"_s);
    peer->sendTextMessage(u"{\"no_event\":true}"_s); // the socket checks no key
    ASSERT_TRUE(vt::waitUntil([&] { return socket.events.size() == 2; }));
    log::setSink({});

    EXPECT_EQ(socket.events[0].value("data").toObject().value("id").toInt(), 7);
    EXPECT_EQ(socket.events[1], (QJsonObject{{"no_event", true}}));
    EXPECT_EQ(server.accepted, 1);
    EXPECT_EQ(server.openCount(), 1);
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(),
                            [](const QString &line) { return line.contains(u"frame_skipped"_s); }));
    for (const QString &line : logged)
        EXPECT_FALSE(line.contains(u"t0k3n"_s)) << line.toStdString();
}

TEST_F(ImEventSocketLoopTest, APingDueWhileOpeningIsHeldUntilTheConnectionOpens)
{
    server.server.pauseAccepting(); // the handshake gets no answer yet
    LoopUnderTest socket(server.baseUrl());
    vt::waitUntil([] { return false; }, 100);
    clock.advance(19999ms);
    clock.advance(1ms); // 20 s after the attempt began, still opening
    vt::waitUntil([] { return false; }, 50);
    EXPECT_TRUE(server.received.isEmpty());

    server.server.resumeAccepting();
    ASSERT_TRUE(vt::waitUntil([&] { return server.received == QStringList{u"ping"_s}; }));
    clock.advance(20s);
    ASSERT_TRUE(vt::waitUntil([&] { return server.received.size() == 2; }));
    EXPECT_EQ(server.accepted, 1);
}

TEST_F(ImEventSocketLoopTest, AClosedConnectionIsReplacedTwoSecondsAfterItsCleanUp)
{
    LoopUnderTest socket(server.baseUrl());
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(vt::waitUntil([&] { return server.openCount() == 1 && server.accepted == round; }));
        closeFromServer();
        clock.advance(1999ms);
        vt::waitUntil([] { return false; }, 50);
        EXPECT_EQ(server.accepted, round);
        clock.advance(1ms);
    }
    ASSERT_TRUE(vt::waitUntil([&] { return server.accepted == 4 && server.openCount() == 1; }));
    // Three attempts that each delivered nothing: the session is worth a check.
    EXPECT_EQ(socket.sessionChecks, 1);

    // Disposed: the connection goes at once and nothing follows.
    socket.loop->dispose();
    ASSERT_TRUE(vt::waitUntil([&] { return server.openCount() == 0; }));
    clock.advance(10s);
    vt::waitUntil([] { return false; }, 50);
    EXPECT_EQ(server.accepted, 4);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(socket.loop.isNull()); // the loop went with its connection
}

TEST_F(ImEventSocketLoopTest, AnAttemptThatDeliversAFrameClearsTheFailureCount)
{
    LoopUnderTest socket(server.baseUrl());
    for (int round = 1; round <= 5; ++round) {
        ASSERT_TRUE(vt::waitUntil([&] { return server.openCount() == 1 && server.accepted == round; }));
        if (round == 2)
            server.latest()->sendTextMessage(u"{\"event\":\"connected\"}"_s);
        vt::waitUntil([&] { return !socket.events.isEmpty() || round != 2; });
        closeFromServer();
        clock.advance(2s);
    }
    // Failures: 1, then a good attempt, then 3, 4, 5 -> the third failure in a row is the fifth round.
    EXPECT_EQ(socket.sessionChecks, 1);
}

// A hostile peer in front of the real one: it misbehaves on the first upgrade, the next goes through.
using Hostile = vt::HostileSocketServer::Behaviour;

TEST_F(ImEventSocketLoopTest, AHandshakeThatNeverFinishesIsGivenUpAtTheLimitAndTheNextAttemptConnects)
{
    // (A wrong answer ends the attempt at once: core/network/hostile_handshake_test.cpp.)
    for (Hostile behaviour : {Hostile::silent}) {
        SCOPED_TRACE(int(behaviour));
        vt::HostileSocketServer hostile({behaviour}, server.server.serverPort());
        const int accepted = server.accepted;
        LoopUnderTest socket(hostile.baseUrl());
        ASSERT_TRUE(vt::waitUntil([&] { return hostile.upgradeCount() == 1; }));
        vt::waitUntil([] { return false; }, 100); // an answer would have arrived meanwhile
        clock.advance(imEventSocketSettings().socket.handshakeTimeout - 1ms);
        vt::waitUntil([] { return false; }, 50);
        clock.advance(imEventSocketSettings().reconnectDelay);
        vt::waitUntil([] { return false; }, 50);
        EXPECT_EQ(hostile.upgradeCount(), 1) << "given up before the limit";
        // The limit passed during that advance: the reconnect wait runs from the clean-up.
        clock.advance(imEventSocketSettings().reconnectDelay);
        ASSERT_TRUE(vt::waitUntil([&] { return server.accepted == accepted + 1 && server.latest()
                                               && server.latest()->state() == QAbstractSocket::ConnectedState; }));
        EXPECT_EQ(hostile.upgradeCount(), 2);
        server.latest()->sendTextMessage(u"{\"event\":\"message_created\"}"_s);
        ASSERT_TRUE(vt::waitUntil([&] { return socket.events.size() == 1; }));
    }
}

TEST_F(ImEventSocketLoopTest, AFrameLargerThanAnyEventEndsTheConnectionBeforeItsPayloadIsRead)
{
    constexpr qint64 kFrame = 128 * 1024 * 1024;
    vt::HostileSocketServer hostile({Hostile::oversizedFrame}, server.server.serverPort(), kFrame);
    LoopUnderTest socket(hostile.baseUrl());
    ASSERT_TRUE(vt::waitUntil([&] { return hostile.upgradeCount() == 1; }));
    // The attempt ends as the frame's length comes in: the next one follows 2 s after it.
    const bool reconnected = vt::waitUntil([&] {
        clock.advance(imEventSocketSettings().reconnectDelay);
        return server.accepted == 1;
    }, 10000);
    EXPECT_TRUE(reconnected);
    EXPECT_TRUE(socket.events.isEmpty());
    EXPECT_LT(hostile.frameBytesSent(), 16 * 1024 * 1024) << "the payload was read";
}

// The socket as the client runs it: the provider, the session, tools/testservice.
class ImRealtimeProviderTest : public vt::TestServiceSuite
{
protected:
    void SetUp() override
    {
        TestServiceSuite::SetUp();
        context = std::make_unique<vt::AuthTestContext>(service->baseUrl());
    }
    void TearDown() override
    {
        subscription.cancel();
        context.reset();
        vt::waitUntil([] { return false; }, 20);
    }

    void signIn(const vt::SeedUser &user)
    {
        const QString token = vt::waitFor(
            service->login(QString::fromLatin1(user.userName), QString::fromLatin1(user.password)));
        vt::waitFor(context->container.notifier(auth::authSessionProvider).signIn(token, std::nullopt));
        tokens.append(token);
    }

    void listen()
    {
        subscription = context->container.listen(imRealtimeProvider, [this](const state::AsyncValue<QJsonObject> &value) {
            if (!value.isLoading() && value.hasValue())
                events.append(*value.value());
        });
    }

    QStringList eventNames() const
    {
        QStringList names;
        for (const QJsonObject &event : events)
            names.append(event.value("event").toString());
        return names;
    }

    QList<vt::RecordedRequest> handshakes()
    {
        QList<vt::RecordedRequest> out;
        for (const vt::RecordedRequest &request : vt::waitFor(service->requests()))
            if (request.method == "WEBSOCKET")
                out.append(request);
        return out;
    }

    vt::ManualTimeSource clock;
    async::ScopedTimeSource useClock{clock};
    std::unique_ptr<vt::AuthTestContext> context;
    state::Subscription subscription;
    QList<QJsonObject> events;
    QStringList tokens;
};

TEST_F(ImRealtimeProviderTest, SignedInItConnectsWithTheTokenAndPassesEventsOn)
{
    signIn(vt::kAlice);
    listen();
    ASSERT_TRUE(vt::waitUntil([&] { return eventNames().contains(u"connected"_s); }));
    const auto requests = handshakes();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].path, u"/im/ws"_s);
    EXPECT_EQ(requests[0].query, u"token="_s + tokens.last());

    vt::waitFor(service->sendImMessageAs(vt::kBob.id, vt::kAliceBobChat, u"在吗"_s));
    ASSERT_TRUE(vt::waitUntil([&] { return eventNames().contains(u"message_created"_s); }));
    EXPECT_EQ(events.last().value("data").toObject().value("content").toString(), u"在吗"_s);

    // Dropped by the service: back 2 s later, and "connected" again.
    EXPECT_EQ(vt::waitFor(service->dropImSockets(vt::kAlice.id)), 1);
    vt::waitUntil([] { return false; }, 100);
    clock.advance(2s);
    ASSERT_TRUE(vt::waitUntil([&] { return eventNames().count(u"connected"_s) == 2; }));
}

TEST_F(ImRealtimeProviderTest, SignedOutThereIsNoSocketAndATokenChangeLeavesOne)
{
    listen(); // no session stored
    vt::waitUntil([] { return false; }, 200);
    EXPECT_TRUE(handshakes().isEmpty());
    EXPECT_TRUE(events.isEmpty());

    signIn(vt::kAlice);
    ASSERT_TRUE(vt::waitUntil([&] { return eventNames().count(u"connected"_s) == 1; }));
    signIn(vt::kAlice); // a new token
    ASSERT_TRUE(vt::waitUntil([&] { return eventNames().count(u"connected"_s) == 2; }));
    vt::waitUntil([] { return false; }, 100);
    EXPECT_EQ(vt::waitFor(service->dropImSockets(vt::kAlice.id)), 1);
    EXPECT_EQ(handshakes().constLast().query, u"token="_s + tokens.last());

    // Signing out closes it and opens nothing.
    vt::waitFor(service->clearRequests());
    vt::waitFor(context->container.notifier(auth::authSessionProvider).signOut());
    clock.advance(10s);
    vt::waitUntil([] { return false; }, 200);
    EXPECT_TRUE(handshakes().isEmpty());
}

TEST_F(ImRealtimeProviderTest, ItConnectsWhenPreparingNotificationsFails)
{
    ImRealtimeHooks hooks;
    hooks.prepareLocalNotifications = [](state::ProviderContainer &) -> QCoro::Task<> {
        throw std::runtime_error("no notification service");
        co_return;
    };
    context->container.set(imRealtimeHooksProvider, hooks);
    signIn(vt::kAlice);
    listen();
    ASSERT_TRUE(vt::waitUntil([&] { return eventNames().contains(u"connected"_s); }));
}

TEST_F(ImRealtimeProviderTest, ARefusedTokenEndsInTheKickInsteadOfEndlessRetries)
{
    signIn(vt::kAlice);
    listen();
    ASSERT_TRUE(vt::waitUntil([&] { return eventNames().contains(u"connected"_s); }));
    vt::waitFor(service->revokeToken(tokens.last())); // quietly: no event
    vt::waitFor(service->dropImSockets(vt::kAlice.id));
    // Each attempt is accepted and closed at once; the reconnect wait follows.
    for (int step = 0; step < 8 && auth::isSignedIn(context->container.read(auth::authSessionProvider)); ++step) {
        vt::waitUntil([] { return false; }, 100);
        clock.advance(2s);
    }
    ASSERT_TRUE(vt::waitUntil([&] { return !auth::isSignedIn(context->container.read(auth::authSessionProvider)); }));
    EXPECT_TRUE(context->navigations.contains(u"/login"_s));
    const qsizetype attempts = handshakes().size();
    clock.advance(10s);
    vt::waitUntil([] { return false; }, 100);
    EXPECT_EQ(handshakes().size(), attempts);
}

} // namespace

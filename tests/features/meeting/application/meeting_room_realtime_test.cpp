// The meeting-room event socket: its address, the frames it passes on or skips, the 25 s ping, the 2 s
// reconnect, a release that ends the connection at once, the token kept out of the log, its life
// with the watchers and the session (one socket for two watchers, none for room 0, none signed out),
// and the room events' dispatcher table that the room's consumers register with.
// Frame-level rules run against a small server of the test's own; the rest against tools/testservice,
// which also forces the drops of the reliability run.

#include "features/meeting/application/meeting_room_event_socket.h"
#include "features/meeting/application/meeting_room_events.h"
#include "features/meeting/application/meeting_room_realtime_provider.h"
#include "features/meeting/data/meeting_repository.h"
#include "features/auth/application/auth_session.h"
#include "features/auth/auth_test_context.h"

#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/network/http_client.h"
#include "core/realtime/event_socket_url.h"
#include "design_system/widget_test_helpers.h"
#include "support/event_socket_under_test.h"
#include "support/frame_server.h"
#include "support/manual_time_source.h"
#include "support/test_service_suite.h"
#include "support/wait_for.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

using namespace Qt::StringLiterals;
using namespace velmora;
using namespace velmora::meeting;
namespace vt = velmora::testing;
using namespace std::chrono_literals;

namespace {

// The condition is never true, so the wait ends only by its limit of real milliseconds. It gives
// sockets and queued work time to act before a check that something did not happen. The manual
// clock stays where it is: only clock.advance moves the ping and reconnect timers.
void settle(int ms = 50)
{
    vt::waitUntil([] { return false; }, ms);
}

TEST(MeetingRoomRealtimeUrlTest, SchemeHostPortPathAndQueryFollowTheBase)
{
    struct Case
    {
        const char *base;
        const char *token;
        qint64 roomId;
        const char *expected;
    };
    // From the base only scheme, user info, host and port survive; its path, query and fragment
    // are replaced. The second case with room 7 turns https into wss, keeps :8443, and drops
    // /v1/base, ?x=1 and #f before /meeting/ws and the two query items are set.
    const Case cases[] = {
        {"https://api.example.com/api", "abc", 7, "wss://api.example.com/meeting/ws?token=abc&room_id=7"},
        {"https://api.example.com:8443/v1/base?x=1#f", "abc", 7, "wss://api.example.com:8443/meeting/ws?token=abc&room_id=7"},
        {"http://127.0.0.1:18080", "abc", 42, "ws://127.0.0.1:18080/meeting/ws?token=abc&room_id=42"},
        {"HTTPS://example.com/", "abc", 1, "wss://example.com/meeting/ws?token=abc&room_id=1"},
        {"http://user:pw@example.com:81/x", "abc", 3, "ws://user:pw@example.com:81/meeting/ws?token=abc&room_id=3"},
        // Everything that could end or split the value is encoded.
        {"https://example.com", "a+b/c=d&e f#g%", 9,
         "wss://example.com/meeting/ws?token=a%2Bb%2Fc%3Dd%26e%20f%23g%25&room_id=9"},
    };
    for (const Case &c : cases) {
        const QUrl url = meetingRoomRealtimeUrl(QString::fromLatin1(c.base), QString::fromLatin1(c.token), c.roomId);
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), QString::fromLatin1(c.expected)) << c.base;
        const QUrlQuery query(url);
        EXPECT_EQ(query.queryItems().size(), 2);
        // Decoding must give back the exact input. A bare & in the last token would end its value
        // early, and a bare # would push room_id out of the query into the fragment.
        EXPECT_EQ(query.queryItemValue(u"token"_s, QUrl::FullyDecoded), QString::fromLatin1(c.token));
        EXPECT_FALSE(realtime::eventSocketUrlForLog(url).contains(QLatin1String(c.token))) << c.base;
        // Only the case with user:pw puts this to the test. The connection URL keeps the password,
        // as that case expects, so the form meant for the log has to leave it out itself.
        EXPECT_FALSE(realtime::eventSocketUrlForLog(url).contains(u"pw"_s)) << c.base;
    }
}

TEST(MeetingRoomEventsTest, TheTableLetsThroughTheKnownEventsOfTheRoomOnly)
{
    using Kind = MeetingRoomEventKind;
    const auto event = [](const char *name, QJsonValue data) {
        return QJsonObject{{"event", QString::fromLatin1(name)}, {"data", data}};
    };
    const QJsonObject room5{{"room_id", 5}};
    struct Case
    {
        const char *name;
        QJsonObject event;
        // An empty optional means that the event must be turned away.
        std::optional<Kind> kind;
    };
    const Case cases[] = {
        {"closed", event("meeting_closed", room5), Kind::closed},
        {"recording", event("meeting_recording", room5), Kind::recording},
        {"members", event("meeting_members", room5), Kind::members},
        {"room", event("meeting_room", room5), Kind::room},
        {"chat", event("meeting_chat", QJsonObject{{"room_id", 5}, {"message", QJsonObject{{"id", 1}}}}), Kind::chat},
        {"a room id truncated", event("meeting_room", QJsonObject{{"room_id", 5.9}}), Kind::room},
        {"the socket reopened, without a room id", event("meeting_socket_reopened", QJsonObject{}), Kind::reopened},
        {"another room", event("meeting_room", QJsonObject{{"room_id", 6}}), std::nullopt},
        {"a room id as text", event("meeting_room", QJsonObject{{"room_id", "5"}}), std::nullopt},
        {"no room id", event("meeting_closed", QJsonObject{}), std::nullopt},
        {"data that is no object", event("meeting_closed", QJsonArray{5}), std::nullopt},
        {"a name the table does not hold", event("meeting_other", room5), std::nullopt},
        {"no name", QJsonObject{{"data", room5}}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The reader is asked for room 5 throughout. A numeric 5.9 is cut to 5 and passes, while
        // the text "5" is refused rather than converted. The reopened event passes without any
        // room id, since it concerns the connection and not a change in the room.
        const std::optional<MeetingRoomEvent> read = meetingReadRoomEvent(c.event, 5);
        // Asserted rather than expected, because the lines below dereference c.kind as soon as an
        // event was read.
        ASSERT_EQ(read.has_value(), c.kind.has_value());
        if (read) {
            EXPECT_EQ(read->kind, *c.kind);
            EXPECT_EQ(read->data, c.event.value("data").toObject());
        }
    }
}

// One loop of the socket, outside of any provider.
struct LoopUnderTest : vt::EventSocketUnderTest
{
    // The token is a string that would not turn up in a log line by chance; the fixture's TearDown
    // searches the captured lines for its first part.
    explicit LoopUnderTest(const QString &baseUrl)
        : EventSocketUnderTest(meetingRoomRealtimeUrl(baseUrl, u"s3cr3t-t0k3n"_s, 5), meetingRoomEventSocketSettings())
    {
    }
};

// Runs one socket loop against the local frame server under a clock that the test moves by hand.
// Each test holds its LoopUnderTest as a local, so the loop's owner is gone before TearDown looks
// through the log. That way the lines written while connecting, dropping and closing are searched
// for the token as well.
class MeetingRoomEventSocketLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        log::setSink([this](const QString &line) { logged.append(line); });
    }
    void TearDown() override
    {
        // The sink captures this fixture, so it is taken out before the fixture's members are
        // destroyed.
        log::setSink({});
        for (const QString &line : std::as_const(logged))
            EXPECT_FALSE(line.contains(u"s3cr3t"_s)) << line.toStdString();
    }

    vt::ManualTimeSource clock;
    // Declared after the clock it refers to, so it is built later and destroyed earlier; swapping
    // the two would leave it holding a reference to a clock that does not exist.
    async::ScopedTimeSource useClock{clock};
    vt::FrameServer server;
    QStringList logged;
};

TEST_F(MeetingRoomEventSocketLoopTest, OnlyJsonObjectsBecomeEventsAndNothingElseDropsTheConnection)
{
    LoopUnderTest socket(server.baseUrl());
    ASSERT_TRUE(vt::waitUntil([&] { return server.openCount() == 1; }));
    EXPECT_EQ(server.latest()->requestUrl().path(), u"/meeting/ws"_s);
    EXPECT_EQ(server.latest()->requestUrl().query(), u"token=s3cr3t-t0k3n&room_id=5"_s);

    QWebSocket *peer = server.latest();
    peer->sendTextMessage(u"[1,2]"_s);
    peer->sendTextMessage(u"42"_s);
    peer->sendTextMessage(u"\"text\""_s);
    peer->sendTextMessage(u"pong"_s); // not JSON at all: skipped, the connection stays
    // The payload would be a valid event as text; it is skipped because it comes in a binary
    // frame.
    peer->sendBinaryMessage(QByteArray(R"({"event":"meeting_room"})"));
    peer->sendTextMessage(uR"({"event":"meeting_members","data":{"room_id":5}})"_s);
    peer->sendTextMessage(uR"({"no_event":true})"_s); // the socket checks no key
    // Seven frames go out and two become events. Frames keep their order on one connection, so if
    // an earlier one slipped through it would take the first place, and the checks of events[0]
    // and events[1] below would not match.
    ASSERT_TRUE(vt::waitUntil([&] { return socket.events.size() == 2; }));
    settle();
    EXPECT_EQ(socket.events[0].value("data").toObject().value("room_id").toInt(), 5);
    EXPECT_EQ(socket.events[1], (QJsonObject{{"no_event", true}}));
    EXPECT_EQ(server.accepted, 1);
    EXPECT_EQ(server.openCount(), 1);
    // Two seconds is the reconnect wait. If a bad frame had dropped the connection, this step
    // would let the replacement come in and the accepted count would rise to 2.
    clock.advance(2s);
    settle();
    EXPECT_EQ(server.accepted, 1);
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(),
                            [](const QString &line) { return line.contains(u"frame_skipped"_s); }));
}

TEST_F(MeetingRoomEventSocketLoopTest, APingGoesOutEveryTwentyFiveSeconds)
{
    LoopUnderTest socket(server.baseUrl());
    ASSERT_TRUE(vt::waitUntil([&] { return server.openCount() == 1; }));
    // Stops one millisecond short of the interval, so the next step of 1 ms proves that the ping
    // is due at 25000 ms and not before. The further 25 s shows that the timer repeats.
    clock.advance(24999ms);
    settle();
    EXPECT_TRUE(server.received.isEmpty());
    clock.advance(1ms);
    ASSERT_TRUE(vt::waitUntil([&] { return server.received == QStringList{u"ping"_s}; }));
    clock.advance(25s);
    ASSERT_TRUE(vt::waitUntil([&] { return server.received.size() == 2; }));
    EXPECT_EQ(server.received, (QStringList{u"ping"_s, u"ping"_s}));
    EXPECT_EQ(server.accepted, 1);
}

TEST_F(MeetingRoomEventSocketLoopTest, AClosedConnectionIsReplacedTwoSecondsLater)
{
    LoopUnderTest socket(server.baseUrl());
    for (int round = 1; round <= 3; ++round) {
        // Both counts are needed: accepted tells that this round's connection is a new one,
        // openCount that the one before it is gone.
        ASSERT_TRUE(vt::waitUntil([&] { return server.openCount() == 1 && server.accepted == round; }));
        QWebSocket *peer = server.latest();
        peer->close();
        ASSERT_TRUE(vt::waitUntil([peer] { return peer->state() == QAbstractSocket::UnconnectedState; }));
        // The server's side is closed by now, but the client has to notice it too. The reconnect
        // timer starts only then, and an advance made earlier would not count towards its 2 s.
        settle(30);
        // Only the reconnect wait is left: the ping went with the connection.
        ASSERT_EQ(clock.activeTimerCount(), 1);
        // 1999 ms must not bring a connection and the next millisecond must, which fixes the wait
        // at exactly 2 s in each round.
        clock.advance(1999ms);
        settle();
        EXPECT_EQ(server.accepted, round);
        clock.advance(1ms);
    }
    // Three rounds of closing give connections 2, 3 and 4. The first opening is silent, so four
    // connections make three reopened events.
    ASSERT_TRUE(vt::waitUntil([&] { return server.accepted == 4 && server.openCount() == 1; }));
    // Each reopening, not the first opening, tells the stream that events may have been missed.
    ASSERT_TRUE(vt::waitUntil([&] { return socket.events.size() == 3; }));
    for (const QJsonObject &event : std::as_const(socket.events))
        EXPECT_EQ(event, (QJsonObject{{"event", "meeting_socket_reopened"}, {"data", QJsonObject()}}));
}

// Released while waiting for a frame, the socket closes and the ping stops at once; nothing more arrives.
TEST_F(MeetingRoomEventSocketLoopTest, AReleasedLoopClosesItsSocketAndStopsPingingAtOnce)
{
    LoopUnderTest socket(server.baseUrl());
    ASSERT_TRUE(vt::waitUntil([&] { return server.openCount() == 1; }));
    socket.loop->dispose();
    // Checked straight after dispose, with no turn of the event loop between, so the timers must
    // be stopped within the call itself and not by the close that follows later.
    EXPECT_EQ(clock.activeTimerCount(), 0);
    ASSERT_TRUE(vt::waitUntil([&] { return server.openCount() == 0; }));
    // Long enough for two pings and many reconnect waits, had either timer outlived the release.
    clock.advance(60s);
    settle();
    EXPECT_TRUE(server.received.isEmpty());
    EXPECT_EQ(server.accepted, 1);
    // Deletion asked for with deleteLater waits for a posted event. Sending such events here
    // completes it, so that the guarded pointer can be seen to turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(socket.loop.isNull());
}

// The stream as the pages use it: the provider family, the session, tools/testservice.
class MeetingRoomRealtimeProviderTest : public vt::TestServiceSuite
{
protected:
    // The sink goes in before the sign-in so that its log lines are captured too. Alice creates
    // the room and both members join it, and the recorded requests are cleared last, which lets
    // handshakes() count only the sockets that the test itself opens.
    void SetUp() override
    {
        TestServiceSuite::SetUp();
        log::setSink([this](const QString &line) { logged.append(line); });
        context = std::make_unique<vt::AuthTestContext>(service->baseUrl());
        signIn();
        bob = MeetingRepository(clientFor(vt::kBob));
        room = vt::waitFor(repository().createRoom({}, u"public_password"_s, u"video"_s, std::nullopt, u"t"_s, false));
        vt::waitFor(repository().joinRoom(room.id, std::nullopt));
        vt::waitFor(bob.joinRoom(room.id, std::nullopt));
        vt::waitFor(service->clearRequests());
    }
    void TearDown() override
    {
        // Subscriptions go before the container they listen on. The sink stays in place through
        // the short wait, so that lines logged while the socket closes are searched as well, for
        // the token of each sign-in and not just the latest.
        subscriptions.clear();
        context.reset();
        settle(20);
        log::setSink({});
        for (const QString &line : std::as_const(logged)) {
            for (const QString &token : std::as_const(tokens))
                EXPECT_FALSE(line.contains(token)) << line.toStdString();
        }
    }

    // Logs in on its own, apart from the container's session. Bob can therefore go on changing the
    // room while alice is signed out or her socket is down.
    std::shared_ptr<network::HttpClient> clientFor(const vt::SeedUser &user)
    {
        network::HttpClientOptions options;
        options.baseUrl = service->baseUrl();
        const QString token = vt::waitFor(
            service->login(QString::fromLatin1(user.userName), QString::fromLatin1(user.password)));
        options.defaultHeaders.append({"Authorization", "Bearer " + token.toLatin1()});
        return network::HttpClient::create(options);
    }

    void signIn()
    {
        const QString token = vt::waitFor(service->login(u"alice"_s, u"alice-password"_s));
        vt::waitFor(context->container.notifier(auth::authSessionProvider).signIn(token, std::nullopt));
        // Appended on every sign-in, so tokens.last() belongs to the current session while the
        // earlier ones stay available for the log check in TearDown.
        tokens.append(token);
    }

    MeetingRepository repository() { return context->container.read(meetingRepositoryProvider); }

    // A watcher of the room's stream; its events land in `events`.
    void watch(qint64 roomId, QList<QJsonObject> *into)
    {
        subscriptions.push_back(std::make_unique<state::Subscription>(context->container.listen(
            meetingRoomRealtimeStreamProvider(roomId), [into](const state::AsyncValue<QJsonObject> &value) {
                // Loading states and states without a value are passed over, so the list grows
                // only by delivered events and its size can be compared exactly.
                if (!value.isLoading() && value.hasValue())
                    into->append(*value.value());
            })));
    }

    // The service records a socket opening under the method name WEBSOCKET. Counting these also
    // finds connections that have closed since, which the count of open sockets cannot show.
    QList<vt::RecordedRequest> handshakes()
    {
        QList<vt::RecordedRequest> out;
        for (const vt::RecordedRequest &request : vt::waitFor(service->requests()))
            if (request.method == "WEBSOCKET")
                out.append(request);
        return out;
    }

    // Counted by the service, not by the client: 0 means that the close has arrived there, and 1
    // that the new connection is accepted.
    int aliceSockets() { return vt::waitFor(service->meetingSockets()).openFor(room.id, vt::kAlice.id); }

    vt::ManualTimeSource clock;
    async::ScopedTimeSource useClock{clock};
    std::unique_ptr<vt::AuthTestContext> context;
    std::vector<std::unique_ptr<state::Subscription>> subscriptions;
    // Holds no client until SetUp assigns one that is signed in as bob.
    MeetingRepository bob{nullptr};
    MeetingRoom room;
    QStringList tokens;
    QStringList logged;
};

TEST_F(MeetingRoomRealtimeProviderTest, TwoWatchersShareOneSocketAndBothHearTheRoom)
{
    QList<QJsonObject> page;
    QList<QJsonObject> sheet;
    watch(room.id, &page);
    watch(room.id, &sheet);
    ASSERT_TRUE(vt::waitUntil([&] { return aliceSockets() == 1; }));
    const QList<vt::RecordedRequest> opened = handshakes();
    // Both watchers were added before the first wait, so one handshake shows that the second
    // joined the existing socket instead of opening its own.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].path, u"/meeting/ws"_s);
    EXPECT_EQ(opened[0].query, u"token=%1&room_id=%2"_s.arg(tokens.last()).arg(room.id));

    vt::waitFor(bob.raiseHand(room.id));
    const MeetingChatMessageRow sent = vt::waitFor(bob.sendMeetingChatMessage(room.id, u"m1"_s, u"你好"_s));
    ASSERT_TRUE(vt::waitUntil([&] { return page.size() == 2 && sheet.size() == 2; }));
    EXPECT_EQ(page[0].value("event").toString(), u"meeting_members"_s);
    EXPECT_EQ(page[0].value("data").toObject().value("room_id").toInteger(), room.id);
    EXPECT_EQ(page[1].value("event").toString(), u"meeting_chat"_s);
    // The message carried by the event must equal the row that bob got back from sending it, the
    // non-ASCII text included.
    EXPECT_EQ(MeetingChatMessageRow::fromJson(page[1].value("data").toObject().value("message").toObject()), sent);
    EXPECT_EQ(sheet, page);

    // The first watcher leaves: the socket stays for the second; the last one closes it at once.
    subscriptions.erase(subscriptions.begin());
    settle(100);
    EXPECT_EQ(aliceSockets(), 1);
    subscriptions.clear();
    ASSERT_TRUE(vt::waitUntil([&] { return aliceSockets() == 0; }));
    // Passes both the 2 s reconnect wait and the 25 s ping, so a loop that had survived its last
    // watcher would show up as a second handshake.
    clock.advance(30s);
    settle();
    EXPECT_EQ(handshakes().size(), 1);
    EXPECT_EQ(vt::waitFor(service->meetingSockets()).mostAtOnce, 1);
}

TEST_F(MeetingRoomRealtimeProviderTest, ARegistrationHearsItsRoomThroughTheTableAndHoldsTheSocket)
{
    QList<MeetingRoomEventKind> heard;
    // No watch() is made here: the registration alone keeps the stream alive, which is why
    // cancelling it below brings the socket count to 0.
    realtime::Registration registration = meetingListenToRoomEvents(
        context->container, room.id, [&](const MeetingRoomEvent &event) { heard.append(event.kind); });
    ASSERT_TRUE(vt::waitUntil([&] { return aliceSockets() == 1; }));
    vt::waitFor(bob.raiseHand(room.id));
    ASSERT_TRUE(vt::waitUntil([&] { return heard.size() == 1; }));
    EXPECT_EQ(heard[0], MeetingRoomEventKind::members);

    registration.cancel();
    ASSERT_TRUE(vt::waitUntil([&] { return aliceSockets() == 0; }));
    // A change made after the cancel must leave the list at one entry.
    vt::waitFor(bob.lowerHand(room.id));
    settle(100);
    EXPECT_EQ(heard.size(), 1);
}

TEST_F(MeetingRoomRealtimeProviderTest, RoomZeroOpensNothing)
{
    QList<QJsonObject> events;
    watch(0, &events);
    // Negative ids are treated like 0. The 10 s that follow would cover several reconnect waits,
    // so a delayed attempt would be recorded too.
    watch(-3, &events);
    settle(200);
    clock.advance(10s);
    settle();
    EXPECT_TRUE(handshakes().isEmpty());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(MeetingRoomRealtimeProviderTest, SignOutEndsTheStreamAndSignInOpensANewSocket)
{
    QList<QJsonObject> events;
    watch(room.id, &events);
    ASSERT_TRUE(vt::waitUntil([&] { return aliceSockets() == 1; }));

    // The subscription from watch() is left in place over the sign-out. The later signIn() has to
    // revive the stream for that same watcher, with no new call to watch().
    vt::waitFor(context->container.notifier(auth::authSessionProvider).signOut());
    ASSERT_TRUE(vt::waitUntil([&] { return aliceSockets() == 0; }));
    vt::waitFor(bob.raiseHand(room.id));
    clock.advance(10s);
    settle(200);
    EXPECT_EQ(handshakes().size(), 1);
    EXPECT_TRUE(events.isEmpty());

    signIn();
    ASSERT_TRUE(vt::waitUntil([&] { return aliceSockets() == 1; }));
    const QList<vt::RecordedRequest> opened = handshakes();
    ASSERT_EQ(opened.size(), 2);
    // The new socket must carry the new session's token; a URL kept from before the sign-out would
    // fail here.
    EXPECT_EQ(QUrlQuery(opened[1].query).queryItemValue(u"token"_s), tokens.last());
    vt::waitFor(bob.lowerHand(room.id));
    // The raising done while signed out was never delivered, as checked above, so the single event
    // awaited is for the lowering.
    ASSERT_TRUE(vt::waitUntil([&] { return events.size() == 1; }));
}

// The service drops the socket 100 times while bob keeps changing his hand. Each change made while the
// socket is away is lost to the stream but shows in the members list reloaded after the reconnect;
// every change made after a reconnect arrives on the stream, once; no room ever has two sockets.
TEST_F(MeetingRoomRealtimeProviderTest, TheStreamSurvivesAHundredForcedDrops)
{
    constexpr int kDrops = 100;
    QList<QJsonObject> events;
    watch(room.id, &events);
    ASSERT_TRUE(vt::waitUntil([&] { return aliceSockets() == 1; }));

    const auto reopenings = [&] {
        return std::count_if(events.cbegin(), events.cend(), [](const QJsonObject &event) {
            return event.value("event").toString() == u"meeting_socket_reopened"_s;
        });
    };
    // Measures real time for the printed figures only; the reconnect waits run on the manual
    // clock.
    QElapsedTimer elapsed;
    elapsed.start();
    bool raised = false;
    int delivered = 0;
    int recoveredByReload = 0;
    int reconnectWaits = 0;
    // Flips the flag before the call, so `raised` is the state the service should hold once the
    // call is done. Two toggles a round bring it back to false: up while connected, down in the
    // gap.
    const auto toggleHand = [&] {
        raised = !raised;
        vt::waitFor(raised ? bob.raiseHand(room.id) : bob.lowerHand(room.id));
    };
    const auto bobsHandInList = [&] {
        for (const MeetingMemberRow &row : vt::waitFor(repository().listMeetingMembers(room.id)).members)
            if (row.userId == vt::kBob.id)
                return row.handRaised;
        // Reported as a failure of its own, because the false returned below would otherwise read
        // as a lowered hand.
        ADD_FAILURE() << "bob is not listed";
        return false;
    };

    for (int drop = 1; drop <= kDrops; ++drop) {
        SCOPED_TRACE(drop);
        // A change while connected arrives on the stream.
        const qsizetype before = events.size();
        toggleHand();
        ASSERT_TRUE(vt::waitUntil([&] { return events.size() == before + 1; }));
        EXPECT_EQ(events.last().value("event").toString(), u"meeting_members"_s);
        if (drop > 1) {
            // The reopening before it was told, so that the page reads what it missed.
            EXPECT_EQ(events[before - 1].value("event").toString(), u"meeting_socket_reopened"_s);
        }
        ++delivered;

        ASSERT_EQ(vt::waitFor(service->dropMeetingSockets(room.id, vt::kAlice.id)), 1);
        // The change must fall into the gap. Toggling before the service sees no socket for alice
        // could still deliver it and upset the count of events.
        ASSERT_TRUE(vt::waitUntil([&] { return aliceSockets() == 0; }));
        toggleHand(); // lost to the stream: nobody is connected

        // Back 2 s later (the client may still be seeing the close: then the next 2 s).
        int waits = 0;
        // An advance made before the client has noticed the close is spent without effect, since
        // no reconnect timer is running yet. The loop then tries another 2 s, up to five times,
        // and the assertion after it fails if none of them brought the socket back.
        while (aliceSockets() == 0 && waits < 5) {
            settle(20);
            clock.advance(2s);
            ++waits;
            vt::waitUntil([&] { return aliceSockets() == 1; }, 200);
        }
        reconnectWaits += waits;
        ASSERT_EQ(aliceSockets(), 1);
        // Waiting for the reopened event keeps the rounds apart: the next round takes
        // events.size() as its base, and a late reopening would be taken for the hand change.
        ASSERT_TRUE(vt::waitUntil([&] { return reopenings() == drop; }));
        // The page reloads on reconnect and sees the change it missed.
        const bool listed = bobsHandInList();
        EXPECT_EQ(listed, raised);
        recoveredByReload += listed == raised;
    }
    const qsizetype before = events.size();
    toggleHand();
    ASSERT_TRUE(vt::waitUntil([&] { return events.size() == before + 1; }));
    ++delivered;
    settle(100);
    EXPECT_EQ(reopenings(), kDrops);

    const vt::MeetingSocketCounts sockets = vt::waitFor(service->meetingSockets());
    EXPECT_EQ(sockets.mostAtOnce, 1);
    EXPECT_EQ(sockets.openFor(room.id, vt::kAlice.id), 1);
    // Each round adds one members event and one reopening, and the last toggle adds one more: 201
    // events less 100 reopenings leaves 101 delivered.
    EXPECT_EQ(events.size() - reopenings(), delivered); // nothing twice, nothing from the gaps
    EXPECT_EQ(delivered, kDrops + 1);
    EXPECT_EQ(recoveredByReload, kDrops);
    // The first connection plus one for each drop; an extra attempt in any round would push the
    // count above 101.
    EXPECT_EQ(handshakes().size(), kDrops + 1);
    std::cout << "[ figures  ] drops=" << kDrops << " reconnects=" << handshakes().size() - 1
              << " events_after_reconnect_delivered=" << delivered << "/" << kDrops + 1
              << " gap_changes_seen_on_reload=" << recoveredByReload << "/" << kDrops
              << " most_sockets_per_room=" << sockets.mostAtOnce << " reconnect_waits_of_2s=" << reconnectWaits
              << " wall_ms=" << elapsed.elapsed() << std::endl;
}

} // namespace

#pragma once

// The in-meeting controller's tests: a signed-in client container against the test service (rooms made
// and changed straight on the service by any seeded user), scripted meeting peers, the room's events fed
// by the test, dialogs answered by the test, navigation recorded, and a manual clock. Every log line is
// kept and shown when a test fails.

#include "features/im/application/im_state_test_context.h"

#include "features/meeting/application/meeting_room_event_socket.h"
#include "features/meeting/application/meeting_room_realtime_provider.h"
#include "features/meeting/application/room/meeting_room_controller.h"
#include "features/meeting/application/room/meeting_room_peer.h"
#include "features/meeting/data/meeting_repository.h"
#include "features/meeting/in_call/meeting_top_bar_input.h"

#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/network/http_client.h"
#include "support/active_language.h"
#include "support/manual_time_source.h"

#include "fake_room_peer.h"

#include <QJsonDocument>
#include <QSignalSpy>

namespace velmora::testing {

using namespace std::chrono_literals;
namespace mt = velmora::meeting;

class MeetingRoomSuite : public ImStateSuite
{
protected:
    void SetUp() override
    {
        if (!realClock)
            scopedClock.emplace(clock);
        ImStateSuite::SetUp();
        log::setSink([this](const QString &line) { logLines.append(line); });
        container().set(mt::meetingRoomPeerFactoryProvider, [this](const webrtc::ImSfuSession &session) {
            sessions.append(session);
            auto peer = std::make_shared<FakeRoomPeer>();
            peer->holdConnect = holdConnect;
            peer->flowing = newPeersFlowing;
            peers.push_back(peer);
            return std::shared_ptr<mt::MeetingRoomPeer>(peer);
        });
    }

    void TearDown() override
    {
        if (controller) {
            for (const auto &peer : peers)
                peer->disposeRelease->complete(true);
            controller->pageDisposed();
            EXPECT_TRUE(eventually([&] { return releases->count() == 1; }));
        }
        controller.reset();
        EXPECT_TRUE(runQueuedTurns());
        log::setSink({});
        if (::testing::Test::HasFailure()) {
            for (const QString &line : std::as_const(logLines))
                qInfo("%s", qPrintable(line));
        }
        ImStateSuite::TearDown();
    }

    // The repository of a seeded user, straight to the service.
    static mt::MeetingRepository repositoryOf(const SeedUser &user)
    {
        network::HttpClientOptions options;
        options.baseUrl = service->baseUrl();
        const QString token = testing::waitFor(service->login(QString::fromLatin1(user.userName), QString::fromLatin1(user.password)));
        options.defaultHeaders.append({"Authorization", "Bearer " + token.toLatin1()});
        return mt::MeetingRepository(network::HttpClient::create(options));
    }

    // A room of `host` (who joins it, as the pre-join does), without a call.
    static mt::MeetingRoom createRoom(const SeedUser &host, const QString &mode = QStringLiteral("video"))
    {
        const mt::MeetingRepository meetings = repositoryOf(host);
        const mt::MeetingRoom room = testing::waitFor(meetings.createRoom({}, QStringLiteral("public_password"), mode,
                                                                 std::nullopt, QStringLiteral("周会"), false));
        testing::waitFor(meetings.joinRoom(room.id, std::nullopt));
        return room;
    }
    static void join(const SeedUser &user, qint64 roomId) { testing::waitFor(repositoryOf(user).joinRoom(roomId, std::nullopt)); }
    static QString startCall(const SeedUser &host, qint64 roomId) { return testing::waitFor(repositoryOf(host).startCall(roomId)); }

    // Makes the service refuse `method` on `path` with `status` and the message, `times` times (-1: always).
    static void refuse(const QString &path, const QByteArray &method, int status, const QString &message, int times = -1)
    {
        ServiceRule rule;
        rule.path = path;
        rule.method = method;
        rule.status = status;
        rule.body = QJsonObject{{QStringLiteral("message"), message}};
        rule.times = times;
        testing::waitFor(service->addRule(rule));
    }

    mt::MeetingInCallRouteArgs argsFor(const mt::MeetingRoom &room, bool mic = true, bool cam = true,
                                       mt::MeetingCallMode mode = mt::MeetingCallMode::video)
    {
        mt::MeetingInCallRouteArgs args;
        args.roomId = room.id;
        args.roomCode = room.roomCode;
        args.title = room.topic;
        args.linkPreferredMode = mode;
        args.startMic = mic;
        args.startCam = cam;
        return args;
    }

    // The controller of a page opened for the room; its events come from the test.
    void open(const mt::MeetingInCallRouteArgs &args)
    {
        container().overrideWith(mt::meetingRoomRealtimeStreamProvider(args.roomId),
                                 state::StreamProvider<QJsonObject>([this](state::Ref, state::StreamSink<QJsonObject> sink) {
                                     events = std::make_unique<state::StreamSink<QJsonObject>>(sink);
                                 }));
        controller = mt::MeetingRoomController::create(container(), args, hooks());
        startups = std::make_unique<QSignalSpy>(controller.get(), &mt::MeetingRoomController::startupEnded);
        releases = std::make_unique<QSignalSpy>(controller.get(), &mt::MeetingRoomController::released);
    }
    void openAndStart(const mt::MeetingInCallRouteArgs &args)
    {
        open(args);
        controller->start();
    }
    // Opens the room and waits until the start-up has ended.
    void connectTo(const mt::MeetingInCallRouteArgs &args)
    {
        openAndStart(args);
        waitForStartup();
    }
    void waitForStartup() { ASSERT_TRUE(eventually([&] { return startups->count() == 1; })); }
    // The page's end, and the media and renderers released after it.
    void endPage()
    {
        controller->pageDisposed();
        ASSERT_TRUE(eventually([&] { return releases->count() == 1; }));
    }

    mt::MeetingRoomHooks hooks()
    {
        mt::MeetingRoomHooks made;
        made.confirmConnect = [this]() -> QCoro::Task<bool> {
            ++consentAsked;
            co_return consent;
        };
        made.confirmLeave = [this]() -> QCoro::Task<bool> { co_return leaveAnswer; };
        made.chooseHostLeave = [this](bool canTransfer) -> QCoro::Task<mt::MeetingHostLeaveChoice> {
            transferOffered.append(canTransfer);
            co_return hostChoice;
        };
        made.pickTransferTarget = [this](QList<mt::MeetingMemberRow> candidates) -> QCoro::Task<std::optional<qint64>> {
            transferCandidates = candidates;
            co_return transferPick;
        };
        made.confirmDismissRoom = [this]() -> QCoro::Task<bool> { co_return dismissAnswer; };
        made.showNotice = [this](const QString &text) { notices.append(text); };
        made.popPage = [this] {
            ++popsTried;
            return canPop;
        };
        made.showEnded = [this](const mt::MeetingEndedRouteArgs &args) { ended.append(args); };
        made.goTo = [this](const QString &location) { wentTo.append(location); };
        made.pushAbove = [this](const QString &location) { pushedAbove.append(location); };
        if (createRenderer)
            made.createRenderer = createRenderer;
        return made;
    }

    void sendEvent(const QString &name, QJsonObject data)
    {
        ASSERT_TRUE(events);
        events->add(QJsonObject{{QStringLiteral("event"), name}, {QStringLiteral("data"), data}});
        ASSERT_TRUE(runQueuedTurns());
    }
    void sendRoomEvent(const QString &name, qint64 roomId) { sendEvent(name, {{QStringLiteral("room_id"), roomId}}); }

    FakeRoomPeer &peer() { return *peers.back(); }

    // What the page's top bar says now (its status line, the failure under it, the rejoin button), worked
    // out from the controller as the page does.
    mt::MeetingTopBarLines topBar() const { return mt::meetingTopBarLines(mt::meetingTopBarInput(*controller, 1)); }

    // Runs a poll through the room's members event and waits until it has been answered.
    void pollNow(qint64 roomId)
    {
        const int before = roomRequests(roomId, QStringLiteral("/members"), "GET");
        sendRoomEvent(QStringLiteral("meeting_members"), roomId);
        ASSERT_TRUE(eventually([&] { return roomRequests(roomId, QStringLiteral("/members"), "GET") > before; }));
        afterEarlierRequests();
    }

    // Whether the 45 s poll still runs: the clock moves on by its period (a running poll starts reading
    // the room on the next turns), then a later request of the client's own has been answered. Moves the
    // clock.
    bool roomPollTicks(qint64 roomId)
    {
        const int before = roomRequests(roomId, QString(), "GET");
        clock.advance(mt::MeetingRoomState::kRoomPollPeriod);
        runQueuedTurns();
        afterEarlierRequests();
        return roomRequests(roomId, QString(), "GET") > before;
    }

    // The requests to the room's path ending in `suffix` ("" for the room itself), with `method`.
    int roomRequests(qint64 roomId, const QString &suffix, QByteArrayView method)
    {
        return int(requestsTo(QStringLiteral("/meeting/rooms/%1%2").arg(roomId).arg(suffix), method).size());
    }

    // The flow log's events, in order.
    QStringList flowEvents() const
    {
        QStringList found;
        for (const QString &line : logLines) {
            const int at = line.indexOf(u"[meeting_in_call] flow#");
            if (at < 0)
                continue;
            const QStringList words = line.mid(at).split(u' ');
            if (words.size() > 2)
                found.append(words[2]);
        }
        return found;
    }

    // Moves the clock in steps until `predicate` holds (timers and the requests they start get their turns).
    bool advanceUntil(std::function<bool()> predicate, std::chrono::milliseconds step, int steps)
    {
        for (int i = 0; i < steps; ++i) {
            if (predicate())
                return true;
            clock.advance(step);
            runQueuedTurns();
        }
        return eventually(predicate, 2000);
    }

    ActiveLanguage english{"en-US"};
    // The clock of the controller's timers, moved by the test; a suite of real media sets realClock in
    // its constructor and keeps the system's.
    bool realClock = false;
    ManualTimeSource clock;
    std::optional<async::ScopedTimeSource> scopedClock;
    QStringList logLines;
    std::shared_ptr<mt::MeetingRoomController> controller;
    std::unique_ptr<QSignalSpy> startups;
    std::unique_ptr<QSignalSpy> releases;
    std::unique_ptr<state::StreamSink<QJsonObject>> events;
    std::vector<std::shared_ptr<FakeRoomPeer>> peers;
    // Whether media flow on the peers made from now on.
    bool newPeersFlowing = true;
    QList<webrtc::ImSfuSession> sessions;
    bool holdConnect = false;

    // Answers of the dialogs, and what the controller asked.
    bool consent = true;
    int consentAsked = 0;
    bool leaveAnswer = true;
    mt::MeetingHostLeaveChoice hostChoice = mt::MeetingHostLeaveChoice::cancel;
    QList<bool> transferOffered;
    std::optional<qint64> transferPick;
    QList<mt::MeetingMemberRow> transferCandidates;
    bool dismissAnswer = true;
    bool canPop = false;
    int popsTried = 0;
    std::function<QCoro::Task<webrtc::VideoRenderer *>()> createRenderer;

    QStringList notices;
    QList<mt::MeetingEndedRouteArgs> ended;
    QStringList wentTo;
    QStringList pushedAbove;
};

} // namespace velmora::testing

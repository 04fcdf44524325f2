// What happens to a meeting of three as people do what they do in one, ten times over: a member comes in, turns
// her camera on and her microphone on for the first time, another turns his camera off and on, and she leaves
// with both on. Each is a renegotiation or a departure that the others' clients must not take for a loss of
// their own connection.

#include "meeting_clients_suite.h"

#include "support/sfu_wire.h"

#include <QJsonObject>

#include <array>
#include <chrono>
#include <cstdio>
#include <set>

using namespace velmora;
using namespace velmora::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace velmora::meeting_renegotiations_test {
namespace {

constexpr int kRounds = 10;
// Frames of a picture that must keep moving at the end of each round: at 15 a second, longer than the
// clients take to call a silence a loss (about 3 to 5 s).
constexpr int kFramesThatKeepMoving = 100;

bool saysLost(const QString &line)
{
    return line == u"连接已中断，正在恢复…"_s || line == u"Connection lost, reconnecting…"_s;
}

class MeetingRenegotiationsTest : public MeetingClientsSuite
{
protected:
    static QString statusLine(ChatClientProcess &viewer) { return valueOf(viewer.run(u"meeting-state"_s), u"status"_s); }
    static QString membersOf(ChatClientProcess &viewer) { return valueOf(viewer.run(u"meeting-state"_s), u"members"_s); }
};

// Alice hosts with her camera on; Bob is in with his camera on; only Carol's microphone carries a tone. Each round
// Carol joins by number through the
// password dialog (her microphone off), turns her camera on, then her microphone (her client makes its track
// then), Bob turns his camera off and on, and Carol leaves. Nobody's page says the connection is lost, no client
// logs a loss or restores its connection, and every member keeps the one SFU session and socket of each join
// (a replaced peer connection would ask for a new one).
TEST_F(MeetingRenegotiationsTest, TenRoundsOfAJoinAFirstUnmuteACameraOffAndOnAndALeaveLoseNothing)
{
    auto alice = person(kAlice, false);
    auto bob = person(kBob, false);
    auto carol = person(kCarol, true);
    const StartedMeeting meeting = host(*alice);
    joinsByInvitation(*bob, meeting);
    bob->run(u"meeting-camera on"_s, kStep);
    const QString aliceAndBob = u"%1 %2"_s.arg(kAlice.id).arg(kBob.id);
    const QString everyone = u"%1 %2 %3"_s.arg(kAlice.id).arg(kBob.id).arg(kCarol.id);
    const std::array<ChatClientProcess *, 3> pages{alice.get(), bob.get(), carol.get()};
    const auto noPageSaysLost = [&](const char *when, bool carolIn = true) {
        for (ChatClientProcess *page : pages) {
            if (page == carol.get() && !carolIn)
                continue;
            const QString line = statusLine(*page);
            EXPECT_FALSE(saysLost(line)) << when << ": " << qPrintable(line);
        }
    };

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        joinsByNumber(*carol, meeting);
        ASSERT_TRUE(eventually([&] { return membersOf(*alice) == everyone && membersOf(*bob) == everyone; }, kStep));
        carol->run(u"meeting-camera on"_s, kStep);
        for (ChatClientProcess *viewer : {alice.get(), bob.get()})
            EXPECT_NO_THROW(seesVideo(*viewer, kCarol));
        EXPECT_NO_THROW(seesVideo(*carol, kAlice));
        EXPECT_NO_THROW(seesVideo(*carol, kBob));

        carol->run(u"meeting-mic on"_s, kStep);
        EXPECT_NO_THROW(alice->run(u"meeting-speaking %1"_s.arg(kCarol.id), kStep)) << "her tone reaches alice";
        noPageSaysLost("after carol's first unmute");

        bob->run(u"meeting-camera off"_s, kStep);
        bob->run(u"meeting-camera on"_s, kStep);
        EXPECT_NO_THROW(seesVideo(*alice, kBob));
        EXPECT_NO_THROW(seesVideo(*carol, kBob));
        noPageSaysLost("after bob's camera went off and on");

        carol->run(u"meeting-leave-room"_s, kStep);
        ASSERT_TRUE(eventually([&] { return membersOf(*alice) == aliceAndBob && membersOf(*bob) == aliceAndBob; }, kStep));
        // The two who stay keep seeing each other for longer than a loss takes to be called.
        alice->post(u"meeting-video %1 %2"_s.arg(kBob.id).arg(kFramesThatKeepMoving));
        bob->post(u"meeting-video %1 %2"_s.arg(kAlice.id).arg(kFramesThatKeepMoving));
        EXPECT_NO_THROW(alice->finish(kStep));
        EXPECT_NO_THROW(bob->finish(kStep));
        noPageSaysLost("after carol left", false);
        carol->run(u"back"_s);
    }

    for (ChatClientProcess *page : pages) {
        EXPECT_EQ(page->logLinesWith(u"media_lost"_s), QStringList());
        EXPECT_EQ(page->logLinesWith(u"sfu_session_restore"_s), QStringList());
    }
    // One session of alice's and of bob's, one of carol's per join; each one socket; every socket opened by an
    // offer.
    const QList<QJsonObject> sockets = velmora::testing::waitFor(service->sfuSockets());
    std::map<qint64, std::set<int>> sessions;
    for (const QJsonObject &socket : sockets) {
        sessions[socket.value(u"user_id"_s).toInteger()].insert(socket.value(u"session"_s).toInt());
        EXPECT_EQ(socket.value(u"attach"_s).toInt(), 1)
            << "user " << socket.value(u"user_id"_s).toInteger() << " session " << socket.value(u"session"_s).toInt();
    }
    EXPECT_EQ(sessions[kAlice.id].size(), 1u);
    EXPECT_EQ(sessions[kBob.id].size(), 1u);
    EXPECT_EQ(sessions[kCarol.id].size(), std::size_t(kRounds));
    EXPECT_EQ(socketsNotOpenedByAnOffer(sockets), QStringList());
}

} // namespace
} // namespace velmora::meeting_renegotiations_test

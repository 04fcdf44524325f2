// The meeting under the SFU's faults: one member's SFU socket dropped five times and their room event
// socket once; the meeting goes on with the media back each time. An SFU that stops answering offers as
// every socket drops: the pages say the connection is lost, never say connected for long over a picture
// that stands still, and the media come back once it answers again. A member who joins while the SFU's
// handshakes stall gets the media once they are answered again. (A member away from the SFU for a while:
// meeting_member_away_test.cpp.)

#include "meeting_clients_suite.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <utility>

using namespace velmora;
using namespace velmora::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class MeetingSfuFaultsTest : public MeetingClientsSuite
{
protected:
    // One viewer's page and the other member's picture on it, followed every 100 ms: when it first said the connection
    // is lost, the longest it said connected while the picture stood still, and when the picture moved again after
    // `since` with the page saying connected.
    struct PageWatch
    {
        ChatClientProcess *viewer;
        const char *name;
        qint64 other;
        std::optional<double> lostAfter;
        std::optional<quint64> lastFrames;
        std::optional<std::chrono::steady_clock::time_point> stillSince;
        double longestConnectedStill = 0;
        quint64 movedSince = 0;
        std::optional<double> backAfter;

        void look(std::chrono::steady_clock::time_point began,
                  std::optional<std::chrono::steady_clock::time_point> since)
        {
            const QString line = statusLine(*viewer);
            const std::optional<quint64> frames = stageFrames(*viewer).value(other);
            const std::optional<quint64> previous = std::exchange(lastFrames, frames);
            // A renderer made again counts from its start.
            const quint64 moved = frames && previous ? (*frames >= *previous ? *frames - *previous : *frames) : 0;
            if (!lostAfter && saysLost(line))
                lostAfter = secondsSince(began);
            const bool connected = saysConnected(line);
            if (!connected || moved > 0) {
                stillSince.reset();
            } else {
                if (!stillSince)
                    stillSince = std::chrono::steady_clock::now();
                longestConnectedStill = std::max(longestConnectedStill, secondsSince(*stillSince));
            }
            if (since)
                movedSince += moved;
            if (since && !backAfter && connected && movedSince >= 20)
                backAfter = secondsSince(*since);
        }
    };

    // How often the user's SFU session of the meeting's call has had a socket attached.
    static int attaches(const SeedUser &user)
    {
        for (const QJsonObject &session : velmora::testing::waitFor(service->sfuSessions())) {
            if (session.value(u"user_id"_s).toInteger() == user.id && !session.value(u"bot"_s).toBool())
                return session.value(u"attaches"_s).toInt();
        }
        return 0;
    }
};

TEST_F(MeetingSfuFaultsTest, AMemberWhoseSocketsDropGetsTheMediaBackEachTime)
{
    auto alice = person(kAlice, false);
    auto bob = person(kBob, false);
    auto carol = person(kCarol, false);
    const StartedMeeting meeting = host(*alice);
    joinsByInvitation(*bob, meeting);
    joinsByNumber(*carol, meeting);
    bob->run(u"meeting-camera on"_s, kStep);
    carol->run(u"meeting-camera on"_s, kStep);

    // Media both ways between Bob and the others, counted from now.
    const auto mediaFlows = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_NO_THROW(seesVideo(*alice, kBob));
        EXPECT_NO_THROW(seesVideo(*carol, kBob));
        EXPECT_NO_THROW(seesVideo(*bob, kAlice));
        EXPECT_NO_THROW(seesVideo(*bob, kCarol));
    };
    mediaFlows("before any drop");

    for (int drop = 1; drop <= 5; ++drop) {
        const int attached = attaches(kBob);
        const QJsonObject dropped = velmora::testing::waitFor(service->sfuControl(u"drop"_s, {{u"user_id"_s, kBob.id}}));
        ASSERT_GE(dropped.value(u"dropped"_s).toInt(), 1) << "drop " << drop;
        // Bob's client has opened its SFU socket again: the media checked now came after the drop.
        ASSERT_TRUE(eventually([&] { return attaches(kBob) > attached; }, kStep)) << "drop " << drop;
        mediaFlows(qPrintable(u"after SFU drop %1"_s.arg(drop)));
    }

    // Bob's room event socket: it comes back, and what happens in the room reaches him again.
    bob->run(u"meeting-chat"_s, kStep); // the panel open, so that new messages arrive only as events
    ASSERT_EQ(velmora::testing::waitFor(service->dropMeetingSockets(meeting.roomId, kBob.id)), 1);
    EXPECT_TRUE(eventually([&] { return velmora::testing::waitFor(service->meetingSockets()).openFor(meeting.roomId, kBob.id) == 1; }, kStep))
        << "Bob's room event socket did not come back";
    const QString after = u"after the drop %1"_s.arg(QRandomGenerator::global()->generate());
    carol->run(u"meeting-chat-send "_s + after, kStep);
    EXPECT_NO_THROW(bob->run(u"meeting-chat "_s + after, std::chrono::seconds(15)));
    mediaFlows("after the event socket's drop");

    EXPECT_EQ(valueOf(bob->run(u"meeting-state"_s), u"connected"_s), u"1"_s);
}

// The SFU stops answering offers and every SFU socket of the meeting drops. Each page says the connection is lost
// within 5 s and never says connected for more than 15 s while the other's picture stands still; once the SFU answers
// again, the meeting is restored: each picture moves again with the page saying connected.
TEST_F(MeetingSfuFaultsTest, AnSfuWithholdingItsAnswersAfterASocketDropIsLostThenRestored)
{
    constexpr auto kWithheld = 30s;
    constexpr double kLostShown = 5;
    constexpr double kConnectedStillAtMost = 15;
    constexpr double kBackWithin = 30;
    auto alice = person(kAlice, false);
    auto bob = person(kBob, false);
    const StartedMeeting meeting = host(*alice);
    joinsByInvitation(*bob, meeting);
    bob->run(u"meeting-camera on"_s, kStep);
    ASSERT_NO_THROW(seesVideo(*alice, kBob));
    ASSERT_NO_THROW(seesVideo(*bob, kAlice));

    velmora::testing::waitFor(service->setSfuFaults({{"withhold_answers", true}}));
    for (const SeedUser &member : {kAlice, kBob})
        velmora::testing::waitFor(service->sfuControl(u"drop"_s, {{u"user_id"_s, member.id}}));
    const auto dropped = std::chrono::steady_clock::now();
    PageWatch pages[] = {{alice.get(), "alice", kBob.id}, {bob.get(), "bob", kAlice.id}};
    while (std::chrono::steady_clock::now() - dropped < kWithheld) {
        for (PageWatch &page : pages)
            page.look(dropped, std::nullopt);
        std::this_thread::sleep_for(100ms);
    }
    velmora::testing::waitFor(service->setSfuFaults({{"withhold_answers", false}}));
    const auto answering = std::chrono::steady_clock::now();
    const auto allBack = [&] { return pages[0].backAfter && pages[1].backAfter; };
    while (!allBack() && secondsSince(answering) < 2 * kBackWithin) {
        for (PageWatch &page : pages)
            page.look(dropped, answering);
        std::this_thread::sleep_for(100ms);
    }

    for (const PageWatch &page : pages) {
        std::printf("%s: lost shown %.1f s after the drop; connected over a still picture at most %.1f s; picture and "
                    "connected back %.1f s after the SFU answered again\n",
                    page.name, page.lostAfter.value_or(-1), page.longestConnectedStill, page.backAfter.value_or(-1));
        ASSERT_TRUE(page.lostAfter) << page.name << "'s page never said the connection was lost";
        EXPECT_LE(*page.lostAfter, kLostShown) << page.name;
        EXPECT_LE(page.longestConnectedStill, kConnectedStillAtMost) << page.name;
        ASSERT_TRUE(page.backAfter) << page.name << "'s page: " << qPrintable(statusLine(*page.viewer));
        EXPECT_LE(*page.backAfter, kBackWithin) << page.name;
    }
}

// Bob joins while the SFU takes his socket and never answers its handshake: his page ends its start-up saying the
// connection is lost, not failed, and once the SFU answers handshakes again his restore brings the media both ways.
TEST_F(MeetingSfuFaultsTest, AMemberJoiningWhileHandshakesStallGetsTheMediaOnceTheyAreAnswered)
{
    constexpr auto kStalled = 25s;
    constexpr double kBackWithin = 30;
    auto alice = person(kAlice, false);
    auto bob = person(kBob, false);
    const StartedMeeting meeting = host(*alice);
    velmora::testing::waitFor(service->setSfuFaults({{"stall_handshake", true}}));
    const auto stalled = std::chrono::steady_clock::now();
    bob->run(u"meeting-open-invite "_s + meeting.invitation, kStep);
    ASSERT_NO_THROW(bob->run(u"meeting-consent yes"_s, kStep));
    EXPECT_TRUE(saysLost(statusLine(*bob))) << qPrintable(statusLine(*bob));
    std::this_thread::sleep_until(stalled + kStalled);

    velmora::testing::waitFor(service->setSfuFaults({{"stall_handshake", false}}));
    const auto answering = std::chrono::steady_clock::now();
    ASSERT_NO_THROW(seesVideo(*bob, kAlice));
    const double back = secondsSince(answering);
    std::printf("Alice's picture on Bob's stage %.1f s after the SFU answered handshakes again\n", back);
    EXPECT_LE(back, kBackWithin);
    bob->run(u"meeting-camera on"_s, kStep);
    EXPECT_NO_THROW(seesVideo(*alice, kBob));
    EXPECT_TRUE(eventually([&] { return saysConnected(statusLine(*bob)); }, kStep)) << qPrintable(statusLine(*bob));
}

} // namespace

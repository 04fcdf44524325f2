// A meeting of two whose other member is killed: the survivor's own connection is healthy, so her page never
// says it is lost, and she keeps her SFU session while the other leaves her stage and her list.

#include "meeting_clients_suite.h"

#include <QJsonObject>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

using namespace velmora;
using namespace velmora::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace velmora::meeting_survivor_test {
namespace {

class MeetingSurvivorTest : public MeetingClientsSuite
{
protected:
    // The SFU sessions the user was ever given in the meeting's call.
    static int sessionsOf(const SeedUser &user)
    {
        int sessions = 0;
        for (const QJsonObject &session : velmora::testing::waitFor(service->sfuSessions())) {
            if (session.value(u"user_id"_s).toInteger() == user.id && !session.value(u"bot"_s).toBool())
                ++sessions;
        }
        return sessions;
    }
};

TEST_F(MeetingSurvivorTest, TheSurvivorOfAKilledMemberNeverSaysLostAndKeepsHerSession)
{
    auto alice = person(kAlice, false);
    auto bob = person(kBob, false);
    const StartedMeeting meeting = host(*alice);
    joinsByInvitation(*bob, meeting);
    bob->run(u"meeting-camera on"_s, kStep);
    ASSERT_NO_THROW(seesVideo(*alice, kBob));
    ASSERT_NO_THROW(seesVideo(*bob, kAlice));
    ASSERT_EQ(sessionsOf(kAlice), 1);

    bob->kill();
    const auto killed = std::chrono::steady_clock::now();
    const QString alone = QString::number(kAlice.id);
    QStringList said;
    QString members;
    // What her page says from the kill until Bob has left her list, and for the SFU's renegotiation after it.
    std::optional<std::chrono::steady_clock::time_point> gone;
    const auto watching = [&] {
        const auto now = std::chrono::steady_clock::now();
        return gone ? now - *gone < 5s : now - killed < kStep;
    };
    while (watching()) {
        const QStringList state = alice->run(u"meeting-state"_s);
        const QString status = valueOf(state, u"status"_s);
        if (said.isEmpty() || said.back() != status)
            said.append(status);
        members = valueOf(state, u"members"_s);
        if (!gone && members == alone)
            gone = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(gone) << "Bob is still in Alice's list: " << qPrintable(members);
    std::printf("Bob left Alice's list %.1f s after he was killed\n",
                std::chrono::duration<double>(*gone - killed).count());
    for (const QString &line : std::as_const(said))
        EXPECT_TRUE(saysConnected(line)) << "Alice's page said: " << qPrintable(line);
    EXPECT_EQ(sessionsOf(kAlice), 1) << "Alice's own session was restored";
    EXPECT_NO_THROW(seesVideo(*alice, u"self"_s));
}

} // namespace
} // namespace velmora::meeting_survivor_test

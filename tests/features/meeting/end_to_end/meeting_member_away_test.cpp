// A member away from the SFU for a while, with two CPUs kept busy all along: the meeting goes on with the
// pictures both ways and the member in it. And a member whose process stands still (as when her network
// vanishes): the others see her gone, and she comes back when it continues.

#include "meeting_clients_suite.h"

#include "support/busy_cpus.h"
#include "support/hung_process.h"

#include <QTest>

#include <chrono>
#include <iostream>
#include <thread>

using namespace velmora;
using namespace velmora::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace velmora::meeting_member_away_test {
namespace {

class MeetingMemberAwayTest : public MeetingClientsSuite
{
protected:
    // The member ids the client's in-meeting controller holds (its stage's tiles and its lists follow them).
    static QString membersOf(ChatClientProcess &viewer) { return valueOf(viewer.run(u"meeting-state"_s), u"members"_s); }
};

// A member whose process stopped answering: the service drops her sockets once they have been silent for 4 s,
// ends her SFU session 8 s later (nothing came from her meanwhile either), and she leaves the room with it;
// the others hear it at once.
constexpr auto kGoneAfterStandstill = 15s;
// From her process continuing to the others seeing her in the room again: her client finds its session gone
// and its membership with it, joins again and opens a new session.
constexpr auto kBackAfterStandstill = 15s;

// Bob's SFU socket drops and the SFU refuses every new one for 3, 8 and then 10 s (Alice's stays): his client
// comes back within the SFU's grace, so the meeting goes on with both pictures and Bob in it.
TEST_F(MeetingMemberAwayTest, AMemberAwayForThreeEightOrTenSecondsComesBackWithThePicturesBothWays)
{
    BusyCpus busy(2);
    auto alice = person(kAlice, false);
    auto bob = person(kBob, false);
    const StartedMeeting meeting = host(*alice);
    joinsByInvitation(*bob, meeting);
    bob->run(u"meeting-camera on"_s, kStep);
    EXPECT_NO_THROW(seesVideo(*alice, kBob));
    EXPECT_NO_THROW(seesVideo(*bob, kAlice));

    for (const std::chrono::seconds away : {3s, 8s, 10s}) {
        SCOPED_TRACE(away.count());
        velmora::testing::waitFor(service->setSfuFaults({{"refuse_handshake", true}}));
        ASSERT_GE(velmora::testing::waitFor(service->sfuControl(u"drop"_s, {{u"user_id"_s, kBob.id}}))
                      .value(u"dropped"_s).toInt(), 1);
        QTest::qWait(int(std::chrono::milliseconds(away).count()));
        velmora::testing::waitFor(service->setSfuFaults({{"refuse_handshake", false}}));
        EXPECT_NO_THROW(seesVideo(*alice, kBob));
        EXPECT_NO_THROW(seesVideo(*bob, kAlice));
        EXPECT_EQ(valueOf(alice->run(u"meeting-state"_s), u"members"_s), u"%1 %2"_s.arg(kAlice.id).arg(kBob.id));
        EXPECT_EQ(valueOf(bob->run(u"meeting-state"_s), u"connected"_s), u"1"_s);
    }
}

// Bob's process stands still for 30 s (SIGSTOP: his sockets stay open, nothing comes from him and he reads
// nothing, as when his network vanishes without a reset): Alice and Carol see him gone; once it continues, his
// client comes back into the meeting, his picture with him, and he sees theirs.
TEST_F(MeetingMemberAwayTest, AMemberWhoseProcessStandsStillIsGoneFromTheOthersAndComesBackWhenItContinues)
{
    auto alice = person(kAlice, false);
    auto bob = person(kBob, false);
    auto carol = person(kCarol, false);
    const StartedMeeting meeting = host(*alice);
    for (ChatClientProcess *guest : {bob.get(), carol.get()}) {
        joinsByNumber(*guest, meeting);
    }
    bob->run(u"meeting-camera on"_s, kStep);
    const QString everyone = u"%1 %2 %3"_s.arg(kAlice.id).arg(kBob.id).arg(kCarol.id);
    const QString aliceAndCarol = u"%1 %2"_s.arg(kAlice.id).arg(kCarol.id);
    const auto othersSee = [&](const QString &members) {
        return membersOf(*alice) == members && membersOf(*carol) == members;
    };
    ASSERT_TRUE(eventually([&] { return othersSee(everyone); }, kStep)) << qPrintable(membersOf(*alice));
    EXPECT_NO_THROW(seesVideo(*alice, kBob));

    {
        HungProcess hung(bob->processId());
        const auto stopped = std::chrono::steady_clock::now();
        ASSERT_TRUE(eventually([&] { return othersSee(aliceAndCarol); }, 2 * kGoneAfterStandstill))
            << qPrintable(membersOf(*alice));
        const auto gone = std::chrono::steady_clock::now() - stopped;
        EXPECT_LE(gone, kGoneAfterStandstill)
            << "gone after " << std::chrono::duration_cast<std::chrono::milliseconds>(gone).count() << " ms";
        std::cout << "stood-still member gone after "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(gone).count() << " ms" << std::endl;
        std::this_thread::sleep_until(stopped + 30s);
    }
    const auto resumed = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return othersSee(everyone); }, 2 * kBackAfterStandstill)) << qPrintable(membersOf(*alice));
    const auto back = std::chrono::steady_clock::now() - resumed;
    EXPECT_LE(back, kBackAfterStandstill)
        << "back after " << std::chrono::duration_cast<std::chrono::milliseconds>(back).count() << " ms";
    std::cout << "stood-still member back after " << std::chrono::duration_cast<std::chrono::milliseconds>(back).count()
              << " ms" << std::endl;
    EXPECT_NO_THROW(seesVideo(*alice, kBob));
    EXPECT_NO_THROW(seesVideo(*carol, kBob));
    EXPECT_NO_THROW(seesVideo(*bob, kAlice));
    EXPECT_EQ(membersOf(*bob), everyone);
    EXPECT_EQ(valueOf(bob->run(u"meeting-state"_s), u"connected"_s), u"1"_s);
}

} // namespace
} // namespace velmora::meeting_member_away_test

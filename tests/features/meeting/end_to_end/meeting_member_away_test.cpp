// A member away from the SFU for a while, with two CPUs kept busy all along: the meeting goes on with the
// pictures both ways and the member in it.

#include "meeting_clients_suite.h"

#include "support/busy_cpus.h"

#include <QTest>

#include <chrono>

using namespace velmora;
using namespace velmora::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace velmora::meeting_member_away_test {
namespace {

using MeetingMemberAwayTest = MeetingClientsSuite;

// Bob's SFU socket drops and the SFU refuses every new one for 3, 8 and then 10 s (Alice's stays): his client
// comes back within the SFU's grace, so the meeting goes on with both pictures and Bob in it.
TEST_F(MeetingMemberAwayTest, AMemberAwayForThreeEightOrTenSecondsComesBackWithThePicturesBothWays)
{
    BusyCpus busy(2);
    auto alice = person(kAlice, false);
    auto bob = person(kBob, false);
    const StartedMeeting meeting = host(*alice);
    bob->run(u"meeting-open-invite "_s + meeting.invitation, kStep);
    bob->run(u"meeting-consent yes"_s, kStep);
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

} // namespace
} // namespace velmora::meeting_member_away_test

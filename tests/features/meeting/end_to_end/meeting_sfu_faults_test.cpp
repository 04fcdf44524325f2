// The meeting under the SFU's faults: one member's SFU socket dropped five times and their room event
// socket once; the meeting goes on with the media back each time. (A member away from the SFU for a while:
// meeting_member_away_test.cpp.)

#include "meeting_clients_suite.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <chrono>

using namespace velmora;
using namespace velmora::testing;
using namespace Qt::StringLiterals;

namespace {

class MeetingSfuFaultsTest : public MeetingClientsSuite
{
protected:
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
    bob->run(u"meeting-open-invite "_s + meeting.invitation, kStep);
    bob->run(u"meeting-consent yes"_s, kStep);
    carol->run(u"meeting-join-number %1 %2"_s.arg(meeting.number, meeting.password), kStep);
    carol->run(u"meeting-consent yes"_s, kStep);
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

} // namespace

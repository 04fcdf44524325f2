// Who of a room's members is gone, with a short grace on the real clock: a member whose last connection ends is
// gone after the grace unless she opens another; one whose SFU session ended only after the wait for her ran out
// is not waited for again, but for what is left of the grace since her room socket closed.

#include "meeting_presence.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using velmora::testservice::MeetingPresence;

namespace {

constexpr qint64 kRoom = 7;
constexpr qint64 kUser = 1002;
constexpr auto kGrace = 400ms;

class MeetingPresenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        presence.setGrace(kGrace);
        presence.onGone = [this](qint64 roomId, qint64 userId) {
            if (roomId == kRoom && userId == kUser)
                goneAfter = std::chrono::milliseconds(clock.elapsed());
        };
        clock.start();
    }
    // Her room socket and her SFU session are open.
    void connect()
    {
        presence.opened(kRoom, kUser);
        presence.opened(kRoom, kUser);
    }
    bool waitGone() { return QTest::qWaitFor([this] { return goneAfter.has_value(); }, 3000); }

    MeetingPresence presence;
    QElapsedTimer clock;
    std::optional<std::chrono::milliseconds> goneAfter;
};

TEST_F(MeetingPresenceTest, AMemberWhoseConnectionsAllEndedIsGoneAfterTheGraceUnlessSheComesBack)
{
    connect();
    presence.closed(kRoom, kUser);
    presence.closed(kRoom, kUser);
    ASSERT_TRUE(waitGone());
    EXPECT_GE(*goneAfter, kGrace);

    // Back within the grace: never gone.
    goneAfter.reset();
    connect();
    presence.closed(kRoom, kUser);
    presence.closed(kRoom, kUser);
    presence.opened(kRoom, kUser);
    QTest::qWait(int(3 * kGrace.count()));
    EXPECT_FALSE(goneAfter);
}

TEST_F(MeetingPresenceTest, ASessionLostAfterItsWaitIsNotWaitedForAgain)
{
    struct Case
    {
        const char *what;
        std::chrono::milliseconds roomSocketClosedBefore; // how long before the session was lost
        std::chrono::milliseconds atLeast;
        std::chrono::milliseconds atMost;
    };
    const Case cases[] = {
        {"her room socket closed long before (a kill): gone at once", 2 * kGrace, 0ms, kGrace / 2},
        {"her room socket closed just before: the rest of the grace", kGrace / 4, kGrace / 2, kGrace},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        presence.reset();
        presence.setGrace(kGrace);
        goneAfter.reset();
        connect();
        presence.closed(kRoom, kUser); // the room socket
        std::this_thread::sleep_for(c.roomSocketClosedBefore);
        clock.restart();
        presence.closed(kRoom, kUser, true); // the SFU session, lost
        ASSERT_TRUE(waitGone());
        EXPECT_GE(*goneAfter, c.atLeast);
        EXPECT_LE(*goneAfter, c.atMost);
    }
}

TEST_F(MeetingPresenceTest, ALostSessionWhileHerRoomSocketIsOpenLeavesHerThere)
{
    connect();
    presence.closed(kRoom, kUser, true);
    QTest::qWait(int(3 * kGrace.count()));
    EXPECT_FALSE(goneAfter);
}

} // namespace

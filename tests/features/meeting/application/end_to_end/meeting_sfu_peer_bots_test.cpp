// A meeting peer on the real WebRTC plug-in whose other members are bots of the test SFU: each bot is a
// member stream with decoded video, the bot with a tone is reported speaking and the silent one is not,
// a bot that leaves stops sending, and a bot whose tone is turned on becomes the one speaking.

#include "meeting_media_suite.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;
using namespace velmora::testing::meeting_media;

namespace {

class MeetingSfuPeerBotsTest : public MeetingMediaSuite
{
protected:
    // Adds one bot to `room` and returns its user id.
    qint64 addBot(const QString &room, bool speaking)
    {
        const QJsonObject added =
            vt::waitFor(service->sfuControl(u"bots"_s, {{u"room"_s, room}, {u"speaking"_s, speaking}}));
        return added.value(u"bots"_s).toArray().at(0).toObject().value(u"user_id"_s).toInteger();
    }
};

// One bot is in the room before the member joins, the other comes after: both paths of the SFU.
TEST_F(MeetingSfuPeerBotsTest, BotsAreMembersWithVideoAndOnlyTheOneWithAToneSpeaks)
{
    const QString room = sfuRoom();
    const qint64 toneBot = addBot(room, true);
    Member &alice = join(vt::kAlice, false, false);
    ASSERT_EQ(sfuSessionOf(vt::kAlice).value(u"room"_s).toString(), room);
    const qint64 silentBot = addBot(room, false);
    ASSERT_NE(toneBot, silentBot);

    ASSERT_TRUE(QTest::qWaitFor([&] { return alice.framesOf(toneBot) >= 10 && alice.framesOf(silentBot) >= 10; },
                                kMediaTimeoutMs))
        << alice.framesOf(toneBot) << " and " << alice.framesOf(silentBot) << " frames";
    EXPECT_EQ(alice.peer->remoteStreamsByUserId().keys(), (QList<qint64>{toneBot, silentBot}));
    for (const qint64 bot : {toneBot, silentBot}) {
        const auto stream = alice.peer->remoteStreamsByUserId().value(bot);
        EXPECT_EQ(stream->audioTracks().size(), 1u) << bot;
        EXPECT_EQ(stream->videoTracks().size(), 1u) << bot;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return alice.speaking == QSet<qint64>{toneBot}; }, 5000))
        << alice.speaking.size() << " speaking";

    // The tone bot leaves: its video stops and it speaks no more; the other bot goes on.
    const QJsonObject removed =
        vt::waitFor(service->sfuControl(u"bots/remove"_s, {{u"room"_s, room}, {u"user_id"_s, toneBot}}));
    ASSERT_EQ(removed.value(u"removed"_s).toInt(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return alice.speaking.isEmpty(); }, 5000));
    const int toneFrames = alice.framesOf(toneBot);
    const int silentFrames = alice.framesOf(silentBot);
    // The bots send at the same rate: once five more of the other bot's frames have come, five more of
    // the gone bot's would have too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return alice.framesOf(silentBot) >= silentFrames + 5; }, 5000));
    EXPECT_LE(alice.framesOf(toneBot), toneFrames + 1);

    // The silent bot's tone is turned on: it becomes the one speaking.
    const QJsonObject switched = vt::waitFor(service->sfuControl(
        u"bots/speaking"_s, {{u"room"_s, room}, {u"user_id"_s, silentBot}, {u"speaking"_s, true}}));
    ASSERT_EQ(switched.value(u"bots"_s).toInt(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return alice.speaking == QSet<qint64>{silentBot}; }, 5000));
}

} // namespace

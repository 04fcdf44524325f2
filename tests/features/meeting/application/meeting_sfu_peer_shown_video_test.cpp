// What the meeting peer tells the SFU of the video its page shows, on the scripted plug-in and sockets: the
// frame right behind the first offer, again on each change and on every socket that opens after a drop, and
// nothing at all from a peer that was never told.

#include "meeting_sfu_peer_test_suite.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

class MeetingSfuPeerShownVideoTest : public MeetingSfuPeerSuite
{
protected:
    // The user ids of each "shown_video" frame sent on `socket`, with the frame's place among the sent frames.
    static QList<std::pair<int, QList<qint64>>> shownFrames(const FakeSfuSocket &socket)
    {
        QList<std::pair<int, QList<qint64>>> frames;
        const QList<QJsonObject> sent = socket.sentFrames();
        for (int i = 0; i < sent.size(); ++i) {
            if (sent[i].value(u"type"_s).toString() != u"shown_video")
                continue;
            QList<qint64> ids;
            for (const QJsonValue &id : sent[i].value(u"user_ids"_s).toArray())
                ids.append(id.toInteger());
            frames.append({i, ids});
        }
        return frames;
    }
    static int firstOffer(const FakeSfuSocket &socket) { return int(socket.sentTypes().indexOf(u"offer"_s)); }
};

TEST_F(MeetingSfuPeerShownVideoTest, TheSfuHearsTheShownVideoBehindTheFirstOfferOnEachChangeAndOnEachNewSocket)
{
    meeting::MeetingSfuConnectOptions connectOptions = options(false, false, true);
    connectOptions.shownVideoUserIds = QSet<qint64>{9, 3};
    auto connecting = startConnect(std::move(connectOptions));
    ASSERT_TRUE(eventually([&] { return connecting->done; }));
    ASSERT_FALSE(connecting->failure) << connecting->failureText().toStdString();
    answer();
    auto frames = shownFrames(socket());
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].second, (QList<qint64>{3, 9}));
    // The client's offer is the first frame on every socket; the set follows it at once, before the SFU's first
    // offer, which then holds only that video.
    EXPECT_EQ(firstOffer(socket()), 0);
    EXPECT_EQ(frames[0].first, 1);

    // Each change goes out once; the same set again sends nothing.
    peer->setShownVideo({3});
    peer->setShownVideo({3});
    peer->setShownVideo({});
    frames = shownFrames(socket());
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[1].second, (QList<qint64>{3}));
    EXPECT_EQ(frames[2].second, QList<qint64>{}) << "nothing shown: no video at all";

    // A socket that opens after a drop (perhaps on a new SFU session) is told too.
    peer->setShownVideo({5});
    socket().endFromServer();
    advance(900ms);
    ASSERT_TRUE(eventually([&] { return sockets.sockets.size() == 2 && socket().sentTypes().contains(u"offer"_s); }));
    answer(u"answer to the restart"_s);
    ASSERT_TRUE(eventually([&] { return !shownFrames(socket()).isEmpty(); }));
    EXPECT_EQ(shownFrames(socket()).constFirst().second, (QList<qint64>{5}));
}

// A peer that nobody tells what is shown says nothing: its SFU forwards every member's video.
TEST_F(MeetingSfuPeerShownVideoTest, APeerNeverToldSendsNoFrame)
{
    connect(false, false, true);
    answer();
    socket().receive(sdpFrame(u"offer"_s, u"sfu offer"_s));
    ASSERT_TRUE(eventually([&] { return sent(u"answer"_s) == 1; }));
    EXPECT_TRUE(shownFrames(socket()).isEmpty()) << socket().sentTypes().join(u',').toStdString();
}

} // namespace

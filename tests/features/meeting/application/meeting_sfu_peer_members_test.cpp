// The meeting peer's member map on the scripted plug-in: one stream per member, the store and replace
// rules, the fallbacks that find a publisher without a "591u" stream id, the duplicate window, and a
// member the SFU says has left.

#include "meeting_sfu_peer_test_suite.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

class MeetingSfuPeerMembersTest : public MeetingSfuPeerSuite
{
protected:
    void SetUp() override
    {
        MeetingSfuPeerSuite::SetUp();
        connect(true, false, true);
    }

    webrtc::TrackEvent track(webrtc::MediaKind kind, const QStringList &streams, const QString &mid,
                             const QString &trackId = {})
    {
        const webrtc::TrackEvent event = pc().emitTrack(kind, streams, mid, trackId);
        EXPECT_TRUE(runQueuedTurns());
        return event;
    }

    QList<qint64> members() const { return peer->remoteStreamsByUserId().keys(); }
    int unmapped() const { return int(logLines.filter(u"remote_track_unmapped"_s).size()); }

    // An SFU offer of one member's audio and video on mids 5 and 6, named in these streams; answered.
    void offerNaming(const QStringList &streams)
    {
        const int answers = sent(u"answer"_s);
        socket().receive(sdpFrame(u"offer"_s,
                                  fakeSdp({{.kind = webrtc::MediaKind::audio,
                                            .mid = u"5"_s,
                                            .streamIds = streams,
                                            .direction = webrtc::TransceiverDirection::sendOnly},
                                           {.kind = webrtc::MediaKind::video,
                                            .mid = u"6"_s,
                                            .streamIds = streams,
                                            .direction = webrtc::TransceiverDirection::sendOnly}})));
        EXPECT_TRUE(eventually([&] { return sent(u"answer"_s) == answers + 1; }));
        EXPECT_TRUE(runQueuedTurns());
    }
};

TEST_F(MeetingSfuPeerMembersTest, OneMembersAudioAndVideoMakeOneEntryWithVideo)
{
    answer();
    track(webrtc::MediaKind::audio, {u"591u7"_s}, u"a7"_s);
    track(webrtc::MediaKind::video, {u"591u7"_s}, u"v7"_s);
    ASSERT_EQ(members(), QList<qint64>{7});
    EXPECT_EQ(peer->remoteStreamsByUserId().value(7)->videoTracks().size(), 1u);
    EXPECT_EQ(peer->remoteMixStream()->audioTracks().size(), 1u);

    // An audio-only stream of a member whose stored stream has video is not stored; its audio is mixed.
    track(webrtc::MediaKind::audio, {u"other-audio"_s, u"591u7"_s}, u"a7b"_s);
    EXPECT_EQ(peer->remoteStreamsByUserId().value(7)->id(), u"591u7"_s);
    EXPECT_EQ(peer->remoteMixStream()->audioTracks().size(), 2u);
}

TEST_F(MeetingSfuPeerMembersTest, AVideoWithoutAUserGoesToTheOnlyKnownMemberButNotToOneOfTwo)
{
    answer();
    track(webrtc::MediaKind::audio, {u"591u7"_s}, u"a7"_s);
    track(webrtc::MediaKind::video, {u"camera"_s}, u"v-unnamed"_s);
    ASSERT_EQ(members(), QList<qint64>{7});
    EXPECT_EQ(peer->remoteStreamsByUserId().value(7)->id(), u"camera"_s) << "the stream with video takes its place";

    track(webrtc::MediaKind::audio, {u"591u8"_s}, u"a8"_s);
    track(webrtc::MediaKind::video, {u"camera-2"_s}, u"v-unnamed-2"_s);
    EXPECT_EQ(members(), (QList<qint64>{7, 8}));
    EXPECT_EQ(unmapped(), 1) << "with two members known no single-publisher fallback applies";
}

TEST_F(MeetingSfuPeerMembersTest, TheSessionDescriptionNamesThePublisherOfATrack)
{
    answer(u"v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:4\r\na=msid:591u7 trk-x\r\n"_s);
    track(webrtc::MediaKind::video, {u"unnamed"_s}, u"9"_s, u"trk-x"_s);
    EXPECT_EQ(members(), QList<qint64>{7});
    // The mid learnt from that track names the member of a later track on it.
    track(webrtc::MediaKind::audio, {u"still-unnamed"_s}, u"9"_s, u"trk-y"_s);
    EXPECT_EQ(peer->remoteMixStream()->audioTracks().size(), 1u);
}

TEST_F(MeetingSfuPeerMembersTest, AnUnmappedEventRepeatedWithinTheWindowIsTriedOnce)
{
    answer();
    track(webrtc::MediaKind::audio, {u"591u7"_s}, u"a7"_s);
    track(webrtc::MediaKind::audio, {u"591u8"_s}, u"a8"_s);
    const webrtc::TrackEvent unnamed = track(webrtc::MediaKind::video, {u"nobody"_s}, u"v"_s);
    ASSERT_EQ(unmapped(), 1);
    pc().events.onTrack(unnamed);
    EXPECT_TRUE(runQueuedTurns());
    EXPECT_EQ(unmapped(), 1) << "within 1200 ms";
    clock.advance(1300ms);
    pc().events.onTrack(unnamed);
    EXPECT_TRUE(runQueuedTurns());
    EXPECT_EQ(unmapped(), 2) << "tried again after the window";

    // An accepted track is never handled twice.
    const webrtc::TrackEvent accepted = track(webrtc::MediaKind::video, {u"591u9"_s}, u"v9"_s);
    const int changesBefore = changes;
    clock.advance(5000ms);
    pc().events.onTrack(accepted);
    EXPECT_TRUE(runQueuedTurns());
    EXPECT_EQ(changes, changesBefore);
}

// Her stream leaves the map (so no tile brings her back) and her audio the mix; what the peer kept of
// her tracks goes too, so the recovery after a drop does not put her back either. Left with her own
// "bye", she is told on as leaving; a lost session is not (she may come back on a new one).
TEST_F(MeetingSfuPeerMembersTest, AMemberTheSfuSaysHasLeftIsGoneFromTheMapTheMixAndTheRecovery)
{
    answer();
    track(webrtc::MediaKind::audio, {u"591u7"_s}, u"a7"_s);
    track(webrtc::MediaKind::video, {u"591u7"_s}, u"v7"_s);
    track(webrtc::MediaKind::audio, {u"591u8"_s}, u"a8"_s);
    track(webrtc::MediaKind::audio, {u"591u9"_s}, u"a9"_s);
    ASSERT_EQ(members(), (QList<qint64>{7, 8, 9}));

    socket().receive(QJsonObject{{u"type"_s, u"peer_left"_s}, {u"user_id"_s, 9}, {u"reason"_s, u"lost"_s}});
    ASSERT_TRUE(eventually([&] { return members() == QList<qint64>{7, 8}; }));
    EXPECT_TRUE(membersLeft.isEmpty());
    const int changesBefore = changes;

    socket().receive(QJsonObject{{u"type"_s, u"peer_left"_s}, {u"user_id"_s, 7}, {u"reason"_s, u"bye"_s}});
    ASSERT_TRUE(eventually([&] { return members() == QList<qint64>{8}; }));
    EXPECT_GT(changes, changesBefore);
    EXPECT_EQ(membersLeft, QList<qint64>{7});
    ASSERT_EQ(peer->remoteMixStream()->audioTracks().size(), 1u);
    EXPECT_EQ(peer->remoteMixStream()->audioTracks().front()->id(), peer->remoteStreamsByUserId().value(8)->audioTracks().front()->id());

    socket().endFromServer();
    ASSERT_TRUE(eventually([&] { return members().isEmpty(); }));
    advance(900ms);
    ASSERT_TRUE(eventually([&] { return sockets.sockets.size() == 2 && sent(u"offer"_s) == 1; }));
    answer(u"answer to the restart"_s);
    ASSERT_TRUE(eventually([&] { return members() == QList<qint64>{8}; }));
    EXPECT_TRUE(runQueuedTurns());
    EXPECT_EQ(members(), QList<qint64>{8});

    // The SFU says again on the new socket who left and is not back: handled once, nobody is told twice.
    socket().receive(QJsonObject{{u"type"_s, u"peer_left"_s}, {u"user_id"_s, 7}, {u"reason"_s, u"bye"_s}});
    socket().receive(QJsonObject{{u"type"_s, u"peer_left"_s}, {u"user_id"_s, 9}, {u"reason"_s, u"lost"_s}});
    const int changesBeforeRepeat = changes;
    offerNaming({u"591u8"_s});
    EXPECT_EQ(membersLeft, QList<qint64>{7});
    EXPECT_EQ(members(), QList<qint64>{8});
    EXPECT_EQ(logLines.filter(u"member_left_again"_s).size(), 2);
    // Back with a track of her own, her next departure is news again.
    track(webrtc::MediaKind::audio, {u"591u7"_s}, u"a7-again"_s);
    ASSERT_TRUE(eventually([&] { return members() == (QList<qint64>{7, 8}); }));
    socket().receive(QJsonObject{{u"type"_s, u"peer_left"_s}, {u"user_id"_s, 7}, {u"reason"_s, u"bye"_s}});
    ASSERT_TRUE(eventually([&] { return membersLeft.size() == 2; }));
    EXPECT_EQ(members(), QList<qint64>{8});
    EXPECT_GT(changes, changesBeforeRepeat);
}

// An SFU that gives the media sections of a member who left to a newcomer (so that a meeting's session stays
// bounded however many come and go): the same receiver tracks come back named in the newcomer's stream, and the
// member who stays shows the newcomer on them, her mids mapping to the newcomer rather than to the one who left;
// the one who left, come back onto her own old sections, shows again.
TEST_F(MeetingSfuPeerMembersTest, ASectionThatANewcomerTakesOverShowsTheNewcomer)
{
    answer();
    const auto leaves = [&](qint64 userId) {
        socket().receive(QJsonObject{{u"type"_s, u"peer_left"_s}, {u"user_id"_s, userId}, {u"reason"_s, u"bye"_s}});
        EXPECT_TRUE(eventually([&] { return !members().contains(userId); }));
    };
    offerNaming({u"591u7"_s});
    ASSERT_EQ(members(), QList<qint64>{7});
    const webrtc::MediaStreamPtr first = peer->remoteStreamsByUserId().value(7);
    ASSERT_EQ(first->videoTracks().size(), 1u);
    const webrtc::MediaStreamTrackPtr video = first->videoTracks().front();

    leaves(7);
    offerNaming({});
    EXPECT_TRUE(members().isEmpty());
    offerNaming({u"591u8"_s});
    ASSERT_EQ(members(), QList<qint64>{8}) << logLines.join(u'\n').toStdString();
    const webrtc::MediaStreamPtr newcomer = peer->remoteStreamsByUserId().value(8);
    ASSERT_EQ(newcomer->videoTracks().size(), 1u);
    EXPECT_EQ(newcomer->videoTracks().front(), video) << "the same section's track, now the newcomer's";
    EXPECT_TRUE(first->videoTracks().empty()) << "no longer in the stream of the one who left";
    ASSERT_EQ(peer->remoteMixStream()->audioTracks().size(), 1u);
    EXPECT_EQ(peer->remoteMixStream()->audioTracks().front(), newcomer->audioTracks().front());
    // Her mids are the newcomer's: a track on one of them without a user in its stream id is hers.
    track(webrtc::MediaKind::video, {u"camera"_s}, u"6"_s);
    EXPECT_EQ(members(), QList<qint64>{8});
    EXPECT_EQ(unmapped(), 0);

    leaves(8);
    offerNaming({});
    offerNaming({u"591u7"_s});
    ASSERT_EQ(members(), QList<qint64>{7});
    EXPECT_EQ(peer->remoteStreamsByUserId().value(7)->videoTracks().front(), video);
}

// A member who comes back on a new SFU session, with no "peer_left" between: her old session's sections lose
// their stream, then carry her new tracks under her stream id again, all within the duplicate window. The
// library names a section without an msid in no stream or in one of its own, which the only member known
// takes; either way she ends on the stream that carries her tracks now, and her audio is mixed.
TEST_F(MeetingSfuPeerMembersTest, AMemberBackOnANewSessionShowsAgainOnHerOldSections)
{
    for (const QStringList &between : {QStringList(), QStringList{u"default"_s}}) {
        SCOPED_TRACE(between.join(u',').toStdString());
        disposePeer();
        connect(true, false, true);
        answer();
        offerNaming({u"591u1001"_s});
        ASSERT_EQ(members(), QList<qint64>{1001});

        offerNaming(between);
        offerNaming({u"591u1001"_s});
        const webrtc::MediaStreamPtr stored = peer->remoteStreamsByUserId().value(1001);
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->audioTracks().size(), 1u) << "bound to a stream her tracks have left";
        ASSERT_EQ(stored->videoTracks().size(), 1u);
        EXPECT_EQ(stored->id(), u"591u1001"_s);
        ASSERT_EQ(peer->remoteMixStream()->audioTracks().size(), 1u);
        EXPECT_EQ(peer->remoteMixStream()->audioTracks().front(), stored->audioTracks().front());
    }
}

} // namespace

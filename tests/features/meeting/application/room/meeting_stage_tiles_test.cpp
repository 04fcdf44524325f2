// The stage's tiles as tables: members to tiles with their streams, the sticky borrowing of unclaimed
// streams, the tiles of streams nobody shows, and the stage without members.

#include "features/meeting/application/room/meeting_stage_tiles.h"

#include "support/active_language.h"
#include "support/fake_webrtc.h"

#include <gtest/gtest.h>

namespace velmora::meeting {
namespace {

using namespace Qt::StringLiterals;

// Builds stage inputs by hand, without a service or a controller, and compares the resulting tiles
// as short text lines. The helpers at the top make members and streams from user ids, and line()
// and lines() flatten the tiles, so one string list checks order, label, ids and flags together.
// The function under test keeps no state between calls: the borrowings it returns have to be
// passed into the next call, which the borrowing test does step by step and the others skip by
// passing none.
constexpr qint64 kMe = 5;

webrtc::MediaStreamPtr streamOf(qint64 userId, bool video = true)
{
    auto stream = std::make_shared<webrtc::MediaStream>(u"591u%1"_s.arg(userId));
    stream->addTrack(std::make_shared<testing::FakeMediaStreamTrack>(u"a%1"_s.arg(userId), webrtc::MediaKind::audio));
    // Without the video track the stream stands for someone sending sound only, whose tile then
    // shows no C.
    if (video)
        stream->addTrack(std::make_shared<testing::FakeMediaStreamTrack>(u"v%1"_s.arg(userId), webrtc::MediaKind::video));
    return stream;
}

MeetingMemberRow member(qint64 userId, const QString &name = {}, const QString &role = u"member"_s)
{
    // isSelf stays false here even for kMe, so a row made this way keeps its name on the tile; a
    // test that expects "You" sets the flag itself.
    MeetingMemberRow row;
    row.userId = userId;
    row.fullName = name;
    row.role = role;
    return row;
}

QMap<qint64, webrtc::MediaStreamPtr> streams(std::initializer_list<qint64> ids)
{
    // QMap iterates by ascending key, so the order in which a test lists the ids has no effect on
    // the tiles.
    QMap<qint64, webrtc::MediaStreamPtr> map;
    for (qint64 id : ids)
        map.insert(id, streamOf(id));
    return map;
}

// What a tile shows, in one comparable line: "label|rtcUid|memberUid|flags" with flags H(ost) S(elf)
// M(ic) C(am) T(alking) R(aised hand).
QString line(const MeetingStageTile &tile)
{
    QString flags;
    flags += tile.isHost ? u"H"_s : u""_s;
    flags += tile.isSelf ? u"S"_s : u""_s;
    flags += tile.micOn ? u"M"_s : u""_s;
    flags += tile.camOn ? u"C"_s : u""_s;
    flags += tile.speaking ? u"T"_s : u""_s;
    flags += tile.handRaised ? u"R"_s : u""_s;
    // An absent id prints as a dash, which keeps it apart from an id of 0.
    const auto id = [](const std::optional<qint64> &value) { return value ? QString::number(*value) : u"-"_s; };
    return tile.label + u'|' + id(tile.rtcUid) + u'|' + id(tile.memberUid) + u'|' + flags;
}

QStringList lines(const QList<MeetingStageTile> &tiles)
{
    QStringList out;
    for (const MeetingStageTile &tile : tiles)
        out.append(line(tile));
    return out;
}

class MeetingStageTilesTest : public ::testing::Test
{
protected:
    // Lives as long as the fixture, because the expected label "You" is English text.
    testing::ActiveLanguage english{"en-US"};
};

TEST_F(MeetingStageTilesTest, MembersBecomeTilesHostFirstWithTheirStreams)
{
    struct Case
    {
        const char *name;
        QList<MeetingMemberRow> members;
        qint64 host;
        QMap<qint64, webrtc::MediaStreamPtr> remotes;
        QSet<qint64> speaking;
        QStringList expected;
    };
    MeetingMemberRow self = member(kMe, u"Eve"_s);
    self.isSelf = true;
    MeetingMemberRow selfWithoutFlag = member(kMe, u"Eve"_s);
    MeetingMemberRow muted = member(3, u"Cai"_s);
    muted.micMutedByHost = true;
    muted.handRaised = true;
    // Every case runs with the own camera toggle on, yet this row's tile reads SM without C: a
    // host mute outweighs the toggle.
    MeetingMemberRow mutedSelf = self;
    mutedSelf.camMutedByHost = true;
    // In the first case the role is written "HOST" and still puts Gus (7) ahead of 5 and 9, so the
    // role is matched without regard to case. The last case shows that a member without a stream
    // has no rtcUid but still counts as having microphone and camera on.
    const Case cases[] = {
        {"host by role first, then by id", {member(9, u"Ivy"_s), self, member(7, u"Gus"_s, u"HOST"_s)}, 0,
         streams({7, 9}), {9},
         {u"Gus|7|7|HMC"_s, u"You|5|5|SMC"_s, u"Ivy|9|9|MCT"_s}},
        {"host by the room's host id", {member(2, u"Bo"_s), self, member(8, u"Hal"_s)}, 8, streams({2, 8}), {},
         {u"Hal|8|8|MC"_s, u"Bo|2|2|MC"_s, u"You|5|5|SMC"_s}},
        {"me without the self flag keeps my name", {selfWithoutFlag}, 0, {}, {}, {u"Eve|5|5|SMC"_s}},
        {"host mutes shown, own toggles on the own tile", {muted, mutedSelf}, 0, streams({3}), {},
         {u"Cai|3|3|CR"_s, u"You|5|5|SM"_s}},
        {"a member without a name is its id", {member(4)}, 0, {}, {}, {u"#4|-|4|MC"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeetingStageInput input;
        input.me = kMe;
        input.hostUserId = c.host;
        input.members = c.members;
        input.remotes = c.remotes;
        input.speaking = c.speaking;
        input.micOn = true;
        input.camOn = true;
        EXPECT_EQ(lines(meetingStageTiles(input, {}).tiles), c.expected);
    }
}

TEST_F(MeetingStageTilesTest, MembersWithoutStreamsBorrowUnclaimedOnesAndKeepThem)
{
    // Each step: the remote streams now, and the borrowings and tiles that follow from the last step's.
    struct Step
    {
        const char *name;
        QList<qint64> remotes;
        QString borrowings;
        QStringList expected;
    };
    const QList<MeetingMemberRow> members{member(kMe, u"Eve"_s), member(2, u"Bo"_s), member(3, u"Cai"_s)};
    // Stage order is 2, 3, then me, whatever the order of the rows. In the fourth step 9 is gone
    // while 7 and 8 are free, so Cai gets 7, the smaller. In the last step Bo still holds 7, so
    // Cai, whose 8 went away, gets 9. Eve has no stream in any step and never borrows; her tile
    // carries her own id.
    const Step steps[] = {
        {"two streams of nobody, lent in stage order", {7, 9}, u"2->7,3->9"_s,
         {u"Bo|7|2|MC"_s, u"Cai|9|3|MC"_s, u"Eve|5|5|SMC"_s}},
        {"a new stream changes no borrowing", {7, 8, 9}, u"2->7,3->9"_s,
         {u"Bo|7|2|MC"_s, u"Cai|9|3|MC"_s, u"Eve|5|5|SMC"_s, u"#8|8|8|MC"_s}},
        {"a member's own stream frees its borrowing", {2, 7, 8, 9}, u"3->9"_s,
         {u"Bo|2|2|MC"_s, u"Cai|9|3|MC"_s, u"Eve|5|5|SMC"_s, u"#7|7|7|MC"_s, u"#8|8|8|MC"_s}},
        {"a borrowed stream that goes is replaced by the smallest free one", {2, 7, 8}, u"3->7"_s,
         {u"Bo|2|2|MC"_s, u"Cai|7|3|MC"_s, u"Eve|5|5|SMC"_s, u"#8|8|8|MC"_s}},
        {"nothing left to borrow", {2}, QString(), {u"Bo|2|2|MC"_s, u"Cai|-|3|MC"_s, u"Eve|5|5|SMC"_s}},
        {"lent again in stage order", {7, 8}, u"2->7,3->8"_s, {u"Bo|7|2|MC"_s, u"Cai|8|3|MC"_s, u"Eve|5|5|SMC"_s}},
        {"a stream kept by one member is not lent to the next", {7, 9}, u"2->7,3->9"_s,
         {u"Bo|7|2|MC"_s, u"Cai|9|3|MC"_s, u"Eve|5|5|SMC"_s}},
    };
    MeetingStreamBorrowings borrowings;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        MeetingStageInput input;
        input.me = kMe;
        input.members = members;
        // Each step makes new stream objects, so a borrowing can last only through the user ids it
        // records, not through the stream pointers.
        for (qint64 id : step.remotes)
            input.remotes.insert(id, streamOf(id));
        input.micOn = true;
        input.camOn = true;
        const MeetingStage stage = meetingStageTiles(input, borrowings);
        EXPECT_EQ(meetingBorrowingsText(stage.borrowings), step.borrowings);
        EXPECT_EQ(lines(stage.tiles), step.expected);
        // Without this carry-over the second step would start afresh with 7, 8 and 9 free and lend
        // 8 to Cai, instead of leaving him 9.
        borrowings = stage.borrowings;
    }
}

TEST_F(MeetingStageTilesTest, StreamsNobodyShowsGetTilesButNotTheLocalPreview)
{
    MeetingStageInput input;
    input.me = kMe;
    input.hostUserId = 12;
    input.members = {member(kMe, u"Eve"_s)};
    input.remotes = streams({12, 11});
    input.remotes.insert(13, streamOf(13, false));
    input.localPreview = streamOf(99);
    // The preview is also listed as a remote, as the same object under id 99, and must still get
    // no tile.
    input.remotes.insert(99, input.localPreview);
    input.speaking = {11};
    input.micOn = false;
    input.camOn = true;
    // Tiles for leftover streams follow the members by ascending id, so 11 comes before 12
    // although 12 is the host and carries the H.
    EXPECT_EQ(lines(meetingStageTiles(input, {}).tiles),
              (QStringList{u"Eve|5|5|SC"_s, u"#11|11|11|MCT"_s, u"#12|12|12|HMC"_s, u"#13|13|13|M"_s}));
}

TEST_F(MeetingStageTilesTest, WithoutMembersTheStageShowsConnectedStreamsOrOnlyTheOwnTile)
{
    struct Case
    {
        const char *name;
        bool canBackfill;
        qint64 me;
        QStringList expected;
    };
    // The remotes include my own id 5, which must not give a second tile next to "You". The
    // signed-out tile has no T, since the speaking set holds 5 and not 0.
    const Case cases[] = {
        {"connected video: remote users host first, me last", true, kMe,
         {u"#8|8|8|HMC"_s, u"#2|2|2|MC"_s, u"#9|9|9|MC"_s, u"You|5|5|SMT"_s}},
        // No invented participants: before the members are known the count is one.
        {"not connected (or audio)", false, kMe, {u"You|5|5|SMT"_s}},
        {"signed out", false, 0, {u"You|-|-|SM"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeetingStageInput input;
        input.me = c.me;
        input.hostUserId = 8;
        input.remotes = streams({2, 8, 9, kMe});
        input.speaking = {kMe};
        input.micOn = true;
        input.camOn = false;
        input.canBackfill = c.canBackfill;
        EXPECT_EQ(lines(meetingStageTiles(input, {}).tiles), c.expected);
    }
}

TEST_F(MeetingStageTilesTest, TheDiagnosticMemberOrderFollowsTheStage)
{
    MeetingStageInput input;
    input.me = kMe;
    input.hostUserId = 9;
    input.members = {member(2), member(kMe), member(9)};
    // Host 9 leads, then the rest by id, as on the tiles.
    EXPECT_EQ(meetingStageMemberIds(input), (QList<qint64>{9, 2, kMe}));
    input.members.clear();
    input.remotes = streams({4, kMe, 1});
    // With no members the ids come from the streams; host 9 has none here and is not added.
    EXPECT_EQ(meetingStageMemberIds(input), (QList<qint64>{1, 4, kMe}));
}

} // namespace
} // namespace velmora::meeting

// A meeting's call on the SFU of the test service: the session that GET /meeting/calls/sfu-session hands a
// room member puts every member of the room's active call into one SFU room, apart from the chat calls,
// and only members of the room get one. Bots added to the call are members whose media everybody gets.

#include "sfu_test_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;
using vt::streamOf;
using vt::WebRtcTestPeer;
using vt::kMediaTimeoutMs;

namespace {

class SfuMeetingTest : public vt::SfuTestBase
{
protected:
    QString accessOf(const vt::SeedUser &user)
    {
        return vt::waitFor(service->login(QString::fromLatin1(user.userName), QString::fromLatin1(user.password)));
    }

    QJsonObject as(const vt::SeedUser &user, const char *method, const QString &path, const QJsonObject &body = {})
    {
        return vt::waitFor(service->callAs(accessOf(user), method, path, body)).toObject();
    }

    // A room that alice hosts with bob in it, and its running call.
    void openRoomWithCall()
    {
        const QJsonObject created = as(vt::kAlice, "POST", u"/meeting/rooms"_s,
                                       QJsonObject{{"topic", u"周会"_s},
                                                   {"mode", u"video"_s},
                                                   {"personal", false},
                                                   {"waiting_room", false},
                                                   {"mute_on_join", false},
                                                   {"scheduled_start_at", 0},
                                                   {"duration_minutes", 30},
                                                   {"join_policy", u"invite_only"_s},
                                                   {"invite_user_ids", QJsonArray{vt::kBob.id}}});
        roomId = created.value("room").toObject().value("id").toInteger();
        ASSERT_GT(roomId, 0);
        const QString rooms = u"/meeting/rooms/"_s + QString::number(roomId);
        as(vt::kAlice, "POST", rooms + u"/join"_s);
        as(vt::kBob, "POST", rooms + u"/join"_s);
        callId = as(vt::kAlice, "POST", rooms + u"/calls"_s).value("call_id").toString();
        ASSERT_FALSE(callId.isEmpty());
    }

    QString sessionPath() const
    {
        return u"/meeting/calls/sfu-session?room_id="_s + QString::number(roomId) + u"&call_id="_s + callId;
    }

    std::unique_ptr<WebRtcTestPeer> joinMeeting(const vt::SeedUser &user)
    {
        auto peer = std::make_unique<WebRtcTestPeer>(QString::fromLatin1(user.userName));
        peer->connectTo(socketUrl(as(user, "GET", sessionPath())));
        return peer;
    }

    qint64 roomId = 0;
    QString callId;
};

TEST_F(SfuMeetingTest, TheMembersOfARoomsCallReceiveEachOthersMediaInARoomOfTheirOwn)
{
    openRoomWithCall();
    auto alice = joinMeeting(vt::kAlice);
    auto bob = joinMeeting(vt::kBob);
    // A chat call of the same two users at the same time stays apart from the meeting.
    auto aliceInChat = join(vt::kAlice, vt::kAliceBobChat);

    ASSERT_TRUE(vt::waitUntil([&] { return receives(*alice, vt::kBob) && receives(*bob, vt::kAlice); },
                              kMediaTimeoutMs))
        << "alice got " << alice->receivedStreams().join(u',').toStdString() << ", bob got "
        << bob->receivedStreams().join(u',').toStdString();
    EXPECT_EQ(alice->receivedStreams(), QStringList{streamOf(vt::kBob)});
    EXPECT_EQ(bob->receivedStreams(), QStringList{streamOf(vt::kAlice)});
    EXPECT_TRUE(aliceInChat->receivedStreams().isEmpty()) << "the chat call has no other member";

    const QString meetingRoom = u"meeting-"_s + QString::number(roomId) + u":"_s + callId;
    int inMeeting = 0;
    for (const QJsonObject &session : sessions()) {
        if (session.value("room").toString() == meetingRoom) {
            ++inMeeting;
            EXPECT_TRUE(session.value("joined").toBool());
        }
    }
    EXPECT_EQ(inMeeting, 2);
}

TEST_F(SfuMeetingTest, OnlyAMemberOfTheRoomGetsASessionForItsActiveCall)
{
    openRoomWithCall();
    const auto refusal = [&](const vt::SeedUser &user, const QString &path) -> std::string {
        try {
            as(user, "GET", path);
            return "no refusal";
        } catch (const std::runtime_error &error) {
            return error.what();
        }
    };
    EXPECT_NE(refusal(vt::kCarol, sessionPath()).find("403"), std::string::npos) << "carol never joined";
    const QString otherCall = u"/meeting/calls/sfu-session?room_id="_s + QString::number(roomId) + u"&call_id=nope"_s;
    EXPECT_NE(refusal(vt::kBob, otherCall).find("404"), std::string::npos) << "not the room's active call";
}

// Three bots in the call before Bob comes: he gets each bot's audio and video under its own stream id; a
// bot removed leaves with "bye" and its media stop; a reset ends the others.
TEST_F(SfuMeetingTest, BotsInACallAreMembersWhoseMediaEveryoneReceives)
{
    openRoomWithCall();
    const QJsonObject added = vt::waitFor(service->sfuControl(
        u"bots"_s, {{u"meeting_room_id"_s, roomId}, {u"count"_s, 3}, {u"speaking"_s, false}}));
    QList<qint64> bots;
    QSet<QString> colours;
    for (const QJsonValue &bot : added.value("bots").toArray()) {
        bots.append(bot.toObject().value("user_id").toInteger());
        colours.insert(bot.toObject().value("colour").toString());
        EXPECT_EQ(bot.toObject().value("room").toString(), u"meeting-%1:%2"_s.arg(roomId).arg(callId));
        EXPECT_FALSE(bot.toObject().value("speaking").toBool());
    }
    ASSERT_EQ(bots, (QList<qint64>{9001, 9002, 9003}));
    EXPECT_EQ(colours.size(), 3) << "each bot has a colour of its own";

    auto bob = joinMeeting(vt::kBob);
    const auto receivesBot = [&](qint64 bot, int packets) {
        const QString stream = u"591u"_s + QString::number(bot);
        return bob->packets(stream, u"audio"_s) >= packets && bob->packets(stream, u"video"_s) >= packets;
    };
    ASSERT_TRUE(vt::waitUntil([&] { return receivesBot(9001, 10) && receivesBot(9002, 10) && receivesBot(9003, 10); },
                              kMediaTimeoutMs))
        << "bob got " << bob->receivedStreams().join(u',').toStdString();

    const QJsonObject removed = vt::waitFor(service->sfuControl(u"bots/remove"_s, {{u"user_id"_s, 9002}}));
    EXPECT_EQ(removed.value("removed").toInt(), 1);
    ASSERT_TRUE(vt::waitUntil([&] { return !bob->framesOfType(u"peer_left"_s).isEmpty(); }, kMediaTimeoutMs));
    const QJsonObject left = bob->framesOfType(u"peer_left"_s).constFirst();
    EXPECT_EQ(left.value("user_id").toInteger(), 9002);
    EXPECT_EQ(left.value("reason").toString(), u"bye"_s);
    const int before = bob->packets(u"591u9002"_s, u"video"_s);
    const int otherBefore = bob->packets(u"591u9001"_s, u"video"_s);
    ASSERT_TRUE(vt::waitUntil([&] { return bob->packets(u"591u9001"_s, u"video"_s) >= otherBefore + 30; },
                              kMediaTimeoutMs));
    EXPECT_LE(bob->packets(u"591u9002"_s, u"video"_s), before + 5) << "the removed bot still sends";

    vt::waitFor(service->reset());
    int botsLeft = 0;
    for (const QJsonObject &session : sessions())
        botsLeft += session.value("bot").toBool() ? 1 : 0;
    EXPECT_EQ(botsLeft, 0);
}

TEST_F(SfuMeetingTest, BotCallsThatCannotBeMetAreRefused)
{
    openRoomWithCall();
    vt::waitFor(service->sfuControl(u"bots"_s, {{u"room"_s, u"r"_s}, {u"user_ids"_s, QJsonArray{42}}}));
    const struct
    {
        const char *what;
        QJsonObject body;
        const char *status;
    } cases[] = {
        {"bots", {{"count", 1}}, "422"},
        {"bots", {{"room", "r"}, {"count", 0}}, "422"},
        {"bots", {{"room", "r"}, {"count", 17}}, "422"},
        {"bots", {{"room", "r"}, {"count", 2}, {"user_ids", QJsonArray{7}}}, "422"},
        {"bots", {{"room", "r"}, {"user_ids", QJsonArray{42}}}, "422"},
        {"bots", {{"meeting_room_id", roomId + 100}}, "404"},
        {"bots/speaking", {{"room", "r"}}, "422"},
    };
    for (const auto &refused : cases) {
        try {
            vt::waitFor(service->sfuControl(QString::fromLatin1(refused.what), refused.body));
            ADD_FAILURE() << refused.what << " " << QJsonDocument(refused.body).toJson().toStdString() << " was accepted";
        } catch (const std::runtime_error &error) {
            EXPECT_NE(std::string(error.what()).find(refused.status), std::string::npos) << error.what();
        }
    }
}

} // namespace

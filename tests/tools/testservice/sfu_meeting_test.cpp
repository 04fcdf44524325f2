// A meeting's call on the SFU of the test service: the session that GET /meeting/calls/sfu-session hands a
// room member puts every member of the room's active call into one SFU room, apart from the chat calls,
// and only members of the room get one.

#include "sfu_test_fixture.h"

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

} // namespace

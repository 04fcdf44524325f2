// A meeting's call on the SFU of the test service: the session that GET /meeting/calls/sfu-session hands a
// room member puts every member of the room's active call into one SFU room, apart from the chat calls,
// and only members of the room get one. Bots added to the call are members whose media everybody gets. A
// member whose room socket and SFU session both stay gone is taken out of the room, and a host who goes
// hands the role on.

#include "sfu_test_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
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

    // A room that alice hosts with the guests in it (they join in this order), and its running call.
    void openRoomWithCall(const QList<vt::SeedUser> &guests = {vt::kBob})
    {
        QJsonArray invited;
        for (const vt::SeedUser &guest : guests)
            invited.append(guest.id);
        const QJsonObject created = as(vt::kAlice, "POST", u"/meeting/rooms"_s,
                                       QJsonObject{{"topic", u"周会"_s},
                                                   {"mode", u"video"_s},
                                                   {"personal", false},
                                                   {"waiting_room", false},
                                                   {"mute_on_join", false},
                                                   {"scheduled_start_at", 0},
                                                   {"duration_minutes", 30},
                                                   {"join_policy", u"invite_only"_s},
                                                   {"invite_user_ids", invited}});
        roomId = created.value("room").toObject().value("id").toInteger();
        ASSERT_GT(roomId, 0);
        const QString rooms = u"/meeting/rooms/"_s + QString::number(roomId);
        as(vt::kAlice, "POST", rooms + u"/join"_s);
        for (const vt::SeedUser &guest : guests)
            as(guest, "POST", rooms + u"/join"_s);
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

    QString roomPath() const { return u"/meeting/rooms/"_s + QString::number(roomId); }

    // What a member's client holds open in the meeting: the room's event socket, with the events it was
    // sent, and the socket of her SFU session.
    struct Connections
    {
        std::unique_ptr<QWebSocket> room = std::make_unique<QWebSocket>();
        std::unique_ptr<QWebSocket> sfu = std::make_unique<QWebSocket>();
        QList<QJsonObject> events;

        // Gone as with her process killed: both sockets end without a word.
        void kill()
        {
            room->abort();
            sfu->abort();
        }
        std::optional<QJsonObject> lastEvent(const QString &name) const
        {
            for (auto it = events.crbegin(); it != events.crend(); ++it) {
                if (it->value("event").toString() == name)
                    return it->value("data").toObject();
            }
            return std::nullopt;
        }
    };

    std::unique_ptr<Connections> connectMember(const vt::SeedUser &user)
    {
        auto member = std::make_unique<Connections>();
        Connections *raw = member.get();
        QObject::connect(raw->room.get(), &QWebSocket::textMessageReceived, [raw](const QString &text) {
            raw->events.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        QUrl url(service->baseUrl());
        url.setScheme(u"ws"_s);
        url.setPath(u"/meeting/ws"_s);
        url.setQuery(u"token=%1&room_id=%2"_s.arg(accessOf(user)).arg(roomId));
        raw->room->open(url);
        raw->sfu->open(socketUrl(as(user, "GET", sessionPath())));
        EXPECT_TRUE(vt::waitUntil([raw] {
            return raw->room->state() == QAbstractSocket::ConnectedState && raw->sfu->state() == QAbstractSocket::ConnectedState;
        })) << user.userName;
        return member;
    }

    // The SFU gives up on the user's session now rather than when its socket has stayed away for seconds.
    void endSfuSession(const vt::SeedUser &user)
    {
        vt::waitFor(service->sfuControl(u"bye"_s, {{u"user_id"_s, user.id}}));
    }

    QList<qint64> memberIds(const vt::SeedUser &viewer)
    {
        QList<qint64> ids;
        for (const QJsonValue &member : as(viewer, "GET", roomPath() + u"/members"_s).value("members").toArray())
            ids.append(member.toObject().value("user_id").toInteger());
        return ids;
    }

    qint64 hostId(const vt::SeedUser &viewer)
    {
        return as(viewer, "GET", roomPath()).value("room").toObject().value("host_user_id").toInteger();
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

// Bob's process is killed: his room socket and his SFU session end, and once both have stayed gone for the
// grace he is out of the room and the others are told. Carol's room socket alone drops before (her client
// reopens it within seconds): she stays.
TEST_F(SfuMeetingTest, AMemberWhoseConnectionsAllStayGoneIsTakenOutOfTheRoom)
{
    openRoomWithCall({vt::kBob, vt::kCarol});
    vt::waitFor(service->setMeetingAbsenceGrace(100ms));
    auto alice = connectMember(vt::kAlice);
    auto bob = connectMember(vt::kBob);
    auto carol = connectMember(vt::kCarol);

    carol->room->abort();
    bob->kill();
    EXPECT_TRUE(memberIds(vt::kAlice).contains(vt::kBob.id)) << "his SFU session is still there";
    endSfuSession(vt::kBob);
    ASSERT_TRUE(vt::waitUntil([&] { return !memberIds(vt::kAlice).contains(vt::kBob.id); }));
    EXPECT_TRUE(memberIds(vt::kAlice).contains(vt::kCarol.id)) << "her SFU session stayed";
    ASSERT_TRUE(vt::waitUntil([&] { return alice->lastEvent(u"meeting_members"_s).has_value(); }));
    EXPECT_EQ(alice->lastEvent(u"meeting_members"_s)->value("room_id").toInteger(), roomId);
}

// The host leaves (her own leave, or her connections gone for good): the host role goes to the member
// who has been in the room longest, the room is told who took it, and the new host's controls work.
TEST_F(SfuMeetingTest, AHostWhoGoesHandsTheRoleToTheMemberInTheRoomLongest)
{
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "left");
        vt::waitFor(service->reset());
        // Carol comes in before Bob.
        openRoomWithCall({vt::kCarol, vt::kBob});
        vt::waitFor(service->setMeetingAbsenceGrace(100ms));
        auto alice = connectMember(vt::kAlice);
        auto bob = connectMember(vt::kBob);
        if (killed) {
            alice->kill();
            endSfuSession(vt::kAlice);
        } else {
            as(vt::kAlice, "DELETE", roomPath() + u"/members/me"_s);
        }
        ASSERT_TRUE(vt::waitUntil([&] { return hostId(vt::kBob) == vt::kCarol.id; }));
        ASSERT_TRUE(vt::waitUntil([&] { return bob->lastEvent(u"meeting_room"_s).has_value(); }));
        const QJsonObject handed = *bob->lastEvent(u"meeting_room"_s);
        EXPECT_EQ(handed.value("host_user_id").toInteger(), vt::kCarol.id);
        EXPECT_EQ(handed.value("previous_host_user_id").toInteger(), vt::kAlice.id);
        EXPECT_EQ(handed.value("reason").toString(), u"host_left"_s);
        EXPECT_FALSE(memberIds(vt::kBob).contains(vt::kAlice.id));
        EXPECT_NO_THROW(as(vt::kCarol, "DELETE", roomPath())) << "the new host ends the meeting";
    }
}

// The call ends with the meeting, and when its last member leaves: its SFU sessions end, the bots' and a
// session never connected included, so that nothing of it is left running in the service.
TEST_F(SfuMeetingTest, TheCallEndsWithEveryOneOfItsSessionsWhenTheMeetingEndsOrEmpties)
{
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "emptied");
        vt::waitFor(service->reset());
        openRoomWithCall();
        vt::waitFor(service->sfuControl(u"bots"_s, {{u"meeting_room_id"_s, roomId}, {u"count"_s, 2}, {u"speaking"_s, false}}));
        auto bob = connectMember(vt::kBob);
        QList<QString> bobsFrames;
        QObject::connect(bob->sfu.get(), &QWebSocket::textMessageReceived, [&](const QString &text) { bobsFrames.append(text); });
        as(vt::kAlice, "GET", sessionPath()); // a session that never connects
        ASSERT_EQ(sessions().size(), 4);

        if (closed) {
            as(vt::kAlice, "DELETE", roomPath());
        } else {
            as(vt::kAlice, "DELETE", roomPath() + u"/members/me"_s);
            as(vt::kBob, "DELETE", roomPath() + u"/members/me"_s);
        }
        EXPECT_TRUE(sessions().isEmpty());
        EXPECT_EQ(vt::waitFor(service->sfuPipelines()), 0);
        EXPECT_TRUE(as(vt::kAlice, "GET", roomPath()).value("room").toObject().value("active_call_id").toString().isEmpty());
        ASSERT_TRUE(vt::waitUntil([&] { return bob->sfu->state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_TRUE(std::any_of(bobsFrames.cbegin(), bobsFrames.cend(), [](const QString &frame) { return frame.contains(u"\"bye\""_s); }))
            << bobsFrames.join(u'\n').toStdString();
    }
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

// The bots of a meeting's call are members of its room while they live, named after their ids. A bot never takes
// the host role, and the people leaving end the call with its bots.
TEST_F(SfuMeetingTest, TheBotsOfAMeetingsCallAreMembersOfItsRoom)
{
    openRoomWithCall();
    const auto members = [&] {
        QStringList names;
        for (const QJsonValue &member : as(vt::kBob, "GET", roomPath() + u"/members"_s).value("members").toArray()) {
            const QJsonObject row = member.toObject();
            names.append(QString::number(row.value("user_id").toInteger()) + u' ' + row.value("full_name").toString()
                         + u' ' + row.value("role").toString());
        }
        return names.join(u", "_s);
    };
    vt::waitFor(service->sfuControl(u"bots"_s, {{u"meeting_room_id"_s, roomId}, {u"count"_s, 2}, {u"speaking"_s, false}}));
    EXPECT_EQ(members(), u"1001 Alice Zhang host, 1002 Bob Li member, 9001 Bot 9001 member, 9002 Bot 9002 member"_s);

    vt::waitFor(service->sfuControl(u"bots/remove"_s, {{u"meeting_room_id"_s, roomId}, {u"user_id"_s, 9001}}));
    EXPECT_EQ(members(), u"1001 Alice Zhang host, 1002 Bob Li member, 9002 Bot 9002 member"_s);
    as(vt::kAlice, "DELETE", roomPath() + u"/members/me"_s);
    EXPECT_EQ(members(), u"1002 Bob Li host, 9002 Bot 9002 member"_s) << "the host role goes to a person";
    as(vt::kBob, "DELETE", roomPath() + u"/members/me"_s);
    EXPECT_TRUE(as(vt::kAlice, "GET", roomPath()).value("room").toObject().value("active_call_id").toString().isEmpty());
    EXPECT_TRUE(sessions().isEmpty()) << "the bot went with the call";
}

// Bots that send the same picture or sound share its encoder, so a room of many costs the service a handful of
// encodes: twenty silent bots make eight pictures and one silence. Each bot's packets still come under its own SSRC,
// so every bot is a stream of its own; the encoders go with the last bot.
TEST_F(SfuMeetingTest, BotsShareTheirEncodersAndStayStreamsOfTheirOwn)
{
    openRoomWithCall();
    auto bob = joinMeeting(vt::kBob);
    ASSERT_TRUE(vt::waitUntil([&] { return vt::waitFor(service->sfuPipelines()) == 1; }, kMediaTimeoutMs));
    for (const int count : {16, 4})
        vt::waitFor(service->sfuControl(u"bots"_s, {{u"meeting_room_id"_s, roomId}, {u"count"_s, count}, {u"speaking"_s, false}}));
    EXPECT_EQ(vt::waitFor(service->sfuPipelines()), 1 + 8 + 1) << "bob's connection, eight pictures, one silence";
    const auto receivesEveryBot = [&] {
        for (qint64 bot = 9001; bot <= 9020; ++bot) {
            const QString stream = u"591u"_s + QString::number(bot);
            if (bob->packets(stream, u"video"_s) < 10 || bob->packets(stream, u"audio"_s) < 10)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(vt::waitUntil(receivesEveryBot, kMediaTimeoutMs)) << bob->receivedStreams().join(u',').toStdString();
    vt::waitFor(service->sfuControl(u"bots/remove"_s, {{u"meeting_room_id"_s, roomId}}));
    EXPECT_TRUE(vt::waitUntil([&] { return vt::waitFor(service->sfuPipelines()) == 1; }, kMediaTimeoutMs));
}

// A member that says whose video it shows receives only that video (and everybody's audio), and follows each
// change: what it no longer shows stops, what it shows anew comes, on sections taken over rather than added. A
// member that never says receives everything.
TEST_F(SfuMeetingTest, AMemberReceivesOnlyTheVideoItSaysItShows)
{
    openRoomWithCall({vt::kBob, vt::kCarol});
    vt::waitFor(service->sfuControl(u"bots"_s, {{u"meeting_room_id"_s, roomId}, {u"count"_s, 3}, {u"speaking"_s, false}}));
    auto bob = joinMeeting(vt::kBob);
    auto carol = joinMeeting(vt::kCarol);
    const auto packets = [](const WebRtcTestPeer &peer, qint64 bot, const char *kind) {
        return peer.packets(u"591u"_s + QString::number(bot), QString::fromLatin1(kind));
    };
    const auto videoSentTo = [&](const vt::SeedUser &user) {
        QStringList streams;
        for (const QJsonObject &session : sessions()) {
            if (session.value("user_id").toInteger() != user.id)
                continue;
            for (const QJsonValue &link : session.value("sending").toArray()) {
                if (link.toObject().value("kind").toString() == u"video" && !link.toObject().value("mid").toString().isEmpty())
                    streams.append(link.toObject().value("stream_id").toString());
            }
        }
        streams.sort();
        return streams;
    };
    const auto sectionsOf = [&](const vt::SeedUser &user) {
        for (const QJsonObject &session : sessions()) {
            if (session.value("user_id").toInteger() == user.id)
                return session.value("sections").toInt();
        }
        return -1;
    };
    // Once `shown` arrives at carol, 30 more packets of each, while the video of `hidden` stays as it was.
    const auto carolShows = [&](const QList<qint64> &shown, const QList<qint64> &hidden) {
        QJsonArray ids;
        for (const qint64 bot : shown)
            ids.append(bot);
        carol->send(QJsonObject{{"type", "shown_video"}, {"user_ids", ids}});
        QStringList expected;
        for (const qint64 bot : shown)
            expected.append(u"591u"_s + QString::number(bot));
        ASSERT_TRUE(vt::waitUntil([&] { return videoSentTo(vt::kCarol) == expected; }, kMediaTimeoutMs))
            << videoSentTo(vt::kCarol).join(u',').toStdString();
        QMap<qint64, int> before;
        for (const qint64 bot : shown + hidden)
            before[bot] = packets(*carol, bot, "video");
        ASSERT_TRUE(vt::waitUntil([&] {
            return std::all_of(shown.cbegin(), shown.cend(), [&](qint64 bot) { return packets(*carol, bot, "video") >= before[bot] + 30; });
        }, kMediaTimeoutMs));
        for (const qint64 bot : hidden)
            EXPECT_LE(packets(*carol, bot, "video"), before[bot] + 15) << bot << " is not shown";
    };

    ASSERT_TRUE(vt::waitUntil([&] { return packets(*carol, 9003, "video") >= 10 && sectionsOf(vt::kCarol) > 0; }, kMediaTimeoutMs));
    carolShows({9002}, {9001, 9003});
    const int sections = sectionsOf(vt::kCarol);
    carolShows({9001, 9003}, {9002});
    for (int turn = 0; turn < 3; ++turn) {
        carolShows({9002}, {9001, 9003});
        carolShows({9003}, {9001, 9002});
    }
    EXPECT_LE(sectionsOf(vt::kCarol), sections + 2) << "sections given up are taken over";
    carolShows({}, {9001, 9002, 9003});
    for (const qint64 bot : {9001, 9002, 9003}) {
        const int audio = packets(*carol, bot, "audio");
        EXPECT_TRUE(vt::waitUntil([&] { return packets(*carol, bot, "audio") >= audio + 10; }, kMediaTimeoutMs))
            << "every bot's audio still comes: " << bot;
    }
    // Bob never said: he receives every member's video all along.
    EXPECT_EQ(videoSentTo(vt::kBob).join(u','), u"591u1003,591u9001,591u9002,591u9003"_s);
    for (const qint64 bot : {9001, 9002, 9003})
        EXPECT_GE(packets(*bob, bot, "video"), packets(*carol, 9002, "video") / 2) << bot;
}

// A meeting's member who says what she shows right behind her first offer gets the others' media in an SFU offer
// that holds only the video she shows: her join waits for it.
TEST_F(SfuMeetingTest, TheFirstOfferOfTheSfuHoldsOnlyTheVideoShownRightBehindTheMembersOffer)
{
    openRoomWithCall({vt::kCarol});
    vt::waitFor(service->sfuControl(u"bots"_s, {{u"meeting_room_id"_s, roomId}, {u"count"_s, 3}, {u"speaking"_s, false}}));
    auto carol = joinMeeting(vt::kCarol);
    ASSERT_TRUE(vt::waitUntil([&] { return carol->socketOpen(); }, kMediaTimeoutMs));
    carol->send(QJsonObject{{"type", "shown_video"}, {"user_ids", QJsonArray{9002}}});
    ASSERT_TRUE(vt::waitUntil([&] { return !carol->framesOfType(u"offer"_s).isEmpty(); }, kMediaTimeoutMs));
    const QString offer = carol->framesOfType(u"offer"_s).constFirst().value("sdp").toString();
    EXPECT_EQ(offer.count(u"m=video"_s), 2) << "her own camera's section and 9002's";
    EXPECT_TRUE(offer.contains(u"591u9002"_s));
    EXPECT_FALSE(offer.contains(u"591u9001-video"_s));
    EXPECT_TRUE(vt::waitUntil([&] { return carol->packets(u"591u9002"_s, u"video"_s) >= 10; }, kMediaTimeoutMs));
}

// Having said what it shows, a member hears the three loudest others: those speaking, then the others longest in
// the room. Speakers keep their places; one who starts takes the place of one who is silent.
TEST_F(SfuMeetingTest, AMemberThatSaysWhatItShowsHearsTheThreeLoudest)
{
    openRoomWithCall({vt::kCarol});
    for (const bool speaking : {false, false, false, true, true})
        vt::waitFor(service->sfuControl(u"bots"_s, {{u"meeting_room_id"_s, roomId}, {u"speaking"_s, speaking}}));
    auto carol = joinMeeting(vt::kCarol);
    ASSERT_TRUE(vt::waitUntil([&] { return carol->socketOpen(); }, kMediaTimeoutMs));
    carol->send(QJsonObject{{"type", "shown_video"}, {"user_ids", QJsonArray{}}});
    const auto audioSentToCarol = [&] {
        QStringList streams;
        for (const QJsonObject &session : sessions()) {
            if (session.value("user_id").toInteger() != vt::kCarol.id)
                continue;
            for (const QJsonValue &link : session.value("sending").toArray()) {
                if (link.toObject().value("kind").toString() == u"audio" && !link.toObject().value("mid").toString().isEmpty())
                    streams.append(link.toObject().value("stream_id").toString());
            }
        }
        streams.sort();
        return streams.join(u',');
    };
    const auto hearsOnly = [&](const QList<qint64> &heard) {
        QMap<qint64, int> before;
        for (qint64 bot = 9001; bot <= 9005; ++bot)
            before[bot] = carol->packets(u"591u"_s + QString::number(bot), u"audio"_s);
        const auto more = [&](qint64 bot, int packets) {
            return carol->packets(u"591u"_s + QString::number(bot), u"audio"_s) >= before[bot] + packets;
        };
        if (!vt::waitUntil([&] { return std::all_of(heard.cbegin(), heard.cend(), [&](qint64 bot) { return more(bot, 25); }); },
                           kMediaTimeoutMs))
            return false;
        for (qint64 bot = 9001; bot <= 9005; ++bot) {
            if (!heard.contains(bot) && more(bot, 5))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(vt::waitUntil([&] { return audioSentToCarol() == u"591u9001,591u9004,591u9005"_s; }, kMediaTimeoutMs))
        << audioSentToCarol().toStdString();
    EXPECT_TRUE(hearsOnly({9001, 9004, 9005}));

    // 9002 starts and 9004 stops: 9002 takes the place of the first silent one, 9001.
    vt::waitFor(service->sfuControl(u"bots/speaking"_s, {{u"meeting_room_id"_s, roomId}, {u"user_id"_s, 9002}, {u"speaking"_s, true}}));
    vt::waitFor(service->sfuControl(u"bots/speaking"_s, {{u"meeting_room_id"_s, roomId}, {u"user_id"_s, 9004}, {u"speaking"_s, false}}));
    ASSERT_TRUE(vt::waitUntil([&] { return audioSentToCarol() == u"591u9002,591u9004,591u9005"_s; }, kMediaTimeoutMs))
        << audioSentToCarol().toStdString();
    EXPECT_TRUE(hearsOnly({9002, 9004, 9005}));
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

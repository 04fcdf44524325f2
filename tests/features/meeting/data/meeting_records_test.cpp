// The meeting records: what each key reads as (trimming, defaults, the two flag rules, numbers
// truncated), the values of the wrong JSON type that fail a read, the derived values, and the members
// snapshot's order and its empty form.

#include "features/meeting/data/meeting_chat_message_row.h"
#include "features/meeting/data/meeting_invite_lookup_user.h"
#include "features/meeting/data/meeting_members_snapshot.h"
#include "features/meeting/data/meeting_recording_summary.h"
#include "features/meeting/data/meeting_room.h"

#include "core/json/json_read_error.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace velmora::meeting;
using velmora::json::JsonReadError;

namespace {

// Reads small JSON literals into the meeting records and checks their fields, the answers derived
// from them and the reads that must throw. object() turns a literal into the QJsonObject that the
// fromJson and fromReply calls take. A literal that does not parse, or whose top level is not an
// object, becomes an empty object, so a typo in a test shows up as a record full of defaults and
// not as a parse failure. The tables pair a literal with a lambda, which lets one loop cover
// different fields or record types. The tests share no state and can run in any order.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(MeetingRoomTest, ABareRoomTakesEveryDefault)
{
    // A blank join_policy falls back to the default just as an absent one does. The mode does not
    // follow that rule: the next test keeps an empty mode empty.
    const MeetingRoom room = MeetingRoom::fromJson(object(R"({"id": 5, "join_policy": "  "})"));
    EXPECT_EQ(room.id, 5);
    EXPECT_EQ(room.joinPolicy, u"public_password"_s);
    EXPECT_EQ(room.mode, u"video"_s);
    // This flag starts out true and takes a JSON false to turn off. The flags below start out
    // false and need a JSON true, so a value of another type leaves either kind at its default.
    EXPECT_TRUE(room.allowMemberShare);
    EXPECT_FALSE(room.personal || room.waitingRoom || room.muteOnJoin || room.hasPassword || room.recordingActive
                 || room.micQueueEnabled);
    // Qt treats a null and an empty QString as equal, so this holds for either.
    EXPECT_EQ(room.roomCode, QString());
    EXPECT_EQ(room.floorUserId, 0);
    EXPECT_FALSE(room.isInviteOnly());
    EXPECT_FALSE(room.isAudioMode());

    // Nulls read as absent.
    const MeetingRoom nulls = MeetingRoom::fromJson(object(
        R"({"id": null, "mode": null, "join_policy": null, "allow_member_share": null, "topic": null})"));
    // Comparing with a default-built room ties two sets of defaults together: changing one in the
    // struct but not in fromJson, or the other way round, fails here.
    EXPECT_EQ(nulls, MeetingRoom());
}

TEST(MeetingRoomTest, KeysReadByTheirRules)
{
    struct Case
    {
        const char *json;
        // A predicate lets a row check just the fields that its JSON sets.
        std::function<bool(const MeetingRoom &)> holds;
        const char *what;
    };
    // 2.9 read as 2 would fit both truncation and rounding down; -2.9 read as -2 rules out
    // rounding down, which would give -3.
    const Case cases[] = {
        {R"({"id": 2.9})", [](const MeetingRoom &r) { return r.id == 2; }, "a number is truncated"},
        {R"({"id": -2.9})", [](const MeetingRoom &r) { return r.id == -2; }, "toward zero"},
        {R"({"room_code": " 123456789 ", "topic": "  周会 "})",
         [](const MeetingRoom &r) { return r.roomCode == u"123456789"_s && r.topic == u"周会"_s; }, "texts are trimmed"},
        {R"({"mode": ""})", [](const MeetingRoom &r) { return r.mode.isEmpty() && !r.isAudioMode(); },
         "an empty mode stays empty and is a video room"},
        {R"({"mode": " Audio "})", [](const MeetingRoom &r) { return r.mode == u"Audio"_s && r.isAudioMode(); },
         "the mode keeps its case"},
        {R"({"mode": "AUDIO"})", [](const MeetingRoom &r) { return r.isAudioMode(); }, "audio in capitals"},
        {R"({"mode": "screen"})", [](const MeetingRoom &r) { return !r.isAudioMode(); }, "any other mode is video"},
        {R"({"allow_member_share": "false"})", [](const MeetingRoom &r) { return r.allowMemberShare; },
         "only the boolean false stops sharing"},
        {R"({"allow_member_share": 0})", [](const MeetingRoom &r) { return r.allowMemberShare; }, "0 is not false"},
        {R"({"allow_member_share": false})", [](const MeetingRoom &r) { return !r.allowMemberShare; }, "false"},
        {R"({"has_password": "true"})", [](const MeetingRoom &r) { return !r.hasPassword; },
         "the text true is not true"},
        {R"({"personal": 1, "waiting_room": true})", [](const MeetingRoom &r) { return !r.personal && r.waitingRoom; },
         "1 is not true"},
        {R"({"join_policy": "  Invite_Only "})",
         [](const MeetingRoom &r) { return r.joinPolicy == u"Invite_Only"_s && r.isInviteOnly(); },
         "the join policy is trimmed, compared in any case"},
        {R"({"active_call_id": " c-1 ", "presenting_user_id": 7, "floor_user_id": 8, "scheduled_start_at": 1700000000})",
         [](const MeetingRoom &r) {
             // The two user ids differ, so reading one key into the other's field would fail.
             return r.activeCallId == u"c-1"_s && r.presentingUserId == 7 && r.floorUserId == 8
                    && r.scheduledStartAt == 1700000000;
         },
         "the rest"},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(c.holds(MeetingRoom::fromJson(object(c.json)))) << c.what;
}

TEST(MeetingRecordsTest, AValueOfTheWrongTypeFailsTheRead)
{
    struct Case
    {
        // Returns nothing, so that reads of different record types fit one table.
        std::function<void()> read;
        const char *what;
    };
    // Several rows have a valid id and a wrong type under another key, since even a value that the
    // record does not use must fail the read. The id 1e300 is a proper JSON number but does not
    // fit in 64 bits; it has to throw, because converting such a double to an integer is undefined
    // in C++.
    const Case cases[] = {
        {[] { MeetingRoom::fromJson(object(R"({"id": "2"})")); }, "an id as text"},
        {[] { MeetingRoom::fromJson(object(R"({"topic": 5})")); }, "a topic as number"},
        {[] { MeetingRoom::fromJson(object(R"({"join_policy": []})")); }, "a policy as list"},
        {[] { MeetingRoom::fromJson(object(R"({"id": 1e300})")); }, "an id past 64 bits"},
        {[] { MeetingMemberRow::fromJson(object(R"({"user_id": 1, "avatar_url": 3})")); }, "an unused avatar"},
        {[] { MeetingMemberRow::fromJson(object(R"({"hand_raised_at": "9"})")); }, "a hand time as text"},
        {[] { MeetingMicQueueEntry::fromJson(object(R"({"position": "1"})")); }, "a position as text"},
        {[] { MeetingChatMessageRow::fromJson(object(R"({"id": 1, "created_at": "today"})")); }, "an unused time"},
        {[] { MeetingRecordingSummary::fromJson(object(R"({"id": 1, "artifact_path": 1})")); }, "an unused path"},
        {[] { MeetingRecordingSummary::fromJson(object(R"({"room_id": "1"})")); }, "an unused room id"},
        {[] { MeetingInviteLookupUser::fromJson(object(R"({"id": 1, "public_user_no": "8"})")); }, "an unused number"},
    };
    for (const Case &c : cases)
        EXPECT_THROW(c.read(), JsonReadError) << c.what;
}

TEST(MeetingRoomTest, TheEnvelopeAndCopyWith)
{
    EXPECT_FALSE(MeetingRoom::tryParseRoomEnvelope(QJsonValue(QJsonArray{})).has_value());
    // An object that has an id but no "room" key is not taken for a bare room.
    EXPECT_FALSE(MeetingRoom::tryParseRoomEnvelope(object(R"({"id": 3})")).has_value());
    EXPECT_FALSE(MeetingRoom::tryParseRoomEnvelope(object(R"({"room": [1]})")).has_value());
    const auto room = MeetingRoom::tryParseRoomEnvelope(object(R"({"room": {"id": 0, "topic": "t"}})"));
    ASSERT_TRUE(room.has_value()); // the id is the repository's to check
    EXPECT_EQ(room->topic, u"t"_s);

    const MeetingRoom before = MeetingRoom::fromJson(object(R"({"id": 9, "topic": "x", "floor_user_id": 1})"));
    const MeetingRoom after = before.copyWith(4, true);
    EXPECT_EQ(after.floorUserId, 4);
    EXPECT_TRUE(after.micQueueEnabled);
    // Starting from the old room and changing two fields shows that copyWith carries over the
    // rest, including the id and the topic.
    MeetingRoom expected = before;
    expected.floorUserId = 4;
    expected.micQueueEnabled = true;
    EXPECT_EQ(after, expected);
}

TEST(MeetingMembersSnapshotTest, RaisedHandsFirstThenTheHostThenByUserId)
{
    // Users 4 and 2 raised their hands at the same time, 9, so the lower id goes first; then comes
    // host 1, then 3. The text item and the row with user id 0 are dropped without failing the
    // read.
    const MeetingMembersSnapshot snapshot = MeetingMembersSnapshot::fromReply(object(R"({"members": [
        {"user_id": 3},
        {"user_id": 1, "role": "Host"},
        {"user_id": 4, "hand_raised": true, "hand_raised_at": 9},
        {"user_id": 2, "hand_raised": true, "hand_raised_at": 9},
        "text",
        {"user_id": 0, "hand_raised": true}
    ]})"));
    QList<qint64> order;
    for (const MeetingMemberRow &row : snapshot.members)
        order.append(row.userId);
    EXPECT_EQ(order, (QList<qint64>{2, 4, 1, 3}));
    EXPECT_TRUE(snapshot.micQueue.isEmpty());
    EXPECT_EQ(snapshot.floorUserId, 0);
    EXPECT_FALSE(snapshot.micQueueEnabled);

    // Here the time decides: user 5 raised a hand at 10 and precedes user 1 at 20, despite the
    // higher id. User 6 has the text "true", which does not count as a raised hand, so host 7
    // comes before 6.
    const MeetingMembersSnapshot byTime = MeetingMembersSnapshot::fromReply(object(R"({"members": [
        {"user_id": 1, "hand_raised": true, "hand_raised_at": 20},
        {"user_id": 5, "hand_raised": true, "hand_raised_at": 10},
        {"user_id": 6, "hand_raised": "true", "role": "member"},
        {"user_id": 7, "role": "HOST"}
    ], "mic_queue": [{"user_id": 6, "position": 2}, {"user_id": 0, "position": 0}, 4, {"user_id": 1, "position": 1}],
       "floor_user_id": 5.7, "mic_queue_enabled": true})"));
    order.clear();
    for (const MeetingMemberRow &row : byTime.members)
        order.append(row.userId);
    EXPECT_EQ(order, (QList<qint64>{5, 1, 7, 6}));
    // The queue is sorted by position, not kept in reply order: user 6 came first with position 2
    // and ends up second. The number 4 and the entry for user 0 are left out.
    EXPECT_EQ(byTime.micQueue, (QList<MeetingMicQueueEntry>{{1, 1}, {6, 2}}));
    EXPECT_EQ(byTime.floorUserId, 5);
    EXPECT_TRUE(byTime.micQueueEnabled);
}

TEST(MeetingMembersSnapshotTest, AReplyWithoutAMembersListIsTheEmptySnapshot)
{
    // The first two replies carry a floor holder, and the first a queue as well, yet the result is
    // empty: without a members array the other keys are ignored too.
    const QJsonValue replies[] = {
        object(R"({"mic_queue": [{"user_id": 1, "position": 1}], "floor_user_id": 3, "mic_queue_enabled": true})"),
        object(R"({"members": {"user_id": 1}, "floor_user_id": 3})"),
        QJsonValue(QJsonArray{QJsonObject{{"user_id", 1}}}),
        QJsonValue(u"OK"_s),
        QJsonValue(),
    };
    for (const QJsonValue &reply : replies)
        EXPECT_EQ(MeetingMembersSnapshot::fromReply(reply), MeetingMembersSnapshot::empty());
    // One member of the wrong shape fails the whole reply.
    EXPECT_THROW(MeetingMembersSnapshot::fromReply(object(R"({"members": [{"user_id": 1}, {"user_id": "2"}]})")),
                 JsonReadError);
}

TEST(MeetingRecordsTest, LabelsAndNames)
{
    // displayName takes the full name, then the login id, then the text passed in. A full name of
    // spaces counts as missing, so " li " is used here, trimmed.
    const MeetingMemberRow member = MeetingMemberRow::fromJson(object(R"({"user_id": 7, "full_name": "  ", "login_id": " li "})"));
    EXPECT_EQ(member.displayName(u"#7"_s), u"li"_s);
    EXPECT_EQ(MeetingMemberRow::fromJson(object(R"({"user_id": 7, "role": ""})")).displayName(u"#7"_s), u"#7"_s);
    EXPECT_EQ(MeetingMemberRow::fromJson(object(R"({"user_id": 7, "full_name": " 张三 "})")).displayName(u"#7"_s), u"张三"_s);
    EXPECT_EQ(MeetingMemberRow::fromJson(object(R"({})")).role, u"member"_s);
    EXPECT_EQ(MeetingMemberRow::fromJson(object(R"({"role": ""})")).role, QString()); // only absence defaults
    // The role is compared trimmed and in any case, unlike the recording status below.
    EXPECT_TRUE(MeetingMemberRow::fromJson(object(R"({"role": " hOST "})")).isHostRole());

    // With neither name present, the label is built from the user id: 12 gives "#12".
    EXPECT_EQ(MeetingChatMessageRow::fromJson(object(R"({"id": 1, "user_id": 12, "full_name": " "})")).senderLabel(), u"#12"_s);
    EXPECT_EQ(MeetingChatMessageRow::fromJson(object(R"({"user_id": 12, "login_id": "bob"})")).senderLabel(), u"bob"_s);
    // Chat content keeps its outer spaces, while names and topics are trimmed.
    EXPECT_EQ(MeetingChatMessageRow::fromJson(object(R"({"content": "  hi  "})")).content, u"  hi  "_s);

    EXPECT_TRUE(MeetingRecordingSummary::fromJson(object(R"({"id": 1, "status": "  completed "})")).canDownload());
    // The status is trimmed but its case counts, so "Completed" does not allow a download.
    EXPECT_FALSE(MeetingRecordingSummary::fromJson(object(R"({"id": 1, "status": "Completed"})")).canDownload());
    EXPECT_FALSE(MeetingRecordingSummary::fromJson(object(R"({"id": 1})")).canDownload());

    // The id 3.5 is truncated to 3 and a null name reads as an empty one.
    const MeetingInviteLookupUser user =
        MeetingInviteLookupUser::fromJson(object(R"({"id": 3.5, "login_id": " c ", "full_name": null})"));
    EXPECT_EQ(user, (MeetingInviteLookupUser{3, u"c"_s, QString()}));
}

} // namespace

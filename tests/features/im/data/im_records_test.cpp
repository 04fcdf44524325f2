/*
 * Checks how the IM records are read from JSON, written back, and turned into titles, subtitles
 * and rights. A table row holds a JSON text, a Read and the expected text; runCases hands it to
 * outcome, which parses the JSON, calls the Read and turns a JsonReadError into "error". Reads
 * made by field build the whole record and then print one part of it through the show overloads,
 * so a row may look at one field and still fail because of another. Rows that depend on the
 * present time need a manual clock installed before they run.
 */
#include "features/im/data/im_action_results.h"
#include "features/im/data/im_blocked_user.h"
#include "features/im/data/im_conversation.h"
#include "features/im/data/im_friend.h"
#include "features/im/data/im_friend_requests.h"
#include "features/im/data/im_group_detail.h"
#include "features/im/data/im_group_member.h"
#include "features/im/data/im_message.h"
#include "features/im/data/im_messages_page.h"

#include "core/async/time_source.h"
#include "core/json/json_reader.h"
#include "support/manual_time_source.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using namespace velmora::im;

namespace {

// The check is EXPECT rather than ASSERT because ASSERT needs a function that returns void. After
// a parse error the test is marked failed and the read goes on with an empty object. Anything that
// is not an array is returned as an object.
QJsonValue parse(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// The quotes keep text apart from the bare words: a field holding the text none prints as "none"
// in quotes, while an absent value prints without them. They also make an empty string and outer
// spaces visible in a failure.
QString show(const QString &text) { return u'"' + text + u'"'; }
QString show(qint64 number) { return QString::number(number); }
QString show(bool flag) { return flag ? QStringLiteral("true") : QStringLiteral("false"); }
// Must stand after the overloads for text, numbers and flags, since the inner call picks one of
// them for the held value. An optional holding 0 or false therefore prints that value and not
// "none".
template <typename T>
QString show(const std::optional<T> &value)
{
    return value ? show(*value) : QStringLiteral("none");
}
// Keeps order and duplicates and puts no space after the commas, so expected texts must be written
// like [3,3,4], and an empty list is [].
QString show(const QList<qint64> &ids)
{
    QStringList parts;
    for (qint64 id : ids)
        parts << QString::number(id);
    return u'[' + parts.join(u',') + u']';
}

// What a read gives, as text, or "error" when it throws JsonReadError.
using Read = std::function<QString(const QJsonValue &)>;

// Take picks a member or calls a method on the finished record, and its return type selects the
// show overload. A value that is not an object turns into an empty one, so the record would then
// hold its defaults. Exceptions from fromJson pass through to outcome.
template <typename Record, typename Field>
Read field(Field take)
{
    return [take](const QJsonValue &value) { return show(take(Record::fromJson(value.toObject()))); };
}

// A list body read the way the repository reads a list: one bad element fails all of it.
template <typename Record>
Read listCount()
{
    // The count shows which elements were skipped, as elements that are not objects are left out
    // without an error. The cast picks the number overload of show, because an int would convert
    // equally well to qint64 and bool and the call would be ambiguous.
    return [](const QJsonValue &value) {
        return show(qint64(json::readObjectList(value.toArray(), &Record::fromJson).size()));
    };
}

// The expected text must follow the format of show: a text field needs its own quotes inside the
// raw string, while numbers, flags, "none" and "error" stand bare.
struct ReadCase
{
    const char *name;
    const char *json;
    Read read;
    const char *expected;
};

QString outcome(const ReadCase &c)
{
    // Only JsonReadError counts as a refused read. Any other exception leaves this function and
    // fails the running test, so it cannot pass for an expected "error".
    try {
        return c.read(parse(c.json));
    } catch (const json::JsonReadError &) {
        return QStringLiteral("error");
    }
}

void runCases(const std::vector<ReadCase> &cases)
{
    // The JSON is printed beside the row's name because many rows share one Read and differ only
    // in their input.
    for (const ReadCase &c : cases)
        EXPECT_EQ(outcome(c), QString::fromUtf8(c.expected)) << c.name << "\n  " << c.json;
}

// Each of these constants names one view of a record, so that the rows below stay short. They hold
// no state and can be used in any order.
const auto messageId = field<ImMessage>([](const ImMessage &m) { return m.id; });
const auto contentType = field<ImMessage>([](const ImMessage &m) { return m.contentType; });
const auto mentionAll = field<ImMessage>([](const ImMessage &m) { return m.mentionAll; });
const auto mentioned = field<ImMessage>([](const ImMessage &m) { return m.mentionedUserIds; });

TEST(ImRecordsTest, MessageReadingRules)
{
    // Id fields accept JSON numbers only, and a fraction is dropped toward zero, so -12.9 gives
    // -12 and not -13. Null gives the default, while text, booleans and numbers beyond 64 bits
    // fail the read. The mention-all flags are lenient: one of the three keys must be a real true,
    // and other types count as false. For mentioned ids the first key that is not null wins, even
    // with an empty list, and the mentions objects are used when that gives no list. In
    // [3,0,-1,3,null,4.7] the 0, -1 and null drop out and 4.7 becomes 4.
    runCases({
        {"id truncated toward zero", R"({"id":12.9})", messageId, "12"},
        {"negative id truncated toward zero", R"({"id":-12.9})", messageId, "-12"},
        {"id as text fails", R"({"id":"12"})", messageId, "error"},
        {"id beyond 64 bits fails", R"({"id":1e30})", messageId, "error"},
        {"largest id kept exactly", R"({"id":9223372036854775807})", messageId, "9223372036854775807"},
        {"null id is the default", R"({"id":null})", messageId, "0"},
        {"text field of another type fails", R"({"content":5})", messageId, "error"},
        {"a boolean in a number field fails", R"({"created_at":true})", messageId, "error"},
        {"content type missing", R"({"id":1})", contentType, R"("text")"},
        {"content type null", R"({"content_type":null})", contentType, R"("text")"},
        {"content type empty stays empty", R"({"content_type":""})", contentType, R"("")"},
        {"content type kept as sent", R"({"content_type":" Image "})", contentType, R"(" Image ")"},
        {"mention_all as text is false", R"({"mention_all":"true"})", mentionAll, "false"},
        {"mention_all as 1 is false", R"({"mention_all":1})", mentionAll, "false"},
        {"at_all true", R"({"mention_all":false,"at_all":true})", mentionAll, "true"},
        {"is_at_all true", R"({"is_at_all":true})", mentionAll, "true"},
        {"id list: positive ids, duplicates kept", R"({"mentioned_user_ids":[3,0,-1,3,null,4.7]})", mentioned,
         "[3,3,4]"},
        {"id list with a text fails", R"({"mentioned_user_ids":[3,"4"]})", mentioned, "error"},
        {"id list with an object fails", R"({"mentioned_user_ids":[{}]})", mentioned, "error"},
        {"second id key when the first is null", R"({"mentioned_user_ids":null,"mention_user_ids":[8]})", mentioned,
         "[8]"},
        {"first id key wins", R"({"mentioned_user_ids":[1],"mention_user_ids":[8]})", mentioned, "[1]"},
        {"mentions objects, userId alias, bare numbers skipped",
         R"({"mentions":[{"userId":5},7,{"user_id":0},{"user_id":null,"userId":6}]})", mentioned, "[5,6]"},
        {"mentions used when the id list is not a list", R"({"mentioned_user_ids":"3","mentions":[{"user_id":9}]})",
         mentioned, "[9]"},
        {"id list wins over mentions", R"({"mentioned_user_ids":[],"mentions":[{"user_id":9}]})", mentioned, "[]"},
        {"mention with a text id fails", R"({"mentions":[{"user_id":"9"}]})", mentioned, "error"},
        {"no mentions at all", R"({"mentions":{"user_id":9}})", mentioned, "[]"},
    });
}

// Compares raw bytes first and then a full round trip, since a comparison of parsed objects would
// not notice a changed field order.
TEST(ImRecordsTest, MessageWritesItsFieldsInOrderAndReadsBackEqual)
{
    ImMessage plain;
    plain.id = 7;
    plain.conversationId = 3;
    plain.senderId = 11;
    plain.clientMsgId = QStringLiteral("c-1");
    plain.content = QStringLiteral("你好 \"quoted\"");
    plain.createdAt = 1700000000;
    // The mention fields are missing from the expected bytes: with no mentioned ids and no
    // mention-all, neither key is written. The quotes inside the content must come out escaped.
    EXPECT_EQ(plain.toJson().toJson(),
              QByteArray(R"({"id":7,"conversation_id":3,"sender_id":11,"client_msg_id":"c-1",)"
                         R"("content":"你好 \"quoted\"","content_type":"text","created_at":1700000000})"));

    ImMessage rich = plain;
    rich.id = 9223372036854775807; // beyond a double's exact range
    // The empty type has to be written as an empty string. If the key were dropped or null,
    // reading would put "text" in its place and the round trip below would not be equal.
    rich.contentType = QString();
    rich.content = QStringLiteral(R"({"url":"/files/a.png"})");
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, so a detour
    // through double would change it. The repeated 4 shows that duplicates survive writing too.
    rich.mentionedUserIds = {4, 4, 9007199254740993};
    rich.mentionAll = true;
    EXPECT_TRUE(rich.toJson().toJson().endsWith(R"("mentioned_user_ids":[4,4,9007199254740993],"mention_all":true})"));

    // The default message is included so that empty texts and zero ids are also shown to read back
    // as they were.
    for (const ImMessage &message : {plain, rich, ImMessage()}) {
        // Goes through the written bytes and a real parse, so escaping and large numbers are
        // tested along with the field names.
        const QJsonDocument written = QJsonDocument::fromJson(message.toJson().toJson());
        EXPECT_EQ(ImMessage::fromJson(written.object()), message) << message.toJson().toJson().constData();
    }
}

const auto conversationType = field<ImConversation>([](const ImConversation &c) { return c.type; });
const auto peerUserId = field<ImConversation>([](const ImConversation &c) { return c.peerUserId; });
const auto peerOnline = field<ImConversation>([](const ImConversation &c) { return c.peerOnline; });
const auto conversationGroupNo = field<ImConversation>([](const ImConversation &c) { return c.groupNo; });
const auto isGroup = field<ImConversation>([](const ImConversation &c) { return c.isGroupConversation(); });

TEST(ImRecordsTest, ConversationReadingRules)
{
    // The type is stored as sent, and isGroupConversation does the trimming and lower-casing
    // itself; it matches whole words, so "groups" is not a group. For the peer id, null means none
    // but 0 is a value that is kept. A wrongly typed peer_online gives none, whereas a wrongly
    // typed id, group number or pin time fails the read. In a list, the bare text is skipped
    // without harm, but one object with a bad field loses the whole list, valid neighbours
    // included.
    runCases({
        {"type missing", R"({})", conversationType, R"("direct")"},
        {"type kept as sent", R"({"type":" Group "})", conversationType, R"(" Group ")"},
        {"peer id absent", R"({"peer_user_id":null})", peerUserId, "none"},
        {"peer id 0 is kept", R"({"peer_user_id":0})", peerUserId, "0"},
        {"peer id as text fails", R"({"peer_user_id":"5"})", peerUserId, "error"},
        {"peer online as text gives none", R"({"peer_online":"true"})", peerOnline, "none"},
        {"peer online false", R"({"peer_online":false})", peerOnline, "false"},
        {"group number alias, trimmed", R"({"group_no":null,"groupNo":" 88 "})", conversationGroupNo, R"("88")"},
        {"group number alias of another type fails", R"({"groupNo":88})", conversationGroupNo, "error"},
        {"group", R"({"type":" GROUP "})", isGroup, "true"},
        {"supergroup", R"({"type":"supergroup"})", isGroup, "true"},
        {"channel", R"({"type":"Channel"})", isGroup, "true"},
        {"direct", R"({"type":"direct"})", isGroup, "false"},
        {"unknown kind is one-to-one", R"({"type":"groups"})", isGroup, "false"},
        {"a list of valid conversations", R"([{"id":1},"skipped",{"id":2.5}])", listCount<ImConversation>(), "2"},
        {"one bad conversation fails the list", R"([{"id":1},{"id":"2"},{"id":3}])", listCount<ImConversation>(),
         "error"},
        {"one bad pin time fails the list", R"([{"id":1},{"pinned_at":[1]}])", listCount<ImConversation>(), "error"},
    });
}

TEST(ImRecordsTest, ConversationCopyAndDisplayTitle)
{
    // Sets fields that copyWith is not given, such as the pin and the expiry time, to values other
    // than their defaults, so a copy that forgot one of them would differ.
    const ImConversation conversation = ImConversation::fromJson(
        parse(R"({"id":4,"type":"direct","title":"Old","last_message":"hi","last_message_at":10,"unread_count":2,)"
              R"("peer_user_id":42,"peer_online":true,"pinned":true,"pinned_at":5,"message_ttl_seconds":60})")
            .toObject());
    const ImConversation copy = conversation.copyWith(QStringLiteral("new"), 20, 0);
    // Starting from the original and changing three fields makes the comparison cover the rest of
    // the record as well.
    ImConversation expected = conversation;
    expected.lastMessage = QStringLiteral("new");
    expected.lastMessageAt = 20;
    expected.unreadCount = 0;
    EXPECT_EQ(copy, expected);

    ImFriend other;
    other.id = 7;
    other.fullName = QStringLiteral("Other");
    // Its id equals the conversation's peer_user_id of 42, and the spaces around the name show
    // that the title is trimmed.
    ImFriend peer;
    peer.id = 42;
    peer.fullName = QStringLiteral(" Peer ");
    // Shares id 42 with peer under another name, which makes the order of the friends matter: the
    // first match must win.
    ImFriend peerAgain = peer;
    peerAgain.fullName = QStringLiteral("Second");

    // Still carries peer id 42 and is tested with the matching friend, so the type alone must be
    // what keeps the stored title.
    ImConversation group = conversation;
    group.type = QStringLiteral("group");
    ImConversation noPeer = conversation;
    noPeer.peerUserId.reset();
    // Paired below with a default friend, whose id is also 0. A plain comparison of ids would
    // match the two and replace "Old" with that friend's empty title.
    ImConversation zeroPeer = conversation;
    zeroPeer.peerUserId = 0;
    const struct
    {
        const char *name;
        ImConversation conversation;
        QList<ImFriend> friends;
        const char *title;
    } cases[] = {
        {"first matching friend", conversation, {other, peer, peerAgain}, "Peer"},
        {"peer not among the friends", conversation, {other}, "Old"},
        {"group keeps its title", group, {peer}, "Old"},
        {"no peer", noPeer, {peer}, "Old"},
        {"peer id 0", zeroPeer, {ImFriend()}, "Old"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(imConversationDisplayTitle(c.conversation, c.friends), QString::fromUtf8(c.title)) << c.name;
}

const auto friendTitle = field<ImFriend>([](const ImFriend &f) { return f.displayTitle(); });
const auto friendSubtitle = field<ImFriend>([](const ImFriend &f) { return f.contactsSubtitleLine(); });
const auto friendRemark = field<ImFriend>([](const ImFriend &f) { return f.remark; });

TEST(ImRecordsTest, FriendAndRequestRules)
{
    // The user sits in a nested object here, so this Read also shows what happens when from_user
    // is missing or is a list: the result is the empty friend with id 0.
    const auto requester = field<ImFriendRequestItem>([](const ImFriendRequestItem &r) { return r.fromUser.id; });
    const auto requestRemark = field<ImFriendRequestItem>([](const ImFriendRequestItem &r) { return r.remark; });
    const auto sentTo = field<ImSentFriendRequestItem>([](const ImSentFriendRequestItem &r) { return r.toUser.loginId; });
    const auto sentStatus = field<ImSentFriendRequestItem>([](const ImSentFriendRequestItem &r) { return r.status; });
    const auto blockedId = field<ImBlockedUser>([](const ImBlockedUser &b) { return b.friendUser.id; });
    // The title takes the first of remark, full name and login id that is not blank after
    // trimming. The subtitle prefers the public number. Without one, a remark brings in name and
    // login id, since the title no longer shows the name: "Bo" as remark leaves "Bob · b" below
    // it. With no remark the login id comes first and the full name second. Several rows look at
    // the remark or status while the bad value sits in a time or id, which proves that these are
    // checked as well. A blocked entry holds the user's fields directly, beside blocked_at.
    runCases({
        {"remark trimmed", R"({"friend_remark":"  Bo "})", friendRemark, R"("Bo")"},
        {"title: remark first", R"({"friend_remark":"Bo","full_name":"Bob","login_id":"b"})", friendTitle, R"("Bo")"},
        {"title: trimmed full name", R"({"friend_remark":" ","full_name":" Bob ","login_id":"b"})", friendTitle,
         R"("Bob")"},
        {"title: login id when remark blank and name empty", R"({"friend_remark":"  ","full_name":"","login_id":" b1 "})",
         friendTitle, R"("b1")"},
        {"title: may be empty", R"({})", friendTitle, R"("")"},
        {"subtitle: public number wins", R"({"public_user_no":1000000001,"friend_remark":"Bo","login_id":"b"})",
         friendSubtitle, R"("ID 1000000001")"},
        {"subtitle: remark shows name and login", R"({"friend_remark":"Bo","full_name":" Bob ","login_id":" b "})",
         friendSubtitle, R"("Bob · b")"},
        {"subtitle: remark, only login", R"({"friend_remark":"Bo","full_name":" ","login_id":"b"})", friendSubtitle,
         R"("b")"},
        {"subtitle: remark, neither", R"({"friend_remark":"Bo"})", friendSubtitle, R"("")"},
        {"subtitle: no remark, login id", R"({"full_name":"Bob","login_id":" b "})", friendSubtitle, R"("b")"},
        {"subtitle: no remark, full name", R"({"full_name":" Bob ","login_id":" "})", friendSubtitle, R"("Bob")"},
        {"public number as text fails", R"({"public_user_no":"7"})", friendSubtitle, "error"},
        {"requester read from from_user", R"({"id":1,"from_user":{"id":5}})", requester, "5"},
        {"requester missing is the empty friend", R"({"id":1,"from_user":[{"id":5}]})", requester, "0"},
        {"requester with a bad field fails", R"({"from_user":{"id":"5"}})", requester, "error"},
        {"request remark not trimmed", R"({"remark":" hi "})", requestRemark, R"(" hi ")"},
        {"request time checked", R"({"created_at":"yesterday"})", requestRemark, "error"},
        {"recipient read from to_user", R"({"to_user":{"login_id":"amy"}})", sentTo, R"("amy")"},
        {"sent status missing", R"({"status":null})", sentStatus, R"("pending")"},
        {"sent status kept", R"({"status":"Accepted"})", sentStatus, R"("Accepted")"},
        {"sent id checked", R"({"id":true})", sentStatus, "error"},
        {"blocked user is the entry itself", R"({"id":12,"blocked_at":3})", blockedId, "12"},
        {"blocked time checked", R"({"id":12,"blocked_at":"3"})", blockedId, "error"},
    });
}

// The role is stored in canonical form, trimmed and in lower case, unlike a conversation's type,
// which keeps the spelling it was sent with.
const auto myRole = field<ImGroupDetail>([](const ImGroupDetail &g) { return g.myRole; });
const auto memberCount = field<ImGroupDetail>([](const ImGroupDetail &g) { return qint64(g.members.size()); });
const auto allowInvite = field<ImGroupDetail>([](const ImGroupDetail &g) { return g.allowMemberInvite; });
const auto allowContact = field<ImGroupDetail>([](const ImGroupDetail &g) { return g.allowViewMemberContact; });
const auto announcement = field<ImGroupDetail>([](const ImGroupDetail &g) { return g.announcement; });
const auto muteAll = field<ImGroupDetail>([](const ImGroupDetail &g) { return g.muteAll; });
const auto groupName = field<ImGroupDetail>([](const ImGroupDetail &g) { return g.name; });

// Viewer 10 asks: owner, admin, can invite.
const auto viewerRights = [](const QJsonValue &value) {
    const ImGroupDetail group = ImGroupDetail::fromJson(value.toObject());
    // The three answers are joined in a fixed order, so "false true true" means not the owner, but
    // an admin who can invite.
    return show(group.viewerIsOwner(10)) + u' ' + show(group.viewerIsAdmin(10)) + u' ' + show(group.viewerCanInvite(10));
};

TEST(ImRecordsTest, GroupDetailRules)
{
    // The two allow flags are on unless the JSON holds a real false, so null and the text "false"
    // leave them on. Mute-all works the other way round and needs a real true under one of its
    // keys. An unknown role becomes "member", but a role that is not text fails. An owner, by id
    // or by role, also counts as admin, and an admin may invite even when invites are closed:
    // owner 11 with role admin gives viewer 10 "false true true". The group's name keeps its
    // spaces while the announcement is trimmed.
    runCases({
        {"name alias, not trimmed", R"({"name":null,"title":" G "})", groupName, R"(" G ")"},
        {"role canonical", R"({"my_role":" ADMIN"})", myRole, R"("admin")"},
        {"role alias", R"({"myRole":"Owner"})", myRole, R"("owner")"},
        {"unknown role is member", R"({"my_role":"moderator"})", myRole, R"("member")"},
        {"role of another type fails", R"({"my_role":1})", myRole, "error"},
        {"members alias", R"({"items":[{"user_id":1},3,{"id":2}]})", memberCount, "2"},
        {"members not a list", R"({"members":{"user_id":1}})", memberCount, "0"},
        {"a bad member fails the group", R"({"members":[{"user_id":1},{"user_id":"2"}]})", memberCount, "error"},
        {"announcement fallbacks, trimmed", R"({"announcement":null,"notice":null,"bulletin":" hi "})", announcement,
         R"("hi")"},
        {"mute all from any key", R"({"mute_all":false,"all_muted":true})", muteAll, "true"},
        {"mute all as text", R"({"mute_all_members":"true"})", muteAll, "false"},
        {"invite flag null is true", R"({"allow_member_invite":null})", allowInvite, "true"},
        {"invite flag text is true", R"({"allow_member_invite":"false"})", allowInvite, "true"},
        {"invite flag false", R"({"allow_member_invite":false})", allowInvite, "false"},
        {"contact flag false", R"({"allow_view_member_contact":false})", allowContact, "false"},
        {"contact flag missing", R"({})", allowContact, "true"},
        {"owner by id", R"({"owner_user_id":10,"allow_member_invite":false})", viewerRights, "true true true"},
        {"owner by canonical role", R"({"owner_user_id":0,"my_role":"OWNER ","allow_member_invite":false})",
         viewerRights, "true true true"},
        {"another owner, role owner still counts", R"({"owner_user_id":11,"my_role":"owner"})", viewerRights,
         "true true true"},
        {"admin", R"({"owner_user_id":11,"my_role":"admin","allow_member_invite":false})", viewerRights,
         "false true true"},
        {"member, invites allowed", R"({"owner_user_id":11})", viewerRights, "false false true"},
        {"member, invites closed", R"({"owner_user_id":11,"allow_member_invite":false})", viewerRights,
         "false false false"},
    });
    // Here the viewer id and the owner id are equal, so comparing them is not enough: 0 stands for
    // no owner and must be ruled out first.
    ImGroupDetail zeroViewer;
    zeroViewer.ownerUserId = 0;
    zeroViewer.allowMemberInvite = false;
    EXPECT_FALSE(zeroViewer.viewerIsOwner(0)) << "owner id 0 never matches a viewer id 0";
}

// Muted and active are each worked out from several keys during the read, so one row can show
// which key decided the result.
const auto memberMuted = field<ImGroupMember>([](const ImGroupMember &m) { return m.muted; });
const auto memberActive = field<ImGroupMember>([](const ImGroupMember &m) { return m.membershipActive; });
const auto memberSubtitle = field<ImGroupMember>([](const ImGroupMember &m) { return m.groupMemberSubtitleLine(); });
const auto memberName = field<ImGroupMember>([](const ImGroupMember &m) { return m.displayName; });
const auto memberRole = field<ImGroupMember>([](const ImGroupMember &m) { return m.role; });

TEST(ImRecordsTest, GroupMemberRules)
{
    // Now is 1,700,000,000,000 ms.
    velmora::testing::ManualTimeSource manualClock(1'700'000'000'000);
    // Must live until runCases returns, because the mute state is compared with the clock while a
    // record is read. It is declared after manualClock and so destroyed before it, and the clock
    // is not left installed once it is gone.
    async::ScopedTimeSource useClock(manualClock);
    // A mute end above 10^12 is taken as milliseconds and smaller ones as seconds, and it must lie
    // after now. 1700000001 becomes 1700000001000 ms, one second ahead, so it mutes. Exactly 10^12
    // read as seconds is far ahead; read as milliseconds it would be long past. A number beyond 64
    // bits still mutes, where an id would fail. For membership one sign of leaving is enough: a
    // false flag, a positive leave time, a leave text other than blank or "null", or a leaving
    // status. The status type is checked even when another key has already decided.
    runCases({
        {"id alias", R"({"user_id":null,"id":5})", field<ImGroupMember>([](const ImGroupMember &m) { return m.userId; }),
         "5"},
        {"display name aliases, not trimmed", R"({"full_name":null,"name":" N "})", memberName, R"(" N ")"},
        {"role canonical", R"({"role":" Admin\t"})", memberRole, R"("admin")"},
        {"role missing", R"({})", memberRole, R"("member")"},
        {"muted flag", R"({"muted":true})", memberMuted, "true"},
        {"is_muted flag", R"({"is_muted":true})", memberMuted, "true"},
        {"muted as text", R"({"muted":"true"})", memberMuted, "false"},
        {"mute end in ms ahead", R"({"mute_until":1700000000001})", memberMuted, "true"},
        {"mute end in ms now", R"({"mute_until":1700000000000})", memberMuted, "false"},
        {"mute end in seconds ahead", R"({"mute_until":1700000001})", memberMuted, "true"},
        {"mute end in seconds now", R"({"mute_until":1700000000})", memberMuted, "false"},
        {"mute end exactly 10^12 is seconds", R"({"mute_until":1000000000000})", memberMuted, "true"},
        {"mute end exactly 10^9 never mutes", R"({"mute_until":1000000000})", memberMuted, "false"},
        {"mute end alias", R"({"mute_until":null,"muted_until":1800000000})", memberMuted, "true"},
        {"mute end as text neither mutes nor fails", R"({"mute_until":"1800000000"})", memberMuted, "false"},
        {"mute end past the 64-bit range", R"({"mute_until":1e30})", memberMuted, "true"},
        {"active by default", R"({})", memberActive, "true"},
        {"membership_active false", R"({"membership_active":false})", memberActive, "false"},
        {"membership_active as text", R"({"membership_active":"false"})", memberActive, "true"},
        {"in_group false", R"({"in_group":false})", memberActive, "false"},
        {"left_at text null", R"({"left_at":"null"})", memberActive, "true"},
        {"left_at blank text", R"({"left_at":"  "})", memberActive, "true"},
        {"left_at a date", R"({"left_at":"2024-01-01"})", memberActive, "false"},
        {"left_at 0", R"({"left_at":0})", memberActive, "true"},
        {"left_at positive", R"({"left_at":1})", memberActive, "false"},
        {"leaved_at after a null left_at", R"({"left_at":null,"leaved_at":5})", memberActive, "false"},
        {"leave_at", R"({"leave_at":"yesterday"})", memberActive, "false"},
        {"status quit", R"({"status":" QUIT "})", memberActive, "false"},
        {"status removed", R"({"status":"removed"})", memberActive, "false"},
        {"status inactive", R"({"status":"Inactive"})", memberActive, "false"},
        {"status left", R"({"status":"left"})", memberActive, "false"},
        {"status active", R"({"status":"active"})", memberActive, "true"},
        {"status of another type fails", R"({"status":0})", memberActive, "error"},
        {"status type checked even when already inactive", R"({"in_group":false,"status":false})", memberActive,
         "error"},
        {"subtitle: public number", R"({"public_user_no":1,"login_id":"x"})", memberSubtitle, R"("ID 1")"},
        {"subtitle: trimmed login id", R"({"public_user_no":0,"login_id":" x "})", memberSubtitle, R"("x")"},
    });
}

TEST(ImRecordsTest, PagesAndActionResults)
{
    const auto pageSummary = [](const QJsonValue &value) {
        // Prints the read position and expiry time next to the count, which shows that a page
        // without items drops them too: a peer_read_through_msg_id of 1 comes out as 0.
        const ImMessagesPage page = ImMessagesPage::fromJson(value.toObject());
        return show(qint64(page.items.size())) + u' ' + show(page.peerReadThroughMsgId) + u' '
               + show(page.messageTtlSeconds);
    };
    const auto searchSummary = [](const QJsonValue &value) {
        // Unlike a page, a search result keeps reading when items is not a list, so has_more and
        // the next id survive an empty list.
        const ImSearchMessagesResult result = ImSearchMessagesResult::fromJson(value.toObject());
        return show(qint64(result.items.size())) + u' ' + show(result.hasMore) + u' ' + show(result.nextBeforeId);
    };
    const auto upload = [](const QJsonValue &value) {
        const auto result = ImAttachmentUploadResult::fromJson(value.toObject());
        // The name is optional and prints as a bare none when null, while a present one is quoted.
        // Both texts are trimmed.
        return show(result.url) + u' ' + show(result.name);
    };
    // Shows only the conversation id, yet the title and peer id are read too, so a wrong type in
    // either turns the row into an error.
    const auto direct = field<ImOpenDirectConversationResult>(
        [](const ImOpenDirectConversationResult &r) { return r.conversationId; });
    const auto created = field<ImCreateGroupResult>([](const ImCreateGroupResult &r) { return r.groupNo; });
    // The next id is kept from 1 upward; 0 gives none, and text fails the read. has_more needs a
    // real true, so "yes" counts as false without failing. A conversation id of 5.5 is cut to 5,
    // as in the message rows. Creating a group accepts the number under either key and trims it,
    // but a bad group id or name still refuses the whole result.
    runCases({
        {"page", R"({"items":[{"id":1},7,{"id":2}],"peer_read_through_msg_id":1,"message_ttl_seconds":30})",
         pageSummary, "2 1 30"},
        {"page without items is empty", R"({"peer_read_through_msg_id":1})", pageSummary, "0 0 0"},
        {"page with a bad message fails", R"({"items":[{"id":1},{"sender_id":"2"}]})", pageSummary, "error"},
        {"search", R"({"items":[{"id":1}],"has_more":true,"next_before_id":1})", searchSummary, "1 true 1"},
        {"search next id below 1 is none", R"({"items":[],"has_more":"yes","next_before_id":0})", searchSummary,
         "0 false none"},
        {"search items not a list still reads the rest", R"({"items":{},"has_more":true,"next_before_id":9})",
         searchSummary, "0 true 9"},
        {"search bad next id fails", R"({"next_before_id":"9"})", searchSummary, "error"},
        {"upload trimmed", R"({"url":" /f/a.png ","name":" a.png "})", upload, R"("/f/a.png" "a.png")"},
        {"upload without name", R"({"url":"/f/a.png","name":null})", upload, R"("/f/a.png" none)"},
        {"upload url of another type fails", R"({"url":["/f"]})", upload, "error"},
        {"open direct", R"({"conversation_id":5.5,"title":"t","peer_user_id":3})", direct, "5"},
        {"open direct checks the title", R"({"conversation_id":5,"title":3})", direct, "error"},
        {"open direct checks the peer", R"({"conversation_id":5,"peer_user_id":"3"})", direct, "error"},
        {"create group alias", R"({"groupNo":" 77 ","group_id":3,"name":"g"})", created, R"("77")"},
        {"create group checks the id", R"({"group_no":"77","group_id":"3"})", created, "error"},
        {"create group checks the name", R"({"group_no":"77","name":{}})", created, "error"},
    });
}

} // namespace

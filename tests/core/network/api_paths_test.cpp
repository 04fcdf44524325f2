/*
 * Checks the functions that put numeric identifiers into the service's URL paths. The first test
 * compares 42 built paths with literals written out in full, then puts them in a set to show that
 * no two are alike. The second passes boundary values through a few builders to show that the
 * digits and the sign survive. It is all plain string comparison, with no service, client or event
 * loop. A new builder needs its own row and a change to both counts.
 */
#include "core/network/api_paths.h"

#include <QSet>

#include <gtest/gtest.h>

#include <limits>

namespace velmora::network {
namespace {

// A row holds the finished path, not the function, so the builders have already run by the time
// the loop starts.
struct PathCase
{
    QString built;
    const char *expected;
};

// Every builder, each with its own sample identifiers so that a swapped or misplaced id shows.
TEST(ApiPathsTest, EveryBuilderWritesItsTemplate)
{
    using namespace ApiPaths;
    // Rows with two identifiers use different numbers: swapping them in the 107 and 207 row would
    // give /im/conversations/207/group/members/107 and fail.
    const PathCase cases[] = {
        {imConversationClearHistory(101), "/im/conversations/101/clear-history"},
        {imConversationGroup(102), "/im/conversations/102/group"},
        {imConversationGroupDissolve(103), "/im/conversations/103/group/dissolve"},
        {imConversationGroupJoinInvite(104), "/im/conversations/104/group/join-invite"},
        {imConversationGroupLeave(105), "/im/conversations/105/group/leave"},
        {imConversationGroupMembers(106), "/im/conversations/106/group/members"},
        {imConversationGroupMember(107, 207), "/im/conversations/107/group/members/207"},
        {imConversationGroupMemberMute(12, 34), "/im/conversations/12/group/members/34/mute"},
        {imConversationGroupTransferOwner(109), "/im/conversations/109/group/transfer-owner"},
        {imConversationHideFromList(110), "/im/conversations/110/hide-from-list"},
        {imConversationMessageTtl(111), "/im/conversations/111/message-ttl"},
        {imConversationPin(112), "/im/conversations/112/pin"},
        {imConversationRead(113), "/im/conversations/113/read"},
        {imFriendByUserId(114), "/im/friends/114"},
        {imFriendBlock(115), "/im/friends/115/block"},
        {imFriendRemark(116), "/im/friends/116/remark"},
        {imFriendRequestAccept(141), "/im/friends/request/141/accept"},
        {imFriendRequestReject(142), "/im/friends/request/142/reject"},
        {imMessageRecall(117), "/im/messages/117/recall"},
        {meetingRoom(118), "/meeting/rooms/118"},
        {meetingRoomCalls(119), "/meeting/rooms/119/calls"},
        {meetingRoomChatMessages(120), "/meeting/rooms/120/chat/messages"},
        {meetingRoomHostHandsClear(121), "/meeting/rooms/121/host/hands/clear"},
        {meetingRoomHostInvitees(122), "/meeting/rooms/122/host/invitees"},
        {meetingRoomHostMember(123, 223), "/meeting/rooms/123/host/members/223"},
        {meetingRoomHostMicQueueClear(124), "/meeting/rooms/124/host/mic-queue/clear"},
        {meetingRoomHostMicQueueMember(125, 225), "/meeting/rooms/125/host/mic-queue/members/225"},
        {meetingRoomHostMicQueueMode(126), "/meeting/rooms/126/host/mic-queue/mode"},
        {meetingRoomHostMicQueueNext(127), "/meeting/rooms/127/host/mic-queue/next"},
        {meetingRoomHostMicQueueReorder(128), "/meeting/rooms/128/host/mic-queue/reorder"},
        {meetingRoomHostRecordingStart(129), "/meeting/rooms/129/host/recording/start"},
        {meetingRoomHostRecordingStop(130), "/meeting/rooms/130/host/recording/stop"},
        {meetingRoomHostRecordings(131), "/meeting/rooms/131/host/recordings"},
        {meetingRoomHostRecordingFile(7, 9), "/meeting/rooms/7/host/recordings/9/file"},
        {meetingRoomHostScreenShare(133), "/meeting/rooms/133/host/screen-share"},
        {meetingRoomHostTransfer(134), "/meeting/rooms/134/host/transfer"},
        {meetingRoomJoin(135), "/meeting/rooms/135/join"},
        {meetingRoomMeHand(136), "/meeting/rooms/136/me/hand"},
        {meetingRoomMeMicQueue(137), "/meeting/rooms/137/me/mic-queue"},
        {meetingRoomMeScreenShare(138), "/meeting/rooms/138/me/screen-share"},
        {meetingRoomMembers(139), "/meeting/rooms/139/members"},
        {meetingRoomLeaveMe(140), "/meeting/rooms/140/members/me"},
    };
    // The size is part of the array's type, so a row added or lost without changing this number
    // stops the build.
    static_assert(std::size(cases) == 42);
    QSet<QString> distinct;
    for (const PathCase &c : cases) {
        EXPECT_EQ(c.built, QString::fromLatin1(c.expected));
        distinct.insert(c.built);
    }
    // The set keeps equal paths once, so 41 here would mean that two rows produced the same path.
    EXPECT_EQ(distinct.size(), 42);
}

// The builders do not check their input: zero and negative identifiers are written as they are, so
// a caller must decide beforehand whether an identifier is usable.
TEST(ApiPathsTest, AnyIdentifierIsWrittenUnchangedInDecimal)
{
    using namespace ApiPaths;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    EXPECT_EQ(meetingRoom(0), QStringLiteral("/meeting/rooms/0"));
    EXPECT_EQ(imFriendByUserId(-5), QStringLiteral("/im/friends/-5"));
    // This value cannot pass through a double unharmed: it would be rounded up to
    // 9223372036854775808.
    EXPECT_EQ(imMessageRecall(kMax), QStringLiteral("/im/messages/9223372036854775807/recall"));
    // The smallest value has no positive counterpart in 64 bits, so writing it by negating first
    // would overflow. The zero beside it shows that the second identifier is not left out.
    EXPECT_EQ(imConversationGroupMember(kMin, 0), QStringLiteral("/im/conversations/-9223372036854775808/group/members/0"));
    EXPECT_EQ(meetingRoomHostRecordingFile(-1, 10), QStringLiteral("/meeting/rooms/-1/host/recordings/10/file"));
    // 4294967296 is 2 to the power of 32, so cutting either identifier down to 32 bits would leave
    // 0 in the path.
    EXPECT_EQ(meetingRoomHostMicQueueMember(4294967296, -4294967296),
              QStringLiteral("/meeting/rooms/4294967296/host/mic-queue/members/-4294967296"));
}

} // namespace
} // namespace velmora::network

// The live invite sheet: what its text carries for the host and for a guest, the invitee block only
// for the host of an invite-only room, the invitees appended as picked, and the hand-over to the
// share-to-IM sheet that closes the invite sheet first.

#include "meeting_sheets_suite.h"

#include "features/meeting/application/meeting_start_options.h"
#include "features/meeting/in_call/invite/meeting_invite_sheet_live.h"

#include "core/async/fire_and_forget.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::testing {
namespace {

// Opens the invite sheet on the shared meeting fixture and works it from the outside: a test fills
// the sheet's arguments, opens it, clicks buttons found by object name, and then reads the
// invitation text, the notices and the requests the test service recorded. The sheets live in the
// fixture's host, whose count tells whether one is still open. A test that opens several in turn
// has to wait for that count to reach zero between them.
class MeetingInviteSheetTest : public MeetingSheetsSuite
{
protected:
    mt::MeetingInviteSheetLive *open(mt::MeetingInviteSheetArgs args)
    {
        // Nothing is returned or awaited here, so the sheet has to be looked up by its object name
        // afterwards.
        async::fireAndForget(mt::showMeetingInviteSheetLive(&root, container(), std::move(args)), "test");
        return find<mt::MeetingInviteSheetLive>(u"meetingInviteSheet"_s);
    }
};

TEST_F(MeetingInviteSheetTest, TheTextAndTheInviteeBlockFollowTheViewer)
{
    mt::MeetingRoom open;
    open.id = 42;
    open.hasPassword = true;
    // Copied after the id and the password flag are set, so the two rooms differ only in their
    // join policy.
    mt::MeetingRoom inviteOnly = open;
    inviteOnly.joinPolicy = u"invite_only"_s;
    mt::MeetingInCallRouteArgs page;
    page.roomId = 42;
    page.title = u"周会"_s;
    // The padding is deliberate: the text is expected to hold "Password: 2468", so the spaces must
    // be gone by then.
    page.hostPassword = u" 2468 "_s;
    // The last row has neither a room nor a number. The host still gets the password, because it
    // comes from the page, but no invitee block, and the ID falls back to the room id 42.
    const struct
    {
        const char *name;
        std::optional<mt::MeetingRoom> room;
        bool host;
        QString code;
        bool password;
        bool invitees;
    } cases[] = {
        {"host of an open room", open, true, u"800000042"_s, true, false},
        {"guest of an open room", open, false, u"800000042"_s, false, false},
        {"host of an invite-only room", inviteOnly, true, u"800000042"_s, true, true},
        {"guest of an invite-only room", inviteOnly, false, u"800000042"_s, false, false},
        {"room not loaded, no number", std::nullopt, true, QString(), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        page.roomCode = c.code;
        const mt::MeetingInviteSheetArgs args = mt::meetingInviteSheetArgs(c.room, c.host, page);
        EXPECT_EQ(args.hostPassword.has_value(), c.password);
        EXPECT_EQ(args.canAddInvitees, c.invitees);
        EXPECT_EQ(args.roomPolicy.has_value(), c.room.has_value());
        // The local room named open hides the method, hence the explicit this.
        mt::MeetingInviteSheetLive *sheet = this->open(args);
        ASSERT_NE(sheet, nullptr);
        const QString text = sheet->invitationText();
        EXPECT_TRUE(text.contains(u"Meeting ID: "_s + (c.code.isEmpty() ? u"42"_s : c.code))) << text.toStdString();
        EXPECT_EQ(text.contains(u"Password: 2468"_s), c.password) << text.toStdString();
        EXPECT_EQ(sheet->findChild<QWidget *>(u"meetingInviteAppend"_s) != nullptr, c.invitees);
        click(find(u"meetingInviteClose"_s));
        // Without this wait the next case could find the closing sheet under the same object name.
        ASSERT_TRUE(eventually([&] { return host->count() == 0; }));
    }
}

TEST_F(MeetingInviteSheetTest, PickedInviteesAreAppendedInAscendingOrder)
{
    const mt::MeetingRoom room = roomWith(kAlice, {}, u"invite_only"_s);
    mt::MeetingInviteSheetArgs args;
    args.roomId = room.id;
    args.meetingNumber = room.roomCode;
    args.canAddInvitees = true;
    mt::MeetingInviteSheetLive *sheet = open(args);
    ASSERT_NE(sheet, nullptr);
    QAbstractButton *append = find<QAbstractButton>(u"meetingInviteAppend"_s);

    click(append);
    ASSERT_TRUE(noticeShown(u"Select at least one user"_s));
    EXPECT_TRUE(sent("POST", u"/host/invitees"_s).isEmpty());

    // Dave goes in before Carol, so the ascending ids in the body below cannot come from the order
    // of picking.
    sheet->inviteController()->addLookupUser({kDave.id, u"dave"_s, u"Dave"_s});
    sheet->inviteController()->addLookupUser({kCarol.id, u"carol"_s, u"Carol"_s});
    click(append);
    ASSERT_TRUE(noticeShown(u"Invite list updated"_s));
    EXPECT_EQ(compactBody(sent("POST", u"/meeting/rooms/%1/host/invitees"_s.arg(room.id)).value(0)),
              QByteArray(R"({"invite_user_ids":[1003,1004]})"));
    EXPECT_TRUE(sheet->inviteController()->inviteIds().isEmpty());
    EXPECT_FALSE(sheet->submitting());
    EXPECT_TRUE(append->isEnabled());
    // Carol may join the invite-only room now.
    EXPECT_EQ(testing::waitFor(repositoryOf(kCarol).joinRoom(room.id, std::nullopt)).id, room.id);

    // A refusal keeps the picks for another try.
    ServiceRule refusal;
    refusal.path = u"/meeting/rooms/%1/host/invitees"_s.arg(room.id);
    refusal.method = "POST";
    refusal.status = 403;
    refusal.body = QJsonObject{{"message", "host only"}};
    refusal.times = 1;
    testing::waitFor(service->addRule(refusal));
    sheet->inviteController()->addLookupUser({kErin.id, u"erin"_s, u"Erin"_s});
    // The two notices shown earlier would otherwise satisfy the wait below at once, and notices[0]
    // would be the wrong one.
    notices.clear();
    click(append);
    ASSERT_TRUE(eventually([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices[0], u"host only"_s);
    EXPECT_EQ(sheet->inviteController()->inviteIds(), QList<qint64>{kErin.id});
}

TEST_F(MeetingInviteSheetTest, ShareToImClosesTheInviteSheetFirst)
{
    mt::MeetingInviteSheetArgs args;
    args.roomId = 7;
    args.meetingNumber = u"800000007"_s;
    open(args);
    click(find(u"meetingInviteShareToIm"_s));
    // A count of one with the share sheet on top shows that the invite sheet has gone, not that it
    // is merely covered.
    ASSERT_TRUE(eventually([&] { return host->count() == 1 && host->topContent()->objectName() == u"meetingShareToImSheet"_s; }));
    host->closeTop();
    EXPECT_TRUE(eventually([&] { return host->count() == 0; }));
}

} // namespace
} // namespace velmora::testing

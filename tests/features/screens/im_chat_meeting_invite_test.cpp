// A meeting invitation in a chat, in the whole client against the local test service, signed in as
// alice: the text that the meeting's share-to-chat sheet sends shows a join button under either side's
// bubble, in the active language, and the button opens the invite landing with the link's meeting number
// and room id and the password written beside it, which joins the protected meeting without asking.

#include "features/meeting/lobby/meeting_lobby_fixture.h"

#include "features/im/chat/im_chat_page.h"
#include "features/im/widgets/im_chat_list_view.h"
#include "features/im/widgets/im_message_row.h"
#include "features/im/widgets/im_text_bodies.h"
#include "features/meeting/application/meeting_invite_text.h"

#include "core/navigation/app_router.h"
#include "design_system/components/theme_button.h"
#include "design_system/components/virtual_list_view.h"

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::meeting {
namespace {

// The invite landings the router opened, with the inputs each was given.
class LandingRecorder : public navigation::RouteObserver
{
public:
    void didPush(navigation::AppRouter &, const navigation::RouteEntry &route, const navigation::RouteEntry *) override
    {
        if (route.name() == u"meetingInviteLanding")
            landings.append(std::any_cast<MeetingInviteLandingRouteArgs>(route.match.args));
    }
    QList<MeetingInviteLandingRouteArgs> landings;
};

class ImChatMeetingInviteTest : public MeetingLobbyFixture
{
protected:
    // The invitation text of `room` with its password, as the share sheet builds it in `language`.
    static QString invitationOf(const MeetingRoom &room, const l10n::AppLocale &language)
    {
        return meetingInviteClipboardPlainText(u"123456"_s, l10n::lookupAppLocalizations(language), room.roomCode,
                                               MeetingInviteClipboardPolicy::fromRoom(room), room.topic, std::nullopt,
                                               room.id);
    }

    // The conversation with bob, once its newest message row shows `newest`.
    static im::ImChatPage *openChatWithBob(vt::ScreensHarness &h, const QString &newest)
    {
        openAt(h, u"/im/chat/%1"_s.arg(vt::kAliceBobChat));
        im::ImChatPage *page = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            page = h.pageAs<im::ImChatPage>();
            return page && !messageRows(page).isEmpty() && messageRows(page).constLast().text == newest;
        }, 5000));
        return page;
    }

    static QList<im::ImChatRow> messageRows(im::ImChatPage *page)
    {
        QList<im::ImChatRow> rows;
        for (const im::ImChatRow &row : page->messageList()->rows()) {
            if (row.kind == im::ImChatRowKind::message)
                rows.append(row);
        }
        return rows;
    }

    // The join button of the newest row, scrolled into view.
    static design::ThemeButton *newestJoinButton(im::ImChatPage *page)
    {
        page->messageList()->list()->jumpToEnd();
        QWidget *row = nullptr;
        const int last = int(page->messageList()->rows().size()) - 1;
        if (!QTest::qWaitFor([&] { return (row = page->messageList()->rowWidget(last)) != nullptr; }, 3000))
            return nullptr;
        auto *body = qobject_cast<im::ImTextBody *>(qobject_cast<im::ImMessageRow *>(row)->body());
        return body ? body->joinButton() : nullptr;
    }
};

TEST_F(ImChatMeetingInviteTest, AnInvitationReceivedInAChatOpensTheLandingWithItsPasswordAndJoins)
{
    const MeetingRoom room = createRoom(vt::kBob, u"123456"_s);
    // Bob shares it from an English client: "Password: 123456" under the link.
    const QString invitation = invitationOf(room, english());
    vt::waitFor(service->sendImMessageAs(vt::kBob.id, vt::kAliceBobChat, invitation));
    vt::ScreensHarness h(*service, signedIn());
    LandingRecorder recorder;
    h.router().addObserver(&recorder);

    im::ImChatPage *page = openChatWithBob(h, invitation);
    ASSERT_NE(page, nullptr);
    design::ThemeButton *join = newestJoinButton(page);
    ASSERT_NE(join, nullptr);
    ASSERT_TRUE(join->isVisible());
    EXPECT_EQ(join->text(), u"加入会议"_s);
    vt::waitFor(service->clearRequests());
    h.click(join);

    ASSERT_TRUE(h.waitForRoute(u"meetingInCall"_s)) << "at " << h.location().toStdString();
    h.router().removeObserver(&recorder);
    ASSERT_EQ(recorder.landings.size(), 1);
    const MeetingInviteLandingRouteArgs &landing = recorder.landings.constFirst();
    EXPECT_EQ(landing.code, room.roomCode);
    EXPECT_EQ(landing.roomId, room.id);
    EXPECT_EQ(landing.modeText, u"video"_s);
    EXPECT_EQ(landing.inferredPassword, u"123456"_s);
    EXPECT_EQ(inCallArgs(h).roomId, room.id);
    EXPECT_EQ(h.app()->modalHost()->count(), 0) << "no password dialog";
    const QList<vt::RecordedRequest> joins = sent("POST", u"/join"_s);
    ASSERT_EQ(joins.size(), 1);
    EXPECT_EQ(bodyOf(joins[0]), (QJsonObject{{u"password"_s, u"123456"_s}}));
}

TEST_F(ImChatMeetingInviteTest, EitherSidesInvitationOffersTheButtonInTheActiveLanguageAndOtherTextsNone)
{
    const MeetingRoom room = createRoom(vt::kBob, u"123456"_s);
    struct Message
    {
        qint64 sender;
        QString content;
        QString label;
    };
    const Message messages[] = {
        {vt::kBob.id, invitationOf(room, chinese()), u"Join meeting"_s},
        {vt::kAlice.id, u"See you there: https://meet.example.org/j/%1"_s.arg(room.roomCode), u"Join meeting"_s},
        {vt::kBob.id, u"no link here, only /j/123456789"_s, QString()},
    };
    for (const Message &message : messages)
        vt::waitFor(service->sendImMessageAs(message.sender, vt::kAliceBobChat, message.content));
    vt::ScreensHarness h(*service, signedIn({english()}));

    im::ImChatPage *page = openChatWithBob(h, std::end(messages)[-1].content);
    ASSERT_NE(page, nullptr);
    const QList<im::ImChatRow> rows = messageRows(page).last(qsizetype(std::size(messages)));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(messages[i].content.toStdString());
        EXPECT_EQ(rows[i].text, messages[i].content);
        EXPECT_EQ(rows[i].mine, messages[i].sender == vt::kAlice.id);
        EXPECT_EQ(rows[i].joinMeetingLabel, messages[i].label);
    }
}

} // namespace
} // namespace velmora::meeting

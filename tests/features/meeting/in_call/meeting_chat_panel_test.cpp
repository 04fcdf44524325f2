// The in-meeting chat panel against the test service: messages from fetches and events shown once and
// in id order, a message that only a fetch brings still shown after a newer one came by event, sends
// with the host's chat mute on either side, and events of other rooms ignored.

#include "meeting_sheets_suite.h"

#include "features/meeting/application/meeting_room_event_socket.h"
#include "features/meeting/in_call/chat/meeting_chat_live_panel.h"

#include "core/async/fire_and_forget.h"
#include "design_system/components/styled_label.h"
#include "support/painted_texts.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace velmora::testing {
namespace {

class MeetingChatPanelTest : public MeetingSheetsSuite
{
protected:
    mt::MeetingChatLivePanel *open(const mt::MeetingRoom &room)
    {
        feedEventsOf(room.id);
        panel = std::make_unique<mt::MeetingChatLivePanel>(container(), mt::MeetingChatPanelArgs{room.id}, &root);
        panel->setGeometry(0, 0, 480, 600);
        panel->show();
        return panel.get();
    }
    void TearDown() override
    {
        panel.reset();
        MeetingSheetsSuite::TearDown();
    }
    mt::MeetingChatMessageRow sendAs(const SeedUser &user, qint64 roomId, const QString &text)
    {
        return testing::waitFor(repositoryOf(user).sendMeetingChatMessage(roomId, text, text));
    }
    QJsonObject eventOf(const mt::MeetingChatMessageRow &row, qint64 roomId)
    {
        return {{"room_id", roomId},
                {"message", QJsonObject{{"id", row.id}, {"user_id", row.userId}, {"login_id", row.loginId},
                                        {"full_name", row.fullName}, {"content", row.content}}}};
    }
    QList<qint64> shownIds() const
    {
        QList<qint64> ids;
        for (const mt::MeetingChatMessageRow &row : panel->timeline().rows())
            ids.append(row.id);
        return ids;
    }
    QString rowText(int index)
    {
        auto *list = panel->findChild<design::VirtualListView *>(u"meetingChatMessages"_s);
        QWidget *row = nullptr;
        EXPECT_TRUE(eventually([&] { return (row = list->rowWidget(index)) != nullptr; }));
        return row ? static_cast<design::StyledLabel *>(row)->text() : QString();
    }
    QStringList fetchCursors(qint64 roomId)
    {
        QStringList cursors;
        for (const RecordedRequest &request : sent("GET", u"/meeting/rooms/%1/chat/messages"_s.arg(roomId)))
            cursors.append(QUrlQuery(request.query).queryItemValue(u"since_id"_s));
        return cursors;
    }

    std::unique_ptr<mt::MeetingChatLivePanel> panel;
};

TEST_F(MeetingChatPanelTest, FetchesAndEventsAreMergedOnceInIdOrder)
{
    const mt::MeetingRoom room = roomWith(kAlice, {kBob});
    const mt::MeetingChatMessageRow first = sendAs(kBob, room.id, u"one"_s);
    open(room);
    ASSERT_TRUE(eventually([&] { return shownIds() == QList<qint64>{first.id}; }));
    EXPECT_EQ(rowText(0), u"Bob Li：one"_s);

    // Two more arrive; only the newer comes by event, before any fetch.
    const mt::MeetingChatMessageRow second = sendAs(kBob, room.id, u"two"_s);
    const mt::MeetingChatMessageRow third = sendAs(kAlice, room.id, u"three"_s);
    sendEvent(u"meeting_chat"_s, eventOf(third, room.id));
    sendEvent(u"meeting_chat"_s, eventOf(third, room.id));
    sendEvent(u"meeting_chat"_s, eventOf(second, room.id + 1)); // another room's
    EXPECT_EQ(shownIds(), (QList<qint64>{first.id, third.id}));
    EXPECT_EQ(panel->timeline().lastSeenId(), first.id);

    clock.advance(mt::MeetingChatLivePanel::kPollPeriod);
    ASSERT_TRUE(eventually([&] { return shownIds() == QList<qint64>{first.id, second.id, third.id}; }));
    EXPECT_EQ(fetchCursors(room.id), (QStringList{QString(), QString::number(first.id)}));
    EXPECT_EQ(rowText(2), u"You：three"_s);
    EXPECT_EQ(panel->timeline().lastSeenId(), third.id);

    // A fetch that brings nothing leaves the cursor.
    clock.advance(mt::MeetingChatLivePanel::kPollPeriod);
    ASSERT_TRUE(eventually([&] { return fetchCursors(room.id).size() == 3; }));
    EXPECT_EQ(fetchCursors(room.id).last(), QString::number(third.id));
    EXPECT_EQ(panel->timeline().lastSeenId(), third.id);
}

// Messages sent while the room's socket was away show as soon as it opens again, from the cursor on,
// not at the next poll.
TEST_F(MeetingChatPanelTest, TheSocketsReopeningFetchesWhatWasSentMeanwhile)
{
    const mt::MeetingRoom room = roomWith(kAlice, {kBob});
    const mt::MeetingChatMessageRow before = sendAs(kBob, room.id, u"before"_s);
    open(room);
    ASSERT_TRUE(eventually([&] { return shownIds() == QList<qint64>{before.id}; }));
    const mt::MeetingChatMessageRow missed = sendAs(kBob, room.id, u"missed"_s);
    sendEvent(QString(mt::kMeetingSocketReopenedEvent), {});
    ASSERT_TRUE(eventually([&] { return shownIds() == QList<qint64>{before.id, missed.id}; }));
    EXPECT_EQ(fetchCursors(room.id), (QStringList{QString(), QString::number(before.id)}));
}

// The panel follows the signed-in profile: a profile that arrives after the panel opened relabels the
// viewer's own messages "You".
TEST_F(MeetingChatPanelTest, TheViewersMessagesReadYouOnceTheProfileArrives)
{
    const mt::MeetingRoom room = roomWith(kAlice, {kBob});
    sendAs(kAlice, room.id, u"mine"_s);
    signOut();
    ServiceRule slowProfile;
    slowProfile.path = u"/me"_s;
    slowProfile.method = "GET";
    slowProfile.delay = 1500ms;
    slowProfile.times = 1;
    testing::waitFor(service->addRule(slowProfile));
    const QString token = testing::waitFor(service->login(u"alice"_s, u"alice-password"_s));
    testing::waitFor(container().notifier(auth::authSessionProvider).signIn(token, std::nullopt));
    open(room);
    ASSERT_TRUE(eventually([&] { return panel->timeline().rows().size() == 1; }));
    ASSERT_EQ(profileId(), 0) << "the profile is still on its way";
    EXPECT_NE(rowText(0), u"You：mine"_s);
    ASSERT_TRUE(eventually([&] { return profileId() == kAlice.id; }));
    EXPECT_TRUE(eventually([&] { return rowText(0) == u"You：mine"_s; })) << rowText(0).toStdString();
}

TEST_F(MeetingChatPanelTest, SendsWithTheHostsMuteOnEitherSide)
{
    // Alice is the guest whom bob mutes.
    const mt::MeetingRoom room = roomWith(kBob, {kAlice});
    open(room);
    QLineEdit *input = panel->input();
    QAbstractButton *send = find<QAbstractButton>(u"meetingChatSend"_s);

    // A blank text is not sent: the send after it is the first that reaches the service.
    input->setText(u"   "_s);
    click(send);
    EXPECT_EQ(input->text(), u"   "_s);
    input->setText(u"  hello  "_s);
    click(send);
    ASSERT_TRUE(eventually([&] { return panel->timeline().rows().size() == 1; }));
    EXPECT_EQ(panel->timeline().rows()[0].content, u"hello"_s);
    EXPECT_TRUE(input->text().isEmpty());
    ASSERT_EQ(sent("POST", u"/chat/messages"_s).size(), 1);
    const QJsonObject body = bodyOf(sent("POST", u"/chat/messages"_s).value(0));
    EXPECT_EQ(body.value("content").toString(), u"hello"_s);
    EXPECT_TRUE(QRegularExpression(u"^\\d+_\\d{1,5}$"_s).match(body.value("client_msg_id").toString()).hasMatch());

    // The host mutes her before the screen knows: the service refuses.
    mt::MeetingMemberPatch mute;
    mute.chatMutedByHost = true;
    testing::waitFor(repositoryOf(kBob).hostPatchMeetingMember(room.id, kAlice.id, mute));
    input->setText(u"still there?"_s);
    click(send);
    ASSERT_TRUE(noticeShown(u"The host has disabled chat for you"_s)) << notices.join(u" | "_s).toStdString();
    EXPECT_EQ(input->text(), u"still there?"_s);
    EXPECT_TRUE(eventually([&] { return send->isEnabled(); }));

    // Another refusal shows the failed request's own message.
    ServiceRule refusal;
    refusal.path = u"/meeting/rooms/%1/chat/messages"_s.arg(room.id);
    refusal.method = "POST";
    refusal.status = 403;
    refusal.body = QJsonObject{{"message", "not a room member"}};
    refusal.times = 1;
    testing::waitFor(service->addRule(refusal));
    notices.clear();
    click(send);
    ASSERT_TRUE(eventually([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices.value(0), u"The service answered 403"_s);

    // Once the screen knows, nothing is sent at all.
    panel->setChatMuted(true);
    EXPECT_TRUE(input->isReadOnly());
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(input->placeholderText(), u"The host has disabled chat for you"_s);
    EXPECT_TRUE(find(u"meetingChatMuted"_s)->isVisible());
    testing::waitFor(service->clearRequests());
    QTest::keyClick(input, Qt::Key_Return);
    afterEarlierRequests();
    EXPECT_TRUE(sent("POST", u"/chat/messages"_s).isEmpty());
}

// While a message is on its way the Send button stays where it was, filled, with a ring in place of its
// label, and a second click sends nothing; then its label comes back. Greyed out while chat is muted, its
// label still reads on the dark sheet.
TEST_F(MeetingChatPanelTest, TheSendButtonShowsARingWhileAMessageIsOnItsWay)
{
    const mt::MeetingRoom room = roomWith(kBob, {kAlice});
    open(room);
    auto *send = find<QAbstractButton>(u"meetingChatSend"_s);
    ASSERT_TRUE(eventually([&] { return send->isVisible() && paintedLines(send) == QStringList{u"Send"_s}; }));
    // The button as it shows on the panel's dark sheet.
    const auto onSheet = [&] { return panel->grab(QRect(send->mapTo(panel.get(), QPoint()), send->size())).toImage(); };
    const QPoint fill(6, send->height() / 2);
    const QColor filled = onSheet().pixelColor(fill);
    ServiceRule slow;
    slow.path = u"/meeting/rooms/%1/chat/messages"_s.arg(room.id);
    slow.method = "POST";
    slow.delay = 800ms;
    slow.times = 1;
    testing::waitFor(service->addRule(slow));

    panel->input()->setText(u"hello"_s);
    click(send);
    ASSERT_TRUE(eventually([&] { return sent("POST", u"/chat/messages"_s).size() == 1; }));
    EXPECT_TRUE(send->isVisible());
    EXPECT_EQ(onSheet().pixelColor(fill), filled) << "the filled button, not a greyed-out one";
    EXPECT_EQ(paintedLines(send), QStringList()) << "a ring in place of the label";
    panel->input()->setText(u"next"_s);
    click(send);
    ASSERT_TRUE(eventually([&] { return panel->timeline().rows().size() == 1; }));
    EXPECT_TRUE(eventually([&] { return paintedLines(send) == QStringList{u"Send"_s}; }));
    EXPECT_EQ(sent("POST", u"/chat/messages"_s).size(), 1) << "the click while sending sent nothing";
    EXPECT_EQ(panel->input()->text(), u"next"_s) << "what was typed meanwhile stays for the next message";

    panel->setChatMuted(true);
    const QImage muted = onSheet();
    int lightest = 0;
    for (int y = 0; y < muted.height(); ++y) {
        for (int x = 0; x < muted.width(); ++x)
            lightest = std::max(lightest, muted.pixelColor(x, y).lightness());
    }
    EXPECT_GT(lightest, 90) << "the greyed-out label on the dark sheet";
}

} // namespace
} // namespace velmora::testing

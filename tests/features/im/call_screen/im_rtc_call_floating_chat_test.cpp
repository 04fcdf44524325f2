// The in-call chat: where its button may go, what its panel lists and how it sends, without
// reconnecting the IM event socket.

#include "features/im/call_screen/im_rtc_call_floating_chat.h"

#include "../application/im_state_test_context.h"

#include "features/im/application/realtime/im_realtime_provider.h"
#include "features/im/application/im_state_providers.h"

#include "design_system/components/busy_button.h"
#include "design_system/components/styled_label.h"

#include <QJsonObject>
#include <QPlainTextEdit>

using namespace velmora;
using namespace velmora::testing;
using namespace Qt::StringLiterals;

namespace {

// Fixture for one floating chat, signed in as kAlice. Two counters make side effects measurable:
// realtimeBuilds grows when the overridden event-socket provider is built, interactions when the
// chat calls the callback given by openChat(). Tests open the chat themselves, so they can store
// messages or choose a conversation first.
class ImRtcCallFloatingChatTest : public ImStateSuite
{
protected:
    void SetUp() override
    {
        ImStateSuite::SetUp();
        context->attachMessenger();
        // The event socket as the root view keeps it: watched, and counted each time it is (re)built.
        container().overrideWith(im::imRealtimeProvider,
                                 state::StreamProvider<QJsonObject>([this](state::Ref, state::StreamSink<QJsonObject>) {
                                     ++realtimeBuilds;
                                 }));
        // The subscription keeps the provider listened to, so a rebuild shows up in
        // realtimeBuilds. It starts before signIn(), which puts whatever signing in triggers under
        // the counting override as well.
        realtimeSubscription = container().listen(im::imRealtimeProvider, [](const auto &) {});
        signIn(kAlice);
    }

    void TearDown() override
    {
        // The chat and the subscription both work on container(), and the chat's callback captures
        // this, so they go before the base class tears its part down.
        chat.reset();
        realtimeSubscription.cancel();
        ImStateSuite::TearDown();
    }

    // The 204.0 is the height kept free at the bottom of the call screen, and the button's home is
    // measured from it. Expected positions in the tests come from the default size of 360 by 640.
    void openChat(qint64 conversationId, QSize size = {360, 640})
    {
        chat = std::make_unique<im::ImRtcCallFloatingChat>(container(), conversationId, 204.0, [this] { ++interactions; });
        chat->resize(size);
        chat->show();
    }

    // findChildren() walks the children in their own order, so last() stands for the bottom line
    // of the panel.
    QStringList lines() const
    {
        QStringList texts;
        for (auto *line : chat->findChildren<design::StyledLabel *>(u"imRtcChatLine"_s))
            texts.append(line->text());
        return texts;
    }
    QPlainTextEdit *input() const { return chat->findChild<QPlainTextEdit *>(u"imRtcChatInput"_s); }
    // Null when the chat has built no button, which is what the test without a conversation
    // checks.
    QWidget *button() const { return chat->findChild<QWidget *>(u"imRtcChatButton"_s); }

    std::unique_ptr<im::ImRtcCallFloatingChat> chat;
    state::Subscription realtimeSubscription;
    int realtimeBuilds = 0;
    int interactions = 0;
};

TEST_F(ImRtcCallFloatingChatTest, ACallWithoutConversationHasNoChat)
{
    openChat(0);
    EXPECT_EQ(button(), nullptr);
    // Letting mouse events through matters because the chat lies over the call: otherwise the
    // empty layer would swallow clicks meant for the controls beneath.
    EXPECT_TRUE(chat->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(ImRtcCallFloatingChatTest, TheButtonMovesWithinItsLimitsAndComesBackOnlyPastThem)
{
    openChat(kAliceBobChat);
    const QPoint home = button()->pos();
    // 216 is the 204 kept free plus a gap of 12, and 12 is also the left margin.
    EXPECT_EQ(home, QPoint(12, 640 - 216 - button()->height()));
    chat->dragBy({1000, 0});
    EXPECT_EQ(button()->x(), 360 - 108);
    // Back by less than it went past the limit: it stays at the limit.
    chat->dragBy({-500, 0});
    EXPECT_EQ(button()->x(), 360 - 108);
    // The offset is stored unclamped and limited when the button is placed. After 1000 - 500 it is
    // 500, and 12 + 500 still lies past the limit of 252. Another -480 leaves 20, so x becomes 12
    // + 20 = 32.
    chat->dragBy({-480, 0});
    EXPECT_EQ(button()->x(), 32);
    chat->dragBy({0, 400});
    EXPECT_EQ(button()->y(), home.y()) << "never below its home";
    // The -400 cancels the downward drag still held in the offset, leaving -1000. The button may
    // rise by 35% of the height, here 224, so it stops there.
    chat->dragBy({0, -400 - 1000});
    EXPECT_EQ(button()->y(), home.y() - qRound(0.35 * 640));
    // Five drags came before, two of which left the button where it was. They too count as
    // activity of the user.
    EXPECT_GE(interactions, 5);

    // The panel stays put when the button moves; on a narrow window it is 260 wide.
    QTest::mouseClick(button(), Qt::LeftButton);
    EXPECT_TRUE(chat->expanded());
    auto *panel = chat->findChild<QWidget *>(u"imRtcChatPanel"_s);
    const QRect before = panel->geometry();
    chat->dragBy({0, 100});
    EXPECT_EQ(panel->geometry(), before);
    chat->resize(270, 900);
    // 270 less 24 would give 246, which is raised to the minimum of 260. The height is 38% of 900,
    // within its limits.
    EXPECT_EQ(panel->width(), 260);
    EXPECT_EQ(panel->height(), 342);
    QTest::mouseClick(button(), Qt::LeftButton);
    EXPECT_FALSE(chat->expanded());
}

TEST_F(ImRtcCallFloatingChatTest, ThePanelListsPreviewsNewestAtTheBottom)
{
    // The messages are stored before the chat opens, so its first load has to find them. Two carry
    // JSON as content, which must not reach the list: their type in brackets stands in for it.
    velmora::testing::waitFor(service->sendImMessageAs(kBob.id, kAliceBobChat, u"{\"url\":\"/f/a.png\"}"_s, u"image"_s));
    velmora::testing::waitFor(service->sendImMessageAs(kBob.id, kAliceBobChat, u"{\"e\":\"hangup\"}"_s, u"call_log"_s));
    velmora::testing::waitFor(service->sendImMessageAs(kBob.id, kAliceBobChat, u"  see you  "_s));
    openChat(kAliceBobChat);
    QTest::mouseClick(button(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return lines().size() >= 3; }));
    // Comparing the last three lines keeps the test independent of messages the conversation may
    // already hold.
    const QStringList shown = lines();
    EXPECT_EQ(shown.mid(shown.size() - 3), (QStringList{u"[image]"_s, u"[call_log]"_s, u"see you"_s}));

    // The white lines stand on the panel's dark card: the list paints no light background of its own.
    auto *panel = chat->findChild<QWidget *>(u"imRtcChatPanel"_s);
    auto *list = chat->findChild<QWidget *>(u"imRtcChatList"_s);
    const QImage shot = panel->grab().toImage();
    // The sample point lies just inside the list's corner, translated to the panel's coordinates
    // because the picture is of the panel. Lightness runs from 0 to 255, so a value under 90 means
    // dark.
    const QColor behindTheList = shot.pixelColor(list->mapTo(panel, QPoint(4, 4)));
    EXPECT_LT(behindTheList.lightness(), 90) << behindTheList.name().toStdString();
}

TEST_F(ImRtcCallFloatingChatTest, SendingPostsWithoutReadMarkReloadsTheListAndLeavesTheEventSocketConnected)
{
    openChat(kAliceBobChat);
    QTest::mouseClick(button(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return !container().read(im::imMessagesProvider(kAliceBobChat)).isLoading(); }));
    // Both baselines are taken once the messages have loaded, so that opening the panel does not
    // count against the send.
    const int socketBuilds = realtimeBuilds;
    const int interactionsBefore = interactions;

    // Only spaces: nothing is sent and no spinner shows.
    input()->setPlainText(u"   "_s);
    chat->findChild<QAbstractButton *>(u"imRtcChatSend"_s)->click();
    EXPECT_FALSE(chat->sending());
    EXPECT_FALSE(chat->findChild<design::BusyButton *>(u"imRtcChatSend"_s)->isBusy());
    EXPECT_EQ(interactions, interactionsBefore);

    const qsizetype listLoadsBefore = requestsTo(u"/im/conversations"_s, "GET").size();
    input()->setPlainText(u" on my way "_s);
    QTest::keyClick(input(), Qt::Key_Return);
    // Read straight after the key press, with no turn of the event loop between, so the flag has
    // to be set before a reply can arrive.
    EXPECT_TRUE(chat->sending());
    ASSERT_TRUE(eventually([&] { return !chat->sending(); }));
    EXPECT_EQ(input()->toPlainText(), QString());
    // The line comes from the reloaded messages and may appear after sending() has fallen, hence a
    // wait of its own.
    ASSERT_TRUE(eventually([&] { return !lines().isEmpty() && lines().last() == u"on my way"; }));
    const QList<QJsonObject> stored = velmora::testing::waitFor(service->storedImMessages(kAliceBobChat));
    EXPECT_EQ(stored.last().value(u"content"_s).toString(), u"on my way"_s);
    // The list reload is the send's last request: a read mark would have gone out before it.
    ASSERT_TRUE(eventually([&] { return requestsTo(u"/im/conversations"_s, "GET").size() > listLoadsBefore; }));
    EXPECT_EQ(requestsTo(QStringLiteral("/im/conversations/%1/read").arg(kAliceBobChat)).size(), 0)
        << "one's own message is never unread: a send posts no read mark";
    EXPECT_EQ(realtimeBuilds, socketBuilds) << "a send must not reconnect the event socket";
}

TEST_F(ImRtcCallFloatingChatTest, AFailedSendSaysSoAndKeepsTheText)
{
    openChat(kAliceBobChat);
    QTest::mouseClick(button(), Qt::LeftButton);
    // The rule covers the POST alone, so loading the messages still works and the failure belongs
    // to the send.
    velmora::testing::waitFor(service->addRule({.path = QStringLiteral("/im/messages"), .method = "POST", .status = 500}));
    input()->setPlainText(u"hello"_s);
    QTest::keyClick(input(), Qt::Key_Return);
    // Asserted, because the next wait would be met at once if the key press had started nothing.
    ASSERT_TRUE(chat->sending());
    ASSERT_TRUE(eventually([&] { return !chat->sending(); }));
    EXPECT_EQ(context->notice(), u"发送失败"_s);
    // The text stays in the input so that the user can send it again without retyping.
    EXPECT_EQ(input()->toPlainText(), u"hello"_s);
    EXPECT_FALSE(chat->sending());
}

} // namespace

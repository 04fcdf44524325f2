// The conversation menu of the chat's "更多" button in the whole client against the test service: its
// rows for each kind of conversation, each operation reaching its endpoint with its notice, the
// auto-delete sheet, the mute switch, and a cleared history leaving nothing behind on screen or disk.

#include "im_chat_fixture.h"

#include "features/im/application/alerts/im_message_mute.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/chat/im_chat_composer.h"
#include "features/im/chat/im_chat_header.h"
#include "features/im/chat/im_chat_page.h"
#include "features/im/chat/im_chat_session.h"
#include "features/im/data/im_replay_store.h"
#include "features/im/widgets/im_chat_list_view.h"

#include "core/storage/storage_providers.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/icon_view.h"
#include "support/qt_print.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora {
namespace {

using im::ImChatPage;

// The helpers act through the page's own buttons and wait on conditions the page shows, so a test
// chains openChat, openMenu and then choose or cancelSheet without sleeping in between.
class ImChatMenuTest : public vt::ImChatFixture
{
protected:
    // The chat at `location`, once it has found its conversation in the list (when the list has it).
    ImChatPage *openChat(const QString &location, bool listed = true)
    {
        ImChatPage *page = open<ImChatPage>(location);
        // The menu's rows depend on the conversation's record, so opening it before the record
        // arrives would compare the wrong rows. Pass false for a chat the list does not hold, or
        // this wait runs its full five seconds and fails.
        if (page && listed) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return page->session()->view().conversation.has_value(); }, 5000));
        }
        return page;
    }

    // Several tests call this for its effect and drop the titles, then pick a row with choose; the
    // row table test compares the titles in order.
    QStringList openMenu(ImChatPage *page)
    {
        vt::ScreensHarness::click(page->header()->moreButton());
        return sheetTitles();
    }

    void cancelSheet()
    {
        QWidget *cancel = topModal()->findChild<QWidget *>(u"sheetCancel"_s);
        ASSERT_NE(cancel, nullptr);
        // Taken before the click, because topModal may give something else afterwards. The guarded
        // pointer turns null when the sheet is destroyed, so the wait ends at its deletion and not
        // merely when it hides.
        const QPointer<QWidget> sheet = topModal();
        vt::ScreensHarness::click(cancel);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 3000));
    }

    // At least `count`, so a further request does not fail the wait. Tests that need an exact
    // number compare the size of requests() themselves.
    bool waitForRequest(const QString &path, QByteArrayView method, qsizetype count = 1)
    {
        return QTest::qWaitFor([&] { return requests(path, method).size() >= count; }, 5000);
    }

    // A new store object over the client's folder at each call, so a check goes by what lies on
    // disk and not by what the page holds in memory.
    im::ImReplayStore aliceStore() const { return im::ImReplayStore(harness->imLocalFolder, vt::kAlice.id); }
};

TEST_F(ImChatMenuTest, EachConversationOffersItsRows)
{
    struct Case
    {
        QString location;
        bool listed;
        QStringList rows;
    };
    // A direct chat, a group that is already pinned (so its row offers unpinning) and a chat with
    // no record in the list, which is left with two rows.
    const Case cases[] = {
        {u"/im/chat/101"_s, true,
         {u"单聊"_s, u"消息自动删除"_s, u"删除好友"_s, u"加入黑名单"_s, u"查找聊天内容"_s, u"置顶聊天"_s, u"删除聊天"_s,
          u"清空聊天记录"_s}},
        {u"/im/chat/103"_s, true,
         {u"群管理"_s, u"消息免打扰"_s, u"消息自动删除"_s, u"查找聊天内容"_s, u"取消置顶"_s, u"删除聊天"_s, u"清空聊天记录"_s}},
        {u"/im/chat/abc"_s, false, {u"单聊"_s, u"查找聊天内容"_s}},
    };
    start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        ImChatPage *page = openChat(c.location, c.listed);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(openMenu(page), c.rows);
        // The null check lets the group through, which has no such row; where the row exists it
        // must be disabled.
        EXPECT_FALSE(sheetEntry(u"单聊"_s) && sheetEntry(u"单聊"_s)->isEnabled()) << "the direct row is inert";
        // Compared both ways: the group must have the switch, and the other two chats must not.
        EXPECT_EQ(topModal()->findChild<QWidget *>(u"imMuteSwitch"_s) != nullptr, c.rows.contains(u"消息免打扰"_s));
        if (c.listed) {
            EXPECT_EQ(sheetEntry(u"消息自动删除"_s)->subtitle(), u"当前：永久保留 · 超出时间的消息不再显示"_s);
        }
        // The sheet lies over the page, so it goes first; otherwise the next turn could find this
        // one through topModal.
        cancelSheet();
        harness->router().pop();
    }

    // Search and group management open their pages with the route's id and encoded title.
    ImChatPage *page = openChat(u"/im/chat/103?title=%E4%BA%A7%E5%93%81%E8%AE%A8%E8%AE%BA%E7%BB%84"_s);
    ASSERT_NE(page, nullptr);
    openMenu(page);
    choose(u"群管理"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness->routeName() == u"imGroupManage"_s; }, 3000));
    EXPECT_EQ(harness->location(), u"/im/chat/103/group-manage?title=%E4%BA%A7%E5%93%81%E8%AE%A8%E8%AE%BA%E7%BB%84"_s);
    harness->router().pop();
    // The same page object must be back on top, not a new one for the same route, because the
    // steps below go on using `page`.
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness->pageAs<ImChatPage>() == page; }, 3000));
    openMenu(page);
    choose(u"查找聊天内容"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness->routeName() == u"imChatSearch"_s; }, 3000));
    EXPECT_EQ(harness->location(), u"/im/chat/103/search?title=%E4%BA%A7%E5%93%81%E8%AE%A8%E8%AE%BA%E7%BB%84"_s);
    harness->router().pop();
    // Ctrl+F in the chat opens the search too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness->pageAs<ImChatPage>() == page; }, 3000));
    page->window()->activateWindow();
    // Qt matches shortcuts against the active window, so without this wait the key sequence could
    // be lost. The focus goes into the composer to show that the shortcut also works while typing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page->window()));
    page->composer()->input()->setFocus();
    QTest::keySequence(page->composer()->input(), QKeySequence::Find);
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness->routeName() == u"imChatSearch"_s; }, 3000));
}

TEST_F(ImChatMenuTest, PinAndAutoDeleteReachTheirEndpointsAndTellTheirFailures)
{
    vt::ScreensHarness &h = start();
    ImChatPage *page = openChat(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);

    // Pin: the opposite of the record's value, then the list shows it.
    openMenu(page);
    choose(u"置顶聊天"_s);
    ASSERT_TRUE(waitForRequest(u"/im/conversations/101/pin"_s, "PATCH"));
    EXPECT_EQ(bodyOf(requests(u"/im/conversations/101/pin"_s, "PATCH").constFirst()), (QJsonObject{{"pinned", true}}));
    // The next menu takes its pin row from this value, so opening it earlier could still offer the
    // old row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->session()->view().conversation->pinned; }, 5000));
    EXPECT_TRUE(openMenu(page).contains(u"取消置顶"_s));
    cancelSheet();
    // The rule comes after the successful pin, so the unpinning is what fails. `before` is read
    // ahead of the tap, which makes the awaited notice a new one.
    vt::waitFor(service->addRule(vt::failingRule(u"/im/conversations/101/pin"_s, "PATCH", 500)));
    qsizetype before = h.notices.size();
    openMenu(page);
    choose(u"取消置顶"_s);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"置顶操作失败，请稍后重试"_s);

    // Auto-delete of a direct chat: the presets with the current one checked, the conversation's endpoint.
    openMenu(page);
    choose(u"消息自动删除"_s);
    EXPECT_EQ(sheetTitles(), (QStringList{u"永久保留"_s, u"1 小时"_s, u"1 天"_s, u"7 天"_s, u"30 天"_s}));
    auto *checked = topModal()->findChild<design::IconView *>(u"imTtlChecked"_s);
    ASSERT_NE(checked, nullptr);
    EXPECT_TRUE(sheetEntry(u"永久保留"_s)->isAncestorOf(checked));
    before = h.notices.size();
    choose(u"1 天"_s);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"已更新消息保留时间"_s);
    const QString ttlPath = u"/im/conversations/101/message-ttl"_s;
    ASSERT_EQ(requests(ttlPath, "PATCH").size(), 1);
    // One day is 24 × 3600 = 86400 seconds.
    EXPECT_EQ(bodyOf(requests(ttlPath, "PATCH").constFirst()), (QJsonObject{{"message_ttl_seconds", 86400}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->session()->view().conversation->messageTtlSeconds == 86400; }, 5000));
    openMenu(page);
    EXPECT_EQ(sheetEntry(u"消息自动删除"_s)->subtitle(), u"当前：1 天 · 超出时间的消息不再显示"_s);
    // The active preset again: sent again.
    choose(u"消息自动删除"_s);
    // The titles are not compared here; the call comes first so that the preset sheet is up before
    // its entries are looked up.
    sheetTitles();
    EXPECT_TRUE(sheetEntry(u"1 天"_s)->isAncestorOf(topModal()->findChild<design::IconView *>(u"imTtlChecked"_s)));
    before = h.notices.size();
    choose(u"1 天"_s);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"已更新消息保留时间"_s);
    // Two in total: choosing the preset that is already active is not skipped as a change of
    // nothing.
    EXPECT_EQ(requests(ttlPath, "PATCH").size(), 2);
    // A refusal gives its reason.
    vt::waitFor(service->addRule(vt::failingRule(ttlPath, "PATCH", 403)));
    openMenu(page);
    choose(u"消息自动删除"_s);
    sheetTitles();
    before = h.notices.size();
    choose(u"7 天"_s);
    ASSERT_TRUE(h.waitForNotice(before));
    // This notice ends in the service's own message, unlike the fixed text of the failed pin
    // above.
    EXPECT_EQ(h.lastNotice(), u"设置失败：injected"_s);

    // A group's time goes through the group's settings.
    h.router().pop();
    page = openChat(u"/im/chat/103"_s);
    ASSERT_NE(page, nullptr);
    openMenu(page);
    choose(u"消息自动删除"_s);
    sheetTitles();
    before = h.notices.size();
    choose(u"1 小时"_s);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"已更新消息保留时间"_s);
    const QList<vt::RecordedRequest> group = requests(u"/im/conversations/103/group"_s, "PATCH");
    ASSERT_EQ(group.size(), 1);
    EXPECT_EQ(bodyOf(group.constFirst()), (QJsonObject{{"message_ttl_seconds", 3600}}));
    // No method is given, so a request of whatever kind to the direct chat's endpoint would fail
    // this.
    EXPECT_TRUE(requests(u"/im/conversations/103/message-ttl"_s).isEmpty());
}

TEST_F(ImChatMenuTest, TheMuteSwitchFollowsTheMutedSetAndAFailedWriteIsTold)
{
    vt::ScreensHarness &h = start();
    ImChatPage *page = openChat(u"/im/chat/103"_s);
    ASSERT_NE(page, nullptr);
    openMenu(page);
    auto *mute = topModal()->findChild<QAbstractButton *>(u"imMuteSwitch"_s);
    ASSERT_NE(mute, nullptr);
    EXPECT_FALSE(mute->isChecked());
    // Reads the set from the container and not from the switch, so the two can be compared. A
    // provider without a value counts as not muted.
    const auto muted = [&] {
        const auto value = h.container().read(im::imMessageMutedConversationIdsProvider);
        return value.valueOrNull() && value.valueOrNull()->contains(vt::kProductGroup);
    };
    vt::ScreensHarness::click(mute);
    ASSERT_TRUE(QTest::qWaitFor(muted, 3000));
    // The set changes first and the switch follows it, hence two waits. `mute` belongs to the open
    // menu, so it may be used only while that menu stays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mute->isChecked(); }, 3000));
    EXPECT_NE(topModal(), nullptr) << "the menu stays open";
    vt::ScreensHarness::click(mute);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !muted() && !mute->isChecked(); }, 3000));

    // The preferences cannot be written (a folder stands in the file's place): told, nothing changes.
    const QString file = h.container().read(storage::preferencesFilePathProvider);
    QFile::remove(file);
    // A directory at the file's path makes the write fail whatever rights the test runs with,
    // which taking away permissions would not do for an administrator.
    ASSERT_TRUE(QDir().mkpath(file));
    const qsizetype before = h.notices.size();
    vt::ScreensHarness::click(mute);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"免打扰设置失败，请稍后重试"_s);
    EXPECT_FALSE(muted());
    EXPECT_FALSE(mute->isChecked());
    QDir(file).removeRecursively();
}

TEST_F(ImChatMenuTest, ClearingTheHistoryEmptiesTheScreenItsCacheAndItsOutbox)
{
    vt::ScreensHarness &h = start();
    ImChatPage *page = openChat(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->messageList()->rows().size() >= 6; }, 5000));
    // An unsent message in the outbox.
    vt::waitFor(service->addRule(vt::failingRule(u"/im/messages"_s, "POST", 503, 1)));
    page->composer()->input()->setFocus();
    page->composer()->input()->insertPlainText(u"没发出去"_s);
    QTest::keyClick(page->composer()->input(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isSending() && !page->outbox()->entries().isEmpty(); }, 5000));
    // Both the cached page and the unsent entry must be on disk first; otherwise finding them
    // empty after the clearing would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !aliceStore().load(101).isEmpty() && !aliceStore().loadPending(101).isEmpty(); }, 5000));
    const qsizetype rowsBefore = page->messageList()->rows().size();

    // Saying no sends nothing; a refusal keeps everything and gives the service's text.
    openMenu(page);
    choose(u"清空聊天记录"_s);
    h.answerDialog(false);
    // Added after the declined dialog, so the refusal meets the first clearing that was confirmed.
    vt::waitFor(service->addRule(vt::failingRule(u"/im/conversations/101/clear-history"_s, "POST", 500)));
    qsizetype before = h.notices.size();
    openMenu(page);
    choose(u"清空聊天记录"_s);
    h.answerDialog(true);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"清空失败：injected"_s);
    EXPECT_EQ(page->messageList()->rows().size(), rowsBefore);
    EXPECT_FALSE(aliceStore().loadPending(101).isEmpty());

    vt::waitFor(service->clearRules());
    before = h.notices.size();
    openMenu(page);
    choose(u"清空聊天记录"_s);
    h.answerDialog(true);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"已清空聊天记录"_s);
    // At once: no row, the unsent one included, and nothing stored.
    EXPECT_TRUE(page->messageList()->rows().isEmpty()) << page->messageList()->rows().size();
    EXPECT_TRUE(page->outbox()->entries().isEmpty());
    // The files are written through a queue, so the stores are read once it has run dry and not
    // while a write may still be waiting.
    ASSERT_TRUE(QTest::qWaitFor([] { return storage::QueuedFileWriter::shared().isIdle(); }, 5000));
    EXPECT_TRUE(aliceStore().load(101).isEmpty());
    EXPECT_TRUE(aliceStore().loadPending(101).isEmpty());
    const QList<vt::RecordedRequest> cleared = requests(u"/im/conversations/101/clear-history"_s, "POST");
    // One refused and one accepted. Had the declined dialog sent something, there would be three.
    ASSERT_EQ(cleared.size(), 2);
    EXPECT_EQ(bodyOf(cleared.constLast()), QJsonObject{});

    // Opened again, the chat stays empty.
    h.router().pop();
    page = openChat(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->session()->view().timeline.entries.isEmpty() && !page->isShowingLoadError(); }, 3000));
    // A reload still under way could bring rows back, so the list is checked once more after the
    // earlier requests are done.
    h.afterEarlierRequests();
    EXPECT_TRUE(page->messageList()->rows().isEmpty());
}

TEST_F(ImChatMenuTest, RemovingUnfriendingAndBlockingCloseTheChatOnlyWhenTheServiceTookThem)
{
    struct Case
    {
        const char *name;
        QString row;
        QString path;
        QByteArray method;
        // Unset means that no failing rule is added and the service answers as usual.
        std::optional<int> failWith;
        QString notice; // empty: none
        bool closes;
    };
    // Each action is refused first and then accepted, so the refusal still finds its row. Removal
    // from the list stays last, because openChat waits for the conversation to be in the list.
    const Case cases[] = {
        {"unfriend refused", u"删除好友"_s, u"/im/friends/1002"_s, "DELETE", 500, u"删除好友失败，请稍后重试"_s, false},
        {"unfriend", u"删除好友"_s, u"/im/friends/1002"_s, "DELETE", {}, {}, true},
        {"block refused", u"加入黑名单"_s, u"/im/friends/1002/block"_s, "POST", 500, u"操作失败，请稍后重试"_s, false},
        {"block", u"加入黑名单"_s, u"/im/friends/1002/block"_s, "POST", {}, {}, true},
        {"remove refused", u"删除聊天"_s, u"/im/conversations/101/hide-from-list"_s, "POST", 500, u"移除失败：injected"_s, false},
        {"remove", u"删除聊天"_s, u"/im/conversations/101/hide-from-list"_s, "POST", {}, u"已从会话列表移除"_s, true},
    };
    vt::ScreensHarness &h = start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vt::waitFor(service->clearRules());
        // Each path serves two cases, so without this the request recorded for the refused one
        // would satisfy the wait of the next.
        vt::waitFor(service->clearRequests());
        if (c.failWith)
            vt::waitFor(service->addRule(vt::failingRule(c.path, c.method, *c.failWith)));
        ImChatPage *page = openChat(u"/im/chat/101?title=Bob"_s);
        ASSERT_NE(page, nullptr);
        const qsizetype before = h.notices.size();
        openMenu(page);
        choose(c.row);
        h.answerDialog(true);
        ASSERT_TRUE(waitForRequest(c.path, c.method));
        if (c.notice.isEmpty()) {
            // A notice that does not come cannot be waited for, so the earlier requests are let
            // through and the count is compared.
            h.afterEarlierRequests();
            EXPECT_EQ(h.notices.size(), before);
        } else {
            ASSERT_TRUE(h.waitForNotice(before));
            EXPECT_EQ(h.lastNotice(), c.notice);
        }
        if (c.closes) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return h.routeName() == u"home"_s; }, 3000)) << h.routeName().toStdString();
        } else {
            h.afterEarlierRequests();
            EXPECT_EQ(h.pageAs<ImChatPage>(), page);
            // After a refusal the chat is still open, so the test closes it itself; in this way
            // every case starts from the home screen.
            h.router().pop();
            ASSERT_TRUE(h.waitForRoute(u"home"_s));
        }
    }
}

} // namespace
} // namespace velmora

// The IM workspace against the local test service, signed in as alice: the chats tab's sections, order
// and badges, each long-press action's request and notice, the contacts tab (badge, friend failure,
// create-group), the mine tab's switches across a restart, and the workspace's tabs, add button and
// quick sheet.

#include "features/screens/screens_harness.h"

#include "features/workspace/home/home_page.h"
#include "core/async/fire_and_forget.h"
#include "design_system/components/app_bottom_nav_bar.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/theme_button.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/virtual_list_view.h"
#include "design_system/theme/app_theme.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_replay_store.h"
#include "features/im/workspace/im_workspace_chats_tab.h"
#include "features/im/workspace/im_workspace_contacts_tab.h"
#include "features/im/workspace/im_workspace_conversation_row.h"
#include "features/im/workspace/im_workspace_mine_tab.h"
#include "features/im/workspace/im_workspace_page.h"
#include "features/im/workspace/im_workspace_tabs.h"
#include "features/im/screens/im_list_parts.h"
#include "core/storage/preference_keys.h"
#include "support/test_service_suite.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <ctime>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::im {
namespace {

// Without a times argument the rule is made with -1, and the tests end such rules themselves with
// clearRules(). Rules for the same path would pile up otherwise, so loops over cases clear them
// first.
vt::ServiceRule rule(const QString &path, QByteArray method, std::optional<int> status,
                     std::optional<QJsonValue> body = std::nullopt, int times = -1)
{
    vt::ServiceRule made;
    made.path = path;
    made.method = std::move(method);
    made.status = status;
    made.body = std::move(body);
    made.times = times;
    return made;
}

// Builds the answer of the friend request list with count pending entries. Ids run from 900 and
// senders from 5000, so a count of 42 gives requests 900 to 941 from users 5000 to 5041, away from
// the seeded friends 1002 to 1004.
QJsonObject requestsBody(int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        items.append(QJsonObject{{"id", 900 + i},
                                 {"from_user", QJsonObject{{"id", 5000 + i}, {"login_id", u"u%1"_s.arg(i)}}},
                                 {"remark", ""},
                                 {"created_at", 0},
                                 {"status", "pending"}});
    }
    return QJsonObject{{"items", items}};
}

// A test builds one or more ScreensHarness clients from signedIn(), brings each to the page with
// openWorkspace() and then works through the other helpers. Those are static because the service
// belongs to the suite, while the token belongs to the single test.
class ImWorkspaceTest : public vt::TestServiceSuite
{
protected:
    void SetUp() override
    {
        // The base class goes first, since the login is made through its service.
        vt::TestServiceSuite::SetUp();
        token = vt::waitFor(service->login(u"alice"_s, QString::fromLatin1(vt::kAlice.password)));
    }

    // Puts the token where the client looks for a stored session, so it starts on the home page
    // without a login. The options come in by value, so whatever else the caller set, such as a
    // preferences file, is kept.
    vt::ScreensOptions signedIn(vt::ScreensOptions options = {}) const
    {
        options.secureValues.insert(u"access_token"_s, token);
        return options;
    }

    // Asks the service for its record anew on each call. The path must match exactly, and an empty
    // method matches any. Call clearRequests() before the step under test, or earlier requests are
    // counted too.
    static QList<vt::RecordedRequest> requestsTo(const QString &path, QByteArrayView method = {})
    {
        QList<vt::RecordedRequest> found;
        for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
            if (request.path == path && (method.isEmpty() || request.method == method))
                found.append(request);
        }
        return found;
    }

    // Accepts more than count requests, so it proves that a request came but not that it came
    // once; a test that needs the exact number reads requestsTo() afterwards. The wait gives up
    // after five seconds.
    static bool waitForRequest(const QString &path, QByteArrayView method, int count = 1)
    {
        return QTest::qWaitFor([&] { return requestsTo(path, method).size() >= count; }, 5000);
    }

    // Opens "/im" and waits for the seeded conversations.
    static ImWorkspacePage *openWorkspace(vt::ScreensHarness &h)
    {
        // The home page has to be up before "/im" is pushed on top of it. The push itself is not
        // waited for; the route name is.
        EXPECT_TRUE(h.waitForRoute(u"home"_s)) << h.routeName().toStdString();
        async::fireAndForget(h.router().push(u"/im"_s), "test");
        EXPECT_TRUE(h.waitForRoute(u"imWorkspace"_s));
        auto *page = h.pageAs<ImWorkspacePage>();
        // The ASSERT macros return void and cannot be used in a function that returns a pointer. A
        // missing page is therefore reported here and handed back as null, and callers stop with
        // their own ASSERT_NE.
        EXPECT_NE(page, nullptr);
        if (!page)
            return nullptr;
        // A non-empty groups section is taken as the sign that the conversations have arrived. If
        // the wait runs out, the failure is recorded but the page is still returned.
        EXPECT_TRUE(QTest::qWaitFor(
            [page] {
                return page->chatsTab()->layoutShown() == ImWorkspaceChatsTab::Layout::list
                       && !page->chatsTab()->sections().groups.isEmpty();
            },
            5000));
        return page;
    }

    // Conversation rows carry the key "c:" and the id, so group 103 is "c:103". The result is null
    // when there is no such row widget. Look the row up again after a reload instead of keeping
    // the pointer.
    static ImWorkspaceConversationRow *rowOf(ImWorkspacePage *page, qint64 conversationId)
    {
        design::VirtualListView *list = page->chatsTab()->list();
        return qobject_cast<ImWorkspaceConversationRow *>(list->rowWidget(list->indexOfKey(u"c:"_s + QString::number(conversationId))));
    }

    // A long press is played as a context menu event. sendEvent() delivers it directly, so the
    // widget's handler has returned when this function does. A failed ASSERT here leaves only the
    // helper, not the calling test.
    static void longPress(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QContextMenuEvent event(QContextMenuEvent::Mouse, widget->rect().center(), widget->mapToGlobal(widget->rect().center()));
        QCoreApplication::sendEvent(widget, &event);
    }

    // Chooses the entry of the open sheet by its title.
    static void chooseInSheet(vt::ScreensHarness &h, const QString &title)
    {
        // The sheet and the confirmation dialogs share this host, so the sheet is first waited for
        // and at the end seen closed; only then may the caller look for a dialog that follows the
        // choice.
        design::ModalHost *host = h.app()->modalHost();
        ASSERT_TRUE(QTest::qWaitFor([host] { return host->count() > 0; }, 3000));
        // Entries are found by object name, so the title must equal the entry's text character for
        // character, for example "sheetEntry:置顶聊天".
        auto *entry = host->topContent()->findChild<QWidget *>(u"sheetEntry:"_s + title);
        ASSERT_NE(entry, nullptr) << title.toStdString();
        h.click(entry);
        ASSERT_TRUE(QTest::qWaitFor([host] { return host->count() == 0; }, 3000));
    }

    // Takes in the entry, header and gap rows as well as the chats, so a comparison covers the
    // whole layout of the list.
    static QStringList rowKeys(ImWorkspacePage *page)
    {
        QStringList keys;
        design::VirtualListView *list = page->chatsTab()->list();
        for (int i = 0; i < list->rowCount(); ++i)
            keys.append(list->row(i).key);
        return keys;
    }

    QString token;
};

// The CPU time this thread spends in `work`: unlike the wall clock, other processes' load leaves it alone.
template <typename Work>
std::chrono::nanoseconds threadCpuTimeOf(Work &&work)
{
    // Adds whole seconds and the rest in nanoseconds without loss: 2 s and 5 ns become
    // 2,000,000,005 ns.
    const auto now = [] {
        timespec at{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at);
        return std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec);
    };
    // The work must run to its end on the calling thread; time spent on other threads is not
    // counted.
    const auto before = now();
    work();
    return now() - before;
}

// A peer's preview or title of megabytes paints as fast as a short one: only the start that fills the
// line is laid out (laying the whole out took seconds). Each paint is held against a yardstick, laying
// out 100,000 letters once, in this thread's CPU time, so neither the machine's load nor its speed (or
// a sanitizer's) decides: the whole texts cost twenty to a hundred times the yardstick, the starts a
// small part of it. The start of joined emoji, one long cluster, is the slowest: a sixth of the
// yardstick, and up to about the whole of it in the sanitized build. Three yardsticks leave room for
// that and still catch a paint of the whole.
TEST(ImWorkspaceConversationRowText, HugePreviewsAndTitlesLayOutOnlyTheirStart)
{
    // Each round adds three UTF-16 units, two for the woman and one for the zero-width joiner, so
    // the loop stops after 333,334 rounds at 1,000,002 units. The joiners hold the text together,
    // which leaves no early cluster boundary to cut at.
    QString joined; // one endless emoji sequence
    while (joined.size() < 1'000'000)
        joined += u"👩\u200D"_s;
    struct Case
    {
        const char *what;
        QString title;
        QString preview;
    };
    const Case cases[] = {
        {"3 MB preview", u"bob"_s, QString(3'000'000, u'x')},
        {"a million units of joined emoji", u"bob"_s, joined},
        {"1 MB title and preview", QString(1'000'000, u'y'), QString(1'000'000, u'中')},
    };
    // The row has no window and is painted straight into a pixmap, so neither a list nor the
    // screen takes part in the timing.
    ImWorkspaceConversationRow row({}, {});
    row.resize(420, ImWorkspaceConversationRow::kHeight);
    QPixmap canvas(row.size());
    // The fonts load on the first paint: not what is measured.
    ImWorkspaceChatRowModel warm;
    // The warm-up preview mixes Latin, Chinese and emoji, the scripts of the cases below, so that
    // the fallback fonts for them are loaded too. Add a sample here when a case brings in another
    // script.
    warm.title = u"bob"_s;
    warm.preview = u"x 中 👩\u200D👩"_s;
    row.setModel(warm);
    row.render(&canvas);
    // The yardstick elides to 300 pixels but is handed 100,000 letters, and it runs in the same
    // process and build as the paints, so both slow down together.
    const QFontMetricsF metrics(design::currentTheme().text.bodyMedium.font());
    const QString letters(100'000, u'x');
    const auto yardstick = threadCpuTimeOf([&] { (void)metrics.elidedText(letters, Qt::ElideRight, 300); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ImWorkspaceChatRowModel model;
        model.title = c.title;
        model.preview = c.preview;
        model.avatarLetter = u"b"_s;
        // Set outside the timed lambda: the limit is for painting, not for handing over the texts.
        row.setModel(model);
        const auto paint = threadCpuTimeOf([&] { row.render(&canvas); });
        // The message divides whole nanoseconds, so it rounds down: 2,900,000 ns is printed as 2
        // ms. The comparison itself uses the full values.
        EXPECT_LT(paint, 3 * yardstick) << "the paint took " << paint.count() / 1'000'000
                                        << " ms of CPU time, the yardstick " << yardstick.count() / 1'000'000 << " ms";
    }
}

TEST_F(ImWorkspaceTest, ChatsTabListsTheSeededSectionsInOrder)
{
    vt::ScreensHarness h(*service, signedIn());
    ImWorkspacePage *page = openWorkspace(h);
    ASSERT_NE(page, nullptr);
    // openWorkspace() waits for a group only, so the direct chats get a wait of their own before
    // they are indexed.
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->chatsTab()->sections().direct.size() == 2; }, 3000));
    const ImWorkspaceChatSections &sections = page->chatsTab()->sections();
    // Which of the two direct chats is newer is left open: the order is checked by their times,
    // and the titles are sorted before they are compared. The expected keys below are then built
    // from the order actually found.
    EXPECT_GE(sections.direct[0].conversation.lastMessageAt, sections.direct[1].conversation.lastMessageAt);
    QStringList directTitles = {sections.direct[0].title, sections.direct[1].title};
    directTitles.sort();
    EXPECT_EQ(directTitles, (QStringList{u"Bob Li"_s, u"陈静"_s}));
    ASSERT_EQ(sections.groups.size(), 1);
    EXPECT_EQ(sections.groups[0].title, u"产品讨论组"_s);
    EXPECT_TRUE(sections.groups[0].conversation.pinned);

    const QString first = u"c:"_s + QString::number(sections.direct[0].conversation.id);
    const QString second = u"c:"_s + QString::number(sections.direct[1].conversation.id);
    // The order is the notification entry, the direct header with its chats, a gap, then the
    // groups header with its chat.
    EXPECT_EQ(rowKeys(page), (QStringList{u"entry"_s, u"header:direct"_s, first, second, u"gap"_s,
                                          u"header:groups"_s, u"c:103"_s}));

    // Bob's chat has two unread: the accent time and the pill; carol's none.
    ImWorkspaceConversationRow *bob = rowOf(page, vt::kAliceBobChat);
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->model().unreadCount, 2);
    // The row's model keeps the plain count; the cap is applied only when the label is made.
    EXPECT_EQ(imUnreadBadgeLabel(bob->model().unreadCount), u"2"_s);
    EXPECT_EQ(bob->timeColor(), design::currentTheme().colors.primary);
    EXPECT_EQ(bob->badgePixelSize(), 12);
    ImWorkspaceConversationRow *carol = rowOf(page, vt::kAliceCarolChat);
    ASSERT_NE(carol, nullptr);
    EXPECT_EQ(carol->model().unreadCount, 0);
    EXPECT_NE(carol->timeColor(), design::currentTheme().colors.primary);

    // Erin's request is pending.
    EXPECT_EQ(page->chatsTab()->pendingRequestCount(), 1);
    // Row 0 is the one with the key "entry", as the key list above has shown.
    auto *entry = page->chatsTab()->list()->rowWidget(0)->findChild<kit::Tile *>(u"notificationEntry"_s);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->subtitle(), u"待处理 1 条"_s);
    EXPECT_EQ(entry->badge(), u"1"_s);

    // A tap opens the chat with its title as the query.
    h.click(rowOf(page, vt::kProductGroup));
    // Waits on the prefix alone, so that a wrong title fails in the next check with the full
    // location printed instead of as a timeout. The five characters of the title are three UTF-8
    // bytes each, hence fifteen escapes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.location().startsWith(u"/im/chat/"_s); }, 3000));
    EXPECT_EQ(h.location(), u"/im/chat/103?title=%E4%BA%A7%E5%93%81%E8%AE%A8%E8%AE%BA%E7%BB%84"_s);
}

TEST_F(ImWorkspaceTest, RequestBadgesCapOnChatsButNotOnContacts)
{
    // The count of 120 tells the tabs apart: the chats badge reads "99+" and the contacts badge
    // "120", while both subtitles give the full number. With none pending, both badges are empty
    // and the subtitles change to a general text.
    const struct
    {
        int pending;
        QString chatsSubtitle, chatsBadge, contactsSubtitle, contactsBadge;
    } cases[] = {
        {0, u"好友申请与发出的申请"_s, u""_s, u"好友申请与添加"_s, u""_s},
        {42, u"待处理 42 条"_s, u"42"_s, u"42 条待处理申请"_s, u"42"_s},
        {120, u"待处理 120 条"_s, u"99+"_s, u"120 条待处理申请"_s, u"120"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pending);
        // The previous case's rule is for the same path and has to go. The new one is set before
        // the client is built, so the first load already brings this case's count.
        vt::waitFor(service->clearRules());
        vt::waitFor(service->addRule(rule(u"/im/friends/requests"_s, "GET", 200, requestsBody(c.pending))));
        vt::ScreensHarness h(*service, signedIn());
        ImWorkspacePage *page = openWorkspace(h);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->chatsTab()->pendingRequestCount() == c.pending; }, 3000));
        auto *entry = page->chatsTab()->list()->rowWidget(0)->findChild<kit::Tile *>(u"notificationEntry"_s);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->subtitle(), c.chatsSubtitle);
        EXPECT_EQ(entry->badge(), c.chatsBadge);
        // The contacts tile is read while the chats tab is showing; the tab's widgets exist
        // without a switch to it.
        auto *contacts = page->contactsTab()->findChild<kit::Tile *>(u"newFriendsEntry"_s);
        ASSERT_NE(contacts, nullptr);
        EXPECT_EQ(contacts->subtitle(), c.contactsSubtitle);
        EXPECT_EQ(contacts->badge(), c.contactsBadge);
    }
}

TEST_F(ImWorkspaceTest, EachLongPressActionSendsItsRequestAndShowsItsNotice)
{
    const QString base = u"/im/conversations/"_s;
    // The cases run in this order against one client, and what a success changes carries over. The
    // refused removal of chat 102 has to come before the one that succeeds, and both mark-read
    // cases need a chat with unread messages, since the entry is greyed out otherwise.
    const struct
    {
        const char *name;
        qint64 conversation;
        QString entry;
        std::optional<bool> confirm; // none: no dialog
        QString path;
        QByteArray method;
        // The status the service is made to answer with; none leaves the request to its normal
        // handling.
        std::optional<int> failWith;
        QString notice; // empty: none
    } cases[] = {
        {"mark read", vt::kAliceBobChat, u"标为已读"_s, {}, base + u"101/read"_s, "POST", {}, u""_s},
        {"mark read fails", vt::kProductGroup, u"标为已读"_s, {}, base + u"103/read"_s, "POST", 500, u"标为已读失败，请稍后重试"_s},
        {"pin", vt::kAliceCarolChat, u"置顶聊天"_s, {}, base + u"102/pin"_s, "PATCH", {}, u""_s},
        {"unpin fails", vt::kProductGroup, u"取消置顶"_s, {}, base + u"103/pin"_s, "PATCH", 503, u"置顶操作失败，请稍后重试"_s},
        {"remove fails", vt::kAliceCarolChat, u"删除聊天"_s, true, base + u"102/hide-from-list"_s, "POST", 500, u"移除失败：服务忙"_s},
        {"remove", vt::kAliceCarolChat, u"删除聊天"_s, true, base + u"102/hide-from-list"_s, "POST", {}, u"已从会话列表移除"_s},
        {"clear", vt::kAliceBobChat, u"清空聊天记录"_s, true, base + u"101/clear-history"_s, "POST", {}, u"已清空聊天记录"_s},
        {"clear fails bare", vt::kAliceBobChat, u"清空聊天记录"_s, true, base + u"101/clear-history"_s, "POST", 502, u"清空失败，请稍后重试"_s},
    };
    vt::ScreensHarness h(*service, signedIn());
    ImWorkspacePage *page = openWorkspace(h);
    ASSERT_NE(page, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal set for the previous case must not reach this one, above all where two cases
        // in a row use the same path, as the two removals do.
        vt::waitFor(service->clearRules());
        if (c.failWith) {
            // The expected notice decides the answer's body. "移除失败：服务忙" needs a body with that
            // message, which the client appends to its own words; the other failures get an empty
            // object and must show the client's fixed text.
            const bool withMessage = c.notice.contains(u"服务忙"_s);
            vt::waitFor(service->addRule(rule(c.path, c.method, c.failWith,
                                              withMessage ? QJsonValue(QJsonObject{{"message", "服务忙"}}) : QJsonValue(QJsonObject{}))));
        }
        // Cleared last, so that waitForRequest() below cannot be satisfied by the same request
        // from an earlier case.
        vt::waitFor(service->clearRequests());
        // The conversation may have moved or been hidden by an earlier case: reload first.
        async::fireAndForget(h.container().notifier(imConversationsProvider).reloadFromNetwork(), "test");
        // The reload was not waited for, so the row alone proves nothing: it may be the old one.
        // The hidden progress bar is taken as the sign that the list has settled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(page, c.conversation) != nullptr && !page->chatsTab()->progressBar()->isVisible(); }, 5000));
        // The notices pile up over the whole loop. The count has to be taken before the press,
        // because waitForNotice() waits for one beyond it.
        const qsizetype noticesBefore = h.notices.size();
        longPress(rowOf(page, c.conversation));
        chooseInSheet(h, c.entry);
        if (c.confirm)
            h.answerDialog(*c.confirm);
        ASSERT_TRUE(waitForRequest(c.path, c.method));
        if (c.notice.isEmpty()) {
            h.afterEarlierRequests(); // the request's answer, and what it leads to, have come meanwhile
            EXPECT_EQ(h.notices.size(), noticesBefore);
        } else {
            ASSERT_TRUE(h.waitForNotice(noticesBefore));
            EXPECT_EQ(h.lastNotice(), c.notice);
        }
        // Only the pin cases use PATCH. The body carries the wanted state, not a toggle: true for
        // "置顶聊天" and false for "取消置顶".
        if (c.method == "PATCH") {
            EXPECT_EQ(QJsonDocument::fromJson(requestsTo(c.path).constFirst().body).object().value("pinned").toBool(),
                      c.entry == u"置顶聊天"_s);
        }
    }
}

TEST_F(ImWorkspaceTest, ClearingTheHistoryAlsoEmptiesThisUsersCacheAndOutbox)
{
    vt::ScreensHarness h(*service, signedIn());
    ImWorkspacePage *page = openWorkspace(h);
    ASSERT_NE(page, nullptr);
    // What a chat of bob left on this machine: seen messages and an unsent one.
    const ImReplayStore store(h.imLocalFolder, vt::kAlice.id);
    ImMessage seen;
    seen.id = 10001;
    seen.conversationId = vt::kAliceBobChat;
    seen.senderId = vt::kBob.id;
    seen.content = u"已看过"_s;
    seen.contentType = u"text"_s;
    // The unsent message goes into a separate list from the seen ones, so both have to be filled
    // here and both checked after each clear.
    ImPendingLocal unsent;
    unsent.clientMsgId = u"c-1"_s;
    unsent.content = u"没发出去"_s;
    unsent.contentType = u"text"_s;
    unsent.status = u"failed"_s;
    unsent.createdAt = QDateTime::currentSecsSinceEpoch();
    vt::waitFor(store.save(vt::kAliceBobChat, {seen}));
    vt::waitFor(store.savePending(vt::kAliceBobChat, {unsent}));

    // A refused clear leaves them.
    vt::waitFor(service->addRule(rule(u"/im/conversations/101/clear-history"_s, "POST", 500, QJsonObject{})));
    qsizetype before = h.notices.size();
    longPress(rowOf(page, vt::kAliceBobChat));
    chooseInSheet(h, u"清空聊天记录"_s);
    h.answerDialog(true);
    // The notice marks that the refusal has been dealt with. Looking at the store earlier would
    // find the messages there in any case and prove nothing.
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(store.load(vt::kAliceBobChat).size(), 1);
    EXPECT_EQ(store.loadPending(vt::kAliceBobChat).size(), 1);

    // With the rule gone, the same steps go through, so the service's answer is the one difference
    // between the two halves.
    vt::waitFor(service->clearRules());
    before = h.notices.size();
    longPress(rowOf(page, vt::kAliceBobChat));
    chooseInSheet(h, u"清空聊天记录"_s);
    h.answerDialog(true);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"已清空聊天记录"_s);
    // Read directly after the notice, without a further wait: both lists have to be emptied before
    // success is announced.
    EXPECT_TRUE(store.load(vt::kAliceBobChat).isEmpty());
    EXPECT_TRUE(store.loadPending(vt::kAliceBobChat).isEmpty());
}

TEST_F(ImWorkspaceTest, SheetChoicesThatSendNothing)
{
    vt::ScreensHarness h(*service, signedIn());
    ImWorkspacePage *page = openWorkspace(h);
    ASSERT_NE(page, nullptr);
    // The loads made while the page opened are dropped from the record; what the loop further down
    // reads comes from the sheet steps.
    vt::waitFor(service->clearRequests());

    // Mark read is greyed out without unread messages.
    longPress(rowOf(page, vt::kAliceCarolChat));
    design::ModalHost *host = h.app()->modalHost();
    ASSERT_TRUE(QTest::qWaitFor([host] { return host->count() > 0; }, 3000));
    auto *markRead = host->topContent()->findChild<QWidget *>(u"sheetEntry:标为已读"_s);
    ASSERT_NE(markRead, nullptr);
    EXPECT_FALSE(markRead->isEnabled());
    // Cancel closes this sheet, because chooseInSheet() waits for the sheet to close after its
    // click and a greyed-out entry would not close it.
    h.click(host->topContent()->findChild<QWidget *>(u"sheetCancel"_s));
    ASSERT_TRUE(QTest::qWaitFor([host] { return host->count() == 0; }, 3000));

    // Saying no to either confirmation.
    for (const QString &entry : {u"删除聊天"_s, u"清空聊天记录"_s}) {
        longPress(rowOf(page, vt::kAliceCarolChat));
        chooseInSheet(h, entry);
        h.answerDialog(false);
    }
    // A request that must not be sent gives nothing to wait for. This call lets earlier requests
    // reach the service first, so a wrongly sent one would be in the record by now.
    h.afterEarlierRequests();
    // Checks the whole prefix of chat 102, which covers the read, hide and clear paths with one
    // condition.
    for (const vt::RecordedRequest &request : vt::waitFor(service->requests()))
        EXPECT_FALSE(request.path.startsWith(u"/im/conversations/102/"_s)) << request.path.toStdString();

    // Search opens the history search with the encoded title.
    longPress(rowOf(page, vt::kProductGroup));
    chooseInSheet(h, u"查找聊天内容"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.routeName() == u"imChatSearch"_s; }, 3000));
    EXPECT_EQ(h.location(), u"/im/chat/103/search?title=%E4%BA%A7%E5%93%81%E8%AE%A8%E8%AE%BA%E7%BB%84"_s);
}

TEST_F(ImWorkspaceTest, ChatsTabErrorLayoutOnlyWhileNothingIsLoaded)
{
    // Set before the client is built, so that not even the first load succeeds. openWorkspace()
    // cannot be used here, because it waits for a list that will not come.
    vt::waitFor(service->addRule(rule(u"/im/conversations"_s, "GET", 500, QJsonObject{})));
    vt::ScreensHarness h(*service, signedIn());
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
    async::fireAndForget(h.router().push(u"/im"_s), "test");
    ASSERT_TRUE(h.waitForRoute(u"imWorkspace"_s));
    auto *page = h.pageAs<ImWorkspacePage>();
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->chatsTab()->layoutShown() == ImWorkspaceChatsTab::Layout::error; }, 5000));
    // The rule has to go before the click, or the reload would be refused as well.
    vt::waitFor(service->clearRules());
    h.click(page->chatsTab()->findChild<QWidget *>(u"reloadConversations"_s));
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->chatsTab()->sections().groups.isEmpty(); }, 5000));
    EXPECT_EQ(page->chatsTab()->layoutShown(), ImWorkspaceChatsTab::Layout::list);

    // A failed reload keeps the list on screen.
    vt::waitFor(service->addRule(rule(u"/im/conversations"_s, "GET", 500, QJsonObject{})));
    // Waits for the pull to finish, failure included, so the checks below see the state after the
    // refused load.
    vt::waitFor(page->chatsTab()->list()->pullToRefresh()->refresh());
    // The error is really there, and still the list stays: the layout depends on whether
    // conversations are loaded, not on the last load's outcome alone.
    EXPECT_TRUE(h.container().read(imConversationsProvider).hasError());
    EXPECT_EQ(page->chatsTab()->layoutShown(), ImWorkspaceChatsTab::Layout::list);
    EXPECT_EQ(page->chatsTab()->sections().groups.size(), 1);
}

TEST_F(ImWorkspaceTest, CreateGroupSendsTheTickedIdsInTickOrderOnce)
{
    vt::ScreensHarness h(*service, signedIn());
    ImWorkspacePage *page = openWorkspace(h);
    ASSERT_NE(page, nullptr);
    page->animateToTab(1);
    ImWorkspaceContactsTab *contacts = page->contactsTab();
    // The tick rows are named "member:" and the user id; they appear once the friends are loaded.
    ASSERT_TRUE(QTest::qWaitFor([contacts] { return contacts->findChild<QWidget *>(u"member:1002"_s) != nullptr; }, 5000));
    vt::waitFor(service->clearRequests());

    // No name: nothing is sent.
    qsizetype before = h.notices.size();
    h.click(contacts->createGroupButton());
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"请先输入群名称"_s);
    // A name of spaces only counts as empty, so this click must send nothing either.
    vt::ScreensHarness::type(contacts->groupNameField(), u"   "_s);
    h.click(contacts->createGroupButton());
    h.afterEarlierRequests();
    EXPECT_TRUE(requestsTo(u"/im/groups"_s).isEmpty());

    // Dave, bob, carol; bob unticked and ticked again goes last.
    for (const char *id : {"1004", "1002", "1003", "1002", "1002"})
        h.click(contacts->findChild<QWidget *>(u"member:"_s + QLatin1StringView(id)));
    EXPECT_EQ(contacts->selectedMemberIds(), (QList<qint64>{1004, 1003, 1002}));
    contacts->groupNameField()->setText(u"  周会小组 "_s);

    // The answer is held back for 200 ms so that the further clicks land while the first request
    // is still under way. With a quick answer the button might be enabled again, and a second
    // group would be a proper result.
    vt::waitFor(service->addRule([] {
        vt::ServiceRule slow;
        slow.path = u"/im/groups"_s;
        slow.method = "POST";
        slow.delay = 200ms;
        return slow;
    }()));
    before = h.notices.size();
    QTest::mouseDClick(contacts->createGroupButton(), Qt::LeftButton);
    h.click(contacts->createGroupButton());
    EXPECT_FALSE(contacts->createGroupButton()->isEnabled());
    ASSERT_TRUE(h.waitForNotice(before));
    // The service chooses the group's number, so only the text before it can be compared.
    EXPECT_TRUE(h.lastNotice().startsWith(u"建群成功，群号："_s)) << h.lastNotice().toStdString();
    EXPECT_TRUE(contacts->createGroupButton()->isEnabled());
    const QList<vt::RecordedRequest> posts = requestsTo(u"/im/groups"_s, "POST");
    // waitForRequest() would accept two requests; the exact size is what shows that the extra
    // clicks sent nothing.
    ASSERT_EQ(posts.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(posts[0].body).object();
    // The spaces around the name are trimmed in the request but stay in the field, as the check
    // further down shows.
    EXPECT_EQ(body.value("name").toString(), u"周会小组"_s);
    EXPECT_EQ(body.value("member_ids").toArray(), (QJsonArray{1004, 1003, 1002}));
    // Name and ticks stay.
    EXPECT_EQ(contacts->groupNameField()->text(), u"  周会小组 "_s);
    EXPECT_EQ(contacts->selectedMemberIds(), (QList<qint64>{1004, 1003, 1002}));
}

TEST_F(ImWorkspaceTest, CreateGroupDropsTickedFriendsWhoAreNoLongerFriends)
{
    vt::ScreensHarness h(*service, signedIn());
    ImWorkspacePage *page = openWorkspace(h);
    ASSERT_NE(page, nullptr);
    page->animateToTab(1);
    ImWorkspaceContactsTab *contacts = page->contactsTab();
    ASSERT_TRUE(QTest::qWaitFor([contacts] { return contacts->findChild<QWidget *>(u"member:1002"_s) != nullptr; }, 5000));
    // Ticked through the tab itself, since the clicks on the rows are covered by the previous
    // test.
    contacts->toggleMember(1002);
    contacts->toggleMember(1003);
    contacts->groupNameField()->setText(u"小组"_s);

    // Bob is deleted through the friend sheet; the friends reload without him.
    longPress(contacts->findChild<QWidget *>(u"friend:1002"_s));
    chooseInSheet(h, u"删除好友"_s);
    h.answerDialog(true);
    ASSERT_TRUE(waitForRequest(u"/im/friends/1002"_s, "DELETE"));
    // Bob's missing row alone would also be true of a list that is empty for a moment; carol's row
    // shows that the friends are back without him.
    ASSERT_TRUE(QTest::qWaitFor([contacts] { return contacts->findChild<QWidget *>(u"friend:1002"_s) == nullptr
                                                    && contacts->findChild<QWidget *>(u"friend:1003"_s) != nullptr; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.lastNotice() == u"已删除好友"_s; }, 3000)) << h.lastNotice().toStdString();
    // The reload does not touch the ticks, so bob's id is still among them. It is dropped only
    // when the group is sent: 1002 and 1003 are ticked, and the request carries 1003 alone.
    EXPECT_EQ(contacts->selectedMemberIds(), (QList<qint64>{1002, 1003}));

    const qsizetype before = h.notices.size();
    h.click(contacts->createGroupButton());
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_TRUE(h.lastNotice().startsWith(u"建群成功"_s)) << h.lastNotice().toStdString();
    const QList<vt::RecordedRequest> posts = requestsTo(u"/im/groups"_s, "POST");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(posts[0].body).object().value("member_ids").toArray(), QJsonArray{1003});
}

TEST_F(ImWorkspaceTest, ContactsOpenTheirChats)
{
    const struct
    {
        const char *row;
        QString locationStart; // the id of a chat the service opens is not known beforehand
        bool opensDirect;
    } cases[] = {
        {"friend:1003", u"/im/chat/102?title=%E9%99%88%E9%9D%99"_s, false},          // carol: the known chat
        {"friend:1004", u"/im/chat/"_s, true},                                       // dave: opened by the service
        {"group:103", u"/im/chat/103?title=%E4%BA%A7%E5%93%81%E8%AE%A8%E8%AE%BA%E7%BB%84"_s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        // A new client for each case starts on the home page again, so a chat opened by the case
        // before does not count as the new location.
        vt::ScreensHarness h(*service, signedIn());
        ImWorkspacePage *page = openWorkspace(h);
        ASSERT_NE(page, nullptr);
        page->animateToTab(1);
        ImWorkspaceContactsTab *contacts = page->contactsTab();
        ASSERT_TRUE(QTest::qWaitFor([&] { return contacts->findChild<QWidget *>(QLatin1StringView(c.row)) != nullptr; }, 5000));
        // The tab is still sliding in after animateToTab(), and a click aimed at a moving row
        // could miss it.
        ASSERT_TRUE(QTest::qWaitFor([page] { return !page->tabView()->isSliding(); }, 2000));
        vt::waitFor(service->clearRequests());
        h.click(contacts->findChild<QWidget *>(QLatin1StringView(c.row)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.location().startsWith(u"/im/chat/"_s); }, 5000));
        EXPECT_TRUE(h.location().startsWith(c.locationStart)) << h.location().toStdString();
        // Carol's chat and the group are already in the list, so they open without asking the
        // service. Dave has no chat yet and costs exactly one request.
        EXPECT_EQ(requestsTo(u"/im/conversations/open-direct"_s).size(), c.opensDirect ? 1 : 0);
        if (c.opensDirect) {
            // The title is the remark "Dave · 设计", not the full name; the middle dot takes two
            // UTF-8 bytes and becomes %C2%B7.
            EXPECT_TRUE(h.location().endsWith(u"?title=Dave%20%C2%B7%20%E8%AE%BE%E8%AE%A1"_s)) << h.location().toStdString();
        }
    }
}

TEST_F(ImWorkspaceTest, FriendsThatFailedToLoadOfferAReload)
{
    // This rule is made with a times value of 2, unlike the others in these tests.
    vt::waitFor(service->addRule(rule(u"/im/friends"_s, "GET", 500, QJsonObject{}, 2)));
    vt::ScreensHarness h(*service, signedIn());
    ImWorkspacePage *page = openWorkspace(h);
    ASSERT_NE(page, nullptr);
    ImWorkspaceContactsTab *contacts = page->contactsTab();
    ASSERT_TRUE(QTest::qWaitFor([contacts] { return contacts->findChild<QWidget *>(u"friendsLoadError"_s) != nullptr; }, 5000));
    // A failed load must not look like an empty friends list: the error row stands in place of the
    // empty one, not beside it.
    EXPECT_EQ(contacts->findChild<QWidget *>(u"friendsEmpty"_s), nullptr);
    // Removes whatever is left of the rule before the reload is clicked.
    vt::waitFor(service->clearRules());
    page->animateToTab(1);
    h.click(contacts->findChild<QWidget *>(u"reloadFriends"_s));
    ASSERT_TRUE(QTest::qWaitFor([contacts] { return contacts->findChild<QWidget *>(u"friend:1004"_s) != nullptr; }, 5000));
    EXPECT_EQ(qobject_cast<kit::Tile *>(contacts->findChild<QWidget *>(u"friend:1004"_s))->title(), u"Dave · 设计"_s);
    EXPECT_NE(contacts->findChild<QWidget *>(u"group:103"_s), nullptr);
}

TEST_F(ImWorkspaceTest, BlockingAFriendAsksFirstAndListsThemAsBlocked)
{
    vt::ScreensHarness h(*service, signedIn());
    ImWorkspacePage *page = openWorkspace(h);
    ASSERT_NE(page, nullptr);
    page->animateToTab(1);
    ImWorkspaceContactsTab *contacts = page->contactsTab();
    ASSERT_TRUE(QTest::qWaitFor([contacts] { return contacts->findChild<QWidget *>(u"friend:1004"_s) != nullptr; }, 5000));
    longPress(contacts->findChild<QWidget *>(u"friend:1004"_s));
    chooseInSheet(h, u"加入黑名单"_s);
    design::ModalHost *host = h.app()->modalHost();
    ASSERT_TRUE(QTest::qWaitFor([host] { return host->count() > 0; }, 3000));
    QStringList texts;
    // The labels are joined with a bar, so the sentence has to stand within a single label to be
    // found; one split over two would fail.
    for (auto *label : host->topContent()->findChildren<design::StyledLabel *>())
        texts.append(label->text());
    EXPECT_TRUE(texts.join(u'|').contains(u"将删除好友并拉黑「Dave · 设计」"_s)) << texts.join(u'|').toStdString();
    h.answerDialog(true);
    ASSERT_TRUE(waitForRequest(u"/im/friends/1004/block"_s, "POST"));
    // Blocking also ends the friendship, so the friend row has to go, as the dialog's text
    // announces.
    ASSERT_TRUE(QTest::qWaitFor([contacts] { return contacts->findChild<QWidget *>(u"friend:1004"_s) == nullptr; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.lastNotice() == u"已拉黑"_s; }, 3000)) << h.lastNotice().toStdString();
    // Read through the client's own provider, so the check covers the list that the app would show
    // and not just the request.
    const auto blocked = vt::waitFor(h.container().future(imBlockedFriendsProvider));
    EXPECT_TRUE(std::any_of(blocked.begin(), blocked.end(), [](const ImBlockedUser &u) { return u.friendUser.id == 1004; }));
}

TEST_F(ImWorkspaceTest, MineTabSwitchesAreStoredAndRestored)
{
    // Declared outside the inner block so that the folder outlives the first client and its file
    // is still there for the second.
    QTemporaryDir folder;
    const QString preferences = folder.filePath(u"preferences.json"_s);
    {
        // This client is destroyed at the end of the block. The second one can then know of the
        // switched-off sound only through the preferences file.
        vt::ScreensHarness h(*service, signedIn({.preferencesFile = preferences}));
        ImWorkspacePage *page = openWorkspace(h);
        ASSERT_NE(page, nullptr);
        page->animateToTab(3);
        ImWorkspaceMineTab *mine = page->mineTab();
        ASSERT_TRUE(QTest::qWaitFor([mine] { return mine->isVisible(); }, 3000));
        EXPECT_TRUE(mine->soundSwitch()->isChecked());
        EXPECT_TRUE(mine->muteSwitch()->isChecked());
        EXPECT_TRUE(mine->muteSwitch()->isEnabled());
        EXPECT_EQ(mine->soundRow()->subtitle(), u"已开启"_s);

        h.click(mine->soundSwitch());
        ASSERT_TRUE(QTest::qWaitFor([mine] { return !mine->soundSwitch()->isChecked(); }, 3000));
        EXPECT_EQ(mine->soundRow()->subtitle(), u"已关闭"_s);
        // Sound off greys out the mute switch but leaves its value alone, so the earlier choice is
        // there again once sound comes back.
        EXPECT_FALSE(mine->muteSwitch()->isEnabled());
        EXPECT_TRUE(mine->muteSwitch()->isChecked());
        h.click(mine->muteSwitch()); // disabled: nothing changes
        // Queued work gets its turn first; otherwise the switch could still change after the check
        // had passed.
        ASSERT_TRUE(vt::runQueuedTurns());
        EXPECT_TRUE(mine->muteSwitch()->isChecked());
        EXPECT_FALSE(vt::waitFor(h.container().future(imNotificationSettingsProvider)).soundEnabled);
        // The preference is written on a worker: the file holds it before the next client reads it.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // Loads the file afresh on each try instead of asking the running client, whose memory
            // already has the new value. No write may be under way either, so that the file is
            // complete when the block ends.
            const auto stored = vt::waitFor(storage::PlatformPreferences::load(preferences));
            return stored->getBool(QString(storage::PreferenceKeys::kImSoundEnabled)) == false
                   && !storage::PlatformPreferences::anyWriteUnderWay();
        }, 5000));
    }
    vt::ScreensHarness h(*service, signedIn({.preferencesFile = preferences}));
    ImWorkspacePage *page = openWorkspace(h);
    ASSERT_NE(page, nullptr);
    page->animateToTab(3);
    ImWorkspaceMineTab *mine = page->mineTab();
    ASSERT_TRUE(QTest::qWaitFor([mine] { return !mine->soundSwitch()->isChecked(); }, 3000));
    EXPECT_EQ(mine->soundRow()->subtitle(), u"已关闭"_s);
    EXPECT_FALSE(mine->muteSwitch()->isEnabled());

    // Sound on again, then the mute switch off.
    h.click(mine->soundSwitch());
    ASSERT_TRUE(QTest::qWaitFor([mine] { return mine->muteSwitch()->isEnabled(); }, 3000));
    h.click(mine->muteSwitch());
    ASSERT_TRUE(QTest::qWaitFor([mine] { return !mine->muteSwitch()->isChecked(); }, 3000));
    const ImNotificationSettings stored = vt::waitFor(h.container().future(imNotificationSettingsProvider));
    EXPECT_TRUE(stored.soundEnabled);
    EXPECT_FALSE(stored.muteCurrentConversation);

    // The demonstration rows only show their notices.
    vt::waitFor(service->clearRequests());
    const struct
    {
        const char *row;
        QString notice;
    } demos[] = {{"mine:sync", u"已同步（演示）"_s},
                 {"mine:clearUnread", u"未读已清除（演示）"_s},
                 {"mine:signOutOthers", u"已发送退出指令（演示）"_s}};
    for (const auto &demo : demos) {
        const qsizetype before = h.notices.size();
        h.click(mine->findChild<QWidget *>(QLatin1StringView(demo.row)));
        ASSERT_TRUE(h.waitForNotice(before));
        EXPECT_EQ(h.lastNotice(), demo.notice);
    }
    h.afterEarlierRequests();
    // Looks for POST and DELETE only, as the client may load data with GET at any time without a
    // row having asked for it.
    for (const vt::RecordedRequest &request : vt::waitFor(service->requests()))
        EXPECT_FALSE(request.method == "POST" || request.method == "DELETE") << request.path.toStdString();
}

TEST_F(ImWorkspaceTest, TabsSwitchByClickKeyboardAndSwipeAndTheAddButtonFollows)
{
    vt::ScreensHarness h(*service, signedIn());
    ImWorkspacePage *page = openWorkspace(h);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->selectedIndex(), 0);
    EXPECT_TRUE(page->addButton()->isVisible());

    ImWorkspaceTabBar *bar = page->tabBar();
    const auto settle = [page] {
        EXPECT_TRUE(QTest::qWaitFor([page] { return !page->tabView()->isSliding(); }, 2000));
    };
    // Each step starts on the tab where the one before ended: 0, 2, 3, 2, 1, 0, 1, 3. Moving or
    // dropping a step changes what the relative ones, the swipes and most keys, should reach.
    const struct
    {
        const char *how;
        std::function<void()> act;
        int index;
    } steps[] = {
        {"click 发现", [&] { QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center()); }, 2},
        {"swipe to 我的",
         [&] {
             // The drag runs left over half the width. In an area 400 wide it starts at x 300,
             // moves in steps of 20 to x 100 and is released there, so it stays inside the widget.
             QWidget *area = page->tabView();
             const QPoint from(area->width() * 3 / 4, area->height() / 2);
             QTest::mousePress(area, Qt::LeftButton, {}, from);
             for (int dx = 20; dx <= area->width() / 2; dx += 20)
                 QTest::mouseMove(area, from - QPoint(dx, 0));
             QTest::mouseRelease(area, Qt::LeftButton, {}, from - QPoint(area->width() / 2, 0));
         },
         3},
        {"swipe back to 发现",
         [&] {
             // The mirror image of the swipe above: from a quarter of the width to three quarters,
             // which pulls in the tab on the left.
             QWidget *area = page->tabView();
             const QPoint from(area->width() / 4, area->height() / 2);
             QTest::mousePress(area, Qt::LeftButton, {}, from);
             for (int dx = 20; dx <= area->width() / 2; dx += 20)
                 QTest::mouseMove(area, from + QPoint(dx, 0));
             QTest::mouseRelease(area, Qt::LeftButton, {}, from + QPoint(area->width() / 2, 0));
         },
         2},
        {"left arrow to 通讯录",
         [&] {
             bar->setFocus();
             QTest::keyClick(bar, Qt::Key_Left);
         },
         1},
        {"ctrl+shift+tab to 聊天", [&] { QTest::keyClick(bar, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier); }, 0},
        {"ctrl+tab to 通讯录", [&] { QTest::keyClick(bar, Qt::Key_Tab, Qt::ControlModifier); }, 1},
        {"end to 我的", [&] { QTest::keyClick(bar, Qt::Key_End); }, 3},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.how);
        step.act();
        settle();
        EXPECT_EQ(page->selectedIndex(), step.index);
        // The bar and the page each keep an index, and the two have to agree however the switch
        // was made.
        EXPECT_EQ(bar->selected(), step.index);
        // The add button belongs to the chats and contacts tabs, indexes 0 and 1, and is hidden on
        // the other two.
        EXPECT_EQ(page->addButton()->isVisible(), step.index <= 1);
        EXPECT_TRUE(page->tabView()->page(step.index)->isVisible());
    }
}

TEST_F(ImWorkspaceTest, QuickSheetAndDiscoverTabActions)
{
    vt::ScreensHarness h(*service, signedIn());
    ImWorkspacePage *page = openWorkspace(h);
    ASSERT_NE(page, nullptr);
    design::ModalHost *host = h.app()->modalHost();

    // "发起群聊" from the sheet and from the discover tab both end on the contacts tab.
    h.click(page->addButton());
    chooseInSheet(h, u"发起群聊"_s);
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->selectedIndex() == 1; }, 2000));
    page->animateToTab(2);
    // The slide has to be over before the button on the discover tab is clicked.
    EXPECT_TRUE(QTest::qWaitFor([page] { return !page->tabView()->isSliding(); }, 2000));
    EXPECT_FALSE(page->addButton()->isVisible());
    h.click(page->findChild<QWidget *>(u"discover:startGroup"_s));
    // Checked without a wait: the index changes with the click and does not lag until the slide is
    // over. The route check that follows shows that a tab was switched and no page pushed.
    EXPECT_EQ(page->selectedIndex(), 1);
    EXPECT_EQ(h.routeName(), u"imWorkspace"_s);

    // The more button only shows its notice, every time.
    for (int i = 0; i < 2; ++i) {
        const qsizetype before = h.notices.size();
        h.click(page->findChild<QWidget *>(u"moreButton"_s));
        ASSERT_TRUE(h.waitForNotice(before));
        EXPECT_EQ(h.lastNotice(), u"更多（演示）"_s);
        EXPECT_EQ(h.routeName(), u"imWorkspace"_s);
    }

    // The sheet's scan closes the sheet before it pushes, so back returns to the workspace.
    h.click(page->addButton());
    chooseInSheet(h, u"扫一扫"_s);
    ASSERT_TRUE(h.waitForRoute(u"imQrScan"_s));
    // A sheet left open under the scan page would still be counted here, and the pop below might
    // close it instead of the page.
    EXPECT_EQ(host->count(), 0);
    h.router().pop();
    ASSERT_TRUE(h.waitForRoute(u"imWorkspace"_s));
    // The page's own scan button leads to the same route as the sheet's entry.
    h.click(page->findChild<QWidget *>(u"scanButton"_s));
    ASSERT_TRUE(h.waitForRoute(u"imQrScan"_s));
    EXPECT_EQ(h.location(), u"/im/scan"_s);
}

// Also leaves a picture of the workspace in $VELMORA_SCREENSHOT_DIR when that is set; under Xvfb with
// the xcb platform it is what the X server shows (docs/screenshots/im/workspace-chats-zh.png):
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb VELMORA_SCREENSHOT_DIR=<dir>
//       build/tests/features/im/workspace/im_workspace_test --gtest_filter=*OneClick*
TEST_F(ImWorkspaceTest, TheStartPageReachesTheMessengerInOneClick)
{
    vt::ScreensHarness h(*service, signedIn());
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
    auto *home = h.pageAs<workspace::HomePage>();
    ASSERT_NE(home, nullptr);
    // The IM place carries the unread total (two in bob's chat, two in the group).
    ASSERT_TRUE(QTest::qWaitFor([home] { return home->bottomNav()->imUnreadCount() == 4; }, 5000));
    design::AppBottomNavBar *bar = home->bottomNav();
    // The bar's destinations are areas of one widget, so the click is aimed at the centre of the
    // messenger's rectangle and not at a child.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->destinationRect(design::AppBottomNavBar::kImIndex).center());
    ASSERT_TRUE(h.waitForRoute(u"imWorkspace"_s));
    auto *page = h.pageAs<ImWorkspacePage>();
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->chatsTab()->sections().direct.size() == 2; }, 5000));

    // Without the variable the test ends here and writes nothing; its checks are already done.
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QTest::qWait(800); // the slide in and the last paint
        QWidget *window = h.entry->window();
        // On xcb the screen is asked for the window as the X server shows it; on other platforms
        // the widget tree is rendered into the pixmap instead.
        QPixmap shot = QGuiApplication::platformName() == u"xcb"_s ? window->screen()->grabWindow(window->winId())
                                                                    : window->grab();
        // QPixmap::save() does not create folders, so a directory that does not exist fails the
        // test.
        ASSERT_TRUE(shot.save(QDir(dir).filePath(u"workspace-chats-zh.png"_s)));
    }
}

} // namespace
} // namespace velmora::im

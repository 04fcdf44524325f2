// The group's bulk friend page against the local test service: group 103 (owner alice, admin bob,
// members carol and dave) after erin and frank joined by alice's link, seen by dave, whose friends are
// alice and bob. What it offers, what one round of requests sends and reports, and leaving the page
// while the requests go out.

#include "features/screens/screens_harness.h"

#include "core/async/fire_and_forget.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "screen_kit/placeholder_panes.h"
#include "features/im/groups/im_group_bulk_friend_page.h"
#include "support/test_service_suite.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
namespace vt = velmora::testing;

namespace velmora::im {
namespace {

const QString kBulk = u"/im/chat/103/group-manage/add-friends?title=%E4%BA%A7%E5%93%81%E8%AE%A8%E8%AE%BA%E7%BB%84"_s;

class ImGroupBulkFriendPageTest : public vt::TestServiceSuite
{
protected:
    void SetUp() override
    {
        vt::TestServiceSuite::SetUp();
        for (const vt::SeedUser &user : {vt::kErin, vt::kFrank})
            vt::waitFor(service->callAs(tokenOf(user), "POST", u"/im/conversations/103/group/join-invite"_s,
                                        {{"inviter_user_id", vt::kAlice.id}}));
    }
    static QString tokenOf(const vt::SeedUser &user)
    {
        return vt::waitFor(service->login(QString::fromLatin1(user.userName), QString::fromLatin1(user.password)));
    }
    static vt::ScreensOptions as(const vt::SeedUser &user)
    {
        vt::ScreensOptions options;
        options.secureValues.insert(u"access_token"_s, tokenOf(user));
        return options;
    }
    // Opens `location` and waits for the page to finish loading.
    static ImGroupBulkFriendPage *openBulk(vt::ScreensHarness &h, const QString &location = kBulk)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !h.routeName().isEmpty() && h.routeName() != u"splash"_s; }, 5000));
        async::fireAndForget(h.router().push(location), "test");
        EXPECT_TRUE(h.waitForRoute(u"imGroupBulkFriend"_s));
        auto *page = h.pageAs<ImGroupBulkFriendPage>();
        EXPECT_TRUE(page && QTest::qWaitFor([page] { return !page->isLoading(); }, 5000));
        return page;
    }
    static QList<qint64> candidateIds(const ImGroupBulkFriendPage *page)
    {
        QList<qint64> ids;
        for (const ImGroupMember &member : page->candidates())
            ids.append(member.userId);
        return ids;
    }
    // The bodies of the friend requests the service received, in order.
    static QList<QJsonObject> friendRequestsSent()
    {
        QList<QJsonObject> bodies;
        for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
            if (request.method == "POST" && request.path == u"/im/friends/request"_s)
                bodies.append(QJsonDocument::fromJson(request.body).object());
        }
        return bodies;
    }
    static bool shown(QWidget *page, const QString &name)
    {
        QWidget *widget = page ? page->findChild<QWidget *>(name) : nullptr;
        return widget && widget->isVisibleTo(page);
    }
    // The placeholder the page shows now (one it replaced may linger until the event loop deletes it).
    static kit::PlaceholderPane *shownPane(QWidget *page)
    {
        for (auto *pane : page->findChildren<kit::PlaceholderPane *>()) {
            if (pane->isVisibleTo(page))
                return pane;
        }
        return nullptr;
    }
};

// One round: "全选" replaces a manual selection in list order; erin has blocked dave, so her request
// fails and the others still go out; the summary counts both, and the same members are offered again.
TEST_F(ImGroupBulkFriendPageTest, ARoundSendsToEveryTickedMemberAndCountsTheFailures)
{
    vt::waitFor(service->callAs(tokenOf(vt::kErin), "POST", u"/im/friends/1004/block"_s));
    vt::ScreensHarness h(*service, as(vt::kDave));
    ImGroupBulkFriendPage *page = openBulk(h);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(candidateIds(page), (QList<qint64>{1003, 1005, 1006}));
    EXPECT_TRUE(shown(page, u"bulkFriendBottomBar"_s));
    auto *send = page->findChild<QWidget *>(u"bulkFriendSend"_s);
    EXPECT_FALSE(send->isEnabled());

    h.click(page->findChild<QWidget *>(u"bulkFriendTick:1006"_s));
    EXPECT_EQ(page->findChild<design::StyledLabel *>(u"bulkFriendSelectionText"_s)->text(), u"已选 1 人"_s);
    h.click(page->findChild<QWidget *>(u"bulkFriendSelectAll"_s));
    EXPECT_EQ(page->selection(), (QList<qint64>{1003, 1005, 1006}));

    vt::waitFor(service->clearRequests());
    const qsizetype before = h.notices.size();
    h.click(send);
    ASSERT_TRUE(h.waitForNotice(before, 10000));
    EXPECT_EQ(h.lastNotice(), u"已发送 2 条申请，1 条失败"_s);
    const QList<QJsonObject> sent = friendRequestsSent();
    ASSERT_EQ(sent.size(), 3);
    const qint64 numbers[] = {880003, 880005, 880006};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[i].value("target_public_user_no").toInteger(), numbers[i]) << i;
        EXPECT_FALSE(sent[i].contains("target_login_id")) << i;
        EXPECT_EQ(sent[i].value("remark").toString(), u"来自群「产品讨论组」"_s) << i;
    }
    // A request is not a friendship: after the reload the same members are offered, none ticked.
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->isLoading() && !page->isSending(); }, 5000));
    EXPECT_EQ(candidateIds(page), (QList<qint64>{1003, 1005, 1006}));
    EXPECT_TRUE(page->selection().isEmpty());
    EXPECT_EQ(page->findChild<design::StyledLabel *>(u"bulkFriendSelectionText"_s)->text(), u"请选择成员"_s);
}

// Leaving the page while the first request is under way stops the round: nothing more is sent, no
// summary shows, and nothing touches the page that is gone.
TEST_F(ImGroupBulkFriendPageTest, LeavingThePageMidwayStopsTheRound)
{
    vt::ServiceRule slow;
    slow.path = u"/im/friends/request"_s;
    slow.method = "POST";
    slow.delay = 1500ms;
    vt::waitFor(service->addRule(slow));
    vt::ScreensHarness h(*service, as(vt::kDave));
    ImGroupBulkFriendPage *page = openBulk(h);
    ASSERT_NE(page, nullptr);
    h.click(page->findChild<QWidget *>(u"bulkFriendSelectAll"_s));
    vt::waitFor(service->clearRequests());
    const qsizetype before = h.notices.size();
    h.click(page->findChild<QWidget *>(u"bulkFriendSend"_s));
    EXPECT_TRUE(page->isSending());
    ASSERT_TRUE(QTest::qWaitFor([] { return friendRequestsSent().size() == 1; }, 5000));
    QElapsedTimer sinceHeld;
    sinceHeld.start();
    h.router().pop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.routeName() != u"imGroupBulkFriend"_s; }, 5000));
    // The service answers the held request 1.5 s after it took it. Once that time has passed (with a
    // margin for a late timer), a request of the client's own goes out: its answer is written after the
    // held one, so the held answer has arrived, and anything it led to has been sent, before it is here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sinceHeld.elapsed() > 1600; }, 5000));
    h.afterEarlierRequests();
    EXPECT_EQ(friendRequestsSent().size(), 1);
    EXPECT_EQ(h.notices.size(), before);
}

// Where nothing can be offered: every other active member is a friend (bob's friends are all but frank,
// who has left), an invalid id, and a failed load with its retry.
TEST_F(ImGroupBulkFriendPageTest, EmptyInvalidAndFailedLoadsSayWhy)
{
    vt::waitFor(service->callAs(tokenOf(vt::kFrank), "POST", u"/im/conversations/103/group/leave"_s));
    vt::ScreensHarness h(*service, as(vt::kBob));
    ImGroupBulkFriendPage *empty = openBulk(h);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->candidates().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPane(empty) != nullptr; }, 5000));
    EXPECT_EQ(shownPane(empty)->retryButton(), nullptr);
    EXPECT_FALSE(shown(empty, u"bulkFriendBottomBar"_s));
    h.router().pop();

    ImGroupBulkFriendPage *invalid = openBulk(h, u"/im/chat/abc/group-manage/add-friends"_s);
    ASSERT_NE(invalid, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPane(invalid) != nullptr; }, 5000));
    kit::PlaceholderPane *pane = shownPane(invalid);
    EXPECT_EQ(pane->messageLabel()->text(), u"无效的会话"_s);
    h.router().pop();

    vt::ServiceRule refused;
    refused.path = u"/im/conversations/103/group"_s;
    refused.method = "GET";
    refused.status = 500;
    refused.body = QJsonObject{{"message", "服务繁忙"}};
    refused.times = 1;
    vt::waitFor(service->addRule(refused));
    ImGroupBulkFriendPage *failed = openBulk(h);
    ASSERT_NE(failed, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPane(failed) != nullptr; }, 5000));
    pane = shownPane(failed);
    // The request's own failure text, which names the status.
    EXPECT_TRUE(pane->messageLabel()->text().contains(u"500"_s)) << pane->messageLabel()->text().toStdString();
    ASSERT_NE(pane->retryButton(), nullptr);
    vt::waitFor(service->clearRequests());
    h.click(pane->retryButton());
    // The group loads this time: the pane says there is nobody to ask, without a button.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        kit::PlaceholderPane *now = shownPane(failed);
        return !failed->isLoading() && now && !now->retryButton();
    }, 5000));
    bool reloaded = false;
    for (const vt::RecordedRequest &request : vt::waitFor(service->requests()))
        reloaded = reloaded || (request.method == "GET" && request.path == u"/im/conversations/103/group"_s);
    EXPECT_TRUE(reloaded);
}

} // namespace
} // namespace velmora::im

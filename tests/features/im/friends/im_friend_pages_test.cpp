// The friend pages and the group join page against the local test service, signed in as alice (erin
// for joining): what each action sends, how the lists follow, and each failure's notice.

#include "features/screens/screens_harness.h"

#include "core/async/fire_and_forget.h"
#include "design_system/components/busy_button.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/styled_label.h"
#include "features/auth/application/auth_profile.h"
#include "l10n/app_locale.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/friends/im_blocked_users_page.h"
#include "features/im/friends/im_friend_add_landing_page.h"
#include "features/im/friends/im_friend_detail_page.h"
#include "features/im/friends/im_friend_requests_page.h"
#include "features/im/friends/im_friend_widgets.h"
#include "features/im/groups/im_group_join_landing_page.h"
#include "features/im/screens/im_list_parts.h"
#include "support/test_service_suite.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QScrollArea>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::im {
namespace {

// Makes a rule for one method of one path. Tests pass `times` = 1 when the next request should
// fail and the one after should get the real answer, as in unblocking, where the same button is
// clicked twice. Tests that use the default call clearRules before they expect real answers again.
vt::ServiceRule rule(const QString &path, QByteArray method, int status, QJsonValue body = QJsonObject{}, int times = -1)
{
    vt::ServiceRule made;
    made.path = path;
    made.method = std::move(method);
    made.status = status;
    made.body = std::move(body);
    made.times = times;
    return made;
}

// A test here signs in by token, starts a ScreensHarness with it, opens a page above home and acts
// as the user would. Two things are then checked against each other: the notice the page shows and
// the requests the service recorded. Rules that should meet a page's first load have to be added
// before the page is opened, and clearRequests belongs right before the action whose requests are
// counted.
class ImFriendPagesTest : public vt::TestServiceSuite
{
protected:
    void SetUp() override
    {
        vt::TestServiceSuite::SetUp();
        token = vt::waitFor(service->login(u"alice"_s, QString::fromLatin1(vt::kAlice.password)));
    }

    // Puts the token where the app looks for its stored login, so the harness starts signed in and
    // no test walks through the login page. The token is a parameter because the join test comes
    // as erin.
    vt::ScreensOptions as(const QString &accessToken) const
    {
        vt::ScreensOptions options;
        options.secureValues.insert(u"access_token"_s, accessToken);
        return options;
    }

    static QList<vt::RecordedRequest> requestsTo(const QString &path, QByteArrayView method = {})
    {
        QList<vt::RecordedRequest> found;
        for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
            // The path must match exactly, so asking for `/im/friends/requests` does not count
            // `/im/friends/requests/sent`. An empty method matches every method.
            if (request.path == path && (method.isEmpty() || request.method == method))
                found.append(request);
        }
        return found;
    }
    // Polls for up to five seconds with the event loop running, because reloads follow an action
    // with some delay. It counts everything since the last clearRequests and is content with more
    // than `count`, so use requestsTo() where the exact number matters.
    static bool waitForRequest(const QString &path, QByteArrayView method, int count = 1)
    {
        return QTest::qWaitFor([&] { return requestsTo(path, method).size() >= count; }, 5000);
    }
    static QJsonObject lastBody(const QString &path)
    {
        const auto found = requestsTo(path);
        // Without a request the result is an empty object, so a test fails on the missing value
        // instead of taking the last element of an empty list.
        return found.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(found.constLast().body).object();
    }

    // Opens `location` above the home page and waits for its page.
    template<typename P>
    static P *open(vt::ScreensHarness &h, const QString &location, const QString &routeName)
    {
        // Home must be showing before the push. A test that opens several pages therefore has to
        // pop back to home each time, or this wait fails.
        EXPECT_TRUE(h.waitForRoute(u"home"_s)) << h.routeName().toStdString();
        // The push is not awaited. The name of the current route tells when the page is there.
        async::fireAndForget(h.router().push(location), "test");
        EXPECT_TRUE(h.waitForRoute(routeName)) << h.routeName().toStdString();
        return h.pageAs<P>();
    }

    // Searches all descendants by object name and type and gives null if there is none, or if the
    // page itself is null. Waiting code can thus ask again and again while a list is still
    // loading.
    template<typename T = QWidget>
    static T *child(QWidget *page, const QString &name)
    {
        return page ? page->findChild<T *>(name) : nullptr;
    }
    static bool waitForChild(QWidget *page, const QString &name, bool present = true)
    {
        // Looks the child up anew on every round, so it also notices a row that appears later.
        // With `present` false it waits for the child to disappear.
        return QTest::qWaitFor([&] { return (child(page, name) != nullptr) == present; }, 5000);
    }

    // Clicks and waits for the next notice; returns it.
    static QString clickForNotice(vt::ScreensHarness &h, QWidget *widget)
    {
        // The number of notices is taken before the click. Only a later one ends the wait, so the
        // same text shown by an earlier step cannot be mistaken for the answer to this click.
        const qsizetype before = h.notices.size();
        h.click(widget);
        EXPECT_TRUE(h.waitForNotice(before));
        return h.lastNotice();
    }

    QString token;
};

// Follows one form through five attempts and checks where the typed target goes. Exactly one
// target key may be sent, and whether it is the number or the login depends on the size of what
// was typed.
TEST_F(ImFriendPagesTest, RequestsGoByNumberOrLoginAndReloadBothLists)
{
    vt::ScreensHarness h(*service, as(token));
    auto *page = open<ImFriendRequestsHubPage>(h, u"/im/notifications"_s, u"imFriendRequestsHub"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitForChild(page, u"request:502"_s));
    auto *send = child(page, u"sendFriendRequestButton"_s);
    const QString path = u"/im/friends/request"_s;

    // Nothing typed: a notice and no request.
    vt::waitFor(service->clearRequests());
    // The page itself refuses an empty target, so the notice comes without a request. Waiting for
    // the notice first makes the empty record below meaningful.
    EXPECT_EQ(clickForNotice(h, send), u"请输入对方数字身份或账号"_s);
    EXPECT_TRUE(requestsTo(path).isEmpty());

    // 1000000000 has ten digits and goes out as a JSON number. " 999999999 " has nine, so it is
    // trimmed and sent as a login, and as a text. Only frank can be asked successfully. The other
    // three are refused and share one notice.
    const struct
    {
        QString typed;
        const char *key;
        QJsonValue value;
        QString notice;
    } cases[] = {
        {u"1000000000"_s, "target_public_user_no", 1000000000, u"发送失败"_s}, // nobody has that number
        {u" 999999999 "_s, "target_login_id", u"999999999"_s, u"发送失败"_s},
        {u"carol@example.net"_s, "target_login_id", u"carol@example.net"_s, u"发送失败"_s}, // already friends
        {u"frank"_s, "target_login_id", u"frank"_s, u"好友申请已发送"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Cleared for each row so that lastBody() cannot return the request of the row before.
        vt::waitFor(service->clearRequests());
        vt::ScreensHarness::type(page->targetField(), c.typed);
        page->remarkField()->setText(u"我是 Alice"_s);
        EXPECT_EQ(clickForNotice(h, send), c.notice);
        const QJsonObject body = lastBody(path);
        EXPECT_EQ(body.value(QLatin1StringView(c.key)), c.value);
        // Two keys, the remark and one target. A third would mean that number and login were both
        // sent.
        EXPECT_EQ(body.size(), 2) << QJsonDocument(body).toJson().toStdString();
        EXPECT_EQ(body.value("remark").toString(), u"我是 Alice"_s);
    }
    // The last one succeeded: both lists load again and the fields keep their text.
    EXPECT_TRUE(waitForRequest(u"/im/friends/requests"_s, "GET"));
    // Nothing has been cleared since frank's request, so both reloads are ones that came after it.
    EXPECT_TRUE(waitForRequest(u"/im/friends/requests/sent"_s, "GET"));
    EXPECT_EQ(page->targetField()->text(), u"frank"_s);
    EXPECT_EQ(page->remarkField()->text(), u"我是 Alice"_s);
}

TEST_F(ImFriendPagesTest, TheSendingPartSpeaksEnglishWhenAsked)
{
    vt::ScreensOptions options = as(token);
    // The language has to be in the options before the harness is built from them.
    options.platformLocales = {l10n::AppLocale::parse(u"en-US")};
    vt::ScreensHarness h(*service, options);
    auto *page = open<ImFriendRequestsHubPage>(h, u"/im/notifications"_s, u"imFriendRequestsHub"_s);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(child<ImFriendSectionTitle>(page, u"addTitle"_s)->title(), u"Add friend"_s);
    EXPECT_EQ(child<ImFriendSectionTitle>(page, u"addTitle"_s)->subtitle(), u"Use their public numeric ID or login"_s);
    EXPECT_EQ(page->targetField()->placeholderText(), u"Public ID, login, or email"_s);
    EXPECT_EQ(clickForNotice(h, child(page, u"sendFriendRequestButton"_s)), u"Enter a public ID or account"_s);
    EXPECT_EQ(child<ImFriendSectionTitle>(page, u"receivedTitle"_s)->title(), u"待处理的好友申请"_s); // Chinese only
}

// Covers pages that are gone when their answer arrives. The late answer must not show a notice
// over the page the user has moved on to.
TEST_F(ImFriendPagesTest, LeavingWhileARequestIsUnderWayTellsNothing)
{
    vt::ServiceRule slow;
    slow.path = u"/im/friends/request"_s;
    slow.method = "POST";
    // The delay leaves time to pop the page after the click and before the answer. Without it the
    // answer could come first and its notice would be legitimate.
    slow.delay = std::chrono::milliseconds(400);
    vt::waitFor(service->addRule(slow));
    vt::ScreensHarness h(*service, as(token));
    for (const QString &location : {u"/im/add-friend?login_id=frank"_s, u"/im/notifications"_s}) {
        SCOPED_TRACE(location.toStdString());
        // The two locations give different page classes, so the common base is asked for and the
        // hub is singled out below by a cast.
        auto *page = open<navigation::Page>(h, location, location.contains(u"add-friend"_s) ? u"imFriendAddLanding"_s
                                                                                            : u"imFriendRequestsHub"_s);
        ASSERT_NE(page, nullptr);
        // The landing page takes its target from the link, whereas the hub needs one typed in.
        // With an empty field it would refuse the click and send nothing to wait for.
        if (auto *hub = qobject_cast<ImFriendRequestsHubPage *>(page))
            hub->targetField()->setText(u"frank"_s);
        vt::waitFor(service->clearRequests());
        const qsizetype before = h.notices.size();
        h.click(child(page, location.contains(u"add-friend"_s) ? u"sendButton"_s : u"sendFriendRequestButton"_s));
        // Pops directly after the click, while the request is still held back by the rule. The
        // widgets of the page must not be used from here on.
        h.router().pop();
        ASSERT_TRUE(waitForRequest(u"/im/friends/request"_s, "POST"));
        h.afterEarlierRequests(); // its answer has come and been handled meanwhile
        EXPECT_EQ(h.notices.size(), before) << h.lastNotice().toStdString();
    }
}

TEST_F(ImFriendPagesTest, ReceivedAndSentRowsShowWhoAndWhere)
{
    vt::ScreensHarness h(*service, as(token));
    auto *page = open<ImFriendRequestsHubPage>(h, u"/im/notifications"_s, u"imFriendRequestsHub"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitForChild(page, u"request:502"_s));
    ASSERT_TRUE(waitForChild(page, u"sentRequest:503"_s));
    auto *received = child<kit::Tile>(page, u"request:502"_s);
    EXPECT_EQ(received->title(), u"刘洋"_s);
    // Only the start is compared. What follows the dot is left open by the test.
    EXPECT_TRUE(received->subtitle().startsWith(u"ID 880005 · "_s)) << received->subtitle().toStdString();
    auto *sent = child<kit::Tile>(page, u"sentRequest:503"_s);
    EXPECT_EQ(sent->title(), u"Frank Zhou"_s);
    EXPECT_EQ(sent->findChild<ImFriendRequestStatusPill *>()->label(), u"待处理"_s);
    // A request that has been accepted stays in the sent list with another label, which is why the
    // section below counts two and not one.
    EXPECT_EQ(child<kit::Tile>(page, u"sentRequest:501"_s)->findChild<ImFriendRequestStatusPill *>()->label(), u"已通过"_s);
    EXPECT_EQ(child<ImFriendSectionTitle>(page, u"receivedTitle"_s)->subtitle(), u"1 条"_s);
    EXPECT_EQ(child<ImFriendSectionTitle>(page, u"sentTitle"_s)->subtitle(), u"2 条"_s);
}

TEST_F(ImFriendPagesTest, AcceptingMakesAFriendAndReloadsTheLists)
{
    vt::ScreensHarness h(*service, as(token));
    auto *page = open<ImFriendRequestsHubPage>(h, u"/im/notifications"_s, u"imFriendRequestsHub"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitForChild(page, u"accept:502"_s));
    // Something watches the friends, as the workspace does.
    state::Subscription friends = h.container().listen(imFriendsProvider, [](const auto &) {});
    // Waits for the first load and only then clears the record. Otherwise that load could be taken
    // for the reload which accepting has to cause.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.container().read(imFriendsProvider).hasValue(); }, 5000));
    vt::waitFor(service->clearRequests());

    EXPECT_EQ(clickForNotice(h, child(page, u"accept:502"_s)), u"已通过好友申请"_s);
    // Checked for exactly one, since waitForRequest() would also accept a request that was sent
    // twice.
    EXPECT_EQ(requestsTo(u"/im/friends/request/502/accept"_s, "POST").size(), 1);
    EXPECT_TRUE(waitForRequest(u"/im/friends"_s, "GET"));
    EXPECT_TRUE(waitForRequest(u"/im/conversations"_s, "GET"));
    ASSERT_TRUE(waitForChild(page, u"receivedEmpty"_s));
    EXPECT_EQ(child<ImFriendSectionTitle>(page, u"receivedTitle"_s)->subtitle(), u"暂无"_s);
    // The value is dereferenced without a test, which relies on the wait for hasValue() above.
    const QList<ImFriend> now = *h.container().read(imFriendsProvider).value();
    EXPECT_TRUE(std::any_of(now.begin(), now.end(), [](const ImFriend &f) { return f.id == vt::kErin.id; }));
}

// Uses a 500 for accepting and a 409 for rejecting. Both lead to the same general notice, and in
// both cases the row has to stay so that the user can try again.
TEST_F(ImFriendPagesTest, FailedAnswersSaySoAndKeepTheRow)
{
    const struct
    {
        QString button;
        QString path;
        int status;
    } cases[] = {
        {u"accept:502"_s, u"/im/friends/request/502/accept"_s, 500},
        {u"reject:502"_s, u"/im/friends/request/502/reject"_s, 409},
    };
    vt::ScreensHarness h(*service, as(token));
    auto *page = open<ImFriendRequestsHubPage>(h, u"/im/notifications"_s, u"imFriendRequestsHub"_s);
    ASSERT_NE(page, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        // Removes the rule of the row before, so only the button under test is made to fail.
        vt::waitFor(service->clearRules());
        vt::waitFor(service->addRule(rule(c.path, "POST", c.status)));
        ASSERT_TRUE(waitForChild(page, c.button));
        EXPECT_EQ(clickForNotice(h, child(page, c.button)), u"操作失败，请稍后重试"_s);
        // Gives the page time to do whatever it does after the failure. Checked at once, the row
        // might still be there and vanish a moment later.
        vt::ScreensHarness::settle();
        EXPECT_NE(child(page, u"request:502"_s), nullptr);
    }
    // Rejecting for real takes the row away.
    vt::waitFor(service->clearRules());
    EXPECT_EQ(clickForNotice(h, child(page, u"reject:502"_s)), u"已拒绝申请"_s);
    EXPECT_TRUE(waitForChild(page, u"request:502"_s, false));
}

TEST_F(ImFriendPagesTest, ListsThatFailedToLoadSaySoAndReload)
{
    // Added before the page opens, because the lists are requested as soon as it does. The two
    // statuses differ, but each section is expected to report its own failure in its own place.
    vt::waitFor(service->addRule(rule(u"/im/friends/requests"_s, "GET", 500)));
    vt::waitFor(service->addRule(rule(u"/im/friends/requests/sent"_s, "GET", 503)));
    vt::ScreensHarness h(*service, as(token));
    auto *page = open<ImFriendRequestsHubPage>(h, u"/im/notifications"_s, u"imFriendRequestsHub"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitForChild(page, u"receivedLoadError"_s));
    ASSERT_TRUE(waitForChild(page, u"sentLoadError"_s));
    // A list that failed to load must not claim to be empty, as the user would read that as "no
    // requests".
    EXPECT_EQ(child(page, u"receivedEmpty"_s), nullptr);
    EXPECT_EQ(child(page, u"sentEmpty"_s), nullptr);
    EXPECT_EQ(child<ImFriendSectionTitle>(page, u"receivedTitle"_s)->subtitle(), u"加载失败"_s);

    vt::waitFor(service->clearRules());
    // Each section has its own reload button. They are clicked one after the other, and each
    // brings back its own rows.
    h.click(child(page, u"receivedLoadErrorReload"_s));
    EXPECT_TRUE(waitForChild(page, u"request:502"_s));
    h.click(child(page, u"sentLoadErrorReload"_s));
    EXPECT_TRUE(waitForChild(page, u"sentRequest:503"_s));

    // The blocked users the same way.
    vt::waitFor(service->addRule(rule(u"/im/friends/blocked"_s, "GET", 500, QJsonObject{}, 1)));
    // Back to home first, because open() waits for it. The rule just added fails only one request,
    // so the reload button below gets the real list without another clearRules.
    h.router().pop();
    auto *blocked = open<ImBlockedUsersPage>(h, u"/im/blocked-users"_s, u"imBlockedUsers"_s);
    ASSERT_TRUE(waitForChild(blocked, u"blockedLoadError"_s));
    EXPECT_EQ(child(blocked, u"blockedEmpty"_s), nullptr);
    h.click(child(blocked, u"blockedLoadErrorReload"_s));
    EXPECT_TRUE(waitForChild(blocked, u"blocked:1007"_s));
}

TEST_F(ImFriendPagesTest, UnblockingTheLastUserEmptiesTheList)
{
    vt::ScreensHarness h(*service, as(token));
    auto *page = open<ImBlockedUsersPage>(h, u"/im/blocked-users"_s, u"imBlockedUsers"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitForChild(page, u"blocked:1007"_s));
    auto *row = child<kit::Tile>(page, u"blocked:1007"_s);
    EXPECT_EQ(row->title(), u"Grace Wu"_s);
    EXPECT_EQ(row->subtitle(), u"grace"_s);

    // Fails the first DELETE only. The second click on the same button then reaches the service,
    // so one test covers the refusal that keeps the row and the success that removes it.
    vt::waitFor(service->addRule(rule(u"/im/friends/1007/block"_s, "DELETE", 500, QJsonObject{}, 1)));
    EXPECT_EQ(clickForNotice(h, child(page, u"unblock:1007"_s)), u"操作失败，请稍后重试"_s);
    vt::ScreensHarness::settle();
    EXPECT_NE(child(page, u"blocked:1007"_s), nullptr);

    EXPECT_EQ(clickForNotice(h, child(page, u"unblock:1007"_s)), u"已解除拉黑"_s);
    ASSERT_TRUE(waitForChild(page, u"blockedEmpty"_s));
    EXPECT_EQ(child<design::StyledLabel>(page, u"blockedEmpty"_s)->text(), u"暂无拉黑用户"_s);
    // Asks the service directly with alice's token. An empty page alone would not prove that the
    // user was unblocked there.
    EXPECT_TRUE(vt::waitFor(service->callAs(token, "GET", u"/im/friends/blocked"_s)).toObject().value("items").toArray().isEmpty());
}

TEST_F(ImFriendPagesTest, ThePageBackgroundShowsThroughEachFriendPagesScrolledContent)
{
    struct Case
    {
        QString location;
        QString route;
        QString loaded; // a child that is there once the page has its content
    };
    // `loaded` names a widget that exists only with the content. The scroll areas are looked for
    // after it has appeared, since a page that is still loading might have none.
    const QList<Case> cases{{u"/im/notifications"_s, u"imFriendRequestsHub"_s, u"friendRequestsScroll"_s},
                            {u"/im/blocked-users"_s, u"imBlockedUsers"_s, u"blockedList"_s},
                            {u"/im/friend/1004"_s, u"imFriendDetail"_s, u"friendDetailBody"_s}};
    vt::ScreensHarness h(*service, as(token));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        auto *page = open<QWidget>(h, c.location, c.route);
        ASSERT_TRUE(waitForChild(page, c.loaded));
        const QList<QScrollArea *> areas = page->findChildren<QScrollArea *>();
        // Without this check a page with no scroll area would pass, as the loop below would have
        // nothing to test.
        ASSERT_FALSE(areas.isEmpty());
        for (const QScrollArea *area : areas) {
            EXPECT_FALSE(area->viewport()->autoFillBackground());
            // QScrollArea::setWidget switches autoFillBackground on for the widget it is given. A
            // page must therefore switch it off after that call, or the content paints over the
            // page background. The viewport is a separate widget and needs the same.
            EXPECT_FALSE(area->widget()->autoFillBackground());
        }
        h.router().pop();
    }
}

TEST_F(ImFriendPagesTest, TheAddFriendLandingSendsOnceAndCloses)
{
    const struct
    {
        QString location;
        QString caption;
        QString target;
        bool self;
        bool canSend;
    } views[] = {
        {u"/im/add-friend"_s, u"链接缺少对方登录账号"_s, u"—"_s, false, false},
        {u"/im/add-friend?login_id=%20alice%20"_s, u"对方登录账号"_s, u"alice"_s, true, false},
        {u"/im/add-friend?login_id=ALICE"_s, u"对方登录账号"_s, u"ALICE"_s, false, true},
    };
    vt::ScreensHarness h(*service, as(token));
    // The own login comes from the profile. The rows about alice mean something only once the
    // profile has loaded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.container().read(auth::authProfileProvider).hasValue(); }, 5000));
    for (const auto &v : views) {
        SCOPED_TRACE(v.location.toStdString());
        auto *page = open<ImFriendAddLandingPage>(h, v.location, u"imFriendAddLanding"_s);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(child<design::StyledLabel>(page, u"targetCaption"_s)->text(), v.caption);
        EXPECT_EQ(child<design::SelectableText>(page, u"targetText"_s)->text(), v.target);
        EXPECT_EQ(child(page, u"selfWarning"_s)->isVisible(), v.self);
        EXPECT_EQ(page->remarkField()->isEnabled(), v.canSend);
        EXPECT_EQ(page->sendButton()->isEnabled(), v.canSend);
        EXPECT_EQ(page->remarkField()->text(), u"扫一扫添加"_s);
        h.router().pop();
    }

    // A ten-digit number goes by number; the service's refusal is told and the page stays.
    auto *page = open<ImFriendAddLandingPage>(h, u"/im/add-friend?login_id=1000000001"_s, u"imFriendAddLanding"_s);
    ASSERT_NE(page, nullptr);
    // The service's own reason is appended to the notice. The 502 further down answers with a bare
    // text that has no message field, and there the status code takes its place.
    EXPECT_EQ(clickForNotice(h, page->sendButton()), u"发送失败：用户不存在"_s);
    EXPECT_EQ(lastBody(u"/im/friends/request"_s).value("target_public_user_no"), 1000000001);
    EXPECT_EQ(h.routeName(), u"imFriendAddLanding"_s);
    // After a refusal the button must be usable again, and the next step clicks it on the same
    // page.
    EXPECT_TRUE(page->sendButton()->isEnabled());
    vt::waitFor(service->addRule(rule(u"/im/friends/request"_s, "POST", 502, QJsonValue(u"Bad Gateway"_s), 1)));
    EXPECT_EQ(clickForNotice(h, page->sendButton()), u"发送失败：网络错误 (502)"_s);
    h.router().pop();

    // A login with an empty remark: sent, the page closes, the request lists reload afterwards.
    state::Subscription sent = h.container().listen(imSentFriendRequestsProvider, [](const auto &) {});
    page = open<ImFriendAddLandingPage>(h, u"/im/add-friend?login_id=erin"_s, u"imFriendAddLanding"_s);
    ASSERT_NE(page, nullptr);
    page->remarkField()->clear();
    vt::waitFor(service->clearRequests());
    EXPECT_EQ(clickForNotice(h, page->sendButton()), u"好友申请已发送"_s);
    // Success closes the page without a pop by the test. A failure above left the route where it
    // was.
    EXPECT_TRUE(h.waitForRoute(u"home"_s));
    const QJsonObject body = lastBody(u"/im/friends/request"_s);
    EXPECT_EQ(body.value("target_login_id").toString(), u"erin"_s);
    EXPECT_EQ(body.value("remark").toString(), QString());
    EXPECT_TRUE(waitForRequest(u"/im/friends/requests/sent"_s, "GET"));
}

TEST_F(ImFriendPagesTest, TheFriendProfileKeepsARemarkAndOpensTheChat)
{
    vt::ScreensHarness h(*service, as(token));
    // Neither text is a usable user id: one is no number and the other is zero. The page has to
    // say so without asking the service for a profile.
    for (const QString &location : {u"/im/friend/abc"_s, u"/im/friend/0"_s}) {
        vt::waitFor(service->clearRequests());
        auto *invalid = open<ImFriendDetailPage>(h, location, u"imFriendDetail"_s);
        ASSERT_TRUE(waitForChild(invalid, u"invalidUser"_s));
        // Leaves time for a request that would be sent late. Only paths below `/im/friends/` are
        // ruled out, so the plain friends list may still load.
        vt::ScreensHarness::settle();
        for (const vt::RecordedRequest &request : vt::waitFor(service->requests()))
            EXPECT_FALSE(request.path.startsWith(u"/im/friends/"_s)) << request.path.toStdString();
        h.router().pop();
    }

    state::Subscription friends = h.container().listen(imFriendsProvider, [](const auto &) {});
    auto *page = open<ImFriendDetailPage>(h, u"/im/friend/1004"_s, u"imFriendDetail"_s);
    // body() is null until the profile has arrived, so the wait is for the loaded content and not
    // just for the page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->body() != nullptr; }, 5000));
    // This pointer is used up to the end of the test, also after a save has reloaded the profile.
    // The page has to update its body in place: replacing it would leave the test with a dangling
    // pointer.
    ImFriendDetailBody *body = page->body();
    EXPECT_EQ(child<design::StyledLabel>(body, u"friendTitle"_s)->text(), u"Dave · 设计"_s);
    EXPECT_EQ(child<design::StyledLabel>(body, u"friendNickname"_s)->text(), u"昵称：Dave Miller"_s);
    EXPECT_EQ(child<design::StyledLabel>(body, u"friendLogin"_s)->text(), u"登录账号：dave"_s);
    EXPECT_EQ(child<design::StyledLabel>(body, u"friendPublicNumber"_s)->text(), u"数字身份：880004"_s);
    EXPECT_EQ(child<ImLetterAvatar>(body, u"friendAvatar"_s)->letter(), u"D"_s);
    EXPECT_EQ(body->remarkField()->toPlainText(), u"Dave · 设计"_s);

    // The limit counts what the user sees: 129 emoji keep 128, whole.
    QString emoji;
    // One thumbs-up with a skin tone is a single sign to the user but two code points and four
    // UTF-16 units. 128 of them are 512 units, so a limit counted in units or code points would
    // cut far too early, or in the middle of a sign.
    for (int i = 0; i < 129; ++i)
        emoji += u"👍🏽"_s;
    body->remarkField()->setPlainText(emoji);
    EXPECT_EQ(body->remarkField()->toPlainText(), emoji.left(128 * u"👍🏽"_s.size()));
    EXPECT_EQ(child<design::StyledLabel>(body, u"remarkCounter"_s)->text(), u"128/128"_s);
    EXPECT_TRUE(body->isEdited());

    // A refused save keeps the text and says why.
    vt::waitFor(service->addRule(rule(u"/im/friends/1004/remark"_s, "PATCH", 422, QJsonObject{{"message", "备注含有敏感词"}}, 1)));
    EXPECT_EQ(clickForNotice(h, child(body, u"saveRemarkButton"_s)), u"保存失败：备注含有敏感词"_s);
    // Still edited after the refusal, so the user can correct the text and save again.
    EXPECT_TRUE(body->isEdited());
    EXPECT_EQ(body->remarkField()->toPlainText(), emoji.left(128 * u"👍🏽"_s.size()));

    // A save reaches the service; the profile and the friends reload and the field follows the record.
    body->remarkField()->setPlainText(u"  老戴  "_s);
    // Cleared after the refused save and before the real one, so the body and the two reloads
    // checked below belong to the second save.
    vt::waitFor(service->clearRequests());
    EXPECT_EQ(clickForNotice(h, child(body, u"saveRemarkButton"_s)), u"备注已保存"_s);
    // Sent without the surrounding blanks. The field still shows them at this point and takes the
    // trimmed text when the reloaded record arrives.
    EXPECT_EQ(lastBody(u"/im/friends/1004/remark"_s).value("friend_remark").toString(), u"老戴"_s);
    EXPECT_TRUE(waitForRequest(u"/im/friends/1004"_s, "GET"));
    EXPECT_TRUE(waitForRequest(u"/im/friends"_s, "GET"));
    // The notice comes with the answer to the save, the new title only with the reload. Field and
    // edited state are checked after this wait because they follow the same record.
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<design::StyledLabel>(body, u"friendTitle"_s)->text() == u"老戴"_s; }, 5000));
    EXPECT_EQ(body->remarkField()->toPlainText(), u"老戴"_s);
    EXPECT_FALSE(body->isEdited());
    const QList<ImFriend> listed = *h.container().read(imFriendsProvider).value();
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [](const ImFriend &f) { return f.remark == u"老戴"_s; }));

    // No direct chat with dave yet: the service opens one and the chat opens with his title.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.container().read(imConversationsProvider).hasValue(); }, 5000));
    // Waits for the conversations first and clears afterwards, so the page can know that there is
    // no chat with dave, and the record holds only what the click causes.
    vt::waitFor(service->clearRequests());
    h.click(child(body, u"sendMessageButton"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.location().startsWith(u"/im/chat/"_s); }, 5000));
    EXPECT_EQ(requestsTo(u"/im/conversations/open-direct"_s, "POST").size(), 1);
    // The title is the new remark, percent-encoded as UTF-8. Only the end of the location is
    // compared, as the test does not fix the id of the new chat.
    EXPECT_TRUE(h.location().endsWith(u"?title=%E8%80%81%E6%88%B4"_s)) << h.location().toStdString();
}

TEST_F(ImFriendPagesTest, TheProfileWithoutRemarkOrNumberAndItsLoadFailure)
{
    vt::waitFor(service->addRule(rule(u"/im/friends/1003"_s, "GET", 200,
                                      QJsonObject{{"id", 1003}, {"login_id", "carol"}, {"full_name", ""},
                                                  {"friend_remark", ""}, {"public_user_no", 0}}, 1)));
    vt::ScreensHarness h(*service, as(token));
    auto *page = open<ImFriendDetailPage>(h, u"/im/friend/1003"_s, u"imFriendDetail"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->body() != nullptr; }, 5000));
    // With remark and full name empty the title falls back to the login. A public number of 0
    // means that there is none, so its row is hidden.
    EXPECT_EQ(child<design::StyledLabel>(page, u"friendTitle"_s)->text(), u"carol"_s);
    // The label exists but is hidden. isVisible() is called on it directly, so removing the widget
    // instead would break this line.
    EXPECT_FALSE(child(page, u"friendNickname"_s)->isVisible());
    EXPECT_FALSE(child(page, u"friendPublicRow"_s)->isVisible());
    EXPECT_EQ(child<ImLetterAvatar>(page, u"friendAvatar"_s)->letter(), u"c"_s);
    // carol's chat is known: it opens without asking the service.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.container().read(imConversationsProvider).hasValue(); }, 5000));
    vt::waitFor(service->clearRequests());
    h.click(child(page, u"sendMessageButton"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.location().startsWith(u"/im/chat/"_s); }, 5000));
    // The id 102 comes from the conversations loaded above. That is why the test waits for them:
    // until they are known the page could not skip the open-direct request checked below.
    EXPECT_EQ(h.location(), u"/im/chat/102?title=carol"_s);
    EXPECT_TRUE(requestsTo(u"/im/conversations/open-direct"_s).isEmpty());
    h.router().pop();
    // Two pages lie above home by now, the chat and the profile, and open() needs home again.
    h.router().pop();

    vt::waitFor(service->addRule(rule(u"/im/friends/1002"_s, "GET", 500)));
    auto *failed = open<ImFriendDetailPage>(h, u"/im/friend/1002"_s, u"imFriendDetail"_s);
    EXPECT_TRUE(waitForChild(failed, u"friendLoadError"_s));
}

// Goes through the states of an invite link in one run: incomplete, refused by the service and
// accepted. The first two leave the join page open and are popped by the test, while the last one
// replaces everything below it.
TEST_F(ImFriendPagesTest, JoiningByLinkReplacesTheStackWithTheChat)
{
    // Signs in as erin because alice is already in the group. The fixture's own token stays unused
    // in this test.
    const QString erin = vt::waitFor(service->login(u"erin"_s, QString::fromLatin1(vt::kErin.password)));
    vt::ScreensHarness h(*service, as(erin));

    // Without an inviter the page explains and sends nothing.
    auto *incomplete = open<ImGroupJoinLandingPage>(h, u"/im/join-group?conversation_id=103"_s, u"imGroupJoin"_s);
    ASSERT_NE(incomplete, nullptr);
    EXPECT_EQ(child<design::StyledLabel>(incomplete, u"joinExplanation"_s)->text(), u"链接参数不完整，请向分享者重新获取邀请。"_s);
    // The line about the conversation is missing altogether, not just hidden, although the link
    // does carry a conversation id. Without an inviter no part of the link is shown as valid.
    EXPECT_EQ(child(incomplete, u"joinConversation"_s), nullptr);
    EXPECT_FALSE(incomplete->joinButton()->isEnabled());
    h.router().pop();

    // A forged inviter: the service's own reason.
    auto *forged = open<ImGroupJoinLandingPage>(h, u"/im/join-group?conversation_id=103&inviter_user_id=1005"_s, u"imGroupJoin"_s);
    ASSERT_NE(forged, nullptr);
    EXPECT_EQ(child<design::StyledLabel>(forged, u"joinConversation"_s)->text(), u"会话 #103"_s);
    EXPECT_EQ(child<design::StyledLabel>(forged, u"joinInviter"_s)->text(), u"邀请人用户 #1005"_s);
    // The page cannot tell that this inviter is not in the group: the link is complete and the
    // button enabled. Only the service knows, and its reason is passed on.
    EXPECT_EQ(clickForNotice(h, forged->joinButton()), u"加入失败：邀请人已不在该群聊中，邀请已失效"_s);
    EXPECT_EQ(h.routeName(), u"imGroupJoin"_s);
    EXPECT_TRUE(forged->joinButton()->isEnabled());
    h.router().pop();

    // Invited by bob: joined, and the group's chat is the whole stack.
    auto *page = open<ImGroupJoinLandingPage>(h, u"/im/join-group?conversation_id=103&inviter_user_id=1002"_s, u"imGroupJoin"_s);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(clickForNotice(h, page->joinButton()), u"已加入群聊"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.location().startsWith(u"/im/chat/"_s); }, 5000));
    EXPECT_EQ(h.location(), u"/im/chat/103?title=%E7%BE%A4%E8%81%8A"_s);
    // Depth 1 shows that home and the join page are both gone, so going back from the chat cannot
    // lead to an invite that has already been used.
    EXPECT_EQ(h.router().depth(), 1);
    EXPECT_EQ(lastBody(u"/im/conversations/103/group/join-invite"_s).value("inviter_user_id"), 1002);

    // "返回消息" goes to the workspace and leaves nothing behind.
    async::fireAndForget(h.router().push(u"/im/join-group?conversation_id=103&inviter_user_id=1002"_s), "test");
    // Pushed by hand, since open() would wait for home and home is no longer on the stack.
    ASSERT_TRUE(h.waitForRoute(u"imGroupJoin"_s));
    EXPECT_EQ(h.router().depth(), 2);
    h.click(child(h.page(), u"backToMessagesButton"_s));
    ASSERT_TRUE(h.waitForRoute(u"imWorkspace"_s));
    // The workspace replaces both the chat and the join page. A plain push would have made this 3.
    EXPECT_EQ(h.router().depth(), 1);
}

} // namespace
} // namespace velmora::im

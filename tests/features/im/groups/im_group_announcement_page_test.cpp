// The group announcement page against the local test service, on the seeded group 103 (owner alice,
// admin bob, members carol and dave; an announcement written a day ago): who reads it and who may edit
// it, what a save sends and shows, the editor's re-check of the rights, failures, and the "更新于" label
// in fixed time zones.

#include "features/screens/screens_harness.h"

#include "core/async/fire_and_forget.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "screen_kit/placeholder_panes.h"
#include "features/im/groups/im_group_announcement_page.h"
#include "support/test_service_suite.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>

#include <ctime>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::im {
namespace {

const QString kAnnouncement = u"/im/chat/103/group-manage/announcement"_s;
const QString kSeededText = u"本周五前提交季度路线图反馈。"_s;

class ImGroupAnnouncementPageTest : public vt::TestServiceSuite
{
protected:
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
    static void patchAs(const vt::SeedUser &user, const QString &path, const QJsonObject &values)
    {
        vt::waitFor(service->callAs(tokenOf(user), "PATCH", path, values));
    }
    // Opens `location` and waits for the page to finish loading.
    static ImGroupAnnouncementPage *openPage(vt::ScreensHarness &h, const QString &location = kAnnouncement)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !h.routeName().isEmpty() && h.routeName() != u"splash"_s; }, 5000));
        async::fireAndForget(h.router().push(location), "test");
        EXPECT_TRUE(h.waitForRoute(u"imGroupAnnouncement"_s));
        auto *page = h.pageAs<ImGroupAnnouncementPage>();
        EXPECT_TRUE(page && QTest::qWaitFor([page] { return !page->isLoading(); }, 5000));
        vt::ScreensHarness::settle();
        return page;
    }
    // The bodies of the group changes the service received.
    static QList<QJsonObject> patchesSent()
    {
        QList<QJsonObject> bodies;
        for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
            if (request.method == "PATCH" && request.path == u"/im/conversations/103/group"_s)
                bodies.append(QJsonDocument::fromJson(request.body).object());
        }
        return bodies;
    }
    // Panes replaced a moment ago show on the next turn of the event loop.
    // The conversation list was asked for since the log was last cleared.
    static bool listReloaded()
    {
        const QList<vt::RecordedRequest> log = vt::waitFor(service->requests());
        return std::any_of(log.cbegin(), log.cend(), [](const vt::RecordedRequest &request) {
            return request.method == "GET" && request.path == u"/im/conversations"_s;
        });
    }
    static bool shown(QWidget *page, const QString &name)
    {
        vt::ScreensHarness::settle();
        const auto widgets = page->findChildren<QWidget *>(name);
        return std::any_of(widgets.cbegin(), widgets.cend(), [page](QWidget *w) { return w->isVisibleTo(page); });
    }
    template<typename T>
    static T *shownChild(QWidget *page, const QString &name = {})
    {
        vt::ScreensHarness::settle();
        for (T *widget : page->findChildren<T *>(name)) {
            if (widget->isVisibleTo(page))
                return widget;
        }
        return nullptr;
    }
    static QString shownText(QWidget *page)
    {
        auto *text = shownChild<design::SelectableText>(page, u"groupAnnouncementText"_s);
        return text ? text->text() : QString();
    }
    // Taps "编辑" and waits for the editor; null when none opened.
    static QPlainTextEdit *openEditor(vt::ScreensHarness &h, ImGroupAnnouncementPage *page)
    {
        h.click(page->findChild<QWidget *>(u"groupAnnouncementEdit"_s));
        design::ModalHost *host = h.app()->modalHost();
        if (!QTest::qWaitFor([host] { return host->count() > 0; }, 5000))
            return nullptr;
        return host->topContent()->findChild<QPlainTextEdit *>(u"groupAnnouncementField"_s);
    }
    // Presses a button of the open editor and waits for it to close.
    static void pressInEditor(vt::ScreensHarness &h, const QString &button)
    {
        design::ModalHost *host = h.app()->modalHost();
        h.click(host->topContent()->findChild<QWidget *>(button));
        ASSERT_TRUE(QTest::qWaitFor([host] { return host->count() == 0; }, 5000));
    }
};

// The route is reached from the management page's tool row. A member reads the text with its date
// and has no "编辑"; once the text is cleared, a member is asked to wait and an admin is told where to
// publish one.
TEST_F(ImGroupAnnouncementPageTest, MembersReadItAndOnlyAdministratorsAreOfferedTheEditor)
{
    {
        vt::ScreensHarness h(*service, as(vt::kDave));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !h.routeName().isEmpty() && h.routeName() != u"splash"_s; }, 5000));
        async::fireAndForget(h.router().push(u"/im/chat/103/group-manage?title=G"_s), "test");
        ASSERT_TRUE(h.waitForRoute(u"imGroupManage"_s));
        QWidget *row = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (row = h.page()->findChild<QWidget *>(u"groupAnnouncement"_s)); }, 5000));
        h.click(row);
        ASSERT_TRUE(h.waitForRoute(u"imGroupAnnouncement"_s));
        auto *page = h.pageAs<ImGroupAnnouncementPage>();
        ASSERT_TRUE(QTest::qWaitFor([page] { return !page->isLoading(); }, 5000));
        vt::ScreensHarness::settle();
        EXPECT_EQ(shownText(page), kSeededText);
        ASSERT_TRUE(page->detail());
        auto *updated = shownChild<design::StyledLabel>(page, u"groupAnnouncementUpdated"_s);
        ASSERT_NE(updated, nullptr);
        EXPECT_EQ(updated->text(), u"更新于 "_s + imGroupAnnouncementUpdatedLabel(page->detail()->announcementUpdatedAt));
        EXPECT_FALSE(shown(page, u"groupAnnouncementEdit"_s));
    }
    patchAs(vt::kAlice, u"/im/conversations/103/group"_s, {{"announcement", ""}});
    const struct
    {
        vt::SeedUser user;
        bool editor;
        QString hint;
    } cases[] = {
        {vt::kDave, false, u"请等待管理员发布群公告"_s},
        {vt::kBob, true, u"点击右上角「编辑」发布群公告"_s},
    };
    for (const auto &c : cases) {
        vt::ScreensHarness h(*service, as(c.user));
        ImGroupAnnouncementPage *page = openPage(h);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(shown(page, u"groupAnnouncementEmpty"_s)) << c.user.userName;
        auto *hint = shownChild<design::StyledLabel>(page, u"groupAnnouncementEmptyHint"_s);
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->text(), c.hint);
        EXPECT_EQ(shown(page, u"groupAnnouncementEdit"_s), c.editor) << c.user.userName;
    }
}

// Cancelling sends nothing; saving sends the trimmed text alone, reloads the conversation list and shows
// what the service stored; saving an empty text clears the announcement.
TEST_F(ImGroupAnnouncementPageTest, SavingSendsTheTrimmedTextAndAnEmptyTextClearsIt)
{
    vt::ScreensHarness h(*service, as(vt::kAlice));
    ImGroupAnnouncementPage *page = openPage(h);
    ASSERT_NE(page, nullptr);
    vt::waitFor(service->clearRequests());

    QPlainTextEdit *field = openEditor(h, page);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->toPlainText(), kSeededText);
    EXPECT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }, 3000));
    field->setPlainText(u"不会发出去"_s);
    pressInEditor(h, u"groupAnnouncementCancel"_s);
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->isEditing(); }, 3000));
    EXPECT_TRUE(patchesSent().isEmpty());
    EXPECT_EQ(shownText(page), kSeededText);

    const struct
    {
        QString typed;
        QString sent;
    } saves[] = {
        {u"  下周一例会改到 10:00。\n\n"_s, u"下周一例会改到 10:00。"_s},
        {u" \n "_s, QString()},
    };
    for (const auto &save : saves) {
        vt::waitFor(service->clearRequests());
        const qsizetype before = h.notices.size();
        field = openEditor(h, page);
        ASSERT_NE(field, nullptr);
        field->setPlainText(save.typed);
        pressInEditor(h, u"groupAnnouncementSave"_s);
        ASSERT_TRUE(h.waitForNotice(before, 10000));
        EXPECT_EQ(h.lastNotice(), u"群公告已更新"_s);
        ASSERT_TRUE(QTest::qWaitFor([page] { return !page->isSaving() && !page->isLoading(); }, 5000));
        vt::ScreensHarness::settle();
        EXPECT_EQ(patchesSent(), (QList<QJsonObject>{{{"announcement", save.sent}}}));
        EXPECT_TRUE(QTest::qWaitFor([] { return listReloaded(); }, 5000));
        EXPECT_EQ(shownText(page), save.sent);
        EXPECT_EQ(shown(page, u"groupAnnouncementEmpty"_s), save.sent.isEmpty());
        EXPECT_TRUE(page->findChild<QWidget *>(u"groupAnnouncementEdit"_s)->isEnabled());
    }
}

// The rights are asked of the service again before the editor opens. When that fails, the editor
// stays closed and "编辑" can be tapped again; an admin demoted after the page loaded still sees
// "编辑", but gets no editor, a notice, and "编辑" gone.
TEST_F(ImGroupAnnouncementPageTest, TheEditorOpensOnlyForWhoIsStillAnAdministrator)
{
    vt::ScreensHarness h(*service, as(vt::kBob));
    ImGroupAnnouncementPage *page = openPage(h);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(shown(page, u"groupAnnouncementEdit"_s));

    vt::ServiceRule refused;
    refused.path = u"/im/conversations/103/group"_s;
    refused.method = "GET";
    refused.status = 502;
    refused.times = 1;
    vt::waitFor(service->addRule(refused));
    qsizetype before = h.notices.size();
    h.click(page->findChild<QWidget *>(u"groupAnnouncementEdit"_s));
    ASSERT_TRUE(h.waitForNotice(before, 5000));
    EXPECT_TRUE(h.lastNotice().startsWith(u"加载失败："_s)) << h.lastNotice().toStdString();
    EXPECT_TRUE(h.lastNotice().contains(u"502"_s)) << h.lastNotice().toStdString();
    EXPECT_EQ(h.app()->modalHost()->count(), 0);
    EXPECT_TRUE(shown(page, u"groupAnnouncementEdit"_s));
    EXPECT_TRUE(page->findChild<QWidget *>(u"groupAnnouncementEdit"_s)->isEnabled());

    patchAs(vt::kAlice, u"/im/conversations/103/group/members/1002"_s, {{"role", "member"}});
    vt::waitFor(service->clearRequests());
    before = h.notices.size();
    h.click(page->findChild<QWidget *>(u"groupAnnouncementEdit"_s));
    ASSERT_TRUE(h.waitForNotice(before, 5000));
    EXPECT_EQ(h.lastNotice(), u"仅群主和管理员可以编辑群公告"_s);
    EXPECT_FALSE(page->isEditing());
    EXPECT_EQ(h.app()->modalHost()->count(), 0);
    EXPECT_FALSE(shown(page, u"groupAnnouncementEdit"_s));
    EXPECT_EQ(shownText(page), kSeededText);
    EXPECT_TRUE(patchesSent().isEmpty());
}

// A refused save names the cause after "保存失败：" and keeps the stored text: the editor opens again
// with it, not with what was typed.
TEST_F(ImGroupAnnouncementPageTest, AFailedSaveSaysWhyAndTheEditorStartsFromTheStoredText)
{
    vt::ScreensHarness h(*service, as(vt::kAlice));
    ImGroupAnnouncementPage *page = openPage(h);
    ASSERT_NE(page, nullptr);
    vt::ServiceRule refused;
    refused.path = u"/im/conversations/103/group"_s;
    refused.method = "PATCH";
    refused.status = 503;
    refused.body = QJsonObject{{"message", "维护中"}};
    refused.times = 1;
    vt::waitFor(service->addRule(refused));

    const qsizetype before = h.notices.size();
    QPlainTextEdit *field = openEditor(h, page);
    ASSERT_NE(field, nullptr);
    field->setPlainText(u"没保存的草稿"_s);
    pressInEditor(h, u"groupAnnouncementSave"_s);
    ASSERT_TRUE(h.waitForNotice(before, 10000));
    EXPECT_TRUE(h.lastNotice().startsWith(u"保存失败："_s)) << h.lastNotice().toStdString();
    EXPECT_TRUE(h.lastNotice().contains(u"503"_s)) << h.lastNotice().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->isSaving() && !page->isEditing(); }, 5000));
    EXPECT_EQ(shownText(page), kSeededText);

    field = openEditor(h, page);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->toPlainText(), kSeededText);
    pressInEditor(h, u"groupAnnouncementCancel"_s);
}

// What the error pane says: an id that is no number, a group the service does not describe, a refused
// request (its own text), and the retry that loads it again.
TEST_F(ImGroupAnnouncementPageTest, FailedLoadsSayWhyAndRetryLoadsAgain)
{
    vt::ScreensHarness h(*service, as(vt::kDave));
    ImGroupAnnouncementPage *invalid = openPage(h, u"/im/chat/abc/group-manage/announcement"_s);
    ASSERT_NE(invalid, nullptr);
    EXPECT_EQ(invalid->error(), u"无效的会话"_s);
    auto *pane = shownChild<kit::PlaceholderPane>(invalid);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->messageLabel()->text(), u"无效的会话"_s);
    h.router().pop();

    vt::ServiceRule notAnObject;
    notAnObject.path = u"/im/conversations/103/group"_s;
    notAnObject.method = "GET";
    notAnObject.transform = u"non_object"_s;
    notAnObject.times = 1;
    vt::waitFor(service->addRule(notAnObject));
    ImGroupAnnouncementPage *missing = openPage(h);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->error(), u"未返回群资料"_s);
    h.router().pop();

    vt::ServiceRule refused;
    refused.path = u"/im/conversations/103/group"_s;
    refused.method = "GET";
    refused.status = 500;
    refused.body = QJsonObject{{"message", "服务繁忙"}};
    refused.times = 1;
    vt::waitFor(service->addRule(refused));
    ImGroupAnnouncementPage *failed = openPage(h);
    ASSERT_NE(failed, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownChild<kit::PlaceholderPane>(failed) != nullptr; }, 5000));
    pane = shownChild<kit::PlaceholderPane>(failed);
    EXPECT_TRUE(pane->messageLabel()->text().contains(u"500"_s)) << pane->messageLabel()->text().toStdString();
    EXPECT_FALSE(shown(failed, u"groupAnnouncementEdit"_s));
    ASSERT_NE(pane->retryButton(), nullptr);
    h.click(pane->retryButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed->isLoading() && shownText(failed) == kSeededText; }, 5000));
    EXPECT_TRUE(failed->error().isEmpty());
}

// The label is local: the same instant reads differently in two zones; single digits get their zero.
class ImGroupAnnouncementLabelTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (m_hadZone)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    void inZone(const char *zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

private:
    QByteArray m_previous = qgetenv("TZ");
    bool m_hadZone = qEnvironmentVariableIsSet("TZ");
};

TEST_F(ImGroupAnnouncementLabelTest, TheUpdatedLabelIsTheLocalDateAndTimeWithLeadingZeros)
{
    struct Case
    {
        const char *zone;
        qint64 seconds;
        const char *label;
    };
    const Case cases[] = {
        {"Asia/Shanghai", 0, ""},
        {"Asia/Shanghai", -60, ""},
        {"Asia/Shanghai", 1, "1970-01-01 08:00"},
        {"Asia/Shanghai", 1704039000, "2024-01-01 00:10"},  // 2023-12-31 16:10 UTC
        {"UTC", 1704039000, "2023-12-31 16:10"},
        {"America/New_York", 1704039000, "2023-12-31 11:10"},
        {"Asia/Shanghai", 1709337900, "2024-03-02 08:05"},  // 2024-03-02 00:05 UTC
        {"Europe/Berlin", 1719795780, "2024-07-01 03:03"},  // 2024-07-01 01:03 UTC, summer time
    };
    for (const Case &c : cases) {
        inZone(c.zone);
        EXPECT_EQ(imGroupAnnouncementUpdatedLabel(c.seconds), QString::fromUtf8(c.label)) << c.zone << " " << c.seconds;
    }
}

} // namespace
} // namespace velmora::im

// The group folder page against the local test service, on the seeded group 103 with files shared in
// it: which messages become rows and how they read, opening their links through a recording URL
// opener (only http and https are handed over), and the empty, failed and undated cases.

#include "features/screens/screens_harness.h"

#include "core/async/fire_and_forget.h"
#include "core/platform/platform_providers.h"
#include "core/platform/url_opening_plugin.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "screen_kit/placeholder_panes.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/content/media_url.h"
#include "features/im/groups/im_group_folder_page.h"
#include "features/im/groups/im_group_folder_rules.h"
#include "support/test_service_suite.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::im {
namespace {

const QString kFolder = u"/im/chat/103/group-manage/folder?title=%E4%BA%A7%E5%93%81%E8%AE%A8%E8%AE%BA%E7%BB%84"_s;

// The platform's URL opener as the page sees it: what it was asked to open, and its answer.
class RecordingUrlOpener : public platform::UrlOpeningPlugin
{
public:
    QCoro::Task<bool> canOpen(QUrl) override { co_return true; }
    QCoro::Task<bool> open(QUrl url) override
    {
        opened.append(url.toString());
        co_return accept;
    }

    QStringList opened;
    bool accept = true;
};

QString fileContent(const QString &name, const QString &url)
{
    QJsonObject object{{"url", url}};
    if (!name.isNull())
        object.insert("name", name);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

class ImGroupFolderPageTest : public vt::TestServiceSuite
{
protected:
    vt::ScreensOptions asDave()
    {
        vt::ScreensOptions options;
        options.secureValues.insert(
            u"access_token"_s, vt::waitFor(service->login(u"dave"_s, QString::fromLatin1(vt::kDave.password))));
        options.configure = [this](state::ProviderContainer &container) {
            container.overrideWith(platform::urlOpeningPluginProvider,
                                   state::Provider<platform::UrlOpeningPlugin *>([this](state::Ref) { return &opener; }));
        };
        return options;
    }
    // Shares a message in the group one minute after the last one; returns it as the service stored it.
    static QJsonObject share(const vt::SeedUser &sender, const QString &content, const QString &type = u"file"_s)
    {
        vt::waitFor(service->advanceClock(60));
        return vt::waitFor(service->sendImMessageAs(sender.id, 103, content, type));
    }
    static ImGroupFolderPage *openFolder(vt::ScreensHarness &h, const QString &location = kFolder)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !h.routeName().isEmpty() && h.routeName() != u"splash"_s; }, 5000));
        async::fireAndForget(h.router().push(location), "test");
        EXPECT_TRUE(h.waitForRoute(u"imGroupFolder"_s));
        auto *page = h.pageAs<ImGroupFolderPage>();
        EXPECT_TRUE(page && QTest::qWaitFor([page] { return settled(page); }, 5000));
        return page;
    }
    // No loading pane is shown any more.
    static bool settled(QWidget *page)
    {
        vt::ScreensHarness::settle();
        for (auto *pane : page->findChildren<kit::LoadingPane *>()) {
            if (pane->isVisibleTo(page))
                return false;
        }
        return true;
    }
    // Panes and rows replaced a moment ago show on the next turn of the event loop.
    static QList<QWidget *> rows(QWidget *page)
    {
        vt::ScreensHarness::settle();
        QList<QWidget *> shown;
        for (QWidget *row : page->findChildren<QWidget *>()) {
            if (row->objectName().startsWith(u"groupFolderRow:"_s) && row->isVisibleTo(page))
                shown.append(row);
        }
        std::sort(shown.begin(), shown.end(), [](QWidget *a, QWidget *b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
        return shown;
    }
    static QString countLine(QWidget *page)
    {
        vt::ScreensHarness::settle();
        auto *label = page->findChild<design::StyledLabel *>(u"groupFolderCount"_s);
        return label && label->isVisibleTo(page) ? label->text() : QString();
    }
    static kit::PlaceholderPane *shownPane(QWidget *page)
    {
        vt::ScreensHarness::settle();
        for (auto *pane : page->findChildren<kit::PlaceholderPane *>()) {
            if (pane->isVisibleTo(page))
                return pane;
        }
        return nullptr;
    }

    RecordingUrlOpener opener;
};

// Reached from the management page's tool row: only file messages (any case of the kind) appear,
// newest first, each with its name, icon, time and sender; the count names as many files as there are
// rows, and the group's title.
TEST_F(ImGroupFolderPageTest, FileMessagesAreListedNewestFirstWithTheirIconsAndSenders)
{
    const QJsonObject pdf = share(vt::kAlice, fileContent(u"季度报告.PDF"_s, u"https://files.example.com/q.pdf"_s), u"FILE"_s);
    share(vt::kBob, uR"({"url":"/media/seed/photo.png"})"_s, u"image"_s);
    const QJsonObject nameless = share(vt::kBob, fileContent(QString(), u"/media/seed/readme"_s));
    share(vt::kCarol, u"看一下附件"_s, u"text"_s);
    const QJsonObject linkless = share(vt::kCarol, u"不是 JSON"_s, u"File"_s);
    const QJsonObject archive = share(vt::kDave, fileContent(u"  设计稿.tar.gz "_s, u"https://files.example.com/d.tgz"_s));

    vt::ScreensHarness h(*service, asDave());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.routeName().isEmpty() && h.routeName() != u"splash"_s; }, 5000));
    async::fireAndForget(h.router().push(u"/im/chat/103/group-manage?title=%E4%BA%A7%E5%93%81%E8%AE%A8%E8%AE%BA%E7%BB%84"_s), "test");
    ASSERT_TRUE(h.waitForRoute(u"imGroupManage"_s));
    QWidget *tool = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (tool = h.page()->findChild<QWidget *>(u"groupFolder"_s)); }, 5000));
    h.click(tool);
    ASSERT_TRUE(h.waitForRoute(u"imGroupFolder"_s));
    QWidget *page = h.page();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows(page).size() == 4; }, 5000));
    EXPECT_EQ(countLine(page), u"共 4 个文件 · 产品讨论组"_s);

    const auto meta = [](const QJsonObject &message, const vt::SeedUser &sender) {
        return imGroupFormatMessageTime(message.value("created_at").toInteger()) + u" · 成员 #"_s
               + QString::number(sender.id);
    };
    const struct
    {
        QJsonObject message;
        QString name;
        design::Icon icon;
        QString meta;
    } expected[] = {
        {archive, u"设计稿.tar.gz"_s, design::Icon::insertDriveFile, meta(archive, vt::kDave)},
        {linkless, u"文件"_s, design::Icon::insertDriveFile, meta(linkless, vt::kCarol)},
        {nameless, u"文件"_s, design::Icon::insertDriveFile, meta(nameless, vt::kBob)},
        {pdf, u"季度报告.PDF"_s, design::Icon::pictureAsPdf, meta(pdf, vt::kAlice)},
    };
    const QList<QWidget *> shown = rows(page);
    ASSERT_EQ(shown.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QWidget *row = shown[i];
        EXPECT_EQ(row->objectName(), u"groupFolderRow:"_s + QString::number(expected[i].message.value("id").toInteger())) << i;
        EXPECT_EQ(row->findChild<design::StyledLabel *>(u"groupFolderName"_s)->text(), expected[i].name) << i;
        EXPECT_EQ(row->findChild<design::IconView *>(u"groupFolderIcon"_s)->icon(), expected[i].icon) << i;
        EXPECT_EQ(row->findChild<design::StyledLabel *>(u"groupFolderMeta"_s)->text(), expected[i].meta) << i;
    }
}

// A tap hands an http or https link to the platform's opener (a relative one made absolute on the
// service); a file: or custom-scheme link is refused without reaching the opener, and so is a link
// the system would not open, each with "无法打开该链接" and the row kept; a file without a link does
// not react at all.
TEST_F(ImGroupFolderPageTest, OnlyWebLinksAreOpenedAndAnyOtherSaysItCannotBeOpened)
{
    const QJsonObject web = share(vt::kAlice, fileContent(u"a.pdf"_s, u"https://files.example.com/a.pdf"_s));
    const QJsonObject relative = share(vt::kAlice, fileContent(u"b.zip"_s, u"/media/seed/b.zip"_s));
    const QJsonObject local = share(vt::kBob, fileContent(u"passwd"_s, u"file:///etc/passwd"_s));
    const QJsonObject custom = share(vt::kBob, fileContent(u"run.docx"_s, u"velmora-helper://run?cmd=x"_s));
    const QJsonObject linkless = share(vt::kCarol, u"{}"_s);

    vt::ScreensHarness h(*service, asDave());
    ImGroupFolderPage *page = openFolder(h);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(rows(page).size(), 5);
    const auto rowOf = [page](const QJsonObject &message) {
        return page->findChild<QWidget *>(u"groupFolderRow:"_s + QString::number(message.value("id").toInteger()));
    };
    const struct
    {
        const char *name;
        QJsonObject message;
        bool opener;      // the opener's answer
        QString opened;   // what reached the opener, or empty
        bool refused;     // "无法打开该链接"
    } cases[] = {
        {"https", web, true, u"https://files.example.com/a.pdf"_s, false},
        {"relative", relative, true, imResolveMediaUrl(u"/media/seed/b.zip"_s), false},
        {"the system says no", web, false, u"https://files.example.com/a.pdf"_s, true},
        {"file:", local, true, {}, true},
        {"custom scheme", custom, true, {}, true},
    };
    for (const auto &c : cases) {
        opener.opened.clear();
        opener.accept = c.opener;
        const qsizetype before = h.notices.size();
        h.click(rowOf(c.message));
        if (c.refused) {
            ASSERT_TRUE(h.waitForNotice(before)) << c.name;
            EXPECT_EQ(h.lastNotice(), u"无法打开该链接"_s) << c.name;
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.opened.isEmpty(); }, 5000)) << c.name;
            ASSERT_TRUE(vt::runQueuedTurns()); // a refusal's notice follows the opener's answer at once
            EXPECT_EQ(h.notices.size(), before) << c.name;
        }
        EXPECT_EQ(opener.opened, c.opened.isEmpty() ? QStringList() : QStringList{c.opened}) << c.name;
        EXPECT_EQ(rows(page).size(), 5) << c.name;
        EXPECT_NE(rowOf(c.message), nullptr) << c.name;
    }

    opener.opened.clear();
    const qsizetype before = h.notices.size();
    h.click(rowOf(linkless));
    ASSERT_TRUE(vt::runQueuedTurns());
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_EQ(h.notices.size(), before);
}

// A message page from the service, as it answers it.
vt::ServiceRule messagesAnswer(int status, QJsonValue body, int times = 1)
{
    vt::ServiceRule rule;
    rule.path = u"/im/messages"_s;
    rule.method = "GET";
    rule.status = status;
    rule.body = std::move(body);
    rule.times = times;
    return rule;
}

// A failed load offers a retry, which loads the messages again; a group without files says so; a
// message without a time shows only its sender.
TEST_F(ImGroupFolderPageTest, FailedEmptyAndUndatedPagesSayWhatTheyHave)
{
    vt::waitFor(service->addRule(messagesAnswer(500, QJsonObject{{"message", "服务繁忙"}})));
    vt::waitFor(service->addRule(messagesAnswer(200, QJsonObject{{"items", QJsonArray{}}})));
    const QJsonObject undated{{"id", 90001},          {"conversation_id", 103}, {"sender_id", 1004},
                              {"client_msg_id", "c1"}, {"content", fileContent(u"纪要.docx"_s, u"https://x.example.com/m"_s)},
                              {"content_type", "file"}, {"created_at", 0}};
    vt::waitFor(service->addRule(messagesAnswer(200, QJsonObject{{"items", QJsonArray{undated}}})));

    vt::ScreensHarness h(*service, asDave());
    ImGroupFolderPage *page = openFolder(h);
    ASSERT_NE(page, nullptr);
    kit::PlaceholderPane *pane = shownPane(page);
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->messageLabel()->text().contains(u"500"_s)) << pane->messageLabel()->text().toStdString();
    EXPECT_TRUE(countLine(page).isEmpty());
    ASSERT_NE(pane->retryButton(), nullptr);

    h.click(pane->retryButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return countLine(page) == u"共 0 个文件 · 产品讨论组"_s; }, 5000));
    pane = shownPane(page);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->messageLabel()->text(), u"群内分享的文档、压缩包等会出现在这里"_s);
    EXPECT_EQ(pane->retryButton(), nullptr);
    EXPECT_TRUE(rows(page).isEmpty());

    h.container().invalidate(imMessagesProvider(103));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows(page).size() == 1; }, 5000));
    EXPECT_EQ(countLine(page), u"共 1 个文件 · 产品讨论组"_s);
    EXPECT_EQ(rows(page)[0]->findChild<design::StyledLabel *>(u"groupFolderMeta"_s)->text(), u"成员 #1004"_s);
}

} // namespace
} // namespace velmora::im

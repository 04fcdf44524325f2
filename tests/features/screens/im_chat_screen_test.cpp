// The conversation screen in the whole client against the local test service, on a manual clock:
// opening (read mark, cache and outbox, the active conversation), sending through the outbox and its
// retries, the reloads that realtime events cause, the load-failure view, the header and the quote.

#include "screens_harness.h"

#include "features/im/application/im_conversations_notifier.h"
#include "features/im/chat/im_chat_composer.h"
#include "features/im/chat/im_chat_header.h"
#include "features/im/chat/im_chat_page.h"
#include "features/im/data/im_replay_store.h"
#include "features/im/widgets/im_chat_list_view.h"

#include "core/async/fire_and_forget.h"
#include "support/manual_time_source.h"
#include "support/test_service_suite.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora {
namespace {

using im::ImChatPage;

vt::ServiceRule rule(const QString &path, QByteArray method, std::optional<int> status, int times = -1,
                     std::chrono::milliseconds delay = 0ms)
{
    vt::ServiceRule made;
    made.path = path;
    made.method = std::move(method);
    made.status = status;
    if (status)
        made.body = QJsonObject{{"message", "injected"}, {"code", "injected"}};
    made.times = times;
    made.delay = delay;
    return made;
}

class ImChatScreenTest : public vt::TestServiceSuite
{
protected:
    void SetUp() override
    {
        TestServiceSuite::SetUp();
        clock = std::make_unique<vt::ManualTimeSource>(QDateTime::currentMSecsSinceEpoch());
        scopedClock = std::make_unique<async::ScopedTimeSource>(*clock);
    }
    void TearDown() override
    {
        harness.reset();
        scopedClock.reset();
        clock.reset();
    }

    // The client signed in as alice, on the home screen.
    vt::ScreensHarness &start(vt::ScreensOptions options = {})
    {
        options.secureValues.insert(u"access_token"_s,
                                    vt::waitFor(service->login(u"alice"_s, QString::fromLatin1(vt::kAlice.password))));
        harness = std::make_unique<vt::ScreensHarness>(*service, std::move(options));
        EXPECT_TRUE(harness->waitForRoute(u"home"_s)) << harness->routeName().toStdString();
        return *harness;
    }

    ImChatPage *open(const QString &location)
    {
        async::fireAndForget(harness->router().push(location), "test");
        const bool shown = QTest::qWaitFor([&] {
            auto *page = harness->pageAs<ImChatPage>();
            return page && harness->location() == location;
        }, 5000);
        EXPECT_TRUE(shown) << "at " << harness->location().toStdString();
        return harness->pageAs<ImChatPage>();
    }

    static QList<vt::RecordedRequest> requests(const QString &path, QByteArrayView method = {},
                                               const QString &query = {})
    {
        QList<vt::RecordedRequest> found;
        for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
            if (request.path == path && (method.isEmpty() || request.method == method)
                && (query.isEmpty() || request.query.contains(query)))
                found.append(request);
        }
        return found;
    }

    static int messageLoads(qint64 conversationId)
    {
        return int(requests(u"/im/messages"_s, "GET", u"conversation_id=%1"_s.arg(conversationId)).size());
    }

    // The texts of the list's message rows, in order.
    static QStringList rowTexts(ImChatPage *page)
    {
        QStringList texts;
        for (const im::ImChatRowModel &row : page->messageList()->rows()) {
            if (row.kind == im::ImChatRowKind::message)
                texts.append(row.text);
        }
        return texts;
    }

    static const im::ImChatRowModel *rowWithText(ImChatPage *page, const QString &text)
    {
        for (const im::ImChatRowModel &row : page->messageList()->rows()) {
            if (row.kind == im::ImChatRowKind::message && row.text == text)
                return &row;
        }
        return nullptr;
    }

    // Text as an input method gives it (key clicks carry ASCII only), then Enter from the keyboard.
    static void typeAndPressEnter(ImChatPage *page, const QString &text)
    {
        auto *input = page->composer()->input();
        input->setFocus();
        input->insertPlainText(text);
        QTest::keyClick(input, Qt::Key_Return);
    }

    // The messages the service holds for alice in a conversation, oldest first.
    static QList<QJsonObject> serviceMessages(qint64 conversationId)
    {
        QList<QJsonObject> found;
        for (const vt::ServiceImEvent &event : vt::waitFor(service->imEvents())) {
            if (event.name == u"message_created"_s
                && event.data.value(u"conversation_id"_s).toInteger() == conversationId)
                found.append(event.data);
        }
        return found;
    }

    std::optional<qint64> activeConversation() const
    {
        return harness->container().read(im::imActiveConversationIdProvider);
    }

    im::ImReplayStore aliceStore() const { return im::ImReplayStore(harness->imLocalFolder, vt::kAlice.id); }

    std::unique_ptr<vt::ManualTimeSource> clock;
    std::unique_ptr<async::ScopedTimeSource> scopedClock;
    std::unique_ptr<vt::ScreensHarness> harness;
};

TEST_F(ImChatScreenTest, EnterSendsTheTrimmedTextThroughTheOutboxAndTheRowComesBackFromTheService)
{
    vt::ScreensHarness &h = start();
    ImChatPage *page = open(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTexts(page).size() >= 3; }, 5000));

    // Held by the service for a moment, the entry shows as a pending row and is stored first.
    vt::waitFor(service->addRule(rule(u"/im/messages"_s, "POST", std::nullopt, 1, 300ms)));
    typeAndPressEnter(page, u"  你好，鲍勃  "_s);
    EXPECT_TRUE(page->composer()->text().isEmpty());
    EXPECT_TRUE(page->isSending());
    EXPECT_TRUE(page->composer()->input()->isReadOnly());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowWithText(page, u"你好，鲍勃"_s) != nullptr; }, 2000));
    EXPECT_TRUE(rowWithText(page, u"你好，鲍勃"_s)->pending);
    ASSERT_TRUE(QTest::qWaitFor([&] { return aliceStore().loadPending(101).size() == 1; }, 2000));
    EXPECT_EQ(aliceStore().loadPending(101).constFirst().status, u"pending"_s);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isSending(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto *row = rowWithText(page, u"你好，鲍勃"_s);
        return row && !row->pending && row->key.startsWith(u"id_"_s);
    }, 5000));
    EXPECT_TRUE(page->outbox()->entries().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return aliceStore().loadPending(101).isEmpty(); }, 2000));
    const QList<QJsonObject> sent = serviceMessages(101);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.constFirst().value(u"content"_s).toString(), u"你好，鲍勃"_s);
    EXPECT_EQ(sent.constFirst().value(u"content_type"_s).toString(), u"text"_s);
    EXPECT_FALSE(sent.constFirst().value(u"client_msg_id"_s).toString().isEmpty());
    EXPECT_FALSE(page->composer()->input()->isReadOnly());
    // The opening's read mark and the send's.
    EXPECT_EQ(requests(u"/im/conversations/101/read"_s, "POST").size(), 2);
    EXPECT_TRUE(h.notices.isEmpty()) << h.notices.join(u" | "_s).toStdString();
}

TEST_F(ImChatScreenTest, ShiftEnterBreaksTheLineAndBlankTextStaysUnsent)
{
    start();
    ImChatPage *page = open(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    auto *input = page->composer()->input();
    input->setFocus();
    QTest::keyClicks(input, u"first"_s);
    QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(input, u"second"_s);
    EXPECT_EQ(page->composer()->text(), u"first\nsecond"_s);
    EXPECT_EQ(input->visibleLines(), 2);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(input->visibleLines(), 4) << "the field grows to four lines, then scrolls";

    input->clear();
    QTest::keyClicks(input, u"   "_s);
    QTest::keyClick(input, Qt::Key_Return);
    vt::ScreensHarness::settle();
    EXPECT_EQ(page->composer()->text(), u"   "_s) << "spaces only: nothing is sent and the text stays";
    EXPECT_FALSE(page->isSending());
    EXPECT_TRUE(page->outbox()->entries().isEmpty());
}

} // namespace
} // namespace velmora

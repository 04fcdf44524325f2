// The chat history search screen in the whole client against the test service, on a manual clock: the
// debounce, the chips with their paging by before-id, a stale answer dropped, a failure, highlighted
// hits, and a hit reopening the chat at its message.

#include "im_chat_fixture.h"

#include "features/im/chat/chat_search_rules.h"
#include "features/im/chat/im_chat_page.h"
#include "features/im/chat/im_chat_search_hit_row.h"
#include "features/im/chat/im_chat_search_page.h"
#include "features/im/chat/im_chat_search_session.h"
#include "features/im/chat/im_chat_session.h"

#include "design_system/components/styled_label.h"
#include "design_system/components/virtual_list_view.h"
#include "support/qt_print.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QUrlQuery>

#include <algorithm>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora {
namespace {

using im::ImChatSearchPage;

class ImChatSearchTest : public vt::ImChatFixture
{
protected:
    ImChatSearchPage *openSearch(const QString &location = u"/im/chat/101/search?title=Bob"_s)
    {
        return open<ImChatSearchPage>(location);
    }

    static QList<QUrlQuery> searches()
    {
        QList<QUrlQuery> found;
        for (const vt::RecordedRequest &request : requests(u"/im/messages/search"_s, "GET"))
            found.append(QUrlQuery(request.query));
        return found;
    }

    QLineEdit *field() const { return harness->find<QLineEdit>(u"imSearchField"_s); }

    // Types into the field (an input method's text), a character at a time.
    static void typeText(QLineEdit *edit, const QString &text)
    {
        for (const QChar c : text)
            edit->insert(QString(c));
    }

    // Lets the debounce run out on the manual clock.
    void debounce() { clock->advance(im::ImChatSearchSession::kDebounce); }

    static bool waitSettled(ImChatSearchPage *page, int requests)
    {
        return QTest::qWaitFor([&] {
            return page->session()->requestsStarted() == requests && !page->session()->isLoading();
        }, 5000);
    }

    static bool shown(ImChatSearchPage *page, const QString &name)
    {
        auto *widget = page->findChild<QWidget *>(name);
        return widget && widget->isVisible();
    }

    static QStringList hitTexts(ImChatSearchPage *page)
    {
        QStringList texts;
        for (const im::ImMessage &message : page->session()->results())
            texts.append(message.content);
        return texts;
    }
};

TEST_F(ImChatSearchTest, TypingIsDebouncedAndHitsShowTheKeywordInAnyCase)
{
    start();
    ImChatSearchPage *page = openSearch();
    ASSERT_NE(page, nullptr);
    // Nothing is asked for without a keyword or a type.
    EXPECT_TRUE(shown(page, u"imSearchHint"_s));
    EXPECT_FALSE(shown(page, u"imSearchEmpty"_s) || shown(page, u"imSearchResults"_s) || shown(page, u"imSearchSpinner"_s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field()->hasFocus(); }, 2000)) << "the field takes the focus";

    // Two letters quickly: one request, 360 ms after the last one.
    typeText(field(), u"SE"_s);
    clock->advance(359ms);
    vt::ScreensHarness::settle();
    EXPECT_EQ(page->session()->requestsStarted(), 0);
    typeText(field(), u"E"_s);
    clock->advance(359ms);
    vt::ScreensHarness::settle();
    EXPECT_EQ(page->session()->requestsStarted(), 0);
    clock->advance(1ms);
    ASSERT_TRUE(waitSettled(page, 1));
    ASSERT_EQ(searches().size(), 1);
    const QUrlQuery sent = searches().constFirst();
    EXPECT_EQ(sent.queryItemValue(u"q"_s), u"SEE"_s);
    EXPECT_EQ(sent.queryItemValue(u"conversation_id"_s), u"101"_s);
    EXPECT_EQ(sent.queryItemValue(u"limit"_s), u"20"_s);
    EXPECT_FALSE(sent.hasQueryItem(u"before_id"_s) || sent.hasQueryItem(u"content_type"_s));
    EXPECT_FALSE(shown(page, u"imSearchHint"_s));

    // "See you then 👋": the capitals find the lower-case letters, drawn highlighted.
    ASSERT_TRUE(hitTexts(page).contains(u"See you then 👋"_s)) << hitTexts(page).join(u" | "_s).toStdString();
    ASSERT_TRUE(shown(page, u"imSearchResults"_s));
    im::ImChatSearchHitRow *row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (row = qobject_cast<im::ImChatSearchHitRow *>(page->results()->rowWidget(0))) != nullptr; }, 3000));
    const qsizetype hit = row->text().indexOf(u"See"_s);
    ASSERT_GE(hit, 0);
    EXPECT_TRUE(row->highlights().contains(im::ImTextRange{int(hit), 3})) << row->text().toStdString();
    EXPECT_FALSE(row->time().isEmpty());

    // Enter searches at once; a keyword without hits says so.
    field()->setText(u"zzqq"_s);
    QTest::keyClick(field(), Qt::Key_Return);
    ASSERT_TRUE(waitSettled(page, 2));
    EXPECT_TRUE(shown(page, u"imSearchEmpty"_s));
    debounce(); // the timer the typing started was stopped by the submit
    vt::ScreensHarness::settle();
    EXPECT_EQ(page->session()->requestsStarted(), 2);
}

TEST_F(ImChatSearchTest, AChipAloneListsItsTypePageByPage)
{
    // 45 pictures and 2 videos from bob, besides the seeded picture.
    for (int i = 0; i < 45; ++i)
        vt::waitFor(service->sendImMessageAs(vt::kBob.id, vt::kAliceBobChat, u"{\"url\":\"/media/seed/p%1.png\"}"_s.arg(i), u"image"_s));
    for (int i = 0; i < 2; ++i)
        vt::waitFor(service->sendImMessageAs(vt::kBob.id, vt::kAliceBobChat, u"{\"url\":\"/media/seed/v%1.mp4\"}"_s.arg(i), u"video"_s));
    const QList<QJsonObject> stored = vt::waitFor(service->storedImMessages(vt::kAliceBobChat));
    const int pictures = int(std::count_if(stored.cbegin(), stored.cend(),
                                           [](const QJsonObject &m) { return m.value(u"content_type"_s) == u"image"_s; }));
    start();
    ImChatSearchPage *page = openSearch();
    ASSERT_NE(page, nullptr);
    vt::ScreensHarness::click(page->findChild<QWidget *>(u"imSearchFilter:图片"_s));
    ASSERT_TRUE(waitSettled(page, 1));
    EXPECT_EQ(page->session()->results().size(), 20);
    EXPECT_TRUE(page->session()->hasMore());
    QUrlQuery sent = searches().constLast();
    EXPECT_EQ(sent.queryItemValue(u"content_type"_s), u"image"_s);
    EXPECT_FALSE(sent.hasQueryItem(u"q"_s));
    // An image hit reads its label and its JSON content.
    EXPECT_EQ(im::imChatSearchHitText(page->session()->results().constFirst()),
              u"[图片] {\"url\":\"/media/seed/p44.png\"}"_s);
    // The selected chip does nothing.
    vt::ScreensHarness::click(page->findChild<QWidget *>(u"imSearchFilter:图片"_s));
    vt::ScreensHarness::settle();
    EXPECT_EQ(page->session()->requestsStarted(), 1);

    // Scrolling to the end loads the next pages, each below the last id shown.
    int expectedRequests = 1;
    while (page->session()->hasMore()) {
        const qint64 lastId = page->session()->results().constLast().id;
        page->results()->jumpToEnd();
        ++expectedRequests;
        ASSERT_TRUE(waitSettled(page, expectedRequests)) << page->session()->requestsStarted();
        sent = searches().constLast();
        EXPECT_EQ(sent.queryItemValue(u"before_id"_s), QString::number(lastId));
        EXPECT_EQ(sent.queryItemValue(u"content_type"_s), u"image"_s);
    }
    EXPECT_EQ(page->session()->results().size(), pictures);
    EXPECT_EQ(expectedRequests, (pictures + 19) / 20);
    QList<qint64> ids;
    for (const im::ImMessage &message : page->session()->results())
        ids.append(message.id);
    EXPECT_TRUE(std::is_sorted(ids.crbegin(), ids.crend())) << "newest first, no repeats";
    EXPECT_EQ(QSet<qint64>(ids.cbegin(), ids.cend()).size(), ids.size());

    // A group of kinds: pictures and videos together.
    vt::ScreensHarness::click(page->findChild<QWidget *>(u"imSearchFilter:图与视频"_s));
    ASSERT_TRUE(waitSettled(page, expectedRequests + 1));
    EXPECT_EQ(searches().constLast().queryItemValue(u"content_type"_s), u"image_video"_s);
    EXPECT_EQ(page->session()->results().constFirst().contentType, u"video"_s);

    // Back to "全部" with an empty field: nothing, and the hint again.
    vt::ScreensHarness::click(page->findChild<QWidget *>(u"imSearchFilter:全部"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->session()->results().isEmpty(); }, 3000));
    EXPECT_FALSE(page->session()->hasMore());
    EXPECT_FALSE(page->session()->nextBeforeId().has_value());
    EXPECT_TRUE(shown(page, u"imSearchHint"_s));
    EXPECT_EQ(page->session()->requestsStarted(), expectedRequests + 1);
}

TEST_F(ImChatSearchTest, AnOlderAnswerNeverReplacesANewerOneAndAFailureIsTold)
{
    start();
    ImChatSearchPage *page = openSearch();
    ASSERT_NE(page, nullptr);
    // The first search is answered late.
    vt::waitFor(service->addRule(vt::delayRule(u"/im/messages/search"_s, "GET", 1500ms)));
    typeText(field(), u"a"_s);
    debounce();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->session()->requestsStarted() == 1; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return searches().size() == 1; }, 3000));
    QElapsedTimer sinceHeld;
    sinceHeld.start();
    field()->setText(u"thank"_s);
    debounce();
    ASSERT_TRUE(waitSettled(page, 2));
    const QStringList newer = hitTexts(page);
    ASSERT_FALSE(newer.isEmpty());
    // The first answer arrives afterwards and is dropped. The service holds it 1.5 s from when it took it;
    // once that has passed (with a margin for a late timer), a later request's answer comes after it,
    // which has then been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sinceHeld.elapsed() > 1600; }, 5000));
    harness->afterEarlierRequests();
    EXPECT_EQ(hitTexts(page).join(u" | "_s), newer.join(u" | "_s));
    for (const QString &text : hitTexts(page))
        EXPECT_TRUE(text.contains(u"thank"_s, Qt::CaseInsensitive)) << text.toStdString();

    // A failed search shows its text in place of results.
    vt::waitFor(service->addRule(vt::failingRule(u"/im/messages/search"_s, "GET", 500)));
    field()->setText(u"see"_s);
    QTest::keyClick(field(), Qt::Key_Return);
    ASSERT_TRUE(waitSettled(page, 3));
    EXPECT_TRUE(shown(page, u"imSearchError"_s));
    EXPECT_EQ(page->findChild<design::StyledLabel *>(u"imSearchError"_s)->text(), u"搜索失败，请检查网络后重试"_s);
    EXPECT_TRUE(page->session()->results().isEmpty());
}

// Also leaves a picture of the results in $VELMORA_SCREENSHOT_DIR when that is set; under Xvfb with the
// xcb platform it is docs/screenshots/im/chat-search-zh.png:
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb VELMORA_SCREENSHOT_DIR=<dir>
//     build/tests/features/screens/im_chat_search_test --gtest_filter='*AHitReopens*'
TEST_F(ImChatSearchTest, AHitReopensTheChatAtItsMessageInPlaceOfTheSearch)
{
    vt::ScreensHarness &h = start();
    ImChatSearchPage *page = openSearch(u"/im/chat/101/search?title=Bob%20Li"_s);
    ASSERT_NE(page, nullptr);
    const int depth = h.router().depth();
    typeText(field(), u"the"_s);
    debounce();
    ASSERT_TRUE(waitSettled(page, 1));
    ASSERT_FALSE(page->session()->results().isEmpty());
    if (const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QTest::qWait(300);
        QWidget *window = h.entry->window();
        QPixmap shot = QGuiApplication::platformName() == u"xcb"_s ? window->screen()->grabWindow(window->winId())
                                                                   : window->grab();
        EXPECT_TRUE(shot.save(QDir(dir).filePath(u"chat-search-zh.png"_s)));
    }
    const qint64 messageId = page->session()->results().constFirst().id;
    QWidget *row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (row = page->results()->rowWidget(0)) != nullptr; }, 3000));
    vt::ScreensHarness::click(row);
    ASSERT_TRUE(h.waitForRoute(u"imChat"_s));
    EXPECT_EQ(h.location(), u"/im/chat/101?title=Bob%20Li&anchor=%1"_s.arg(messageId));
    EXPECT_EQ(h.router().depth(), depth) << "replaced, not pushed";
    auto *chat = h.pageAs<im::ImChatPage>();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->session()->view().anchorKey, u"id_%1"_s.arg(messageId));
}

} // namespace
} // namespace velmora

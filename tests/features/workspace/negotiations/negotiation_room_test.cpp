// The negotiation room's local chat: seeding, the composer, the plus panel with its pickers (faked),
// the size texts of picked files, and the message actions of the long-press sheet.

#include "negotiation_pages_fixture.h"

#include "core/async/time_source.h"
#include "core/platform/platform_exception.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_inputs.h"
#include "features/workspace/application/negotiation_pickers.h"
#include "features/workspace/negotiations/negotiation_room_page.h"
#include "support/manual_time_source.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace velmora::workspace {
namespace {

// Pickers that answer what the test set, and record what they were asked.
class FakePickers final : public NegotiationPickers
{
public:
    // The source is recorded before the camera case throws, so a refused request still shows up in
    // the list. As this is a coroutine, the exception is kept in the task and reaches the caller
    // when it awaits the result, not at the call itself.
    QCoro::Task<std::optional<QString>> pickImage(NegotiationImageSource source) override
    {
        sources.append(source);
        if (source == NegotiationImageSource::camera)
            throw platform::PlatformException(u"camera-unavailable"_s, u"no camera"_s);
        co_return image;
    }
    // An empty list stands for a pick without a choice; filesFail makes the pick throw instead, so
    // a test can tell the two apart.
    QCoro::Task<QList<NegotiationPickedFile>> pickFiles() override
    {
        if (filesFail)
            throw platform::PlatformException(u"file-selection-unavailable"_s, u"none"_s);
        co_return files;
    }

    std::optional<QString> image;
    QList<NegotiationPickedFile> files;
    bool filesFail = false;
    // Kept in the order of asking, with repeats, so a test can compare the whole sequence.
    QList<NegotiationImageSource> sources;
};

class NegotiationRoomTest : public NegotiationPagesTest
{
protected:
    // Replaces the provider before a test opens a room. The members' initialisers have run by the
    // time this body does, so the pointer captured here is already set, and the page and the test
    // share one fake: what a test sets on it later is what the page gets.
    NegotiationRoomTest()
    {
        container.overrideWith(negotiationPickersProvider,
                               state::Provider<std::shared_ptr<NegotiationPickers>>(
                                   [pickers = pickers](state::Ref) -> std::shared_ptr<NegotiationPickers> { return pickers; }));
    }

    // The id goes into the location as it is, so this helper suits ids that need no encoding.
    // Callers check the result for null.
    NegotiationRoomPage *openRoom(const QString &id = u"demo-1"_s)
    {
        return open<NegotiationRoomPage>(u"/negotiations/"_s + id + u"/room"_s);
    }

    // Rows count from 0: the seeded messages are 0 to 3, and the first one added by a test is 4.
    QWidget *row(int index) const { return child(u"negotiationMessage:%1"_s.arg(index)); }
    QString textIn(int index, const char *name) const
    {
        QWidget *r = row(index);
        auto *label = r ? r->findChild<design::StyledLabel *>(QString::fromLatin1(name)) : nullptr;
        return label ? label->text() : u"<none>"_s;
    }
    // Searches the current page at each call and uses the result unchecked, so a room has to be
    // open.
    QPlainTextEdit *editor() const { return child<design::TextArea>(u"negotiationComposer"_s)->editor(); }
    void tapPlus(const char *key) { tap(child(u"negotiationPlus:"_s + QString::fromLatin1(key))); }

    // Holds the bubble of a message for the long-press time and lets go.
    void longPress(int index)
    {
        QWidget *bubble = row(index)->findChild<QWidget *>(u"negotiationBubble"_s);
        ASSERT_NE(bubble, nullptr);
        QTest::mousePress(bubble, Qt::LeftButton, {}, QPoint(10, 10));
        // The hold is measured on the manual clock, so moving it on by 500 ms replaces a real
        // wait. It has to happen between press and release, or the gesture would be a short click.
        time.advance(500ms);
        QTest::mouseRelease(bubble, Qt::LeftButton, {}, QPoint(10, 10));
    }
    // The open long-press sheet's entries.
    QStringList sheetEntries() const
    {
        // The sheet opens after the gesture, so it is waited for. If it does not come, the failure
        // is recorded and an empty list returned, because there is no content to search.
        EXPECT_TRUE(QTest::qWaitFor([&] { return host->count() == 1; }, 2000));
        QStringList titles;
        if (host->count() == 0)
            return titles;
        for (const QWidget *entry : host->topContent()->findChildren<QWidget *>()) {
            // The prefix "sheetEntry:" is 11 characters long, so "sheetEntry:Copy" gives "Copy".
            if (entry->objectName().startsWith(u"sheetEntry:"))
                titles.append(entry->objectName().mid(11));
        }
        return titles;
    }
    void choose(const QString &title)
    {
        // The top sheet is used without a wait, so call sheetEntries() first, which waits for it
        // to open.
        tap(host->topContent()->findChild<QWidget *>(u"sheetEntry:"_s + title));
        ASSERT_TRUE(QTest::qWaitFor([&] { return host->count() == 0; }, 2000));
        ASSERT_TRUE(velmora::testing::runQueuedTurns()); // what the entry does after the sheet's close
    }

    // Declared before useTime, which is built from it; members are destroyed in reverse order, so
    // the clock outlives its user.
    velmora::testing::ManualTimeSource time;
    async::ScopedTimeSource useTime{time};
    std::shared_ptr<FakePickers> pickers = std::make_shared<FakePickers>();
};

TEST_F(NegotiationRoomTest, SeedsFourMessagesOnceInTheLanguageOfThatMomentAndKeepsThem)
{
    NegotiationRoomPage *page = openRoom();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->messageCount(), 4);
    EXPECT_EQ(textIn(0, "negotiationMessageText"), u"Partner attached revised Annex B for your review."_s);
    EXPECT_EQ(textIn(1, "negotiationMessageText"), u"Draft cover screenshot attached for confirmation."_s);
    EXPECT_EQ(textIn(2, "negotiationFileName"), u"Annex_B_v7.pdf"_s);
    EXPECT_EQ(textIn(2, "negotiationFileMeta"), u"PDF · 2.3 MB"_s);
    EXPECT_EQ(textIn(3, "negotiationMessageText"), u"Acknowledged. We will countersign by EOD."_s);
    const QStringList statuses = {textIn(0, "negotiationMessageStatus"), textIn(1, "negotiationMessageStatus"),
                                  textIn(2, "negotiationMessageStatus"), textIn(3, "negotiationMessageStatus")};
    EXPECT_EQ(statuses, (QStringList{u"Delivered"_s, u"Delivered"_s, u"Read"_s, u"Sent"_s}));
    EXPECT_EQ(textIn(0, "negotiationMessageTime"), u"09:18"_s);

    // A switch of language re-texts the page around the messages, not the messages.
    language.use("zh");
    page->retranslate();
    EXPECT_EQ(page->messageCount(), 4);
    EXPECT_EQ(textIn(0, "negotiationMessageText"), u"Partner attached revised Annex B for your review."_s);
    EXPECT_EQ(textIn(2, "negotiationMessageStatus"), u"Read"_s);
    EXPECT_EQ(child<design::StyledLabel>(u"negotiationTyping"_s)->text(), u"正在输入…"_s);
    EXPECT_EQ(child<design::StyledLabel>(u"negotiationTitle"_s)->text(), u"协商 demo-1"_s);

    // Leaving drops what was added; a new room seeds again, now in Chinese.
    editor()->setPlainText(u"later"_s);
    tap(child(u"negotiationSend"_s));
    ASSERT_EQ(page->messageCount(), 5);
    router.pop();
    // The pop takes effect later, so the stack is polled until only home is left.
    ASSERT_TRUE(QTest::qWaitFor([&] { return paths().size() == 1; }, 2000));
    // The old pointer is not used after the pop; the page is a new one.
    page = openRoom();
    ASSERT_NE(page, nullptr);
    // Four and not five: the message sent before leaving was not kept.
    ASSERT_EQ(page->messageCount(), 4);
    EXPECT_EQ(textIn(0, "negotiationMessageText"), u"合作方提交了修订后的附件 B 供您审阅。"_s);
    EXPECT_EQ(textIn(2, "negotiationFileName"), u"附件_B_v7.pdf"_s);
    EXPECT_EQ(textIn(3, "negotiationMessageStatus"), u"已发送"_s);
}

TEST_F(NegotiationRoomTest, SendTrimsAndBlankTextsOfferNoSend)
{
    NegotiationRoomPage *page = openRoom();
    ASSERT_NE(page, nullptr);
    // The button is looked up once and only shown or hidden afterwards, so the pointer serves the
    // whole test.
    QWidget *send = child(u"negotiationSend"_s);
    for (const QString &blank : {u""_s, u"   "_s, u"\n\n"_s, u" \t\n "_s}) {
        editor()->setPlainText(blank);
        // isVisibleTo() asks whether the button would show if the page did, so the answer does not
        // depend on the window being on screen.
        EXPECT_FALSE(send->isVisibleTo(page)) << blank.toStdString();
    }
    editor()->setPlainText(u"  Counter-offer at 4.2%\nsee clause 7  \n"_s);
    ASSERT_TRUE(send->isVisibleTo(page));
    tap(send);
    ASSERT_EQ(page->messageCount(), 5);
    // Only the ends are trimmed; the line break inside the text stays.
    EXPECT_EQ(textIn(4, "negotiationMessageText"), u"Counter-offer at 4.2%\nsee clause 7"_s);
    EXPECT_EQ(textIn(4, "negotiationMessageStatus"), u"Sent"_s);
    // The test does not know the time of sending, so it checks only that the text is a valid HH:mm
    // time.
    EXPECT_TRUE(QTime::fromString(textIn(4, "negotiationMessageTime"), u"HH:mm"_s).isValid());
    EXPECT_EQ(editor()->toPlainText(), QString());
    EXPECT_FALSE(send->isVisibleTo(page));

    // Voice mode hides the field and Send but keeps the text.
    editor()->setPlainText(u"draft"_s);
    tap(child(u"negotiationVoiceToggle"_s));
    EXPECT_TRUE(page->isVoiceInput());
    EXPECT_FALSE(child(u"negotiationComposer"_s)->isVisibleTo(page));
    EXPECT_FALSE(send->isVisibleTo(page));
    EXPECT_TRUE(child(u"negotiationHoldToTalk"_s)->isVisibleTo(page));
    tap(child(u"negotiationVoiceToggle"_s));
    EXPECT_TRUE(child(u"negotiationComposer"_s)->isVisibleTo(page));
    EXPECT_TRUE(send->isVisibleTo(page));
    EXPECT_EQ(editor()->toPlainText(), u"draft"_s);
    // Switching to voice and back sends nothing, so the count is still that of the one text sent.
    EXPECT_EQ(page->messageCount(), 5);
}

TEST_F(NegotiationRoomTest, ThePlusPanelClosesWhenTheFieldTakesTheFocus)
{
    NegotiationRoomPage *page = openRoom();
    ASSERT_NE(page, nullptr);
    // The field gets the focus first, so that opening the panel can be seen to take it away.
    editor()->setFocus();
    tap(child(u"negotiationPlus"_s));
    EXPECT_TRUE(page->isPlusPanelOpen());
    EXPECT_FALSE(editor()->hasFocus());
    // The open flag changes at once but the height gets there over time, so the height is polled,
    // here and when the panel closes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return child(u"negotiationPlusPanel"_s)->height() == 232; }, 2000));
    editor()->setFocus();
    EXPECT_FALSE(page->isPlusPanelOpen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return child(u"negotiationPlusPanel"_s)->height() == 0; }, 2000));
    // Two taps with no wait for the height between them: the second undoes the first.
    tap(child(u"negotiationPlus"_s));
    tap(child(u"negotiationPlus"_s));
    EXPECT_FALSE(page->isPlusPanelOpen());
}

TEST_F(NegotiationRoomTest, PickedImagesAndFilesAreAddedByNameAndFailuresAsTheyShould)
{
    NegotiationRoomPage *page = openRoom();
    ASSERT_NE(page, nullptr);
    // The panel has to be open for the tapPlus calls below.
    tap(child(u"negotiationPlus"_s));
    takeNotices();

    pickers->image = std::nullopt; // cancelled
    tapPlus("album");
    EXPECT_EQ(page->messageCount(), 4);
    pickers->image = u"site-photo.jpg"_s;
    tapPlus("album");
    ASSERT_EQ(page->messageCount(), 5);
    // A picked image appears as its file name, in the same label that holds a written text.
    EXPECT_EQ(textIn(4, "negotiationMessageText"), u"site-photo.jpg"_s);
    tapPlus("camera");
    EXPECT_EQ(page->messageCount(), 5);
    EXPECT_EQ(pickers->sources, (QList{NegotiationImageSource::gallery, NegotiationImageSource::gallery,
                                       NegotiationImageSource::camera}));
    // The refused camera gives this single notice; the cancelled and the successful album pick
    // give none.
    EXPECT_EQ(takeNotices(), QStringList{u"Feature coming soon (demo)"_s});

    pickers->files = {};
    tapPlus("file");
    pickers->filesFail = true;
    tapPlus("file");
    // One check covers both the empty pick and the failed one.
    EXPECT_EQ(page->messageCount(), 5);
    EXPECT_TRUE(takeNotices().isEmpty()) << "a failed file pick is not reported";
    pickers->filesFail = false;

    // The unit is chosen from the byte count before rounding: 1048575 is one byte short of a
    // megabyte, so it stays in KB and rounds to "1024.0 KB". A half rounds up, as 1280 / 1024 =
    // 1.25 gives "1.3 KB", and MB is the largest unit, so 5 * 2^30 bytes read "5120.0 MB".
    const struct
    {
        qint64 bytes;
        QString text;
    } sizes[] = {{0, u"0 B"_s},           {1023, u"1023 B"_s},          {1024, u"1.0 KB"_s},
                 {1280, u"1.3 KB"_s},     {1536, u"1.5 KB"_s},          {1048576, u"1.0 MB"_s},
                 {1048575, u"1024.0 KB"_s}, {5LL << 30, u"5120.0 MB"_s}};
    for (const auto &size : sizes) {
        // Two files are picked but only the first becomes a message: the last row has to be
        // terms.docx, not second.pdf.
        pickers->files = {{u"terms.docx"_s, size.bytes}, {u"second.pdf"_s, 1}};
        tapPlus("file");
        const int last = page->messageCount() - 1;
        EXPECT_EQ(textIn(last, "negotiationFileName"), u"terms.docx"_s);
        EXPECT_EQ(textIn(last, "negotiationFileMeta"), size.text) << size.bytes;
    }
    EXPECT_TRUE(page->isPlusPanelOpen()) << "the panel stays open after an action";

    tapPlus("location");
    tapPlus("template");
    EXPECT_EQ(takeNotices(), (QStringList{u"Opened Location (demo)"_s, u"Opened Template phrase (demo)"_s}));
    language.use("zh");
    page->retranslate();
    tapPlus("card");
    EXPECT_EQ(takeNotices(), QStringList{u"已打开「名片」（演示）"_s});
}

TEST_F(NegotiationRoomTest, TheLongPressSheetOffersRecallOnlyForOwnMessagesAndDoesWhatItSays)
{
    NegotiationRoomPage *page = openRoom();
    ASSERT_NE(page, nullptr);
    takeNotices();
    // Message 0 is the partner's, so its sheet has no Recall entry.
    longPress(0);
    EXPECT_EQ(sheetEntries(), (QStringList{u"Copy"_s, u"Forward"_s, u"Reply"_s, u"Delete"_s}));
    host->handleBack(); // dismissed: nothing happens
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->count() == 0; }, 2000));
    EXPECT_TRUE(takeNotices().isEmpty());

    const struct
    {
        int message;
        QString entry;
        QString notice;
        QString copied; // empty: the clipboard keeps what it had
    } outcomes[] = {
        {3, u"Copy"_s, u"Copied"_s, u"Acknowledged. We will countersign by EOD."_s},
        {2, u"Copy"_s, u"Copied"_s, u"Annex_B_v7.pdf"_s},
        {1, u"Copy"_s, u"Copied"_s, u"Draft cover screenshot attached for confirmation."_s},
        {3, u"Forward"_s, u"Forward panel coming soon"_s, {}},
        {3, u"Reply"_s, u"Reply mode coming soon"_s, {}},
        {3, u"Recall"_s, u"Recall request sent (demo)"_s, {}},
        {3, u"Delete"_s, u"Feature coming soon (demo)"_s, {}},
    };
    // Copy takes the text of a written message and the file name of a file message, as the row for
    // message 2 shows. The other entries give a notice and leave the clipboard and the messages
    // alone.
    for (const auto &outcome : outcomes) {
        SCOPED_TRACE(outcome.entry.toStdString());
        // Set anew in each round, so that text copied in an earlier round cannot pass for this
        // round's result.
        QGuiApplication::clipboard()->setText(u"before"_s);
        longPress(outcome.message);
        if (outcome.message == 3) {
            EXPECT_EQ(sheetEntries(), (QStringList{u"Copy"_s, u"Forward"_s, u"Reply"_s, u"Recall"_s, u"Delete"_s}));
        } else {
            // The call matters beyond its check: it waits for the sheet that choose() needs to be
            // open.
            EXPECT_FALSE(sheetEntries().isEmpty());
        }
        choose(outcome.entry);
        // The whole list is compared, so a second notice would fail as well as a wrong one.
        EXPECT_EQ(takeNotices(), QStringList{outcome.notice});
        EXPECT_EQ(QGuiApplication::clipboard()->text(), outcome.copied.isEmpty() ? u"before"_s : outcome.copied);
        EXPECT_EQ(page->messageCount(), 4) << "nothing is removed";
        EXPECT_EQ(textIn(3, "negotiationMessageText"), u"Acknowledged. We will countersign by EOD."_s);
    }
}

} // namespace
} // namespace velmora::workspace

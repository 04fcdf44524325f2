// The rows of the conversation list: bubble geometry and colours, captions and the read label, the
// bodies' sizes, plain text, gestures, and the list's keyed updates and scrolling with real rows.

#include "core/async/delay.h"
#include "design_system/components/network_image.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/theme_button.h"
#include "design_system/components/virtual_list_view.h"
#include "design_system/utils/image_cache.h"
#include "design_system/utils/image_loader.h"
#include "design_system/widget_test_helpers.h"
#include "features/im/widgets/im_attachment_bodies.h"
#include "features/im/widgets/im_audio_message_tile.h"
#include "features/im/widgets/im_chat_list_view.h"
#include "features/im/widgets/im_chat_network_image_tile.h"
#include "features/im/widgets/im_chat_notice_rows.h"
#include "features/im/widgets/im_contact_card_bubble.h"
#include "features/im/widgets/im_message_row.h"
#include "features/im/widgets/im_reply_body.h"
#include "features/im/widgets/im_text_bodies.h"
#include "features/im/widgets/im_video_placeholder.h"
#include "im_chat_row_fixture.h"
#include "support/manual_time_source.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velmora;
using namespace velmora::im;
using velmora::im::testing::everyRowKind;
using velmora::im::testing::messageRow;
using velmora::testing::flushEvents;
using velmora::testing::sendMouse;
using velmora::testing::waitUntil;

namespace {

// Encodes a plain picture. The tests depend on its size alone: {1000, 100} decodes to an aspect
// ratio of 10.
QByteArray png(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xFF8FB3E8));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Serves prepared pictures once the manual clock has moved 100 ms; anything else fails.
class PictureLoader : public design::ImageLoader
{
public:
    // The address is taken by value, so the coroutine holds its own copy while it is suspended.
    // The delay runs on the fixture's manual clock, which keeps a picture loading until a test
    // calls time.advance(100ms).
    QCoro::Task<QByteArray> fetch(QUrl url, qint64) override
    {
        co_await async::delay(100ms);
        // value() gives an empty array for an address that was not inserted, and that becomes the
        // exception which puts the tile in its failed state.
        const QByteArray body = bodies.value(url.toString());
        if (body.isEmpty())
            throw std::runtime_error("missing");
        co_return body;
    }
    // Keyed by the whole address as text, so an entry must match the row's mediaUrl exactly.
    QHash<QString, QByteArray> bodies;
};

class ImChatRowsTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        design::ImageCache::instance().clear();
        // Ten times as wide as high, far from square, so a tile that takes the picture's
        // proportions differs clearly from the square it starts as.
        loader->bodies.insert(QStringLiteral("https://cdn.example.test/photo.png"), png({1000, 100}));
        design::setDefaultImageLoader(loader);
        // The tests treat the window's height as the screen height that limits media; one of them
        // lowers it to 200 to reach the minimum.
        window.resize(414, 800);
    }
    void TearDown() override
    {
        // The order matters: pending delays end first, then the events they posted are handled,
        // and the loader is taken away last.
        time.advance(100ms); // lets every fetch finish, so none is left for the next test to join
        flushEvents();
        design::setDefaultImageLoader(nullptr);
    }

    // A row of the given model in a window 414 x 800.
    ImMessageRow *row(const ImChatRow &model, int width = 414)
    {
        // The row is made for the model's body kind and then bound, and its height is asked for
        // after that because it depends on the bound content. The window owns the row, so rows
        // from several calls lie on top of one another at the origin and live until the fixture is
        // destroyed; callers need not delete them.
        auto *row = new ImMessageRow(model.body, &window);
        row->bind(model);
        row->setGeometry(0, 0, width, row->heightForWidth(width));
        row->show();
        window.show();
        return row;
    }
    // What is left between the side paddings: 414 - 2 * 16 = 382. A bubble may take 78% of that,
    // cut to whole pixels: 382 * 0.78 = 297.96, so 297.
    static int available(int width) { return width - 2 * ImMessageRow::kSidePadding; }

    // Declared before useTime, which refers to it, and so destroyed after it. The window comes
    // last in this group and is destroyed first, while the clock and the loader its rows may still
    // use are alive.
    velmora::testing::ManualTimeSource time;
    async::ScopedTimeSource useTime{time};
    std::shared_ptr<PictureLoader> loader = std::make_shared<PictureLoader>();
    QWidget window;
};

TEST_F(ImChatRowsTest, BubblesStayWithin78PercentOnTheSendersSideWithTheTailCornerThere)
{
    // The tests pick rows from the fixture by position: 2 has markup typed as text, 3 mentions, 4
    // a long text, 5 a meeting button, 6 a reply, 8 a recalled message, 9 a picture, 10 a video,
    // 11 audio, 13 a location, 14 a contact card, 15 and 16 notices. A row inserted before these
    // shifts the indices used throughout.
    const QList<ImChatRow> rows = everyRowKind();
    const ImChatRow longText = rows[4];
    for (int width : {414, 300, 200}) {
        ImMessageRow *wide = row(longText, width);
        // The limits are 297, 209 and 131 px: for a width of 300 that is 268 * 0.78 = 209.04, cut
        // to 209. The cast must truncate as the row does, or the comparison is off by one.
        EXPECT_EQ(wide->bubbleRect().width(), int(available(width) * 0.78)) << width << ": a long text fills the limit";
        EXPECT_EQ(wide->bubbleRect().left(), 16) << "others' rows sit on the left, 16 px in";
    }
    struct Case
    {
        bool mine;
        QColor colour;
        std::array<qreal, 4> radii; // top-left, top-right, bottom-right, bottom-left
    };
    // The tail is the corner with radius 4 in place of 20: bottom right for one's own messages,
    // bottom left for others'.
    const Case cases[] = {
        {true, QColor(0xFF246BFD), {20, 20, 4, 20}},
        {false, QColor(0xFFF1F3F5), {20, 20, 20, 4}},
    };
    for (const Case &c : cases) {
        ImMessageRow *r = row(messageRow(QStringLiteral("k"), c.mine, ImBubbleBodyKind::text, QStringLiteral("短")));
        EXPECT_EQ(r->bubbleColor(), c.colour) << c.mine;
        EXPECT_EQ(r->cornerRadii(), c.radii) << c.mine;
        const QRect bubble = r->bubbleRect();
        // QRect::right() is the last pixel inside, hence the + 1 for the edge. For one's own row
        // the edge lies at 414 - 16 = 398.
        EXPECT_EQ(c.mine ? bubble.right() + 1 : bubble.left(), c.mine ? 414 - ImMessageRow::kSidePadding : ImMessageRow::kSidePadding);
        EXPECT_LT(bubble.width(), 100) << "a short text gets a small bubble";
        // The text starts 10 px down and 16 px in from the bubble's corner, and the row is 12 px
        // higher than its bubble. Changing any of these moves the rows below in the list.
        EXPECT_EQ(r->body()->geometry().top() - bubble.top(), 10);
        EXPECT_EQ(r->body()->geometry().left() - bubble.left(), 16);
        EXPECT_EQ(r->height(), bubble.height() + 12);
    }
    // Media rows draw no bubble.
    ImMessageRow *picture = row(rows[9]);
    // Without a bubble the body itself has to reach the edge of the side padding, so its geometry
    // is checked in place of the bubble's.
    EXPECT_EQ(picture->cornerRadii(), (std::array<qreal, 4>{0, 0, 0, 0}));
    EXPECT_EQ(picture->body()->geometry().right() + 1, 414 - ImMessageRow::kSidePadding) << "mine: on the right";
}

TEST_F(ImChatRowsTest, CaptionsAndTheReadLabelFollowTheRowsFlags)
{
    struct Case
    {
        const char *name;
        bool pending, localReplay, failed;
        QString readLabel;
        QStringList expected;
    };
    const QStringList none;
    // Each case sets one flag or label and leaves the others off, so a caption in the result can
    // come from nothing else. The order in which several captions would appear is not covered.
    const Case cases[] = {
        {"confirmed", false, false, false, {}, none},
        {"pending", true, false, false, {}, {QStringLiteral("发送中...")}},
        {"replay", false, true, false, {}, {QStringLiteral("本地回放")}},
        {"failed", false, false, true, {}, {QStringLiteral("发送失败，长按可重试或复制")}},
        {"read", false, false, false, QStringLiteral("已读"), {QStringLiteral("已读")}},
        {"unread", false, false, false, QStringLiteral("未读"), {QStringLiteral("未读")}},
    };
    for (const Case &c : cases) {
        ImChatRow model = messageRow(QStringLiteral("k"), true, ImBubbleBodyKind::text, QStringLiteral("你好"));
        model.pending = c.pending;
        model.localReplay = c.localReplay;
        model.failed = c.failed;
        model.readLabel = c.readLabel;
        ImMessageRow *r = row(model);
        EXPECT_EQ(r->captions(), c.expected) << c.name;
        if (!c.expected.isEmpty()) {
            // A body 20 high needs a bubble above 44. Body, padding and gap alone would not exceed
            // that, so the caption must add height of its own.
            EXPECT_GT(r->bubbleRect().height(), r->body()->height() + 20 + 4) << c.name << ": the caption sits in the bubble";
        }
    }

    // In a list of every kind, exactly one row carries a read label.
    ImChatListView list;
    // High enough for the whole fixture to be built. A row outside the built range has no widget,
    // and the assertion in the loop would stop on it.
    list.resize(414, 6000);
    list.show();
    list.setRows(everyRowKind());
    int labelled = 0;
    for (int i = 0; i < list.rows().size(); ++i) {
        auto *r = qobject_cast<ImMessageRow *>(list.rowWidget(i));
        ASSERT_TRUE(r || qobject_cast<ImChatNoticeRow *>(list.rowWidget(i))) << i;
        // The cast gives null for a notice row, so r is tested before its captions are read.
        if (r && (r->captions().contains(QStringLiteral("已读")) || r->captions().contains(QStringLiteral("未读"))))
            ++labelled;
    }
    EXPECT_EQ(labelled, 1);
}

TEST_F(ImChatRowsTest, PeerTextIsShownAsTypedWithMentionsFromRanges)
{
    const QList<ImChatRow> rows = everyRowKind();
    // The cast is unchecked and relies on the fixture's row 2 having a text body; reordering the
    // fixture would make it invalid rather than fail an expectation.
    auto *markup = static_cast<ImTextBody *>(row(rows[2])->body());
    const QTextDocument *doc = markup->textView()->document();
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("<b>x</b> 收到"));
    // Walks the runs of equal format in the first block, which holds the whole text because it is
    // a single line. Had "<b>" been read as markup, the run for "x" would have weight 700 and the
    // tags would be gone from the plain text.
    for (QTextBlock::iterator it = doc->begin().begin(); !it.atEnd(); ++it)
        EXPECT_LT(it.fragment().charFormat().fontWeight(), 700) << "no markup is read";
    EXPECT_TRUE(markup->textView()->textInteractionFlags() & Qt::TextSelectableByMouse);

    auto *mention = static_cast<ImTextBody *>(row(rows[3])->body());
    // Positions 0 and 11 lie inside the row's two mentions and 6 lies between them, so the bold
    // style must both start and stop at the given ranges.
    EXPECT_EQ(mention->textView()->styleAt(0).weight, 700);
    EXPECT_EQ(mention->textView()->styleAt(0).color, QColor(0xFF246BFD));
    EXPECT_EQ(mention->textView()->styleAt(6).weight, 400);
    EXPECT_EQ(mention->textView()->styleAt(11).weight, 700);
    ImChatRow mine = rows[3];
    // One's own bubble is filled with the same blue that mentions have in others' messages. A
    // mention kept in that colour would vanish on it, so it turns white.
    mine.mine = true;
    EXPECT_EQ(static_cast<ImTextBody *>(row(mine)->body())->textView()->styleAt(0).color, QColor(Qt::white));

    // A recalled message is italic and cannot be selected.
    ImMessageRow *recall = row(rows[8]);
    // The recalled text uses a different body class with no SelectableText in it, which is what
    // rules out selecting it.
    EXPECT_NE(qobject_cast<ImPlainBody *>(recall->body()), nullptr);
    EXPECT_TRUE(recall->body()->findChildren<design::SelectableText *>().isEmpty());

    // The meeting button shows only where the row has one.
    EXPECT_FALSE(static_cast<ImTextBody *>(row(rows[5])->body())->joinButton()->isHidden());
    EXPECT_TRUE(markup->joinButton()->isHidden());
}

TEST_F(ImChatRowsTest, ATextIsAsWideAsItsWidestLineUpToTheWidthItMayTake)
{
    // One layout at the offered width gives what the natural width and a second layout gave.
    const QString texts[] = {
        QStringLiteral("短"),
        QStringLiteral("A sentence long enough to wrap inside any bubble of a phone-sized window, and then some more."),
        QStringLiteral("two\nlines, the second one longer than the first"),
        QString(5000, u'x'),
        QStringLiteral("中文消息会在任意两个字之间换行，所以它总是占满气泡的宽度。"),
    };
    // One widget serves all the cases, so each measurement has to start from newly set content.
    design::SelectableText text;
    for (const QString &content : texts) {
        // 60 px forces wrapping in the long texts, while 1000 px leaves room for the shorter ones
        // to keep their natural width. This reaches both sides of the minimum below.
        for (int maxWidth : {60, 240, 1000}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(content.left(20)).arg(maxWidth).toStdString());
            text.setContent(content, imBodyLook(false, true).body);
            const QSize size = text.sizeForMaxWidth(maxWidth);
            text.setContent(content, imBodyLook(false, true).body); // nothing kept from the first
            // The reference result, found in two steps. A text 250 px wide by nature stays at 250
            // when offered 1000 and takes 60 when offered 60; the height is then that of the text
            // wrapped at the chosen width.
            const int width = std::min(maxWidth, text.naturalWidth());
            EXPECT_EQ(size, QSize(width, text.heightForWidth(width)));
        }
    }
}

TEST_F(ImChatRowsTest, AnUnbrokenTextOfAnyLengthWrapsInTheBubbleLaysOutItsStartAndCopiesWhole)
{
    ImChatRow model = everyRowKind()[2];
    // The mention ranges belong to the text that is about to be replaced.
    model.mentions.clear();
    model.text = QString(100'000, u'x');
    ImMessageRow *huge = row(model);
    design::SelectableText *text = static_cast<ImTextBody *>(huge->body())->textView();
    // Only the start is laid out, followed by the mark of the rest; it wraps within the bubble.
    EXPECT_EQ(text->shownLength(), design::SelectableText::kMaxShownCharacters);
    EXPECT_EQ(text->document()->characterCount(), design::SelectableText::kMaxShownCharacters + 2); // "…", end
    EXPECT_TRUE(text->document()->toPlainText().endsWith(QStringLiteral("x…")));
    EXPECT_LE(huge->body()->width(), available(414));
    // A text without a single break point stays on one line unless it is broken between letters.
    // More than twenty line heights show that it wrapped.
    EXPECT_GT(huge->height(), 20 * QFontMetrics(text->font()).lineSpacing());
    // text() still gives the full message, although the document holds its start and the mark.
    EXPECT_EQ(text->text(), model.text);

    // A selection that reaches the mark copies the whole rest; one before it copies itself.
    text->selectAll();
    text->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), model.text);
    QTextCursor part(text->document());
    // Positions 10 to 20 end well before the mark, so ten letters are expected and nothing of the
    // hidden rest.
    part.setPosition(10);
    part.setPosition(20, QTextCursor::KeepAnchor);
    text->setTextCursor(part);
    text->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString(10, u'x'));
    // The mark stands at position kMaxShownCharacters, so this selection covers the last five
    // letters shown and the mark. The mark stands for all the letters not laid out, which gives 5
    // + (100,000 - kMaxShownCharacters) copied.
    part.setPosition(design::SelectableText::kMaxShownCharacters - 5);
    part.setPosition(design::SelectableText::kMaxShownCharacters + 1, QTextCursor::KeepAnchor);
    text->setTextCursor(part);
    text->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text().size(), model.text.size() - design::SelectableText::kMaxShownCharacters + 5);

    // A short text is shown whole, without the mark.
    model.text = QStringLiteral("短");
    // Guards against a mark being added to text that was not cut.
    EXPECT_EQ(static_cast<ImTextBody *>(row(model)->body())->textView()->document()->toPlainText(), QStringLiteral("短"));
}

// Joined emoji and long clusters cost a hundred times what letters do to shape: 10,000 units of them
// took most of a second to show. Only a start of them is laid out (a tenth of that, measured), and the
// whole text is still copied.
TEST_F(ImChatRowsTest, JoinedEmojiAndLongClustersLayOutOnlyTheirStart)
{
    // Appends whole units, so the text never ends inside an emoji and may exceed the length asked
    // for. The length counts UTF-16 units: a woman and a joiner take 3, so 40,000 needs 13,334
    // copies and gives 40,002.
    const auto repeated = [](const QString &unit, qsizetype units) {
        QString text;
        while (text.size() < units)
            text += unit;
        return text;
    };
    struct Case
    {
        const char *what;
        QString text;
        // An upper bound and not the exact length, since the cut may have to move back to a place
        // where no character is split.
        qsizetype mostShown;
    };
    // Joined emoji and stacked marks get the tight limits, 400 or the cluster limit. Plain emoji
    // and accented letters must stay within the ordinary character limit, although they too are
    // not simple ASCII.
    const Case cases[] = {
        {"one chain of joined emoji", repeated(QStringLiteral("👩\u200D"), 40'000), design::SelectableText::kMaxShownClusterUnits},
        {"family emoji", repeated(QStringLiteral("👨‍👩‍👧‍👦"), 40'000), 400},
        {"a letter under marks", QStringLiteral("a") + QString(40'000, QChar(0x0301)), design::SelectableText::kMaxShownClusterUnits},
        {"emoji without joiners", repeated(QStringLiteral("😀"), 40'000), design::SelectableText::kMaxShownCharacters},
        {"accented letters", repeated(QStringLiteral("ế"), 40'000), design::SelectableText::kMaxShownCharacters},
    };
    ImChatRow model = everyRowKind()[2];
    model.mentions.clear();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        model.text = c.text;
        design::SelectableText *text = static_cast<ImTextBody *>(row(model)->body())->textView();
        EXPECT_LE(text->shownLength(), c.mostShown);
        // A letter under 40,000 marks is one single cluster. Moving the cut back to the start of
        // that cluster would leave nothing to show, so an empty result has to be ruled out.
        EXPECT_GT(text->shownLength(), 0);
        // Drops the mark and looks at the last unit before it. An emoji such as 😀 is a surrogate
        // pair, and a cut between its halves would leave a lone high surrogate there.
        EXPECT_FALSE(text->document()->toPlainText().chopped(1).back().isHighSurrogate());
        EXPECT_TRUE(text->document()->toPlainText().endsWith(QStringLiteral("…")));
        text->selectAll();
        text->copy();
        // Compares with the source text, so the hidden rest must come back unchanged, joiners and
        // marks included.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.text);
    }
    // Thirty family emoji in a message are shown whole.
    model.text = repeated(QStringLiteral("👨‍👩‍👧"), 8 * 30);
    EXPECT_EQ(static_cast<ImTextBody *>(row(model)->body())->textView()->shownLength(), model.text.size());
}

// Every line is a layout of its own: 10,000 line breaks took 84 to 152 ms to show. Only the first
// lines are laid out, whatever the break ("\r\n" counts once), and the whole text is still copied,
// also from a position after a "\r\n".
TEST_F(ImChatRowsTest, ManyLinesLayOutOnlyTheirFirstLinesAndCopyWhole)
{
    struct Case
    {
        const char *what;
        QString lineBreak;
    };
    // The separators are all characters that make a text document start a new line. They differ in
    // length: "\r\n" takes two units of the message and the others one.
    const Case cases[] = {
        {"line feeds", QStringLiteral("\n")},
        {"carriage returns and line feeds", QStringLiteral("\r\n")},
        {"carriage returns", QStringLiteral("\r")},
        {"line separators", QString(QChar::LineSeparator)},
        {"paragraph separators", QString(QChar::ParagraphSeparator)},
    };
    ImChatRow model = everyRowKind()[2];
    model.mentions.clear();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // With its break the line has 5 units, or 6 with "\r\n". The expected lengths below use
        // line.size() so that they hold for both.
        const QString line = QStringLiteral("line") + c.lineBreak;
        model.text = line.repeated(10'000);
        design::SelectableText *text = static_cast<ImTextBody *>(row(model)->body())->textView();
        // Cut before the break that would begin one line too many.
        EXPECT_EQ(text->shownLength(), (design::SelectableText::kMaxShownLines - 1) * line.size() + 4);
        EXPECT_TRUE(text->document()->toPlainText().endsWith(QStringLiteral("line…")));
        QTextCursor rest(text->document());
        // The document stores a break as one character, so the second line starts at 5 for each
        // kind of break. In the message it starts at 6 after "\r\n". Copying has to translate
        // between the two, or the copied text would begin one unit off.
        rest.setPosition(5); // the second line
        rest.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        text->setTextCursor(rest);
        text->copy();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), model.text.mid(line.size()));
    }
    // A message of as many lines as are shown is shown whole.
    model.text = QStringLiteral("line\n").repeated(design::SelectableText::kMaxShownLines - 1) + QStringLiteral("end");
    EXPECT_EQ(static_cast<ImTextBody *>(row(model)->body())->textView()->shownLength(), model.text.size());
}

TEST_F(ImChatRowsTest, ImageTilesTakeThePicturesProportionsWithinTheLimits)
{
    struct Case
    {
        const char *name;
        qreal aspect, available, screen;
        QSizeF expected;
    };
    // The height limit works out at 44% of the screen: 352 of 800 and 220 of 500. A square takes
    // 300 on the high screen and 220 on the low one. The panorama would be 300 / 10 = 30 high and
    // is raised to 72. The tall picture would be 352 * 0.1 = 35.2 wide and is raised to 72. A
    // ratio of 0 must not reach a division.
    const Case cases[] = {
        {"square before decoding", 1, 300, 800, {300, 300}},
        {"square under a low screen", 1, 300, 500, {220, 220}},
        {"panorama", 10, 300, 800, {300, 72}},
        {"tall", 0.1, 300, 800, {72, 352}},
        {"no ratio counts as square", 0, 200, 800, {200, 200}},
    };
    for (const Case &c : cases) {
        const QSizeF size = ImChatNetworkImageTile::tileSize(c.aspect, c.available, c.screen);
        // The sizes are computed in floating point, so they are compared with a small tolerance.
        EXPECT_NEAR(size.width(), c.expected.width(), 0.01) << c.name;
        EXPECT_NEAR(size.height(), c.expected.height(), 0.01) << c.name;
    }

    // In a row: square until the picture (1000 x 100) is decoded, then its proportions.
    ImMessageRow *picture = row(everyRowKind()[9]);
    auto *tile = static_cast<ImChatNetworkImageTile *>(picture->body());
    // 297 px, below the height limit of 352 for this window, so the waiting square is as large as
    // the bubble may be wide.
    const int bubbleMax = int(available(414) * 0.78);
    EXPECT_EQ(tile->size(), QSize(bubbleMax, bubbleMax));
    // Ends the loader's delay. The picture still has to be delivered and decoded, so the state is
    // waited for and the pending layout events are then flushed before sizes are read.
    time.advance(100ms);
    ASSERT_TRUE(waitUntil([&] { return tile->image()->state() == design::NetworkImage::State::loaded; }));
    flushEvents();
    EXPECT_NEAR(tile->aspectRatio(), 10, 0.001);
    // 297 / 10 = 29.7 is below the minimum height, so the tile becomes 297 x 72.
    EXPECT_EQ(tile->size(), QSize(bubbleMax, 72));
    // The row must ask for 84 now. If it kept the height of the square, the list would leave a gap
    // below the picture.
    EXPECT_EQ(picture->heightForWidth(414), 72 + 12) << "the row asks for its picture's height";

    // A picture that cannot be had shows the failure text in place.
    ImChatRow broken = everyRowKind()[9];
    // Not among the loader's prepared pictures, so the fetch throws once its delay has passed.
    broken.mediaUrl = QStringLiteral("https://cdn.example.test/missing.png");
    auto *failed = static_cast<ImChatNetworkImageTile *>(row(broken)->body());
    time.advance(100ms);
    ASSERT_TRUE(waitUntil([&] { return failed->image()->state() == design::NetworkImage::State::failed; }));
    // With no picture to take proportions from, the tile keeps the ratio of the waiting square and
    // the row does not jump.
    EXPECT_EQ(failed->aspectRatio(), 1);
}

TEST_F(ImChatRowsTest, BodiesKeepTheirDescribedSizes)
{
    const QList<ImChatRow> rows = everyRowKind();
    // The video placeholder: 16:9 of the width it gets, at least 112 high, at most 42% of the screen.
    EXPECT_EQ(row(rows[10], 414)->body()->height(), int(std::lround(int(available(414) * 0.78) * 9.0 / 16)));
    // A row of 120 leaves a bubble of 68, whose 16:9 height of 38 is raised to the minimum.
    EXPECT_EQ(row(rows[10], 120)->body()->height(), ImVideoPlaceholder::kMinHeight);
    // 42% of 200 is 84, less than the minimum height, so the two limits contradict each other
    // here. The window is set back afterwards because the later rows are measured against it.
    window.resize(414, 200);
    EXPECT_EQ(row(rows[10], 414)->body()->height(), ImVideoPlaceholder::kMinHeight) << "the minimum wins on a low screen";
    window.resize(414, 800);

    // The audio tile's bar and seconds.
    using Playback = ImAudioMessageTile::Playback;
    struct AudioCase
    {
        const char *name;
        qint64 totalMs;
        qint64 positionMs;
        Playback playback;
        std::optional<double> payload;
        int bar;
        std::optional<int> label;
    };
    // Seconds are rounded up: 3.2 shows 4, 400 ms shows 1. While playing or paused the label is
    // the time left, so 5000 - 3999 = 1001 ms shows 2 and exactly 1000 ms shows 1. A stopped tile
    // ignores the position and shows 5 again. With no duration there is no label at all. A bar for
    // less than a second gets the same 72 as an unknown length.
    const AudioCase audio[] = {
        {"3.2 s before playing", 3200, 0, Playback::idle, 3.2, 64, 4},
        {"40 s", 40000, 0, Playback::idle, 40, 112, 40},
        {"under a second", 400, 0, Playback::idle, 0.4, 72, 1},
        {"no duration", 0, 0, Playback::idle, std::nullopt, 72, std::nullopt},
        {"1.001 s left", 5000, 3999, Playback::playing, 5, 67, 2},
        {"exactly 1 s left", 5000, 4000, Playback::paused, 5, 67, 1},
        {"stopped shows the total", 5000, 4000, Playback::stopped, 5, 67, 5},
    };
    for (const AudioCase &c : audio) {
        EXPECT_EQ(ImAudioMessageTile::barLength(c.totalMs), c.bar) << c.name;
        EXPECT_EQ(ImAudioMessageTile::secondsLabel(c.totalMs, c.positionMs, c.playback, c.payload), c.label) << c.name;
    }
    auto *tile = static_cast<ImAudioMessageTile *>(row(rows[11])->body());
    EXPECT_EQ(tile->label(), QStringLiteral("4″"));
    ImChatRow silent = rows[11];
    // A duration that is absent is not the same as zero: the label stays empty and the progress
    // has no value, where zero would show an empty bar.
    silent.audioSeconds.reset();
    auto *unknown = static_cast<ImAudioMessageTile *>(row(silent)->body());
    EXPECT_EQ(unknown->label(), QString());
    EXPECT_FALSE(unknown->progress().has_value()) << "the bar runs indeterminate";

    // The contact card spans the row's width; its avatar letter is a whole character.
    ImMessageRow *card = row(rows[14]);
    // The card takes the bubble's full limit of 297 px whatever the length of its title.
    EXPECT_EQ(card->body()->width(), int(available(414) * 0.78));
    EXPECT_EQ(static_cast<ImContactCardBubble *>(card->body())->letter(), QStringLiteral("李"));
    ImChatRow untitled = rows[14];
    // A card without a title falls back to a general word, so it does not show an empty line.
    untitled.cardTitle.clear();
    EXPECT_EQ(static_cast<ImContactCardBubble *>(row(untitled)->body())->title(), QStringLiteral("联系人"));

    // A location without coordinates has no map hint.
    ImChatRow place = rows[13];
    // The label equals the word used as the title's prefix. The prefix is still added and the two
    // are not merged.
    place.locationLabel = QStringLiteral("位置");
    place.locationHasCoordinates = false;
    auto *location = static_cast<ImLocationBody *>(row(place)->body());
    EXPECT_EQ(location->title(), QStringLiteral("位置：位置"));
    EXPECT_FALSE(location->showsMapHint());
    // The hint takes room of its own, so the place without coordinates must come out lower than
    // the fixture's location, which has them.
    EXPECT_LT(location->height(), static_cast<ImLocationBody *>(row(rows[13])->body())->height());

    // A reply's quote spans the body, above the text.
    auto *reply = static_cast<ImReplyBody *>(row(rows[6])->body());
    EXPECT_EQ(reply->stripRect().width(), reply->width());
    // bottom() is the strip's last pixel, so the text begins one further down plus the gap. A
    // wrong + 1 would show as a one-pixel overlap.
    EXPECT_EQ(reply->textBody()->y(), reply->stripRect().bottom() + 1 + ImReplyBody::kStripGap);
}

TEST_F(ImChatRowsTest, LongPressAndTheContextMenuOpenTheActionsOnlyOnTheBubble)
{
    ImMessageRow *r = row(messageRow(QStringLiteral("k"), false, ImBubbleBodyKind::text, QStringLiteral("按住我")));
    QSignalSpy actions(r, &ImMessageRow::actionsRequested);
    // Four pixels into the bubble is still its padding, since the text starts at 16 and 10. The
    // press therefore belongs to the row itself and not to the text widget, which is tried
    // separately below.
    const QPoint onBubble = r->bubbleRect().topLeft() + QPoint(4, 4);
    sendMouse(r, QEvent::MouseButtonPress, onBubble);
    // Moving the manual clock makes the hold long enough without waiting. The release that follows
    // must not report a second time.
    time.advance(500ms);
    sendMouse(r, QEvent::MouseButtonRelease, onBubble);
    EXPECT_EQ(actions.count(), 1);

    // Holding the text itself.
    auto *text = static_cast<ImTextBody *>(r->body())->textView()->viewport();
    sendMouse(text, QEvent::MouseButtonPress, QPoint(2, 2));
    time.advance(500ms);
    sendMouse(text, QEvent::MouseButtonRelease, QPoint(2, 2));
    EXPECT_EQ(actions.count(), 2);

    // Beside the bubble nothing opens.
    const QPoint beside(r->width() - 4, 4);
    sendMouse(r, QEvent::MouseButtonPress, beside);
    time.advance(500ms);
    sendMouse(r, QEvent::MouseButtonRelease, beside);
    QContextMenuEvent outside(QContextMenuEvent::Mouse, beside, r->mapToGlobal(beside));
    QApplication::sendEvent(r, &outside);
    EXPECT_EQ(actions.count(), 2);

    QContextMenuEvent inside(QContextMenuEvent::Mouse, onBubble, r->mapToGlobal(onBubble));
    QApplication::sendEvent(r, &inside);
    EXPECT_EQ(actions.count(), 3);
}

// Adds a list 736 px high to the fixture. The list is a member of the derived class, so it is
// destroyed before the base's clock and loader.
class ImChatListTest : public ImChatRowsTest
{
public:
    // The base goes first, so that the cache is empty and the loader in place before the list can
    // ask for a picture.
    void SetUp() override
    {
        ImChatRowsTest::SetUp();
        list.resize(414, 736);
        list.show();
    }
    // Repeats the fixture's rows under keys made from their position. The result depends on the
    // count alone, so manyRows(122) starts with the same 120 rows as manyRows(120), and a list
    // given both sees two rows added at the end.
    QList<ImChatRow> manyRows(int count) const
    {
        QList<ImChatRow> rows;
        const QList<ImChatRow> kinds = everyRowKind();
        for (int i = 0; i < count; ++i) {
            ImChatRow model = kinds[i % kinds.size()];
            model.key = QStringLiteral("row_%1").arg(i);
            // The read label belongs to a single row of a list, and repeating the fixture would
            // repeat it.
            model.readLabel.clear();
            rows << model;
        }
        return rows;
    }

    ImChatListView list;
};

TEST_F(ImChatListTest, ARebuildWithOneChangedRowRecreatesNoOtherRowsWidget)
{
    QList<ImChatRow> rows = everyRowKind();
    list.setRows(rows);
    // Holds the widgets by key, as keys are what the list matches rows by. Rows outside the built
    // range have none and are left out.
    QHash<QString, QWidget *> widgets;
    for (int i = 0; i < rows.size(); ++i)
        if (list.rowWidget(i))
            widgets.insert(rows[i].key, list.rowWidget(i));
    // With too few rows built, the comparison below would pass without checking much.
    ASSERT_GT(widgets.size(), 5);

    // The text changes and the key stays, so the list must see the same row with new content.
    rows[1].text = QStringLiteral("改过的消息");
    list.setRows(rows);
    for (int i = 0; i < rows.size(); ++i) {
        if (list.rowWidget(i) && widgets.contains(rows[i].key)) {
            // This includes the changed row, if it is built: it gets its new text in the widget it
            // already has, as the check after the loop shows.
            EXPECT_EQ(list.rowWidget(i), widgets.value(rows[i].key)) << i << " keeps its widget";
        }
    }
    auto *changed = qobject_cast<ImMessageRow *>(list.rowWidget(1));
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(static_cast<ImTextBody *>(changed->body())->textView()->text(), QStringLiteral("改过的消息"));
}

TEST_F(ImChatListTest, OpensAtTheEndFollowsWithin120PixelsAndJumpsToAnAnchor)
{
    design::VirtualListView *view = list.list();
    list.setRows(manyRows(120));
    // The check is scheduled, not done at once, so the offset may be read only after the events
    // are flushed.
    view->scheduleFollowCheck(true);
    flushEvents();
    EXPECT_EQ(view->scrollOffset(), view->maxScrollOffset());

    // 100 px from the end is inside the 120 px within which the list follows.
    view->jumpTo(view->maxScrollOffset() - 100);
    list.setRows(manyRows(122));
    view->scheduleFollowCheck(true);
    flushEvents();
    // The list scrolls to the new rows in an animation, and the offset is right only when that has
    // ended.
    ASSERT_TRUE(waitUntil([&] { return !view->isAnimating(); }, 2000));
    EXPECT_EQ(view->scrollOffset(), view->maxScrollOffset()) << "within 120 px: new rows are brought into view";

    // 400 px is well outside the limit, as when someone reads older messages. New rows must leave
    // the offset as it is.
    view->jumpTo(view->maxScrollOffset() - 400);
    const int away = view->scrollOffset();
    list.setRows(manyRows(124));
    view->scheduleFollowCheck(true);
    flushEvents();
    EXPECT_EQ(view->scrollOffset(), away);

    // A fresh list, since the first one has already been scrolled and its position would hide
    // whether the anchor worked.
    ImChatListView anchored;
    anchored.resize(414, 736);
    anchored.show();
    anchored.setRows(manyRows(120));
    anchored.list()->scheduleFollowCheck(true, QStringLiteral("row_50"));
    flushEvents();
    const int anchor = anchored.list()->indexOfKey(QStringLiteral("row_50"));
    // Row 50 of 120 is far from both ends, so a list that ignored the anchor and opened at its end
    // would not have built it.
    ASSERT_NE(anchored.rowWidget(anchor), nullptr);
    EXPECT_EQ(anchored.rowWidget(anchor)->y(), 8) << "below the list's top padding";
    // Otherwise the next rows to arrive would pull the view from the anchor to the end.
    EXPECT_FALSE(anchored.list()->stickToBottom());
}

TEST_F(ImChatListTest, TapsAndActionsAreReportedByRowKey)
{
    const QList<ImChatRow> rows = everyRowKind();
    // Rows 9, 15 and 16 must all have widgets, so the list is made high enough before it gets its
    // rows.
    list.resize(414, 6000);
    list.setRows(rows);
    QSignalSpy tapped(&list, &ImChatListView::rowTapped);
    QSignalSpy actions(&list, &ImChatListView::rowActionsRequested);

    auto *picture = qobject_cast<ImMessageRow *>(list.rowWidget(9));
    ASSERT_NE(picture, nullptr);
    velmora::testing::clickButton(picture->body());
    ASSERT_EQ(tapped.count(), 1);
    // The signal carries the row's key and not its index, so the receiver still finds the right
    // row after others were inserted.
    EXPECT_EQ(tapped.at(0).at(0).toString(), QStringLiteral("id_9"));

    auto *call = qobject_cast<ImChatNoticeRow *>(list.rowWidget(16));
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->accessibleName(), QStringLiteral("张三 发起了群视频通话"));
    // The list is wider than a card may be, so the box has to stop at its own limit.
    EXPECT_LE(call->boxRect().width(), ImChatNoticeRow::kMaxCardWidth);
    // A press and a release with no time between them make a tap; moving the clock in between
    // could turn it into a hold.
    sendMouse(call, QEvent::MouseButtonPress, call->boxRect().center());
    sendMouse(call, QEvent::MouseButtonRelease, call->boxRect().center());
    ASSERT_EQ(tapped.count(), 2);
    EXPECT_EQ(tapped.at(1).at(0).toString(), QStringLiteral("id_16"));

    auto *line = qobject_cast<ImChatNoticeRow *>(list.rowWidget(15));
    // The point is given in the row's coordinates and again in global ones, and it lies in the
    // notice's box, where the menu must answer.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, line->boxRect().center(), line->mapToGlobal(line->boxRect().center()));
    QApplication::sendEvent(line, &menu);
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions.at(0).at(0).toString(), QStringLiteral("id_15"));
}

} // namespace

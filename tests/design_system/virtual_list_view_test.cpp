// The virtualised list view: which rows have widgets, heights, keyed updates, pull-to-refresh and
// following the end of the list.

#include "core/async/delay.h"
#include "design_system/components/virtual_list_view.h"
#include "design_system/widget_test_helpers.h"
#include "support/manual_time_source.h"

#include <QScrollBar>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velmora;
using namespace velmora::design;
using velmora::testing::drag;
using velmora::testing::flushEvents;
using velmora::testing::waitUntil;

namespace {

// What a test varies about a row. The fixture hands the view only what listRows() makes of it, and
// the widget gets the rest through bindRow().
struct TestRow
{
    QString key;
    int kind = 0;
    int height = 40; // at a width of 400; a row is as tall at any width unless `area` is set
    int area = 0;    // when set, the height is area / width (text that wraps)
    QString text;
};

class RowWidget : public QWidget
{
public:
    explicit RowWidget(int kind)
        : kind(kind)
    {
    }
    // Copies the whole row, so a reused widget keeps nothing of the row it showed before.
    void bind(const TestRow &row)
    {
        key = row.key;
        m_height = row.height;
        m_area = row.area;
        text = row.text;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return m_area > 0; }
    // With an area of 24000 a row is 60 high at width 400 and 120 at 200. The max() keeps a width
    // of 0 from dividing by zero, and -1 is Qt's answer for no preferred height.
    int heightForWidth(int width) const override { return m_area > 0 ? m_area / std::max(1, width) : -1; }
    QSize sizeHint() const override { return QSize(100, m_height); }
    // Grows the row as a picture that learned its size would.
    void grow(int height)
    {
        m_height = height;
        // The parent learns of the new hint through a posted layout request, so a test must flush
        // events before it looks at the new height.
        updateGeometry();
    }

    // Fixed for the widget's life, so a row that changes kind can only be shown by another widget.
    const int kind;
    QString key;
    QString text;

private:
    int m_height = 0;
    int m_area = 0;
};

// Serves rows from its own list and counts the calls. Tests take a counter before an action and
// compare it afterwards to see whether widgets were reused or left alone.
class Factory : public VirtualListRowFactory
{
public:
    QWidget *createRow(int kind) override
    {
        ++created;
        return new RowWidget(kind);
    }
    void bindRow(QWidget *row, int index) override
    {
        ++binds;
        static_cast<RowWidget *>(row)->bind(rows[index]);
    }

    // Describes `rows` to the view in the same order, so the index the view passes to bindRow()
    // finds the matching entry.
    QList<VirtualListRow> listRows(qreal estimate = 50) const
    {
        QList<VirtualListRow> list;
        // The third value changes with the text or the height, the height being shifted into the
        // upper 32 bits. It covers neither `area` nor `kind`, so a test that expects a rebind has
        // to change the text or the height.
        for (const TestRow &row : rows)
            list.append({row.key, row.kind, qHash(row.text) ^ quint64(row.height) << 32, estimate});
        return list;
    }

    QList<TestRow> rows;
    int created = 0;
    int binds = 0;
};

// Each row follows from its id alone, so the same id gives an equal row in two lists. Ids
// divisible by 3 are kind 1 and 80 high, the others kind 0 and 40 high: ids 0, 1 and 2 add up to
// 160.
QList<TestRow> makeRows(int count, int firstId = 0)
{
    QList<TestRow> rows;
    for (int i = firstId; i < firstId + count; ++i)
        rows.append({QStringLiteral("row-%1").arg(i), i % 3 == 0 ? 1 : 0, i % 3 == 0 ? 80 : 40, 0,
                     QStringLiteral("text %1").arg(i)});
    return rows;
}

// Shows a 400 by 600 view over the counting factory. The view is declared last, so it is destroyed
// first, while the factory it points to and the manual time source still exist.
class VirtualListViewTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        view = std::make_unique<VirtualListView>(&factory);
        view->resize(400, 600);
        view->show();
    }

    void setRows(QList<TestRow> rows, qreal estimate = 50)
    {
        // The factory gets the rows first, because the view binds rows while its setRows() runs
        // and bindRow() reads them by index.
        factory.rows = std::move(rows);
        view->setRows(factory.listRows(estimate));
    }
    // Null for a row outside the built window, so callers check it or assert on it first.
    RowWidget *widget(int index) const { return static_cast<RowWidget *>(view->rowWidget(index)); }
    // Every built row sits where the layout says, with the widget of its kind and content.
    void expectConsistent() const
    {
        for (int i = 0; i < view->rowCount(); ++i) {
            RowWidget *row = widget(i);
            if (!row)
                continue;
            EXPECT_EQ(row->kind, view->row(i).kind) << i;
            EXPECT_EQ(row->key, view->row(i).key) << i;
            EXPECT_TRUE(row->isVisible()) << i;
            EXPECT_EQ(row->y(), qRound(view->rowTop(i)) - view->scrollOffset()) << i;
            EXPECT_EQ(row->height(), qRound(view->rowHeight(i))) << i;
        }
    }
    // The check is only scheduled, so the events are flushed to let it run. An animated scroll it
    // starts is still under way on return, and needs waitUntil().
    void followAndSettle(bool hasContent, const QString &anchor = {})
    {
        view->scheduleFollowCheck(hasContent, anchor);
        flushEvents();
    }

    velmora::testing::ManualTimeSource time;
    async::ScopedTimeSource useTime{time};
    Factory factory;
    std::unique_ptr<VirtualListView> view;
};

TEST_F(VirtualListViewTest, OnlyRowsNearTheViewportHaveWidgetsAndWidgetsAreReusedByKind)
{
    setRows(makeRows(5000));
    // The viewport plus the margin above and below it. Dividing by 40, the shortest row, gives the
    // most rows that can fit, and 2 more allow for rows cut off at both ends.
    const int window = 600 + 2 * VirtualListView::kDefaultOverscan;
    EXPECT_LE(view->builtRowCount(), window / 40 + 2);
    // Even if each row were 80 high, 7 of them would be needed to fill 600 pixels.
    EXPECT_GE(view->builtRowCount(), 600 / 80);
    EXPECT_EQ(widget(0)->y(), 0);
    expectConsistent();

    int mostBuilt = 0;
    // The limit is read again on each pass, because measuring rows replaces estimates of 50 with
    // 40 or 80 and so moves the end. Steps of 300 make neighbouring viewports overlap by half.
    for (int offset = 0; offset < view->maxScrollOffset(); offset += 300) {
        view->verticalScrollBar()->setValue(offset);
        mostBuilt = std::max(mostBuilt, view->builtRowCount());
        // The viewport is covered: the row at its top and the one at its bottom are built.
        ASSERT_NE(view->rowWidget(view->rowAt(QPoint(0, 0))), nullptr) << offset;
        ASSERT_NE(view->rowWidget(view->rowAt(QPoint(0, 599))), nullptr) << offset;
    }
    expectConsistent();
    // Widgets are either in use or waiting in a pool, and the rows have two kinds, hence twice the
    // pool size.
    EXPECT_LE(factory.created, mostBuilt + 2 * VirtualListView::kPoolPerKind)
        << "scrolling through 5,000 rows takes widgets from the pools";
    // Shows that the low number of widgets comes from reuse and not from rows left unbuilt.
    EXPECT_GT(factory.binds, 1000);
}

TEST_F(VirtualListViewTest, MeasuredHeightsReplaceEstimatesAndStayWithTheirKeys)
{
    setRows(makeRows(300), 50);
    EXPECT_TRUE(view->isMeasured(0));
    // Row 0 is one of the 80 pixel rows, so this value can only come from measuring, not from the
    // estimate of 50.
    EXPECT_EQ(view->rowHeight(0), 80);
    EXPECT_EQ(view->rowHeight(1), 40);
    EXPECT_FALSE(view->isMeasured(299));
    EXPECT_EQ(view->rowHeight(299), 50) << "a row never built counts with its estimate";

    view->jumpToEnd();
    EXPECT_TRUE(view->isMeasured(299));
    EXPECT_EQ(view->scrollOffset(), view->maxScrollOffset());
    // The bottom edge of the last row meets the bottom of the 600 pixel viewport.
    EXPECT_EQ(qRound(view->rowTop(299) + view->rowHeight(299)) - view->scrollOffset(), 600)
        << "the end is the measured end";

    // New rows before the old ones: every old row keeps its measured height, none is measured again.
    const int binds = factory.binds;
    QList<TestRow> rows = makeRows(5, 1000);
    rows += makeRows(300);
    setRows(rows, 50);
    // Index 5 is now row-0, which is far above the viewport but was measured when the list was
    // first shown.
    EXPECT_TRUE(view->isMeasured(5));
    EXPECT_EQ(view->rowHeight(5), 80);
    EXPECT_EQ(factory.binds, binds) << "unchanged rows keep their widgets";
    expectConsistent();
}

TEST_F(VirtualListViewTest, ARebuildWithOneChangedRowTouchesNoOtherRow)
{
    setRows(makeRows(50));
    // Keyed by row key and not by index, so the map still serves after a row is removed and the
    // indexes shift.
    QHash<QString, QWidget *> before;
    for (int i = 0; i < view->rowCount(); ++i)
        if (view->rowWidget(i))
            before.insert(view->row(i).key, view->rowWidget(i));
    ASSERT_GT(before.size(), 5);
    const int created = factory.created;
    const int binds = factory.binds;

    QList<TestRow> rows = factory.rows;
    // Text and height both change, from 40 to 120, so the view sees new content under an old key.
    rows[2].text = QStringLiteral("edited");
    rows[2].height = 120;
    setRows(rows);
    EXPECT_EQ(factory.created, created);
    EXPECT_EQ(factory.binds, binds + 1);
    EXPECT_EQ(widget(2)->text, QStringLiteral("edited"));
    EXPECT_EQ(view->rowHeight(2), 120) << "a changed row is measured again";
    for (int i = 0; i < view->rowCount(); ++i) {
        if (view->rowWidget(i) && i != 2) {
            // A row missing from the map would compare with null, so this also fails if a row gets
            // a widget it did not have before the edit.
            EXPECT_EQ(view->rowWidget(i), before.value(view->row(i).key)) << i;
        }
    }
    expectConsistent();

    // A row removed gives its widget back; the others stay as they are.
    QWidget *removed = view->rowWidget(4);
    rows.removeAt(4);
    setRows(rows);
    // The pointer is read after its row is gone, which relies on the view hiding the widget and
    // keeping it instead of deleting it.
    EXPECT_TRUE(removed->isHidden());
    EXPECT_EQ(widget(4)->key, QStringLiteral("row-5"));
    EXPECT_EQ(view->rowWidget(4), before.value(QStringLiteral("row-5")));
    expectConsistent();

    // A row that changes kind gets a widget of its new kind.
    rows[1].kind = 1;
    // Only the kind differs here. Text and height are the same, so the view has to notice the kind
    // itself.
    setRows(rows);
    EXPECT_EQ(widget(1)->kind, 1);
    expectConsistent();
}

TEST_F(VirtualListViewTest, RowsAddedOrGrowingAboveKeepTheVisibleRowsInPlace)
{
    setRows(makeRows(200));
    view->jumpTo(2000);
    // The topmost visible row is the reference. It is remembered by key, since rows put in front
    // shift its index by 20.
    const int first = view->rowAt(QPoint(0, 0));
    const QString key = view->row(first).key;
    const int y = widget(first)->y();

    QList<TestRow> rows = makeRows(20, 1000);
    rows += factory.rows;
    setRows(rows);
    // The new rows add height above the viewport, so an unchanged position means that the scroll
    // offset moved by the same amount.
    EXPECT_EQ(widget(view->indexOfKey(key))->y(), y);

    // A built row above the viewport (in the margin) grows.
    const int above = view->indexOfKey(key) - 2;
    // Two rows above the viewport are at most 120 pixels away, and the margin has to reach that
    // far for this row to have a widget.
    ASSERT_NE(widget(above), nullptr);
    widget(above)->grow(300);
    flushEvents();
    EXPECT_EQ(view->rowHeight(above), 300);
    EXPECT_EQ(widget(view->indexOfKey(key))->y(), y);
    expectConsistent();
}

TEST_F(VirtualListViewTest, ANewWidthMeasuresTheRowsAgain)
{
    QList<TestRow> rows = makeRows(30);
    for (TestRow &row : rows)
        row.area = 400 * 60; // 60 px high at 400 px, 120 at 200
    setRows(rows);
    flushEvents();
    // The 30 rows need 1800 pixels in a 600 pixel viewport, so a scroll bar that took up space
    // would show here as a smaller width.
    EXPECT_EQ(view->viewport()->width(), 400) << "the rows overflow, and still keep the whole width";
    EXPECT_EQ(view->rowHeight(0), 60);
    EXPECT_EQ(widget(0)->width(), 400);
    view->resize(200, 600);
    flushEvents();
    EXPECT_EQ(view->rowHeight(0), 120);
    EXPECT_EQ(widget(0)->width(), 200);
    expectConsistent();
}

TEST_F(VirtualListViewTest, AListNotShownYetBuildsNoRowsUntilItIsShownAtItsWidth)
{
    // A page being put together: the list has some provisional width but is not on screen.
    view->hide();
    // At 640 the rows would measure 24000 / 640 = 37, so a height taken too early could not pass
    // for the 60 expected at 400.
    view->resize(640, 600);
    QList<TestRow> rows = makeRows(30);
    for (TestRow &row : rows)
        row.area = 400 * 60;
    setRows(rows);
    flushEvents();
    EXPECT_EQ(factory.created, 0);
    EXPECT_EQ(factory.binds, 0);

    view->resize(400, 600);
    view->show();
    flushEvents();
    ASSERT_NE(widget(0), nullptr);
    EXPECT_EQ(view->rowHeight(0), 60) << "measured at the width it is shown at";
    expectConsistent();
}

TEST_F(VirtualListViewTest, PullToRefreshWorksWhenTheRowsFit)
{
    int refreshes = 0;
    // The delay runs on the manual time source, so the refresh stays under way until the test
    // advances it by 1 s.
    view->setRefreshAction([&]() -> QCoro::Task<> {
        ++refreshes;
        co_await async::delay(1s);
    });
    setRows(makeRows(2));
    EXPECT_EQ(view->maxScrollOffset(), 0);
    // The two rows take 120 of 600 pixels, so the press lands below them on ground that cannot
    // scroll. The pull is sent as four moves of 100 pixels.
    drag(view->viewport(), QPoint(200, 300), QPoint(0, 400));
    flushEvents();
    EXPECT_EQ(refreshes, 1);
    time.advance(1s);
    flushEvents();
    EXPECT_FALSE(view->pullToRefresh()->isRefreshing());
}

TEST_F(VirtualListViewTest, TheFirstJumpGoesToTheEndOnceTheRowsOverflow)
{
    // 80 + 40 + 40 = 160 pixels, well short of the 600 needed to overflow.
    setRows(makeRows(3));
    followAndSettle(true);
    EXPECT_EQ(view->scrollOffset(), 0);
    EXPECT_FALSE(view->initialJumpDone()) << "while the rows fit the first jump waits";

    setRows(makeRows(400));
    followAndSettle(true);
    EXPECT_TRUE(view->initialJumpDone());
    EXPECT_TRUE(view->stickToBottom());
    EXPECT_FALSE(view->isAnimating()) << "the first jump does not animate";
    EXPECT_EQ(view->scrollOffset(), view->maxScrollOffset());
    EXPECT_NE(view->rowWidget(399), nullptr);
    expectConsistent();

    // A row at the end that grows (a picture that learned its size) keeps the view at the end.
    widget(398)->grow(300);
    flushEvents();
    EXPECT_EQ(view->rowHeight(398), 300);
    // The row grew from 40 to 300, so the end moved down and the offset had to move with it.
    EXPECT_EQ(view->scrollOffset(), view->maxScrollOffset());
}

TEST_F(VirtualListViewTest, NewRowsAreFollowedOnlyWithin120PixelsOfTheEnd)
{
    setRows(makeRows(100));
    followAndSettle(true);
    const int end = view->maxScrollOffset();
    // 119 pixels from the end still counts as being there, and 120 is the first distance that does
    // not.
    view->jumpTo(end - 119);
    EXPECT_TRUE(view->stickToBottom());
    view->jumpTo(end - 120);
    EXPECT_FALSE(view->stickToBottom());

    // Scrolled away: new rows do not move the view.
    setRows(makeRows(103));
    followAndSettle(true);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(view->scrollOffset(), end - 120);

    // Back near the end: the next rows are brought into view with an animation.
    view->jumpTo(view->maxScrollOffset() - 50);
    setRows(makeRows(106));
    followAndSettle(true);
    EXPECT_TRUE(view->isAnimating());
    // The manual time source is not advanced here. The animation finishes while waitUntil() runs
    // the event loop.
    ASSERT_TRUE(waitUntil([&] { return !view->isAnimating(); }, 2000));
    EXPECT_EQ(view->scrollOffset(), view->maxScrollOffset());
    EXPECT_TRUE(view->stickToBottom());
    expectConsistent();
}

TEST_F(VirtualListViewTest, TheAnchorJumpPutsTheAnchorAtTheTopOnce)
{
    setRows(makeRows(200), 50);
    ASSERT_FALSE(view->isMeasured(39)) << "the rows before the anchor start as estimates";
    followAndSettle(true, QStringLiteral("row-40"));
    EXPECT_TRUE(view->anchorJumpDone());
    EXPECT_FALSE(view->stickToBottom());
    ASSERT_NE(widget(40), nullptr);
    // The jump first has to rely on estimates. Row 39 turns out to be 80 high instead of 50, which
    // would push the anchor down by 30 pixels if the offset were not corrected.
    EXPECT_EQ(widget(40)->y(), 0) << "measuring the rows around it does not move the anchor";
    EXPECT_TRUE(view->isMeasured(39));
    expectConsistent();

    // New rows do not pull the view away from the anchor.
    const int offset = view->scrollOffset();
    setRows(makeRows(210), 50);
    followAndSettle(true, QStringLiteral("row-40"));
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(view->scrollOffset(), offset);

    // Near the end of the list the estimate is limited to the end.
    view = std::make_unique<VirtualListView>(&factory);
    // A fresh view is needed because the earlier one has already made its single anchor jump.
    view->resize(400, 600);
    view->show();
    setRows(makeRows(200), 50);
    followAndSettle(true, QStringLiteral("row-199"));
    // Row-199 is the last row and 40 high, so it cannot reach the top of the viewport without
    // empty space below it.
    EXPECT_EQ(view->scrollOffset(), view->maxScrollOffset());
}

TEST_F(VirtualListViewTest, AnAnchorMissingAtTheFirstJumpIsNotTriedAgain)
{
    setRows(makeRows(100));
    // The rows end at row-99, so the anchor is not found. The jump still counts as done, and the
    // view goes to the end instead.
    followAndSettle(true, QStringLiteral("row-500"));
    EXPECT_TRUE(view->anchorJumpDone());
    EXPECT_TRUE(view->stickToBottom());
    EXPECT_EQ(view->scrollOffset(), view->maxScrollOffset());

    // Row-500 exists from here on, so a second attempt at the anchor would leave the view short of
    // the end.
    setRows(makeRows(600));
    followAndSettle(true, QStringLiteral("row-500"));
    ASSERT_TRUE(waitUntil([&] { return !view->isAnimating(); }, 2000));
    EXPECT_EQ(view->scrollOffset(), view->maxScrollOffset()) << "it follows the end, not the late anchor";
}

} // namespace

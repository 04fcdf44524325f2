// The virtualised list view over 5,000 mixed rows: the first frame after setting the rows, a scroll
// step, resident memory at 500 and 5,000 rows, and appending one row while following the end.

#include "design_system/components/styled_label.h"
#include "design_system/components/virtual_list_view.h"
#include "design_system/theme/app_theme.h"

#include "frame_measurement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

using velmora::benchmarks::residentKb;
using velmora::benchmarks::threadCpuMs;

using velmora::design::StyledLabel;
using velmora::design::VirtualListRow;
using velmora::design::VirtualListRowFactory;
using velmora::design::VirtualListView;

// Rows generates a list of text, tile and separator rows, and is also the factory through which a
// VirtualListView creates and binds their widgets. What a row shows follows from its kind and
// index, so repeated runs lay out the same content. The benchmarks fill Rows, hand its list to a
// 414x736 view and render the viewport into an image. No event loop runs here, so posted events
// such as layout requests are delivered by hand. Rows is declared before the view because the view
// is given its address.
enum Kind { kText, kTile, kSeparator };

const QString kRowTexts[] = {
    QStringLiteral("好的"),
    QStringLiteral("明天上午十点在三楼会议室开会，请带上合同草稿和上周的报价单。"),
    QStringLiteral("The shipment left the warehouse this morning; tracking should update by tonight."),
    QStringLiteral("收到 👍 我这边先整理一下需求文档，下午发给你们，有问题随时沟通。如果时间来不及的话我们可以把评审挪到周四。"),
};

// A row of wrapped text in a padded box, as a chat bubble is.
class TextRow : public QWidget
{
public:
    TextRow()
        : m_label(new StyledLabel(QString(), velmora::design::currentTheme().text.bodyMedium, this))
    {
        auto *layout = new QVBoxLayout(this);
        // In a row 414 wide, the side margins leave 414 - 16 - 96 = 302 pixels for the text to
        // wrap in.
        layout->setContentsMargins(16, 10, 96, 22);
        layout->addWidget(m_label);
    }
    void setText(const QString &text) { m_label->setText(text); }

private:
    StyledLabel *m_label;
};

// A fixed-size painted block, as a picture or a card is.
class TileRow : public QWidget
{
public:
    QSize sizeHint() const override { return QSize(200, m_height); }
    void setTileHeight(int height)
    {
        m_height = height;
        // Announces that sizeHint has changed; without it, a layout holding the row could go on
        // using the height of its previous binding.
        updateGeometry();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0xFFF1F3F5));
        painter.setPen(Qt::NoPen);
        // At a width of 414 the block is 248.4 wide, and it ends 12 pixels above the row's bottom
        // edge, which leaves a gap before the next row.
        painter.drawRoundedRect(QRectF(16, 0, width() * 0.6, height() - 12), 8, 8);
    }

private:
    int m_height = 100;
};

class SeparatorRow : public StyledLabel
{
public:
    SeparatorRow()
        : StyledLabel(QString(), velmora::design::currentTheme().text.labelMedium)
    {
        setAlignment(Qt::AlignHCenter);
        setContentsMargins(0, 16, 0, 16);
    }
    // The fixed hint, together with the refusal of height-for-width, keeps the row's preferred
    // height at 44 whatever its text, the same figure append gives as the estimate.
    QSize sizeHint() const override { return QSize(100, 44); }
    bool hasHeightForWidth() const override { return false; }
};

struct Rows : VirtualListRowFactory
{
    // The widget is created without a parent, so the caller has to take ownership. A kind other
    // than text or tile yields a separator.
    QWidget *createRow(int kind) override
    {
        switch (kind) {
        case kText:
            return new TextRow;
        case kTile:
            return new TileRow;
        default:
            return new SeparatorRow;
        }
    }
    // The casts are unchecked: the widget must come from createRow with the same kind that the row
    // at this index has.
    void bindRow(QWidget *row, int index) override
    {
        switch (rows[size_t(index)].kind) {
        case kText:
            static_cast<TextRow *>(row)->setText(kRowTexts[index % 4]);
            break;
        case kTile:
            // Heights run from 120 to 240 in steps of 30; index 13 gives 120 + 3 * 30 = 210.
            static_cast<TileRow *>(row)->setTileHeight(120 + index % 5 * 30);
            break;
        default:
            // The minute is padded to two digits, so index 120 reads 21:00 and index 130 reads
            // 21:10.
            static_cast<SeparatorRow *>(row)->setText(QStringLiteral("昨天 21:%1").arg(index % 60, 2, 10, QLatin1Char('0')));
        }
    }

    void make(int count)
    {
        rows.clear();
        for (int i = 0; i < count; ++i)
            append(i);
    }
    void append(int i)
    {
        // The separator test comes first: 10 is a separator although 10 % 7 is 3, 17 is a tile,
        // and 18 is text.
        const int kind = i % 10 == 0 ? kSeparator : i % 7 == 3 ? kTile : kText;
        // The estimate is exact for separators. Tiles really vary around 200, and a text row's
        // height depends on how its text wraps.
        const qreal estimate = kind == kSeparator ? 44 : kind == kTile ? 200 : 88;
        rows.push_back({QStringLiteral("id_%1").arg(i), kind, quint64(i), estimate});
    }
    QList<VirtualListRow> list() const { return QList<VirtualListRow>(rows.begin(), rows.end()); }

    std::vector<VirtualListRow> rows;
};

// Draws the viewport without the scroll bars. The image is reused between frames, so it is cleared
// first, and that clearing is part of the cost measured.
void renderViewport(VirtualListView &view, QImage &image)
{
    image.fill(Qt::transparent);
    view.viewport()->render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

void BM_VirtualList_FirstFrame5000Rows(benchmark::State &state)
{
    Rows rows;
    rows.make(5000);
    const QList<VirtualListRow> list = rows.list();
    QImage image(QSize(414, 736), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Creating and destroying the view is kept out of the timing, which runs from setRows to
        // the rendered frame.
        state.PauseTiming();
        auto view = std::make_unique<VirtualListView>(&rows);
        view->resize(414, 736);
        view->show();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
        view->setRows(list);
        // The frame measured is therefore the one at the end of the list, not the top.
        view->jumpToEnd();
        QCoreApplication::sendPostedEvents(); // the scroll bar shows, rows ask for their sizes
        renderViewport(*view, image);
        state.PauseTiming();
        view.reset();
        // Deferred deletions normally wait for an event loop; sending them here frees such widgets
        // before the next iteration starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VirtualList_FirstFrame5000Rows)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_VirtualList_ScrollStep(benchmark::State &state)
{
    Rows rows;
    rows.make(5000);
    VirtualListView view(&rows);
    view.resize(414, 736);
    view.show();
    view.setRows(rows.list());
    QCoreApplication::sendPostedEvents();
    QImage image(QSize(414, 736), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> frames;
    std::vector<double> cpuFrames;
    QElapsedTimer timer;
    int offset = 0;
    for (auto _ : state) {
        timer.start();
        const double cpuStart = threadCpuMs();
        // Each step moves 97 pixels, and one that would pass the end goes back to the top instead.
        // The maximum is asked for on every step rather than remembered.
        offset = offset + 97 > view.maxScrollOffset() ? 0 : offset + 97;
        view.verticalScrollBar()->setValue(offset);
        QCoreApplication::sendPostedEvents();
        renderViewport(view, image);
        frames.push_back(timer.nsecsElapsed() / 1e6);
        cpuFrames.push_back(threadCpuMs() - cpuStart);
    }
    std::sort(frames.begin(), frames.end());
    std::sort(cpuFrames.begin(), cpuFrames.end());
    // The samples are sorted, so with 2000 of them the p99 is the one at index 1980 and the median
    // below is at index 1000.
    state.counters["cpu_p99_ms"] = cpuFrames[std::min(cpuFrames.size() - 1, cpuFrames.size() * 99 / 100)];
    state.counters["p50_ms"] = frames[frames.size() / 2];
    state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    state.counters["built"] = view.builtRowCount();
}
BENCHMARK(BM_VirtualList_ScrollStep)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_VirtualList_ResidentMemory(benchmark::State &state)
{
    // Taken before the rows exist, so the growth covers the row data, the view and the image. Both
    // list sizes can run in one process, so memory kept from an earlier run is already in this
    // baseline.
    const qint64 before = residentKb();
    Rows rows;
    rows.make(int(state.range(0)));
    VirtualListView view(&rows);
    view.resize(414, 736);
    view.show();
    view.setRows(rows.list());
    QImage image(QSize(414, 736), QImage::Format_ARGB32_Premultiplied);
    // Scroll through everything once, so every row has been built and measured.
    for (int offset = 0; offset <= view.maxScrollOffset(); offset += 600) {
        // Steps of 600 are shorter than the 736 pixel viewport, so successive positions overlap.
        view.verticalScrollBar()->setValue(offset);
        QCoreApplication::sendPostedEvents();
    }
    view.jumpToEnd();
    for (auto _ : state)
        renderViewport(view, image);
    state.counters["rss_kb"] = double(residentKb());
    state.counters["growth_kb"] = double(residentKb() - before);
    state.counters["built"] = view.builtRowCount();
}
BENCHMARK(BM_VirtualList_ResidentMemory)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond)->Iterations(5);

void BM_VirtualList_AppendOneAt500AndFollow(benchmark::State &state)
{
    Rows rows;
    rows.make(500);
    VirtualListView view(&rows);
    view.resize(414, 736);
    view.show();
    view.setRows(rows.list());
    view.scheduleFollowCheck(true);
    QCoreApplication::sendPostedEvents();
    QImage image(QSize(414, 736), QImage::Format_ARGB32_Premultiplied);
    // Goes on counting although the list shrinks back each time, so a new row's id is never one
    // used before.
    int next = 500;
    QElapsedTimer frame;
    double frameMs = 0;
    for (auto _ : state) {
        rows.append(next++);
        // Copying the 501 rows into a new list is part of the timed work.
        view.setRows(rows.list());
        view.jumpToEnd(); // where the follow animation ends
        QCoreApplication::sendPostedEvents();
        state.PauseTiming();
        // The benchmark's own clock is paused here, so the frame needs a separate timer.
        frame.start();
        renderViewport(view, image); // the frame that shows it, reported on its own
        frameMs += frame.nsecsElapsed() / 1e6;
        // Dropping the oldest row while paused makes each timed append start from 500 rows, so the
        // cost does not drift with the iterations.
        rows.rows.erase(rows.rows.begin()); // back to 500 rows
        view.setRows(rows.list());
        state.ResumeTiming();
    }
    state.counters["stuck"] = view.stickToBottom();
    state.counters["frame_ms"] = frameMs / double(state.iterations());
}
BENCHMARK(BM_VirtualList_AppendOneAt500AndFollow)->Unit(benchmark::kMicrosecond)->Iterations(500);

} // namespace

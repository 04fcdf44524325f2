// One paint of the visible rows of a 10,000-row pull-to-refresh list, the list's layout, and the root
// canvas with its cached backdrop.

#include "design_system/components/app_root_canvas_stack.h"
#include "design_system/components/pull_to_refresh.h"
#include "design_system/components/two_line_row_delegate.h"

#include <QAbstractListModel>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace {

using velmora::design::TwoLineRowDelegate;

// Rows made on demand, as a list over a repository's records would.
class RowsModel : public QAbstractListModel
{
public:
    explicit RowsModel(int count)
        : m_count(count)
    {
    }
    // A flat list: a valid parent is a row, and rows have no children. Answering m_count there
    // would describe a tree.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_count; }
    // Builds the text on each call and keeps nothing, so painting includes that cost. Roles other
    // than title and subtitle get an empty variant.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole)
            return QStringLiteral("会话 %1 · 项目协调群").arg(index.row() + 1);
        if (role == TwoLineRowDelegate::SubtitleRole)
            return QStringLiteral("张三：明天上午十点开会，请准时参加 (%1)").arg(index.row() % 97);
        return {};
    }

private:
    int m_count;
};

struct ListFixture
{
    ListFixture()
        : model(10'000)
        , list([]() -> QCoro::Task<> { co_return; })
    {
        // The view does not take ownership of a delegate, so the list is made its parent and
        // deletes it.
        list.setItemDelegate(new TwoLineRowDelegate(&list));
        list.setModel(&model);
        list.resize(414, 736);
        list.show();
        // Forces the layout now, so that the scroll bar has its range before a benchmark reads
        // maximum().
        list.doItemsLayout();
    }

    // Declared before the list so that it is destroyed after the view that points to it.
    RowsModel model;
    velmora::design::PullToRefreshList list;
};

void BM_RefreshList_PaintVisibleRows(benchmark::State &state)
{
    ListFixture fixture;
    QScrollBar *bar = fixture.list.verticalScrollBar();
    // The argument is a percentage of the scroll range: 0, 50 and 100 paint the top, the middle
    // and the end.
    bar->setValue(int(bar->maximum() * state.range(0) / 100));
    QWidget *viewport = fixture.list.viewport();
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Clears the last frame so that each paint starts from the same pixels; the fill is part
        // of the time.
        image.fill(Qt::transparent);
        viewport->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    // Viewport height over row height, so a row that is cut off counts as a fraction.
    state.counters["rows"] = double(viewport->height()) / TwoLineRowDelegate::kRowHeight;
}
BENCHMARK(BM_RefreshList_PaintVisibleRows)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_RefreshList_Layout10000Rows(benchmark::State &state)
{
    ListFixture fixture;
    for (auto _ : state)
        fixture.list.doItemsLayout();
}
BENCHMARK(BM_RefreshList_Layout10000Rows)->Unit(benchmark::kMicrosecond);

void BM_RootCanvas_PaintCached(benchmark::State &state)
{
    velmora::design::AppRootCanvasStack canvas;
    canvas.resize(414, 736);
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    // Draws the backdrop once before timing, so the loop finds it cached.
    canvas.render(&image);
    for (auto _ : state) {
        canvas.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    // Counts the warm-up too; a number that grows with the iterations would mean the cache is not
    // being used.
    state.counters["backdropRenders"] = canvas.backdropRenderCount();
}
BENCHMARK(BM_RootCanvas_PaintCached)->Unit(benchmark::kMicrosecond);

void BM_RootCanvas_DrawBackdrop(benchmark::State &state)
{
    // What a resize costs: the backdrop drawn anew at a new size each time.
    velmora::design::AppRootCanvasStack canvas;
    // One pixel wider than the widest canvas, so both sizes fit without a new image.
    QImage image(QSize(415, 736), QImage::Format_ARGB32_Premultiplied);
    int width = 414;
    for (auto _ : state) {
        // Switches between 413 and 414, so no iteration has the size of the one before it.
        width = width == 414 ? 413 : 414;
        canvas.resize(width, 736);
        canvas.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RootCanvas_DrawBackdrop)->Unit(benchmark::kMicrosecond);

} // namespace

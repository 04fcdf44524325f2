/*
 * Keeps widgets only for the rows near the viewport and places them by the scroll bar's value. New
 * rows, padding, resizes, scrolling and layout requests lead to relayout(), which picks a window
 * of rows from running sums of the heights, takes widgets from a pool or the factory, measures
 * them and repeats once heights change. A changed height sets m_offsetsDirty, and the sums are
 * made again at the next read. m_inLayout marks scrolling done by the layout itself, so that
 * scrollContentsBy() neither recurses nor reports it. Follow checks run later from the event loop
 * and use the same jumps and animations.
 */
#include "design_system/components/virtual_list_view.h"

#include "design_system/components/scroll_indicator.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace velmora::design {
namespace {

constexpr int kSingleStep = 40;
// Measuring can move rows in and out of the built window; the passes stop once nothing changes.
constexpr int kMaxLayoutPasses = 16;

} // namespace

VirtualListView::VirtualListView(VirtualListRowFactory *factory, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_factory(factory)
    , m_animation(new QVariantAnimation(this))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_indicator = new ScrollIndicator(this);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    verticalScrollBar()->setSingleStep(kSingleStep);

    // The animation carries progress from 0 to 1, not an offset, so that the target may move while
    // it runs.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // With no fixed target the end is read at each tick. From 100 to an end of 500, half the
        // progress gives 300; if measuring has moved the end to 700, it gives 400.
        const int target = m_animationTarget.value_or(maxScrollOffset());
        verticalScrollBar()->setValue(int(std::lround(m_animationStart + (target - m_animationStart) * value.toReal())));
    });
    // Stopping halfway does not emit finished, so a view the user took over is not pulled to the
    // end here.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (!m_animationTarget)
            jumpToEnd(); // rows measured on the way may have moved the end
    });
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { stopAnimation(); });
}

VirtualListView::~VirtualListView() = default;

void VirtualListView::setRefreshAction(PullToRefresh::RefreshAction onRefresh)
{
    // The old one goes first, so that two never serve the same view.
    delete m_pull;
    m_pull = onRefresh ? new PullToRefresh(this, std::move(onRefresh)) : nullptr;
}

void VirtualListView::setPadding(int top, int bottom)
{
    m_paddingTop = std::max(0, top);
    m_paddingBottom = std::max(0, bottom);
    // The offsets leave the padding out and stay valid. The range is set here because relayout()
    // does nothing while the list is hidden.
    updateScrollRange();
    relayout();
}

void VirtualListView::setOverscan(int pixels)
{
    m_overscan = std::max(0, pixels);
    relayout();
}

// --- rows ---

void VirtualListView::setRows(QList<VirtualListRow> rows)
{
    // The first row on screen stays where it is, unless it is gone.
    QString anchorKey;
    // Distance from the viewport's top to the anchor's top; negative when the anchor starts above
    // it.
    qreal anchorY = 0;
    if (!m_entries.empty() && viewport()->height() > 0) {
        const int anchor = anchorRow();
        if (anchor >= 0) {
            anchorKey = m_entries[size_t(anchor)].row.key;
            anchorY = rowTop(anchor) - scrollOffset();
        }
    }

    std::vector<Entry> next;
    next.reserve(size_t(rows.size()));
    QHash<QString, int> nextIndex;
    nextIndex.reserve(rows.size());
    std::vector<int> rebind;
    for (VirtualListRow &row : rows) {
        Entry entry;
        entry.row = std::move(row);
        const int index = int(next.size());
        // Of rows with the same key, only the first is indexed and inherits the old height and
        // widget; later ones are still added, unmeasured.
        if (!nextIndex.contains(entry.row.key)) {
            nextIndex.insert(entry.row.key, index);
            const int old = m_indexByKey.value(entry.row.key, -1);
            if (old >= 0 && m_entries[size_t(old)].row.kind == entry.row.kind) {
                Entry &previous = m_entries[size_t(old)];
                const bool changed = previous.row.revision != entry.row.revision;
                // A changed row keeps its old height as the best guess until relayout() measures
                // it again because of `stale`.
                entry.height = previous.height;
                entry.measuredWidth = previous.measuredWidth;
                entry.stale = previous.stale || changed;
                entry.widget = std::exchange(previous.widget, nullptr);
                if (entry.widget && changed)
                    rebind.push_back(index);
            }
        }
        next.push_back(std::move(entry));
    }
    // Widgets still here were not taken over, because the key is gone or the kind changed; they go
    // back to the pool of their old kind.
    for (Entry &entry : m_entries)
        if (entry.widget)
            release(entry);
    m_entries.swap(next);
    m_indexByKey.swap(nextIndex);
    m_offsetsDirty = true;
    m_built.clear();
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].widget)
            m_built.push_back(int(i));
    // Binding waits until the entries and the key index describe the new rows, since bindRow()
    // goes by the new index.
    for (int index : rebind)
        m_factory->bindRow(m_entries[size_t(index)].widget, index);

    // The range comes first, as the offset set next is clamped to the bar's maximum. An anchor at
    // 900 seen from offset 880 has anchorY 20; with 300 px added above, it is at 1200 and the
    // offset becomes 1180.
    updateScrollRange();
    if (const int anchor = indexOfKey(anchorKey); anchor >= 0)
        setOffsetSilently(int(std::lround(rowTop(anchor) - anchorY)));
    relayout();
}

QWidget *VirtualListView::rowWidget(int index) const
{
    return index >= 0 && index < rowCount() ? m_entries[size_t(index)].widget : nullptr;
}

int VirtualListView::builtRowCount() const { return int(m_built.size()); }

qreal VirtualListView::heightOf(const Entry &entry) const
{
    // Zero is a valid measured height. A negative estimate counts as 0, which keeps the offsets
    // ascending for the binary searches.
    return entry.height >= 0 ? entry.height : std::max<qreal>(0, entry.row.estimatedHeight);
}

// `index` must be an existing row here and in isMeasured(); rowWidget() and rowTop() accept
// others.
qreal VirtualListView::rowHeight(int index) const { return heightOf(m_entries[size_t(index)]); }

bool VirtualListView::isMeasured(int index) const { return m_entries[size_t(index)].height >= 0; }

void VirtualListView::rebuildOffsets() const
{
    if (!m_offsetsDirty)
        return;
    // One more entry than rows: heights 40, 60 and 50 give 0, 40, 100, 150. An empty list still
    // has the single entry 0, so back() is valid.
    m_offsets.resize(m_entries.size() + 1);
    qreal y = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        m_offsets[i] = y;
        y += heightOf(m_entries[i]);
    }
    m_offsets[m_entries.size()] = y;
    m_offsetsDirty = false;
}

qreal VirtualListView::rowTop(int index) const
{
    rebuildOffsets();
    // The row count is a valid index too and gives the end of the last row; anything beyond is
    // clamped.
    return m_paddingTop + m_offsets[size_t(std::clamp(index, 0, rowCount()))];
}

qreal VirtualListView::contentHeight() const
{
    rebuildOffsets();
    return m_paddingTop + m_offsets.back() + m_paddingBottom;
}

int VirtualListView::rowAt(QPoint viewportPoint) const
{
    if (m_entries.empty())
        return -1;
    rebuildOffsets();
    // Into offset coordinates: a point in the top padding becomes negative and hits no row.
    const qreal y = viewportPoint.y() + scrollOffset() - m_paddingTop;
    if (y < 0 || y >= m_offsets.back())
        return -1;
    // The last row whose top is at or above y.
    const auto it = std::upper_bound(m_offsets.begin(), m_offsets.end() - 1, y);
    // With offsets 0, 40, 100, 150 and y = 40, the first top above y is 100 at index 2, so the
    // result is row 1.
    return int(it - m_offsets.begin()) - 1;
}

int VirtualListView::anchorRow() const
{
    // The first row that starts within the viewport, so that a row partly scrolled out above may
    // change its height without moving what is on screen; else the row covering the viewport's top.
    const int top = rowAt(QPoint(0, 0));
    // The top of the view lies in the padding or there are no rows: nothing is anchored, and
    // relayout() keeps the offset.
    if (top < 0)
        return -1;
    const int offset = scrollOffset();
    if (rowTop(top) < offset && top + 1 < rowCount() && rowTop(top + 1) < offset + viewport()->height())
        return top + 1;
    return top;
}

// --- scrolling ---

int VirtualListView::scrollOffset() const { return verticalScrollBar()->value(); }

int VirtualListView::maxScrollOffset() const
{
    // Rounded up so that a last fraction of a pixel can be reached: 1000.4 px of content in a 600
    // px view gives 401.
    return std::max(0, int(std::ceil(contentHeight() - viewport()->height())));
}

void VirtualListView::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(std::max(1, viewport()->height()));
    // A smaller range can pull the value back, which arrives in scrollContentsBy() like any other
    // scroll.
    bar->setRange(0, maxScrollOffset());
    m_indicator->place();
}

void VirtualListView::setOffsetSilently(int offset)
{
    // The former value is restored rather than cleared, because relayout() calls this with the
    // flag already set.
    const bool wasInLayout = std::exchange(m_inLayout, true);
    verticalScrollBar()->setValue(std::clamp(offset, 0, verticalScrollBar()->maximum()));
    m_inLayout = wasInLayout;
}

void VirtualListView::jumpTo(int offset)
{
    stopAnimation();
    verticalScrollBar()->setValue(std::clamp(offset, 0, maxScrollOffset()));
    // Needed even though scrollContentsBy() does it: a value that did not change causes no scroll.
    syncStickToBottom();
}

void VirtualListView::jumpToEnd()
{
    stopAnimation();
    // The rows that come into view are measured, which moves the end; follow it until it stays.
    for (int pass = 0; pass < kMaxLayoutPasses; ++pass) {
        const int end = maxScrollOffset();
        if (scrollOffset() == end)
            break;
        // Without the new range the bar would clamp the value to the old end. Setting the value
        // runs relayout(), which may measure rows and move the end for the next pass.
        updateScrollRange();
        verticalScrollBar()->setValue(end);
    }
    syncStickToBottom();
}

void VirtualListView::animateTo(int offset, std::chrono::milliseconds duration, const QEasingCurve &curve)
{
    startAnimation(offset, duration, curve);
}

void VirtualListView::animateToEnd(std::chrono::milliseconds duration, const QEasingCurve &curve)
{
    startAnimation(std::nullopt, duration, curve);
}

bool VirtualListView::isAnimating() const { return m_animation->state() == QAbstractAnimation::Running; }

QEasingCurve VirtualListView::easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The second control point is level with the end, so the motion slows to a stop.
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

void VirtualListView::startAnimation(std::optional<int> target, std::chrono::milliseconds duration,
                                     const QEasingCurve &curve)
{
    m_animation->stop();
    m_animationStart = scrollOffset();
    m_animationTarget = target;
    // At least 1 ms, as Qt refuses a negative duration and would keep the previous one.
    m_animation->setDuration(int(std::max<qint64>(1, duration.count())));
    m_animation->setEasingCurve(curve);
    m_animation->start();
}

void VirtualListView::stopAnimation() { m_animation->stop(); }

void VirtualListView::syncStickToBottom()
{
    if (viewport()->height() <= 0)
        return;
    // With the end at 1000, offset 881 sticks (119 px left) and 880 does not.
    m_stickToBottom = maxScrollOffset() - scrollOffset() < kStickDistance;
}

void VirtualListView::scheduleFollowCheck(bool hasContent, const QString &anchorKey)
{
    // Only one check is queued at a time; a later call just replaces its data, including whether
    // it may make the first jump.
    const bool queued = m_followCheck.has_value();
    m_followCheck = FollowCheck{!m_initialJumpDone && hasContent, anchorKey};
    if (!queued)
        QMetaObject::invokeMethod(this, [this] { runFollowCheck(); }, Qt::QueuedConnection);
}

void VirtualListView::runFollowCheck()
{
    if (!m_followCheck)
        return;
    // Cleared before the work, so that a call made during it queues a new check.
    const FollowCheck check = *std::exchange(m_followCheck, std::nullopt);
    // A check that finds the list hidden is dropped, and the first jump stays open for a later
    // call.
    if (!isVisible())
        return;
    relayout();
    const int end = maxScrollOffset();
    if (end <= 0)
        return; // everything fits: the first jump waits for the rows to overflow
    // Also reached before the first jump when the call had no content.
    if (!check.firstJump) {
        if (m_stickToBottom)
            animateToEnd(kFollowDuration);
        return;
    }
    m_initialJumpDone = true;
    if (!check.anchorKey.isEmpty() && !m_anchorJumpDone) {
        // Spent even if the key is not found; the jump then goes to the end.
        m_anchorJumpDone = true;
        if (const int anchor = indexOfKey(check.anchorKey); anchor >= 0) {
            // Rows not built yet count with their estimates; the row then stays put while the rows
            // around it are measured.
            jumpTo(int(std::lround(std::clamp<qreal>(rowTop(anchor) - m_paddingTop, 0, end))));
            // Set after jumpTo(), which would turn sticking on for an anchor less than 120 px from
            // the end.
            m_stickToBottom = false;
            return;
        }
    }
    // Set before the jump, so that relayout() can already pin the view to the end.
    m_stickToBottom = true;
    jumpToEnd();
}

// --- layout ---

void VirtualListView::release(Entry &entry)
{
    // The entry must have a widget. Its height stays, so the row keeps its place in the sums
    // without one.
    QWidget *widget = std::exchange(entry.widget, nullptr);
    widget->hide();
    QList<QWidget *> &pool = m_pool[entry.row.kind];
    if (pool.size() < kPoolPerKind)
        pool.append(widget);
    else
        widget->deleteLater(); // it may be the widget whose event led here
}

QWidget *VirtualListView::takeWidget(int kind)
{
    QList<QWidget *> &pool = m_pool[kind];
    // A pooled widget is still a hidden child of the viewport showing its former row, so
    // bindEntry() always fills it afterwards.
    if (!pool.isEmpty())
        return pool.takeLast();
    QWidget *widget = m_factory->createRow(kind);
    widget->setParent(viewport());
    return widget;
}

void VirtualListView::bindEntry(int index)
{
    Entry &entry = m_entries[size_t(index)];
    entry.widget = takeWidget(entry.row.kind);
    m_factory->bindRow(entry.widget, index);
}

void VirtualListView::measure(int index)
{
    Entry &entry = m_entries[size_t(index)];
    const int width = viewport()->width();
    QWidget *widget = entry.widget;
    // Wrapping content depends on the width; a widget that gives no such height falls back to its
    // size hint.
    int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
    if (height < 0)
        height = widget->sizeHint().height();
    height = std::max({0, height, widget->minimumHeight()});
    entry.measuredWidth = width;
    entry.stale = false;
    // Only a real change dirties the offsets; this is what lets the passes in relayout() come to
    // an end.
    if (entry.height != height) {
        entry.height = height;
        m_offsetsDirty = true;
    }
}

void VirtualListView::relayout()
{
    if (m_inLayout) {
        m_relayoutAgain = true; // the viewport changed while the rows were placed
        return;
    }
    // Rows are built and measured only for the width they are shown at: a list not shown yet (a page
    // still being put together) may not have its width, and measuring a long text costs.
    if (viewport()->width() <= 0 || !isVisible())
        return;
    m_inLayout = true;
    for (int pass = 0; pass < kMaxLayoutPasses; ++pass) {
        m_relayoutAgain = false;
        const int width = viewport()->width();
        const int viewportHeight = viewport()->height();
        rebuildOffsets();
        updateScrollRange();
        const int offset = scrollOffset();
        const int end = maxScrollOffset();
        // A view that follows the end stays at the end when rows grow; any other keeps its first
        // visible row in place.
        const bool pinnedToEnd = m_initialJumpDone && m_stickToBottom && offset >= end && end > 0;
        const int anchor = anchorRow();
        const qreal anchorY = anchor >= 0 ? rowTop(anchor) - offset : 0;

        // The window's edges in offset coordinates, without the padding.
        const qreal top = offset - m_overscan - m_paddingTop;
        const qreal bottom = offset + viewportHeight + m_overscan - m_paddingTop;
        const int count = rowCount();
        // The first row whose bottom lies below `top`, up to the first row starting at or after
        // `bottom`. With ten rows of 100 px, top 250 and bottom 550, this gives 2 and 6: rows 2 to
        // 5 are built.
        const int first = int(std::upper_bound(m_offsets.begin() + 1, m_offsets.end(), top) - m_offsets.begin()) - 1;
        const int last = int(std::lower_bound(m_offsets.begin(), m_offsets.end() - 1, bottom) - m_offsets.begin());
        const int from = std::clamp(first, 0, count);
        const int to = std::clamp(last, from, count);

        // Rows leaving the window are released first, so that those entering it can take their
        // widgets from the pool.
        for (int i : m_built)
            if ((i < from || i >= to) && m_entries[size_t(i)].widget)
                release(m_entries[size_t(i)]);
        m_built.clear();
        for (int i = from; i < to; ++i) {
            Entry &entry = m_entries[size_t(i)];
            if (!entry.widget)
                bindEntry(i);
            if (entry.height < 0 || entry.stale || entry.measuredWidth != width)
                measure(i);
            m_built.push_back(i);
        }
        if (m_offsetsDirty) {
            // A height changed, so the offset is corrected before anything is placed, and the
            // window is worked out again from it.
            rebuildOffsets();
            updateScrollRange();
            const int target = pinnedToEnd ? maxScrollOffset()
                               : anchor >= 0 ? int(std::lround(rowTop(anchor) - anchorY))
                                             : offset;
            setOffsetSilently(target);
            continue; // the window may have moved
        }
        if (m_relayoutAgain || viewport()->width() != width)
            continue; // the scroll bar came or went
        // Placed only in a pass that changed no height, and before being shown, so a reused widget
        // does not appear at its old spot. A row at 1200 with offset 1180 lands at y = 20.
        for (int i = from; i < to; ++i) {
            Entry &entry = m_entries[size_t(i)];
            entry.widget->setGeometry(0, int(std::lround(rowTop(i))) - offset, width, int(std::lround(entry.height)));
            if (entry.widget->isHidden())
                entry.widget->show();
        }
        break;
    }
    m_inLayout = false;
}

void VirtualListView::scrollContentsBy(int, int)
{
    m_indicator->update();
    if (m_inLayout)
        return; // the layout places the rows itself
    // The layout runs before the stick check, because measuring may move the end.
    relayout();
    syncStickToBottom();
    Q_EMIT scrollOffsetChanged(scrollOffset());
}

void VirtualListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void VirtualListView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // Rows set while the list was hidden are built here for the first time.
    relayout();
}

bool VirtualListView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest:
        // A row asked for another size (a picture learned its proportions, a text changed).
        for (int i : m_built)
            m_entries[size_t(i)].stale = true;
        // The event does not say which row asked, so the built ones are measured again; equal
        // heights cost no further pass.
        relayout();
        return true;
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
        stopAnimation(); // the user takes over
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace velmora::design

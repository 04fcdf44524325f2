#pragma once

#include "design_system/components/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QHash>
#include <QList>

#include <chrono>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace velmora::design {

class ScrollIndicator;

// One row as the list sees it; what the row shows stays with the caller, who fills row widgets by index.
struct VirtualListRow
{
    QString key;               // the row's identity across updates, unique within the list
    int kind = 0;              // widgets are reused only between rows of the same kind
    quint64 revision = 0;      // changes whenever what the row shows changes (a hash of its fields will do)
    qreal estimatedHeight = 0; // stands in for the height until the row has been measured
};

// Makes and fills the list's row widgets.
class VirtualListRowFactory
{
public:
    virtual ~VirtualListRowFactory() = default;
    // A new widget for rows of `kind`; the list takes ownership.
    virtual QWidget *createRow(int kind) = 0;
    // Fills `row`, made for the kind of the row at `index`, with that row of the current rows.
    virtual void bindRow(QWidget *row, int index) = 0;
};

// A vertical list of widget rows for long lists (a conversation's messages). Only the rows within the
// viewport and a margin around it have widgets; a row leaving that window gives its widget back to a
// pool of its kind, from which the next row of that kind takes it. Heights are measured when a row is
// built (heightForWidth at the viewport's width) and kept by row key; rows never built count with
// their estimate. setRows() compares the new rows with the current ones by key and revision: rows that
// are unchanged keep their widget and height untouched, changed rows are filled again, and the rows on
// screen stay where they are when rows are added or resized above them.
//
// A thin thumb over the rows' right edge shows the position (and can be dragged); the platform's
// scroll bar stays hidden, so the rows keep the whole width. It always scrolls: pull-to-refresh works
// also when the rows fit. It follows the end of the list:
// stickToBottom() holds while the view is less than 120 px from the end, and scheduleFollowCheck()
// makes the first jump to the end (or to an anchor row), then brings new rows into view while the
// user has not scrolled away.
class VirtualListView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr qreal kStickDistance = 120;
    static constexpr std::chrono::milliseconds kFollowDuration{240};
    static constexpr int kDefaultOverscan = 250;
    static constexpr int kPoolPerKind = 8;

    // `factory` must outlive the view.
    explicit VirtualListView(VirtualListRowFactory *factory, QWidget *parent = nullptr);
    ~VirtualListView() override;

    // Pull-to-refresh; without an action the list only scrolls.
    void setRefreshAction(PullToRefresh::RefreshAction onRefresh);
    PullToRefresh *pullToRefresh() const { return m_pull; }

    void setRows(QList<VirtualListRow> rows);
    int rowCount() const { return int(m_entries.size()); }
    const VirtualListRow &row(int index) const { return m_entries[size_t(index)].row; }
    int indexOfKey(const QString &key) const { return m_indexByKey.value(key, -1); }

    // Space above the first and below the last row.
    void setPadding(int top, int bottom);
    // How far beyond the viewport, above and below, rows are built.
    void setOverscan(int pixels);

    // The widget of the row at `index`, or null when that row is not built.
    QWidget *rowWidget(int index) const;
    int builtRowCount() const;
    // The row under a point of the viewport, or -1.
    int rowAt(QPoint viewportPoint) const;
    // The row's height: measured, or its estimate while it has not been built.
    qreal rowHeight(int index) const;
    bool isMeasured(int index) const;
    // The top of the row in content coordinates (padding included).
    qreal rowTop(int index) const;

    // Scrolling, in logical pixels from the top of the content.
    int scrollOffset() const;
    int maxScrollOffset() const;
    void jumpTo(int offset);
    void jumpToEnd();
    // Moves to `offset`, or to the end (following it while rows are measured on the way).
    void animateTo(int offset, std::chrono::milliseconds duration, const QEasingCurve &curve = easeOut());
    void animateToEnd(std::chrono::milliseconds duration, const QEasingCurve &curve = easeOut());
    bool isAnimating() const;
    static QEasingCurve easeOut();

    // Following the end of the list.
    bool stickToBottom() const { return m_stickToBottom; }
    bool initialJumpDone() const { return m_initialJumpDone; }
    bool anchorJumpDone() const { return m_anchorJumpDone; }
    // After the next layout: when the rows overflow the view, the first call that had `hasContent`
    // jumps to the row keyed `anchorKey` (once per view, placing it at the top with the rows before it
    // counted as measured or estimated; when it is absent the anchor is not tried again) or else to the end; later calls animate to the end while the view sticks
    // to the bottom. While the rows fit, nothing moves and the first jump waits. Calls made before the
    // check runs replace each other.
    void scheduleFollowCheck(bool hasContent, const QString &anchorKey = {});

Q_SIGNALS:
    void scrollOffsetChanged(int offset);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Entry
    {
        VirtualListRow row;
        qreal height = -1; // measured, or -1
        int measuredWidth = -1;
        bool stale = false; // content changed since it was measured
        QWidget *widget = nullptr;
    };
    struct FollowCheck
    {
        bool firstJump = false;
        QString anchorKey;
    };

    qreal heightOf(const Entry &entry) const;
    int anchorRow() const;
    void rebuildOffsets() const;
    qreal contentHeight() const;
    void updateScrollRange();
    void setOffsetSilently(int offset);
    void relayout();
    void bindEntry(int index);
    void measure(int index);
    void release(Entry &entry);
    QWidget *takeWidget(int kind);
    void syncStickToBottom();
    void runFollowCheck();
    void startAnimation(std::optional<int> target, std::chrono::milliseconds duration, const QEasingCurve &curve);
    void stopAnimation();

    VirtualListRowFactory *m_factory;
    PullToRefresh *m_pull = nullptr;
    std::vector<Entry> m_entries;
    QHash<QString, int> m_indexByKey;
    QHash<int, QList<QWidget *>> m_pool;
    mutable std::vector<qreal> m_offsets; // top of each row, then the end; padding not counted
    mutable bool m_offsetsDirty = true;
    int m_paddingTop = 0;
    int m_paddingBottom = 0;
    int m_overscan = kDefaultOverscan;
    std::vector<int> m_built; // indexes of the rows that have a widget
    bool m_inLayout = false;
    bool m_relayoutAgain = false;

    bool m_stickToBottom = true;
    bool m_initialJumpDone = false;
    bool m_anchorJumpDone = false;
    std::optional<FollowCheck> m_followCheck;

    ScrollIndicator *m_indicator = nullptr;
    QVariantAnimation *m_animation = nullptr;
    int m_animationStart = 0;
    std::optional<int> m_animationTarget; // none: the end
};

} // namespace velmora::design

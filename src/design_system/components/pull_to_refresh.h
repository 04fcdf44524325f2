#pragma once

#include <QCoro/QCoroTask>
#include <QListView>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAbstractScrollArea;

namespace velmora::async {
class Timer;
}

namespace velmora::design {

// Pull-to-refresh for any scroll area (a list view, a scroll area of widgets). When the content is at
// its top, dragging it down with the mouse, or scrolling further up with the wheel, pulls an indicator
// down; pulled past a quarter of the viewport's height and released, it runs the refresh action and
// spins until the action completes. Works also when the content is too short to scroll.
class PullToRefresh : public QObject
{
    Q_OBJECT
public:
    using RefreshAction = std::function<QCoro::Task<>()>;

    PullToRefresh(QAbstractScrollArea *area, RefreshAction onRefresh);
    ~PullToRefresh() override;

    bool isRefreshing() const { return m_refreshing; }
    qreal pullDistance() const { return m_pull; }
    // The pull that arms a refresh: a quarter of the viewport's height.
    qreal triggerDistance() const;

    // Shows the indicator and runs the action, as a completed pull does. Completes when the action has
    // finished; a refresh already running is not started twice.
    QCoro::Task<> refresh();

Q_SIGNALS:
    void refreshingChanged(bool refreshing);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool atTop() const;
    void setPull(qreal pull);
    void release();
    void placeIndicator();

    // The area, or null once its destruction has begun (its children still deliver events then).
    QAbstractScrollArea *area() const;

    // Only compared as an object: a pointer to a widget whose destruction has begun must not be cast.
    QPointer<QObject> m_viewport;
    RefreshAction m_onRefresh;
    QWidget *m_indicator;
    std::unique_ptr<async::Timer> m_wheelIdle;
    qreal m_pull = 0;
    bool m_refreshing = false;
    bool m_pressed = false;
    bool m_pulling = false;
    QPointF m_pressAt;
};

// A list view for long lists: per-pixel scrolling, no frame, transparent, with pull-to-refresh.
// Only the visible rows are painted (the model and delegate decide what a row is).
class PullToRefreshList : public QListView
{
    Q_OBJECT
public:
    explicit PullToRefreshList(PullToRefresh::RefreshAction onRefresh, QWidget *parent = nullptr);

    PullToRefresh *pullToRefresh() const { return m_pull; }

private:
    PullToRefresh *m_pull;
};

} // namespace velmora::design

/*
 * Adds pull-to-refresh to a scroll area by filtering its viewport's mouse and wheel events. Both
 * inputs feed setPull(), which moves the indicator, and end in release(), which starts refresh()
 * if the pull went far enough. While m_refreshing is set, further input passes through untouched
 * and the indicator rests in place until the action's coroutine ends. The object is a child of the
 * area it serves, so area() can turn null during destruction and its users check for that.
 */
#include "design_system/components/pull_to_refresh.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "design_system/components/spinner.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/painting.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace velmora::design {
namespace {

constexpr int kIndicatorSize = 40;
constexpr qreal kRestingOffset = 40; // where the indicator stays while refreshing
constexpr qreal kDragSlop = 6;
// The pull grows by this share of the pointer's or wheel's travel.
constexpr qreal kDragResistance = 0.6;
constexpr std::chrono::milliseconds kWheelIdle{300};

// The round indicator: a raised white disc with the arc, which follows the pull and spins while
// refreshing.
class Indicator : public QWidget
{
public:
    explicit Indicator(QWidget *parent)
        : QWidget(parent)
        , m_timer(new QTimer(this))
    {
        // The indicator lies over the content, and clicks must still reach what is below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_timer->setInterval(16);
        connect(m_timer, &QTimer::timeout, this, [this] {
            ++m_frame;
            update();
        });
        // Leaves 4 px around the disc for its shadow, matching the disc's offset in paintEvent().
        resize(kIndicatorSize + 8, kIndicatorSize + 8);
        hide();
    }

    void setProgress(qreal progress, bool spinning)
    {
        m_progress = progress;
        // A running timer isn't started again, as that would restart its interval with every call.
        if (spinning && !m_timer->isActive())
            m_timer->start();
        else if (!spinning)
            m_timer->stop();
        m_spinning = spinning;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = currentTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF disc(4, 4, kIndicatorSize, kIndicatorSize);
        paintSurface(painter, disc, kIndicatorSize / 2.0, theme.colors.surfaceContainerLow, 2, theme.shadowColor);
        const QRectF arc = disc.adjusted(10, 10, -10, -10);
        if (m_spinning) {
            paintSpinnerFrame(painter, arc.adjusted(-1, -1, 1, 1), theme.colors.primary, 2.5, m_frame);
            return;
        }
        QColor color = theme.colors.primary;
        // Opacity and arc grow together up to the trigger: at progress 0.5 the alpha is 0.7 and
        // the arc spans 150 degrees.
        color.setAlphaF(0.4 + 0.6 * std::min<qreal>(1, m_progress));
        painter.setPen(QPen(color, 2.5, Qt::SolidLine, Qt::RoundCap));
        // drawArc() counts in sixteenths of a degree from three o'clock, counterclockwise. This
        // starts at twelve o'clock and, with a negative span, runs clockwise.
        painter.drawArc(arc, 90 * 16, int(-std::min<qreal>(1, m_progress) * 300 * 16));
    }

private:
    QTimer *m_timer;
    qreal m_progress = 0;
    bool m_spinning = false;
    int m_frame = 0;
};

} // namespace

PullToRefresh::PullToRefresh(QAbstractScrollArea *area, RefreshAction onRefresh)
    : QObject(area)
    , m_viewport(area->viewport())
    , m_onRefresh(std::move(onRefresh))
    , m_indicator(new Indicator(area))
    , m_wheelIdle(async::timeSource().createTimer())
{
    m_wheelIdle->setSingleShot(true);
    connect(m_wheelIdle.get(), &async::Timer::timeout, this, [this] { release(); });
    // The viewport delivers the mouse and wheel input, the area itself the resizes after which the
    // indicator must be centred again.
    area->viewport()->installEventFilter(this);
    area->installEventFilter(this);
}

PullToRefresh::~PullToRefresh() = default;

QAbstractScrollArea *PullToRefresh::area() const
{
    // The area is the parent. Once its own destructor has run it is a plain widget, for which the cast
    // gives null; a QPointer to it would still be set until the very end, and using it is undefined.
    return qobject_cast<QAbstractScrollArea *>(parent());
}

// A quarter of the viewport's height, but at least 48: 150 for a height of 600, 48 for one of 160.
qreal PullToRefresh::triggerDistance() const
{
    const QAbstractScrollArea *scrollArea = area();
    return scrollArea ? std::max<qreal>(48, scrollArea->viewport()->height() * 0.25) : 48;
}

bool PullToRefresh::atTop() const
{
    const QAbstractScrollArea *scrollArea = area();
    return scrollArea
           && scrollArea->verticalScrollBar()->value() <= scrollArea->verticalScrollBar()->minimum();
}

// Runs the action once at a time; a call during a refresh returns without effect. Exceptions are
// logged and end the refresh like a success, so the indicator can't stay up after a failed action.
QCoro::Task<> PullToRefresh::refresh()
{
    if (m_refreshing || !m_onRefresh)
        co_return;
    // The area, and this object with it, may be deleted while the action runs, so no member is
    // touched after the await until this has been checked.
    QPointer<PullToRefresh> self(this);
    m_refreshing = true;
    m_pull = 0;
    placeIndicator();
    Q_EMIT refreshingChanged(true);
    try {
        co_await m_onRefresh();
    } catch (const std::exception &e) {
        log::write(u"design", u"refreshFailed", {{QStringLiteral("error"), e.what()}});
    } catch (...) {
        log::write(u"design", u"refreshFailed");
    }
    if (!self)
        co_return;
    m_refreshing = false;
    placeIndicator();
    Q_EMIT refreshingChanged(false);
}

void PullToRefresh::setPull(qreal pull)
{
    m_pull = std::max<qreal>(0, pull);
    placeIndicator();
}

void PullToRefresh::release()
{
    // Read before setPull(0) wipes the distance it depends on.
    const bool armed = m_pull >= triggerDistance();
    m_pulling = false;
    setPull(0);
    if (armed)
        async::fireAndForget(refresh(), "design");
}

void PullToRefresh::placeIndicator()
{
    auto *indicator = static_cast<Indicator *>(m_indicator);
    const QAbstractScrollArea *scrollArea = area();
    if (!scrollArea)
        return;
    if (!m_refreshing && m_pull <= 0) {
        indicator->setProgress(0, false);
        indicator->hide();
        return;
    }
    const qreal trigger = triggerDistance();
    // With a trigger of 150, a pull of 75 puts the indicator at 30 and a full pull at 60, where it
    // stops however far the pull goes on. When refreshing starts it settles back to 40.
    const qreal offset = m_refreshing ? kRestingOffset : std::min(m_pull, trigger) * kRestingOffset / trigger * 1.5;
    const QRect viewport = scrollArea->viewport()->geometry();
    // The offset is that of the indicator's centre, so a small pull shows only its lower part
    // below the viewport's top edge.
    indicator->move(viewport.center().x() - indicator->width() / 2, viewport.top() + int(offset) - indicator->height() / 2);
    indicator->setProgress(m_pull / trigger, m_refreshing);
    indicator->show();
    indicator->raise();
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    // The area is this object's parent; events reach here while it is being destroyed, so nothing
    // calls into it before the event is known to be one of ours.
    if (watched == parent()) {
        if (event->type() == QEvent::Resize)
            placeIndicator();
        return false;
    }
    if (watched != m_viewport.data() || m_refreshing || !area())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A press made further down the content never turns into a pull, even if the drag reaches
        // the top.
        m_pressed = mouse->button() == Qt::LeftButton && atTop();
        m_pressAt = mouse->globalPosition();
        return false; // the content still sees the press (selection, buttons)
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_pressed)
            return false;
        const qreal dy = mouse->globalPosition().y() - m_pressAt.y();
        // The slop lets a slightly shaky click through. Once pulling, the top is no longer
        // checked, and moving back up shrinks the pull to 0 at the least.
        if (!m_pulling && dy > kDragSlop && atTop())
            m_pulling = true;
        if (!m_pulling)
            return false;
        // The slop is taken off so that the pull begins at 0 without a jump. With a trigger of
        // 150, the pointer has to travel 256: (256 - 6) * 0.6 = 150.
        setPull((dy - kDragSlop) * kDragResistance);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const bool wasPulling = m_pulling;
        m_pressed = false;
        if (wasPulling)
            release();
        // Swallowed only when it ended a pull, so an ordinary click still gets its release.
        return wasPulling;
    }
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Pixel deltas are used where the device gives them. Otherwise a usual wheel notch of 120
        // counts as 60 and adds 36 to the pull, so a trigger of 150 is reached at the fifth notch.
        const int dy = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 2;
        if (dy > 0 && atTop()) {
            m_pulling = true;
            setPull(m_pull + dy * kDragResistance);
            // A wheel has no release event, so passing the trigger starts the refresh directly.
            // The idle timer is stopped first, or it would call release() a second time.
            if (m_pull >= triggerDistance()) {
                m_wheelIdle->stop();
                release();
            } else {
                // Each step restarts the wait. If none follows within 300 ms, release() finds the
                // pull below the trigger and just puts the indicator away.
                m_wheelIdle->start(kWheelIdle);
            }
            return true;
        }
        // Scrolling back takes the pull down before the content moves, which is why the event is
        // consumed.
        if (m_pulling && dy < 0) {
            setPull(m_pull + dy * kDragResistance);
            m_wheelIdle->start(kWheelIdle);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

PullToRefreshList::PullToRefreshList(PullToRefresh::RefreshAction onRefresh, QWidget *parent)
    : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Lets the view measure one item for all, so the rows must share one size.
    setUniformItemSizes(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QString());
    QPalette transparent = palette();
    // The base colour is what an item view fills its background with; see-through, it shows the
    // page behind the list.
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    // Parented to the list, which deletes it; m_pull is not to be deleted separately.
    m_pull = new PullToRefresh(this, std::move(onRefresh));
}

} // namespace velmora::design

/*
 * Draws a row of tab labels and slides a set of pages sideways, each half working without
 * knowledge of the other. The bar reports a wanted index through its callback and repaints when
 * setSelected() is called, so its owner has to pass the view's indexChanged back to it. The view
 * keeps a chosen page in m_index and a fractional place in m_position; animateTo() changes the
 * first at once and lets the second catch up. An event filter on the application turns drags and
 * sideways wheel turns into the same moves.
 */
#include "features/im/workspace/im_workspace_tabs.h"

#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/painting.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace velmora::im {
namespace {

constexpr int kTabPadding = 16;
constexpr int kIndicator = 3;
// Pixels a press must travel sideways before it can count as a drag.
constexpr int kDragStart = 16;

QFont labelFont(bool selected)
{
    return design::currentTheme().text.titleSmall.withSize(15).withWeight(selected ? 700 : 500).font();
}

} // namespace

ImWorkspaceTabBar::ImWorkspaceTabBar(const QStringList &labels, std::function<void(int)> onSelect, QWidget *parent)
    : QWidget(parent)
    , m_labels(labels)
    , m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("workspaceTabBar"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(kHeight);
}

// Does not call the callback, so passing the view's index back here cannot start a loop.
void ImWorkspaceTabBar::setSelected(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    update();
}

QRect ImWorkspaceTabBar::tabRect(int index) const
{
    qreal x = 0;
    for (int i = 0; i < m_labels.size(); ++i) {
        // Each label is measured in the bold font, selected or not, so the tabs do not shift when
        // the selection moves. A label 30 wide gives a tab of 30 + 2 * 16 = 62, and the next tab
        // starts at 62.
        const qreal width = QFontMetricsF(labelFont(true)).horizontalAdvance(m_labels[i]) + 2 * kTabPadding;
        if (i == index)
            return QRectF(x, 0, width, height()).toAlignedRect();
        x += width;
    }
    // An index outside the labels gives a null rectangle.
    return QRect();
}

QSize ImWorkspaceTabBar::sizeHint() const
{
    const QRect last = tabRect(int(m_labels.size()) - 1);
    // QRect::right() is the last pixel inside the rectangle, hence the 1. With no labels the null
    // rectangle has right() at -1 and the width comes to 0.
    return QSize(last.right() + 1, kHeight);
}

void ImWorkspaceTabBar::paintEvent(QPaintEvent *)
{
    const design::AppTheme &theme = design::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QPen(QColor(design::tokens::kHairline), 1));
    // The half pixel centres the 1-wide line on the bottom row of pixels, so antialiasing does not
    // blur it over two.
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    for (int i = 0; i < m_labels.size(); ++i) {
        const bool selected = i == m_selected;
        const QRect box = tabRect(i);
        painter.setFont(labelFont(selected));
        painter.setPen(selected ? theme.colors.primary : QColor(design::tokens::kCaption));
        painter.drawText(box, Qt::AlignCenter, m_labels[i]);
        if (selected) {
            const QRectF indicator(box.left() + kTabPadding, height() - kIndicator, box.width() - 2 * kTabPadding, kIndicator);
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.colors.primary);
            painter.drawRoundedRect(indicator, 1.5, 1.5);
        }
        if (selected && hasFocus()) {
            painter.setPen(QPen(design::withAlpha(theme.colors.primary, 0.5), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(box).adjusted(4, 6, -4, -8), 6, 6);
        }
    }
}

void ImWorkspaceTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    for (int i = 0; i < m_labels.size(); ++i) {
        if (tabRect(i).contains(event->position().toPoint())) {
            if (m_onSelect)
                m_onSelect(i);
            return;
        }
    }
}

void ImWorkspaceTabBar::keyPressEvent(QKeyEvent *event)
{
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        target = std::max(0, m_selected - 1);
        break;
    case Qt::Key_Right:
        target = std::min(int(m_labels.size()) - 1, m_selected + 1);
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = int(m_labels.size()) - 1;
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    event->accept();
    // At either end the target equals the selection and nothing is asked for. m_selected stays as
    // it is until setSelected() is called.
    if (target != m_selected && m_onSelect)
        m_onSelect(target);
}

ImWorkspaceTabView::ImWorkspaceTabView(const QList<QWidget *> &pages, QWidget *parent)
    : QWidget(parent)
    , m_pages(pages)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("workspaceTabView"));
    // The view becomes the parent and so the owner of the pages; setPosition() below places them
    // and shows the first.
    for (QWidget *page : m_pages)
        page->setParent(this);
    m_animation->setDuration(250);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setPosition(value.toReal()); });
    // Mouse events go to the widget under the cursor, often deep inside a page, so the filter sits
    // on the application to see them before that widget does.
    qApp->installEventFilter(this);
    setPosition(0);
}

ImWorkspaceTabView::~ImWorkspaceTabView() { qApp->removeEventFilter(this); }

bool ImWorkspaceTabView::isSliding() const { return m_animation->state() == QAbstractAnimation::Running || m_dragging; }

void ImWorkspaceTabView::select(int index)
{
    index = std::clamp(index, 0, count() - 1);
    if (index == m_index)
        return;
    // Stored before the signal, so a slot that reads currentIndex() gets the new page.
    m_index = index;
    Q_EMIT indexChanged(index);
}

void ImWorkspaceTabView::animateTo(int index)
{
    index = std::clamp(index, 0, count() - 1);
    select(index);
    // Stopping a running slide leaves m_position where it was, and the next slide starts from
    // there without a jump.
    m_animation->stop();
    // qFuzzyCompare() does not work against zero, so both sides are raised by 1. A hidden view, or
    // one already in place, is set directly without a slide.
    if (!isVisible() || qFuzzyCompare(m_position + 1, index + 1.0)) {
        setPosition(index);
        return;
    }
    m_animation->setStartValue(m_position);
    m_animation->setEndValue(qreal(index));
    m_animation->start();
}

void ImWorkspaceTabView::setPosition(qreal position)
{
    m_position = position;
    const int w = width();
    for (int i = 0; i < m_pages.size(); ++i) {
        const qreal x = (i - position) * w;
        // With a width of 400 and position 1.25, page 1 sits at -100 and page 2 at 300, both
        // visible, while page 0 at -500 and page 3 at 700 are hidden. At a whole position the
        // neighbours lie exactly one width away and are hidden too.
        const bool onScreen = x > -w && x < w;
        m_pages[i]->setGeometry(int(std::lround(x)), 0, w, height());
        m_pages[i]->setVisible(onScreen);
    }
}

void ImWorkspaceTabView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Page places depend on the width, so they are worked out again for the same position, even in
    // the middle of a slide.
    setPosition(m_position);
}

bool ImWorkspaceTabView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease
        && type != QEvent::Wheel)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // The filter sees events of the whole application; those outside this view pass untouched.
    if (!widget || !isVisible() || (widget != this && !isAncestorOf(widget)))
        return false;

    if (type == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta = wheel->angleDelta();
        // A mainly vertical turn, or an even one, is left to the lists inside the pages.
        if (std::abs(delta.x()) <= std::abs(delta.y()))
            return false;
        // Small steps add up until they reach 120: three turns of 40 on page 1 move to page 0, and
        // the sum starts again from 0.
        m_wheelAccumulated += delta.x();
        if (std::abs(m_wheelAccumulated) >= 120) {
            animateTo(m_index + (m_wheelAccumulated > 0 ? -1 : 1));
            m_wheelAccumulated = 0;
        }
        return true;
    }

    auto *mouse = static_cast<QMouseEvent *>(event);
    // The event's own position is relative to the widget that received it, which moves along with
    // the pages, so the global position is used.
    const QPointF at = mapFromGlobal(mouse->globalPosition());
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() == Qt::LeftButton) {
            m_pressed = true;
            m_dragging = false;
            m_pressAt = at;
            // The press may land in the middle of a slide, so the drag starts from the actual
            // position and not from m_index.
            m_pressPosition = m_position;
        }
        return false;
    }
    if (type == QEvent::MouseMove) {
        if (!m_pressed || !(mouse->buttons() & Qt::LeftButton))
            return false;
        const QPointF moved = at - m_pressAt;
        if (!m_dragging) {
            // The move must reach kDragStart and be at least twice as wide as it is high: 20
            // across and 8 down starts a drag, 20 across and 12 down does not.
            if (std::abs(moved.x()) < kDragStart || std::abs(moved.x()) < 2 * std::abs(moved.y()))
                return false;
            m_dragging = true;
            m_animation->stop();
        }
        const qreal width = std::max(1, this->width());
        // On a width of 400, dragging 100 to the left from position 1 gives 1 + 0.25 = 1.25. The
        // clamp stops the pages at the first and the last.
        setPosition(std::clamp(m_pressPosition - moved.x() / width, 0.0, qreal(count() - 1)));
        return true;
    }
    // Release.
    if (mouse->button() != Qt::LeftButton || !m_pressed)
        return false;
    m_pressed = false;
    // Without a drag the release goes on to the widget below, so ordinary clicks still work.
    if (!m_dragging)
        return false;
    m_dragging = false;
    // m_index has not changed during the drag, so this is the distance from the chosen page.
    // However far the drag went, it settles at most one page away; exactly 0.25 slides back.
    const qreal moved = m_position - m_index;
    int target = m_index;
    if (moved > 0.25)
        target = m_index + 1;
    else if (moved < -0.25)
        target = m_index - 1;
    animateTo(target);
    return true; // the drag's release is no click
}

} // namespace velmora::im

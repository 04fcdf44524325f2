/*
 * Paints a decoration behind a column of content and turns a left click or a key press into one
 * callback. The setters for decoration, outer margins and padding all end in the same margin sum,
 * so they can be called in any order. The event handlers keep the pressed and hovered flags and
 * ask for a repaint, and painting reads them back to choose the tint.
 */
#include "design_system/components/decorated_box.h"

#include "design_system/theme/app_theme.h"
#include "design_system/utils/painting.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace velmora::design {

DecoratedBox::DecoratedBox(QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setSpacing(0);
    m_decoration.fill = Qt::transparent;
    updateMargins();
}

void DecoratedBox::setDecoration(const BoxDecoration &decoration)
{
    m_decoration = decoration;
    updateMargins();
    update();
}

void DecoratedBox::setOuterMargins(const QMargins &margins)
{
    m_outer = margins;
    updateMargins();
}

void DecoratedBox::setPadding(const QMargins &padding)
{
    m_padding = padding;
    updateMargins();
}

void DecoratedBox::setTapCallback(std::function<void()> callback)
{
    m_onTap = std::move(callback);
    // The member is tested because the parameter has just been moved from. An empty callback also
    // takes the box out of the tab order.
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

QRectF DecoratedBox::boxRect() const { return QRectF(rect()).marginsRemoved(QMarginsF(m_outer)); }

void DecoratedBox::updateMargins()
{
    // A fractional border is rounded up so that the content does not overlap it: a width of 1.5
    // counts as 2, so outer space 3 and padding 10 give a margin of 15.
    const int border = int(std::ceil(m_decoration.borderWidth));
    m_column->setContentsMargins(m_outer.left() + border + m_padding.left(), m_outer.top() + border + m_padding.top(),
                                 m_outer.right() + border + m_padding.right(),
                                 m_outer.bottom() + border + m_padding.bottom());
}

void DecoratedBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    paintBoxDecoration(painter, box, m_decoration);
    // The tint covers the fill but not the content, since child widgets are painted after their
    // parent. Pressed wins over hovered and focused.
    if (m_onTap && (m_pressed || m_hovered || hasFocus())) {
        QColor overlay = currentTheme().colors.onSurface;
        overlay.setAlphaF(m_pressed ? 0.10 : 0.06);
        painter.setPen(Qt::NoPen);
        painter.setBrush(overlay);
        painter.drawRoundedRect(box, m_decoration.radius, m_decoration.radius);
    }
}

void DecoratedBox::mousePressEvent(QMouseEvent *event)
{
    // An ignored event travels on to the parent widget, so a plain box inside a tappable one
    // leaves the click to the outer box.
    if (!m_onTap || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    update();
}

void DecoratedBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_onTap || event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = false;
    update();
    // Letting go outside the box, its outer margins included, cancels the tap.
    if (boxRect().contains(event->position()))
        m_onTap();
}

void DecoratedBox::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (m_onTap && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DecoratedBox::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void DecoratedBox::leaveEvent(QEvent *event)
{
    m_hovered = false;
    // A release that arrives after this no longer counts as a tap.
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void DecoratedBox::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void DecoratedBox::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

} // namespace velmora::design

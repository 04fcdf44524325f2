/*
 * Paints a button from the theme and from its enabled, hovered, pressed, focused and busy state.
 * backgroundColor() and foregroundColor() settle the colours for the current state, and
 * paintEvent() draws the fill, label, icon, spinner and tint from them. setBusy() starts a timer
 * whose ticks advance the spinner frame, and the press and key handlers swallow input until it is
 * turned off. Click handling otherwise stays with QAbstractButton.
 */
#include "design_system/components/theme_button.h"

#include "design_system/components/spinner.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/keyboard.h"
#include "design_system/utils/painting.h"
#include "design_system/utils/styled_text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <cmath>

namespace velmora::design {
namespace {

constexpr int kTextButtonHeight = 40;
constexpr int kIconSize = 20;
constexpr int kIconGap = 8;

// The text variant gets the outlined theme too, which supplies its corner radius; its height comes
// from kTextButtonHeight instead.
const ButtonTheme &buttonTheme(ButtonVariant variant)
{
    const AppTheme &theme = currentTheme();
    return variant == ButtonVariant::filled ? theme.filledButton : theme.outlinedButton;
}

int horizontalPadding(ButtonVariant variant) { return variant == ButtonVariant::text ? 12 : 24; }

} // namespace

ThemeButton::ThemeButton(ButtonVariant variant, const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_variant(variant)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

void ThemeButton::setLeadingIcon(std::optional<Icon> icon)
{
    m_icon = icon;
    updateGeometry();
    update();
}

void ThemeButton::setColors(const QColor &background, const QColor &foreground)
{
    // An invalid colour leaves the theme's choice in force, since both colour getters test
    // isValid().
    m_background = background;
    m_foreground = foreground;
    update();
}

QColor ThemeButton::backgroundColor() const
{
    const ColorScheme &colors = currentTheme().colors;
    // Busy outranks disabled, so a button disabled while busy keeps its enabled colours. Otherwise
    // a disabled button ignores the background given to setColors(): filled turns grey, the other
    // variants stay transparent.
    if (!isEnabled() && !m_busy) {
        if (m_variant != ButtonVariant::filled)
            return Qt::transparent;
        QColor disabled = colors.onSurface;
        disabled.setAlphaF(0.12);
        return disabled;
    }
    if (m_background.isValid())
        return m_background;
    return m_variant == ButtonVariant::filled ? colors.primary : QColor(Qt::transparent);
}

QColor ThemeButton::foregroundColor() const
{
    const ColorScheme &colors = currentTheme().colors;
    if (!isEnabled() && !m_busy) {
        // Greyed out: the button's own text colour when it has one (a light button on a dark sheet), else
        // the theme's text colour.
        QColor disabled = m_foreground.isValid() ? m_foreground : colors.onSurface;
        disabled.setAlphaF(0.38);
        return disabled;
    }
    if (m_foreground.isValid())
        return m_foreground;
    return m_variant == ButtonVariant::filled ? colors.onPrimary : colors.primary;
}

QSize ThemeButton::sizeHint() const
{
    const TextStyle style = currentTheme().text.labelLarge;
    // The label, the padding on both sides and 28 more for an icon with its gap: a label 60 wide
    // in a filled button with an icon gives 60 + 48 + 28 = 136. The result never goes below 64.
    int width = int(StyledText(text(), style).naturalWidth()) + 2 * horizontalPadding(m_variant);
    if (m_icon)
        width += kIconSize + kIconGap;
    const int height = m_variant == ButtonVariant::text ? kTextButtonHeight : buttonTheme(m_variant).minHeight;
    return QSize(std::max(width, 64), height);
}

void ThemeButton::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = currentTheme();
    const ButtonTheme &look = buttonTheme(m_variant);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = look.radius;
    const bool enabledLook = isEnabled() || m_busy;
    // Leave room for the shadow of a raised button inside the widget.
    const qreal inset = m_variant == ButtonVariant::filled && enabledLook ? 1 : 0;
    // An inset of 1 takes 1 from each side and 2 from the bottom, so a widget of 100 by 40 gets a
    // box of 98 by 38.
    const QRectF box = QRectF(rect()).adjusted(inset, 0, -inset, -2 * inset);

    if (m_variant == ButtonVariant::filled && enabledLook) {
        for (const BoxShadow &shadow : elevationShadows(look.elevation, look.shadowColor))
            paintBoxShadow(painter, box, radius, shadow);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(backgroundColor());
    painter.drawRoundedRect(box, radius, radius);
    if (m_variant == ButtonVariant::outlined) {
        QColor border = enabledLook ? theme.colors.outline : foregroundColor();
        // foregroundColor() comes back with an alpha of 0.38 here; the border is fainter than the
        // label.
        if (!enabledLook)
            border.setAlphaF(0.12);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        // Moved in by half a pixel, the 1-wide pen covers whole pixels and stays inside the box.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    if (m_busy) {
        // The ring is 18 across, or smaller in a low button: a box 24 high gives 12. The return
        // below skips the tint, the icon and the label.
        const qreal side = std::min<qreal>(18, box.height() - 12);
        paintSpinnerFrame(painter, QRectF(box.center() - QPointF(side, side) / 2, QSizeF(side, side)), foregroundColor(),
                          2, m_spinFrame);
        return;
    }
    if (isEnabled() && (isDown() || m_hovered || hasFocus())) {
        QColor overlay = foregroundColor();
        // A press gives the stronger tint; hover or focus alone gives the weaker one.
        overlay.setAlphaF(isDown() ? 0.10 : 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(overlay);
        painter.drawRoundedRect(box, radius, radius);
    }

    const TextStyle style = theme.text.labelLarge.withColor(foregroundColor());
    const StyledText label(text(), style, 1);
    // Icon and label are centred as one group, with 8 of the box width kept free. In a box 100
    // wide with an icon and a label 40 wide, room is 64, the label gets 42, the group is 70 and
    // starts 15 from the left. A longer label is held to room and cut to one line.
    const qreal room = box.width() - 8 - (m_icon ? kIconSize + kIconGap : 0);
    const qreal labelWidth = std::min<qreal>(label.naturalWidth() + 2, room);
    const qreal contentWidth = labelWidth + (m_icon ? kIconSize + kIconGap : 0);
    qreal x = box.center().x() - contentWidth / 2;
    if (m_icon) {
        paintIcon(painter, QRectF(x, box.center().y() - kIconSize / 2.0, kIconSize, kIconSize), *m_icon,
                  foregroundColor(), kIconSize);
        x += kIconSize + kIconGap;
    }
    label.paint(painter, QPointF(x, box.center().y() - style.lineHeight() / 2), labelWidth);
}

void ThemeButton::setBusy(bool busy)
{
    // The early return also guards the timer: a second setBusy(true) would otherwise start another
    // one and lose the id of the first.
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (busy) {
        setDown(false);
        m_spinTimer = startTimer(16);
    } else if (m_spinTimer) {
        killTimer(m_spinTimer);
        m_spinTimer = 0;
    }
    update();
}

void ThemeButton::timerEvent(QTimerEvent *event)
{
    // QAbstractButton runs timers of its own, such as the one for auto-repeat, and has to receive
    // their events.
    if (event->timerId() != m_spinTimer) {
        QAbstractButton::timerEvent(event);
        return;
    }
    ++m_spinFrame;
    update();
}

void ThemeButton::mousePressEvent(QMouseEvent *event)
{
    if (m_busy) {
        // An accepted event does not travel on to the parent widget.
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void ThemeButton::keyPressEvent(QKeyEvent *event)
{
    if (m_busy) {
        event->accept();
        return;
    }
    // Keys that clickOnEnter() does not take go to the base class, which handles Space.
    if (!clickOnEnter(this, event))
        QAbstractButton::keyPressEvent(event);
}

void ThemeButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ThemeButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace velmora::design

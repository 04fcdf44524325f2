/*
 * Paints a bottom navigation bar with an unread badge on its IM destination and reports the
 * destination chosen by mouse or keyboard through a callback. destination() and the rect methods
 * derive look and geometry from the selected index and the widget's size, and painting and hit
 * testing share the same slots. paintEvent() draws the bar into an image that is used again until
 * paintedState() differs. The input handlers change only the pressed and focused indexes; the
 * selection stays as it is when the callback runs.
 */
#include "design_system/components/app_bottom_nav_bar.h"

#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/painting.h"
#include "design_system/utils/styled_text.h"
#include "design_system/utils/ui_language.h"

#include <QFontMetricsF>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace velmora::design {
namespace {

constexpr int kBarHeight = 80;
constexpr int kShadowRoom = 8;        // transparent strip above the bar that its shadow falls on
constexpr qreal kNavIndicatorWidth = 64;
constexpr qreal kIndicatorHeight = 32;
constexpr qreal kIndicatorTop = 12;
constexpr qreal kLabelGap = 4;
constexpr int kNavIconSize = 24;
constexpr int kLargeIconSize = 26;
constexpr qreal kBadgeHeight = 16;
constexpr qreal kBadgePaddingH = 5;

struct Place
{
    const char16_t *chinese;
    const char16_t *english;
    Icon icon;
};

// The order of the rows is the index the callback gets, and the IM row has to stand at kImIndex,
// where the badge and the larger icon go.
constexpr Place kPlaces[AppBottomNavBar::kDestinationCount] = {
    {u"首页", u"Home", Icon::home},
    {u"匹配", u"Matching", Icon::explore},
    {u"IM", u"IM", Icon::forum},
    {u"会议", u"Meeting", Icon::videoCall},
    {u"证据", u"Evidence", Icon::verifiedUser},
};

// The outlined form of a filled glyph: the band of `stroke` pixels just inside its outline.
const QPainterPath &outlinedGlyph(Icon icon, int size)
{
    // Shared by all bars and not locked, so only for the Qt thread. Adding an outline can move the
    // others in the hash: a returned reference is to be used before the next call.
    static QHash<quint32, QPainterPath> cache;
    // The glyph's code sits above the low 8 bits, which hold the size, so 24 and 26 pixels of one
    // icon are separate entries.
    const quint32 key = (quint32(icon) << 8) | quint32(size & 0xFF);
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    const QFont font = iconFont(size);
    const QString glyph{QChar(char16_t(icon))};
    const QFontMetricsF metrics(font);
    QPainterPath path;
    // Centres the glyph on (0, 0), which lets paintGlyph() simply translate to the middle of its
    // box. With an ascent of 24 and a descent of 0 the baseline is at 12 and the line reaches from
    // -12 to 12.
    path.addText(QPointF(-metrics.horizontalAdvance(glyph) / 2, (metrics.ascent() - metrics.descent()) / 2), font, glyph);
    path.setFillRule(Qt::WindingFill);
    QPainterPathStroker stroker;
    // The stroke lies half outside the outline, and the intersection below cuts that half off: 4
    // pixels wide at size 24 leaves 2 inside.
    stroker.setWidth(2.0 * size / 12.0); // a 2-pixel band at 24 pixels
    stroker.setJoinStyle(Qt::MiterJoin);
    const QPainterPath band = stroker.createStroke(path).intersected(path.simplified());
    return *cache.insert(key, band);
}

void paintGlyph(QPainter &painter, const QRectF &box, Icon icon, const QColor &color, int size, bool outlined)
{
    if (!outlined) {
        paintIcon(painter, box, icon, color, size);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(outlinedGlyph(icon, size));
    painter.restore();
}

} // namespace

NavigationBarLook NavigationBarLook::fromTheme()
{
    const AppTheme &theme = currentTheme();
    const NavigationBarTheme &bar = theme.navigationBar;
    NavigationBarLook look;
    look.background = bar.background;
    look.shadowColor = bar.shadowColor;
    look.elevation = bar.elevation;
    look.indicator = bar.indicator;
    look.selectedLabel = bar.selectedLabel;
    look.unselectedLabel = bar.unselectedLabel;
    look.selectedIcon = theme.colors.onSecondaryContainer;
    look.unselectedIcon = theme.colors.onSurfaceVariant;
    return look;
}

// Labels and icons have the same colour selected or not, so the selection shows by the indicator
// and the filled glyph.
NavigationBarLook NavigationBarLook::callChrome()
{
    const AppTheme &theme = currentTheme();
    const QColor dimWhite = QColor(255, 255, 255, 0xB3);
    NavigationBarLook look;
    look.background = QColor::fromRgba(tokens::kCallNavBar);
    // A theme without a shadow colour gets black.
    look.shadowColor = theme.colors.shadow.isValid() ? theme.colors.shadow : QColor(Qt::black);
    look.elevation = 3;
    look.indicator = QColor(255, 255, 255, 0x3D);
    look.selectedLabel = theme.text.labelMedium.withColor(dimWhite);
    look.unselectedLabel = look.selectedLabel;
    look.selectedIcon = dimWhite;
    look.unselectedIcon = dimWhite;
    return look;
}

QString imUnreadBadgeText(int unreadCount)
{
    // The empty text is what hides the badge. 99 still shows as "99", 100 as "99+".
    if (unreadCount < 1)
        return {};
    if (unreadCount > 99)
        return QStringLiteral("99+");
    return QString::number(unreadCount);
}

AppBottomNavBar::AppBottomNavBar(int selectedIndex, std::function<void(int)> onSelected, int imUnreadCount,
                                 QWidget *parent)
    : AppBottomNavBar(selectedIndex, std::move(onSelected), imUnreadCount, NavigationBarLook::fromTheme(), parent)
{
}

AppBottomNavBar::AppBottomNavBar(int selectedIndex, std::function<void(int)> onSelected, int imUnreadCount,
                                 const NavigationBarLook &look, QWidget *parent)
    : QWidget(parent)
    , m_selected(selectedIndex)
    , m_onSelected(std::move(onSelected))
    , m_unread(imUnreadCount)
    , m_look(look)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without a callback the bar is a plain picture: no hand cursor, no keyboard focus, and the
    // handlers below pass their events on.
    if (m_onSelected) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
}

AppBottomNavBar::Destination AppBottomNavBar::destination(int index) const
{
    // The clamp only guards the table. The selection is compared unclamped, so with m_selected at
    // -1 no destination is painted as selected.
    const Place &place = kPlaces[std::clamp(index, 0, kDestinationCount - 1)];
    const bool selected = index == m_selected;
    Destination d;
    d.label = QString::fromUtf16(isChineseUi() ? place.chinese : place.english);
    d.icon = place.icon;
    d.outlined = !selected;
    // Only the IM icon grows when selected, to 26 pixels; the others stay at 24.
    d.iconSize = index == kImIndex && m_selected == kImIndex ? kLargeIconSize : kNavIconSize;
    d.iconColor = selected ? m_look.selectedIcon : m_look.unselectedIcon;
    d.labelStyle = selected ? m_look.selectedLabel : m_look.unselectedLabel;
    d.indicator = selected;
    return d;
}

QSize AppBottomNavBar::sizeHint() const { return QSize(414, kBarHeight + kShadowRoom); }

QSize AppBottomNavBar::minimumSizeHint() const { return QSize(kDestinationCount * 48, kBarHeight + kShadowRoom); }

QRectF AppBottomNavBar::barRect() const { return QRectF(0, kShadowRoom, width(), height() - kShadowRoom); }

QRect AppBottomNavBar::destinationRect(int index) const
{
    // Both edges are rounded from the same product, so neighbours meet without gap or overlap. A
    // width of 414 gives slots of 82.8 and edges at 0, 83, 166, 248, 331 and 414.
    const qreal slot = width() / qreal(kDestinationCount);
    const int left = int(std::round(index * slot));
    const int right = int(std::round((index + 1) * slot));
    return QRect(left, kShadowRoom, right - left, height() - kShadowRoom);
}

QRectF AppBottomNavBar::iconRect(int index) const
{
    const QRect slot = destinationRect(index);
    const qreal size = destination(index).iconSize;
    const qreal centreY = slot.top() + kIndicatorTop + kIndicatorHeight / 2;
    // QRect::center() is in whole pixels: for a slot 83 wide from 0 it gives 41, and the half
    // added makes it the true middle, 41.5.
    return QRectF(slot.center().x() + 0.5 - size / 2, centreY - size / 2, size, size);
}

QRectF AppBottomNavBar::imBadgeRect() const
{
    const QString text = imBadgeText();
    if (text.isEmpty())
        return {};
    const QRectF icon = iconRect(kImIndex);
    const TextStyle style = currentTheme().text.labelSmall.withColor(Qt::white).withWeight(800).withHeight(1.0);
    // Never narrower than high, so a single digit sits in a circle: a text 6 wide gives 16, one 20
    // wide gives 30.
    const qreal width = std::max(kBadgeHeight, StyledText(text, style, 1).naturalWidth() + 2 * kBadgePaddingH);
    return QRectF(icon.right() - 8, icon.top() - 4, width, kBadgeHeight);
}

int AppBottomNavBar::indexAt(const QPointF &point) const
{
    // The shadow strip above the bar belongs to the widget but not to a destination, so a click
    // there hits nothing.
    if (!barRect().contains(point))
        return -1;
    for (int i = 0; i < kDestinationCount; ++i) {
        if (destinationRect(i).contains(point.toPoint()))
            return i;
    }
    return -1;
}

AppBottomNavBar::PaintedState AppBottomNavBar::paintedState() const
{
    // Decides whether the painted image is still good: a changing value that paintBar() comes to
    // read has to be added here, or the old picture stays. m_look is not compared.
    return PaintedState{.size = size(),
                        .ratio = devicePixelRatioF(),
                        .selected = m_selected,
                        .unread = m_unread,
                        .pressed = m_pressed,
                        .focused = hasFocus() ? m_focused : -1,
                        .chinese = isChineseUi(),
                        .badge = currentTheme().colors.error.rgba()};
}

void AppBottomNavBar::paintEvent(QPaintEvent *)
{
    const PaintedState state = paintedState();
    if (m_painted.isNull() || state != m_paintedState) {
        // The image has device pixels, 828 by 176 for 414 by 88 at a ratio of 2. Its ratio is set
        // before painting so that paintBar() works in logical pixels.
        m_painted = QImage(state.size * state.ratio, QImage::Format_ARGB32_Premultiplied);
        m_painted.setDevicePixelRatio(state.ratio);
        m_painted.fill(Qt::transparent);
        QPainter onImage(&m_painted);
        paintBar(onImage);
        m_paintedState = state;
    }
    QPainter(this).drawImage(QPoint(0, 0), m_painted);
}

void AppBottomNavBar::paintBar(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barRect();
    // The shadows go first: the background then covers what falls on the bar and leaves them in
    // the strip above.
    for (const BoxShadow &shadow : elevationShadows(m_look.elevation, m_look.shadowColor))
        paintBoxShadow(painter, bar, 0, shadow);
    painter.fillRect(bar, m_look.background);

    for (int i = 0; i < kDestinationCount; ++i) {
        const Destination d = destination(i);
        const QRect slot = destinationRect(i);
        const QRectF indicator(slot.center().x() + 0.5 - kNavIndicatorWidth / 2, slot.top() + kIndicatorTop,
                               kNavIndicatorWidth, kIndicatorHeight);
        if (d.indicator) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_look.indicator);
            painter.drawRoundedRect(indicator, kIndicatorHeight / 2, kIndicatorHeight / 2);
        }
        // The focus ink needs m_focused, which is set by the first key press, so gaining focus
        // alone shows nothing.
        if (m_onSelected && (m_pressed == i || (hasFocus() && m_focused == i))) {
            QColor ink = d.iconColor;
            ink.setAlphaF(0.10);
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawRoundedRect(indicator, kIndicatorHeight / 2, kIndicatorHeight / 2);
        }
        paintGlyph(painter, iconRect(i), d.icon, d.iconColor, d.iconSize, d.outlined);
        const StyledText label(d.label, d.labelStyle, 1, Qt::AlignHCenter);
        label.paint(painter, QPointF(slot.left() + 2, indicator.bottom() + kLabelGap), slot.width() - 4);
    }

    // Painted after the destinations, as it overlaps the corner of the IM icon.
    const QRectF badge = imBadgeRect();
    if (!badge.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTheme().colors.error);
        painter.drawRoundedRect(badge, kBadgeHeight / 2, kBadgeHeight / 2);
        // Has to be the style imBadgeRect() measures with, or the text and the width of its badge
        // no longer agree.
        const TextStyle style = currentTheme().text.labelSmall.withColor(Qt::white).withWeight(800).withHeight(1.0);
        const StyledText text(imBadgeText(), style, 1, Qt::AlignHCenter);
        text.paint(painter, QPointF(badge.left(), badge.center().y() - style.lineHeight() / 2), badge.width());
    }
}

void AppBottomNavBar::mousePressEvent(QMouseEvent *event)
{
    if (!m_onSelected || event->button() != Qt::LeftButton)
        return event->ignore();
    m_pressed = indexAt(event->position());
    update();
}

void AppBottomNavBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_onSelected || event->button() != Qt::LeftButton)
        return event->ignore();
    // The press is cleared before the callback, which runs last and only if the release is on the
    // destination that was pressed; sliding to another one cancels it.
    const int pressed = std::exchange(m_pressed, -1);
    update();
    if (pressed >= 0 && pressed == indexAt(event->position()))
        m_onSelected(pressed);
}

void AppBottomNavBar::keyPressEvent(QKeyEvent *event)
{
    if (!m_onSelected)
        return QWidget::keyPressEvent(event);
    // The first key starts from the selected destination: with 2 selected, Right moves to 3, while
    // Enter reports 2 again. The arrows stop at the ends and report nothing themselves.
    if (m_focused < 0)
        m_focused = std::clamp(m_selected, 0, kDestinationCount - 1);
    switch (event->key()) {
    case Qt::Key_Left:
        m_focused = std::max(0, m_focused - 1);
        update();
        return;
    case Qt::Key_Right:
        m_focused = std::min(kDestinationCount - 1, m_focused + 1);
        update();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        m_onSelected(m_focused);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void AppBottomNavBar::leaveEvent(QEvent *event)
{
    // Forgetting the press takes its ink away and makes a later release select nothing.
    m_pressed = -1;
    update();
    QWidget::leaveEvent(event);
}

void AppBottomNavBar::focusOutEvent(QFocusEvent *event)
{
    // When focus returns, the keys start from the current selection again, not from where they
    // last were.
    m_focused = -1;
    update();
    QWidget::focusOutEvent(event);
}

} // namespace velmora::design

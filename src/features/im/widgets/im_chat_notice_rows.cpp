/*
 * Draws the time separator, the system line and the group-call card with one widget whose kind is
 * fixed at construction. boxFor works out the visible box from text and width, and the row height,
 * the painting and the hit tests all use that box, so they agree. The box is cached by width and
 * bind drops it, since the text may have changed. Time rows offer no actions, and a plain tap is
 * reported for the group-call card alone.
 */
#include "features/im/widgets/im_chat_notice_rows.h"

#include "design_system/theme/app_theme.h"
#include "design_system/utils/icons.h"
#include "design_system/utils/long_press.h"
#include "design_system/utils/painting.h"
#include "design_system/utils/styled_text.h"
#include "features/im/widgets/im_bubble_body.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace velmora::im {
namespace {

constexpr int kPillPadH = 10;
constexpr int kPillPadV = 4;
constexpr int kLineMargin = 8;
constexpr int kCardPadH = 14;
constexpr int kCardPadV = 10;
constexpr int kNoticeIcon = 22;
constexpr int kNoticeChevron = 18;
constexpr int kIconGap = 8;
constexpr QRgb kNoticeHairline = 0xFFE5E7EB;

design::TextStyle pillStyle()
{
    return design::TextStyle{}.withSize(12).withWeight(500).withColor(QColor(colors::kPillText));
}

design::TextStyle cardStyle() { return design::currentTheme().text.bodyMedium.withColor(QColor(colors::kInk)); }

} // namespace

ImChatNoticeRow::ImChatNoticeRow(ImChatRowKind kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells a layout that the height depends on the width, as the text may wrap.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (kind != ImChatRowKind::time) {
        // Clicked, the row takes the focus, so the menu key opens its actions.
        setFocusPolicy(Qt::ClickFocus);
        auto *detector = new design::LongPressDetector(this);
        connect(detector, &design::LongPressDetector::longPressed, this, [this](QPoint position) {
            // The widget is wider than its pill or card, so a long press in the empty space beside
            // it is ignored.
            if (boxRect().contains(position))
                Q_EMIT actionsRequested(mapToGlobal(position));
        });
    }
    if (kind == ImChatRowKind::groupCall)
        setAccessibleDescription(QStringLiteral("加入此次群通话"));
}

void ImChatNoticeRow::bind(const ImChatRow &model)
{
    m_model = model;
    // No widget has a width of -1, so the next boxFor measures the new text even at an unchanged
    // width.
    m_cachedWidth = -1;
    if (m_kind == ImChatRowKind::groupCall)
        setAccessibleName(model.text);
    updateGeometry();
    update();
}

int ImChatNoticeRow::margin() const { return m_kind == ImChatRowKind::time ? kTimeMargin : kLineMargin; }

QRect ImChatNoticeRow::boxFor(int width) const
{
    if (width == m_cachedWidth)
        return m_cachedBox;
    // Leaves 12 px free on each side up to the cap: a row of 360 gives 320, a row of 300 gives
    // 276.
    const int maxWidth = std::min(kMaxCardWidth, std::max(0, width - 24));
    QSize size;
    if (m_kind == ImChatRowKind::groupCall) {
        // What is left beside both icons, gaps and paddings: of 320, 28 + 22 + 18 + 16 are taken
        // and 236 remain.
        const int textMax = std::max(1, maxWidth - 2 * kCardPadH - kNoticeIcon - kNoticeChevron - 2 * kIconGap);
        const design::StyledText text(m_model.text, cardStyle(), 2);
        // One pixel is added to the rounded-up width because paintEvent draws the text one pixel
        // narrower than it is measured here.
        const int textWidth = std::min(textMax, int(std::ceil(text.naturalWidth())) + 1);
        const int inner = std::max(kNoticeIcon, int(std::ceil(text.sizeForWidth(textWidth).height())));
        size = QSize(textWidth + 2 * kCardPadH + kNoticeIcon + kNoticeChevron + 2 * kIconGap, inner + 2 * kCardPadV);
    } else {
        const design::StyledText text(m_model.text, pillStyle(), 0, Qt::AlignHCenter);
        // A time label may use the row's width less its padding, 340 of 360; a system line keeps
        // to the card cap, which leaves 300.
        const int textMax = m_kind == ImChatRowKind::time ? std::max(1, width - 2 * kPillPadH)
                                                          : std::max(1, maxWidth - 2 * kPillPadH);
        const int textWidth = std::min(textMax, int(std::ceil(text.naturalWidth())) + 1);
        size = QSize(textWidth + 2 * kPillPadH, int(std::ceil(text.sizeForWidth(textWidth).height())) + 2 * kPillPadV);
    }
    m_cachedWidth = width;
    m_cachedBox = QRect(QPoint((width - size.width()) / 2, margin()), size);
    return m_cachedBox;
}

int ImChatNoticeRow::heightForWidth(int width) const { return boxFor(width).height() + 2 * margin(); }

void ImChatNoticeRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect box = boxRect();
    if (m_kind == ImChatRowKind::groupCall) {
        painter.setBrush(Qt::white);
        painter.setPen(QPen(QColor(kNoticeHairline), 1));
        // Half a pixel inwards, the 1 px outline lies within the box and on whole pixels.
        painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const QRectF icon(box.left() + kCardPadH, box.top(), kNoticeIcon, box.height());
        design::paintIcon(painter, icon, m_model.groupCallIsVideo ? design::Icon::videoCall : design::Icon::call,
                          QColor(colors::kAccent), kNoticeIcon);
        const qreal textLeft = icon.right() + kIconGap;
        // QRect::right() is left + width - 1, so this is one less than textWidth in boxFor. A text
        // 100.3 wide is measured at 102 and drawn at 101, which still fits its line.
        const qreal textWidth = box.right() - kCardPadH - kNoticeChevron - kIconGap - textLeft;
        const design::StyledText text(m_model.text, cardStyle(), 2);
        text.paint(painter, QPointF(textLeft, box.top() + (box.height() - text.sizeForWidth(textWidth).height()) / 2), textWidth);
        design::paintIcon(painter, QRectF(box.right() - kCardPadH - kNoticeChevron, box.top(), kNoticeChevron, box.height()),
                          design::Icon::chevronRight, QColor(colors::kMuted), kNoticeChevron);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(colors::kPill));
    // Half the height makes the ends of the time label fully round; a system line, which may have
    // several lines, gets a fixed radius.
    const qreal radius = m_kind == ImChatRowKind::time ? box.height() / 2.0 : 10;
    painter.drawRoundedRect(QRectF(box), radius, radius);
    design::StyledText(m_model.text, pillStyle(), 0, Qt::AlignHCenter)
        .paint(painter, QPointF(box.left() + kPillPadH, box.top() + kPillPadV), box.width() - 2 * kPillPadH);
}

void ImChatNoticeRow::mousePressEvent(QMouseEvent *event)
{
    m_pressed = m_kind == ImChatRowKind::groupCall && event->button() == Qt::LeftButton &&
                boxRect().contains(event->position().toPoint());
    // A press that is not accepted goes on to the parent widget, so the other kinds and the space
    // around the card do not swallow it.
    event->setAccepted(m_pressed);
}

void ImChatNoticeRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap needs both press and release inside the card; dragging out before letting go cancels
    // it.
    const bool tap = m_pressed && boxRect().contains(event->position().toPoint());
    m_pressed = false;
    if (tap)
        Q_EMIT tapped();
}

void ImChatNoticeRow::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_kind == ImChatRowKind::time) {
        event->ignore();
        return;
    }
    // The menu key has no meaningful pointer position, so the menu is anchored at the centre of
    // the box and the hit test below is skipped.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        Q_EMIT actionsRequested(mapToGlobal(boxRect().center()));
        return;
    }
    if (!boxRect().contains(event->pos())) {
        event->ignore();
        return;
    }
    Q_EMIT actionsRequested(event->globalPos());
}

} // namespace velmora::im

/*
 * Draws the member rows in a single widget and turns left-button releases into signals that carry
 * a row index. setRows stores the rows and fixes the widget's height from their number. Painting
 * and hit-testing both work out positions from kRowHeight through the same rectangle helpers, so
 * what is drawn and what reacts stay in step. Painting visits only the rows that meet the exposed
 * area and copies a cached circle for each avatar. The interactive flag silences taps and fades
 * the menu icons, but does not change the rows.
 */
#include "features/im/groups/im_group_member_list_view.h"

#include "features/im/screens/im_list_parts.h"

#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/icons.h"
#include "design_system/utils/styled_text.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

namespace velmora::im {
namespace {

constexpr int kAvatar = 40;
constexpr int kPadding = 16;
// Serves twice: as the width of the menu button and as the space kept free of text at the row's
// end.
constexpr int kTrailing = 48;

} // namespace

ImGroupMemberListView::ImGroupMemberListView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("groupMemberList"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// Equal rows return early, which spares a layout and a repaint when the page passes the same data
// again. Otherwise the height follows the count: 3 rows give 192 pixels, no rows give 0.
void ImGroupMemberListView::setRows(QList<ImGroupMemberRow> rows)
{
    if (rows == m_rows)
        return;
    m_rows = std::move(rows);
    setFixedHeight(int(m_rows.size()) * kRowHeight);
    updateGeometry();
    update();
}

void ImGroupMemberListView::setInteractive(bool interactive)
{
    m_interactive = interactive;
    // The flag shows in the picture too, as the menu icons are drawn fainter while taps are off.
    update();
}

QRect ImGroupMemberListView::rowRect(int index) const { return QRect(0, index * kRowHeight, width(), kRowHeight); }

// Covers the row's full height, so the target is 48 by 64 pixels. Both the painted icon and the
// tap test use it.
QRect ImGroupMemberListView::menuButtonRect(int index) const
{
    const QRect row = rowRect(index);
    return QRect(row.right() - kTrailing, row.top(), kTrailing, row.height());
}

QSize ImGroupMemberListView::sizeHint() const { return QSize(320, int(m_rows.size()) * kRowHeight); }

const QPixmap &ImGroupMemberListView::avatarDisc()
{
    // Filling an antialiased circle costs far more than copying one, and every row has the same disc.
    const qreal ratio = devicePixelRatioF();
    // Redrawn when the ratio changes, for example after the window moves to another screen. At
    // ratio 2 the pixmap has 80 by 80 device pixels.
    if (m_disc.isNull() || m_disc.devicePixelRatio() != ratio) {
        m_disc = QPixmap(QSize(kAvatar, kAvatar) * ratio);
        // Must be set before the painter opens, so that the circle can be drawn in logical units
        // of 40 by 40 at any ratio.
        m_disc.setDevicePixelRatio(ratio);
        // A new pixmap's content is undefined; without this the corners around the circle would
        // show it.
        m_disc.fill(Qt::transparent);
        QPainter painter(&m_disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::tintColor());
        painter.drawEllipse(QRectF(0, 0, kAvatar, kAvatar));
    }
    return m_disc;
}

void ImGroupMemberListView::paintEvent(QPaintEvent *event)
{
    const design::AppTheme &theme = design::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An exposed area from y 130 to 260 gives rows 2 to 4, cut to the rows that exist. With no
    // rows last is -1 and the loop does not run.
    const int first = std::max(0, event->rect().top() / kRowHeight);
    const int last = std::min(int(m_rows.size()) - 1, event->rect().bottom() / kRowHeight);
    QFont letterFont = theme.text.titleMedium.font();
    letterFont.setWeight(QFont::Bold);
    const QFont titleFont = theme.text.bodyLarge.font();
    const QFont subtitleFont = theme.text.bodySmall.font();
    const QColor grey(design::tokens::kCaption);
    const QPixmap &disc = avatarDisc();
    for (int i = first; i <= last; ++i) {
        const ImGroupMemberRow &row = m_rows[i];
        const QRect rect = rowRect(i);
        const QRectF avatar(kPadding, rect.top() + (kRowHeight - kAvatar) / 2.0, kAvatar, kAvatar);
        painter.drawPixmap(avatar.topLeft(), disc);
        painter.setFont(letterFont);
        painter.setPen(theme.colors.primary);
        painter.drawText(avatar, Qt::AlignCenter, row.letter);

        const qreal textLeft = avatar.right() + 12;
        // In a view 320 wide the text starts at 16 + 40 + 12 = 68 and gets 320 - 68 - 48 = 204
        // pixels; longer text is elided to that.
        const qreal textWidth = rect.width() - textLeft - kTrailing;
        painter.setFont(titleFont);
        painter.setPen(isEnabled() ? theme.colors.onSurface : grey);
        const QString title = design::elidedLine(QFontMetricsF(titleFont), row.title, textWidth);
        painter.drawText(QRectF(textLeft, rect.top() + 10, textWidth, 24), Qt::AlignLeft | Qt::AlignVCenter, title);
        painter.setFont(subtitleFont);
        painter.setPen(grey);
        const QString subtitle = design::elidedLine(QFontMetricsF(subtitleFont), row.subtitle, textWidth);
        painter.drawText(QRectF(textLeft, rect.top() + 34, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, subtitle);

        // Only menu buttons fade while taps are off; chevrons keep the plain grey.
        QColor trailing = grey;
        if (row.hasMenu && !m_interactive)
            trailing.setAlphaF(0.38);
        design::paintIcon(painter, QRectF(menuButtonRect(i)), row.hasMenu ? design::Icon::moreVert : design::Icon::chevronRight,
                          trailing, 20);
    }
}

void ImGroupMemberListView::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = int(event->position().y()) / kRowHeight;
    if (event->button() != Qt::LeftButton || !m_interactive || index < 0 || index >= m_rows.size())
        return;
    // The button lies inside the row, so it is tested first. In a row without a menu the same area
    // shows a chevron and counts as a tap on the member.
    if (m_rows[index].hasMenu && menuButtonRect(index).contains(event->position().toPoint()))
        emit menuRequested(index);
    else
        emit memberTapped(index);
}

} // namespace velmora::im

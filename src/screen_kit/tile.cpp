/*
 * Draws one tappable row and the unread pill. The title, the subtitle and a trailing widget are
 * children, while the letter or icon, the badge and the chevron are painted by paintEvent into
 * room that empty spacers keep free in the layout. Painting reads m_args, so the setters change
 * m_args and the children together. Mouse, keyboard, long press and context menu lead to the two
 * callbacks, which run only while the tile is enabled. unreadPillSize both sizes the badge's
 * spacer and shapes the pill, so the two agree.
 */
#include "screen_kit/tile.h"

#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/long_press.h"
#include "design_system/utils/painting.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora::kit {
namespace {

constexpr int kLetterSide = 40;
constexpr int kIconBoxSide = 40;
constexpr int kChevronWidth = 20;

// A transparent place holder whose area the tile paints itself.
QWidget *spacer(QWidget *parent, QSize size)
{
    auto *widget = new QWidget(parent);
    widget->setFixedSize(size);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    return widget;
}

QColor greyText() { return QColor(design::tokens::kCaption); }

QColor disabledText() { return QColor(design::tokens::kMuted); }

} // namespace

QColor tintColor() { return design::withAlpha(design::currentTheme().colors.primary, 0.12); }

Tile::Tile(TileArgs args, QWidget *parent)
    : QWidget(parent)
    , m_args(std::move(args))
{
    const design::AppTheme &theme = design::currentTheme();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    // Must be the row's first item, since leadingRect() reads item 0. A letter wins over an icon;
    // an icon gets 40 x 40 when its box colour has alpha, else 24 x 24.
    if (!m_args.letter.isEmpty())
        row->addWidget(spacer(this, QSize(kLetterSide, kLetterSide)), 0, Qt::AlignVCenter);
    else if (m_args.icon)
        row->addWidget(spacer(this, m_args.iconBox.alpha() ? QSize(kIconBoxSide, kIconBoxSide) : QSize(24, 24)), 0,
                       Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    design::TextStyle titleStyle = theme.text.bodyLarge;
    if (m_args.boldTitle)
        titleStyle = titleStyle.withWeight(700);
    m_title = new design::StyledLabel(m_args.title, titleStyle, this);
    m_title->setMaxLines(1);
    m_title->setObjectName(QStringLiteral("tileTitle"));
    texts->addWidget(m_title);
    m_subtitle = new design::StyledLabel(m_args.subtitle, theme.text.bodySmall.withColor(greyText()), this);
    m_subtitle->setMaxLines(m_args.subtitleLines);
    m_subtitle->setObjectName(QStringLiteral("tileSubtitle"));
    m_subtitle->setVisible(!m_args.subtitle.isEmpty());
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);

    // Made even without a badge, like the subtitle label, so that a setter can show it later;
    // while hidden it takes no room. toSize() loses nothing, as the pill's sides are whole
    // numbers.
    m_badgeSpace = spacer(this, unreadPillSize(m_args.badge).toSize());
    m_badgeSpace->setVisible(!m_args.badge.isEmpty());
    row->addWidget(m_badgeSpace, 0, Qt::AlignVCenter);
    if (m_args.trailing) {
        m_args.trailing->setParent(this);
        row->addWidget(m_args.trailing, 0, Qt::AlignVCenter);
    }
    if (m_args.chevron)
        row->addWidget(spacer(this, QSize(kChevronWidth, 24)), 0, Qt::AlignVCenter);

    if (m_args.onTap) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    if (m_args.onLongPress) {
        auto *detector = new design::LongPressDetector(this);
        connect(detector, &design::LongPressDetector::longPressed, this, [this] {
            if (isEnabled() && m_args.onLongPress)
                m_args.onLongPress();
        });
    }
    setAttribute(Qt::WA_Hover);
    applyColors();
}

QString Tile::subtitle() const { return m_subtitle->text(); }

void Tile::setSubtitle(const QString &subtitle)
{
    m_args.subtitle = subtitle;
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void Tile::setBadge(const QString &badge)
{
    m_args.badge = badge;
    m_badgeSpace->setFixedSize(unreadPillSize(badge).toSize());
    m_badgeSpace->setVisible(!badge.isEmpty());
    // The pill is painted by the tile, not by the spacer. Between two badges of equal width the
    // layout doesn't change, and update() alone brings the new text.
    update();
}

QColor Tile::titleColor() const { return m_title->style().color; }

// The disabled colour wins over one given in the arguments. Each style is derived from the label's
// current one, so size and weight stay.
void Tile::applyColors()
{
    const design::AppTheme &theme = design::currentTheme();
    QColor title = m_args.titleColor.isValid() ? m_args.titleColor : theme.colors.onSurface;
    if (!isEnabled())
        title = disabledText();
    m_title->setStyle(m_title->style().withColor(title));
    m_subtitle->setStyle(m_subtitle->style().withColor(isEnabled() ? greyText() : disabledText()));
}

QRect Tile::leadingRect() const
{
    const QLayout *row = layout();
    // Without a letter or icon, item 0 is the text column, hence the empty result.
    if (!row || row->count() == 0 || (m_args.letter.isEmpty() && !m_args.icon))
        return QRect();
    return row->itemAt(0)->geometry();
}

void Tile::paintEvent(QPaintEvent *)
{
    const design::AppTheme &theme = design::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A tile with no onTap gets no feedback; a press (0.10) beats hover and focus (0.04).
    if (isEnabled() && m_args.onTap && (m_pressed || m_hovered || hasFocus()))
        painter.fillRect(rect(), design::withAlpha(theme.colors.onSurface, m_pressed ? 0.10 : 0.04));

    const QRect leading = leadingRect();
    if (!m_args.letter.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tintColor());
        painter.drawEllipse(leading);
        QFont font = theme.text.titleMedium.font();
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(theme.colors.primary);
        painter.drawText(leading, Qt::AlignCenter, m_args.letter);
    } else if (m_args.icon) {
        QColor color = m_args.iconColor.isValid() ? m_args.iconColor : theme.colors.primary;
        if (!isEnabled())
            color = disabledText();
        if (m_args.iconBox.alpha()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_args.iconBox);
            painter.drawRoundedRect(leading, 10, 10);
        }
        design::paintIcon(painter, leading, *m_args.icon, color, 24);
    }
    if (!m_args.badge.isEmpty() && m_badgeSpace->isVisible()) {
        // QRect::right() is x + width - 1, so 1 is added to reach the edge: a space at x 100, 20
        // wide, gives 119 + 1 = 120 and the pill covers 100 to 120.
        const QRect space = m_badgeSpace->geometry();
        paintUnreadPill(painter, space.right() + 1, space.center().y() + 0.5, m_args.badge);
    }
    if (m_args.chevron) {
        // 16 is the row's right margin: in a tile 320 wide the box starts at 320 - 16 - 20 = 284,
        // over the chevron's spacer.
        const QRect box(width() - 16 - kChevronWidth, 0, kChevronWidth, height());
        design::paintIcon(painter, box, design::Icon::chevronRight, QColor(design::tokens::kMuted), 20);
    }
}

void Tile::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_args.onTap && isEnabled()) {
        m_pressed = true;
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// A tap needs both the press and the release on the tile: letting go outside only clears the
// pressed look. The callback runs last, once the state is settled.
void Tile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        update();
        event->accept();
        if (rect().contains(event->position().toPoint()) && m_args.onTap && isEnabled())
            m_args.onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void Tile::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && m_args.onTap && isEnabled()) {
        event->accept();
        m_args.onTap();
        return;
    }
    // The Menu key is answered here; contextMenuEvent takes only mouse requests, so one key press
    // doesn't run the callback twice.
    if (key == Qt::Key_Menu && m_args.onLongPress && isEnabled()) {
        event->accept();
        m_args.onLongPress();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Tile::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_args.onLongPress && isEnabled() && event->reason() == QContextMenuEvent::Mouse) {
        event->accept();
        m_args.onLongPress();
        return;
    }
    event->ignore();
}

// Qt sends EnabledChange also when a parent is disabled or enabled, so the labels follow that too.
void Tile::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        applyColors();
    QWidget::changeEvent(event);
}

void Tile::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void Tile::leaveEvent(QEvent *event)
{
    m_hovered = false;
    // Drops a press in progress, so a release that comes after the leave makes no tap.
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

// One character is set at 12 pixels, longer text at 11. Text 17.3 wide gives 18 + 12 = 30; text 7
// wide gives 19, raised to 20, which makes the pill a circle.
QSizeF unreadPillSize(const QString &text)
{
    if (text.isEmpty())
        return QSizeF(0, 0);
    QFont font = design::currentTheme().text.labelSmall.font();
    font.setPixelSize(text.size() <= 1 ? 12 : 11);
    font.setWeight(QFont::Bold);
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
    return QSizeF(std::max<qreal>(20, std::ceil(textWidth) + 12), 20);
}

// Anchored at its right edge and vertical centre: with right 300, centerY 40 and a width of 30 it
// covers x 270 to 300 and y 30 to 50.
QRectF paintUnreadPill(QPainter &painter, qreal right, qreal centerY, const QString &text)
{
    if (text.isEmpty())
        return QRectF();
    const QSizeF size = unreadPillSize(text);
    const QRectF pill(right - size.width(), centerY - size.height() / 2, size.width(), size.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(kUnreadRed));
    painter.drawRoundedRect(pill, size.height() / 2, size.height() / 2);
    QFont font = design::currentTheme().text.labelSmall.font();
    // Has to stay the font unreadPillSize measures with, or the text may no longer fit the pill.
    font.setPixelSize(text.size() <= 1 ? 12 : 11);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pill, Qt::AlignCenter, text);
    painter.restore();
    return pill;
}

} // namespace velmora::kit

#pragma once

// The tappable row every IM screen's cards and sheets are made of (icon or letter, title, subtitle,
// badge, chevron or a control), and the red unread pill it and the conversation rows paint.

#include "design_system/utils/icons.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace velmora::design {
class StyledLabel;
}

namespace velmora::kit {

struct TileArgs
{
    std::optional<design::Icon> icon{};
    QColor iconColor{};                   // invalid: the primary colour
    QColor iconBox = Qt::transparent;     // a rounded square behind the icon when not transparent
    QString letter{};                     // a tinted circle with this letter, in place of an icon
    QString title{};
    bool boldTitle = false;
    QColor titleColor{};                  // invalid: the text colour
    QString subtitle{};                   // none when empty
    int subtitleLines = 1;
    QString badge{};                      // a red pill before the chevron when not empty
    bool chevron = false;
    QWidget *trailing = nullptr;          // a control at the end (the tile takes it over)
    std::function<void()> onTap{};        // none: the row does not react
    std::function<void()> onLongPress{};  // also the context-menu key and the right button
};

// A row of a card or a sheet. Tapped with the mouse or with Enter or Space while focused; greyed out
// and inert while disabled.
class Tile : public QWidget
{
    Q_OBJECT
public:
    explicit Tile(TileArgs args, QWidget *parent = nullptr);

    QString title() const { return m_args.title; }
    QString subtitle() const;
    void setSubtitle(const QString &subtitle);
    QString badge() const { return m_args.badge; }
    void setBadge(const QString &badge);
    QColor titleColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void applyColors();
    QRect leadingRect() const;

    TileArgs m_args;
    design::StyledLabel *m_title;
    design::StyledLabel *m_subtitle;
    QWidget *m_badgeSpace;
    bool m_pressed = false;
    bool m_hovered = false;
};

// The red unread pill: white bold text, 12 px for one digit and 11 px above, at least 20 by 20, its
// right edge at `right` and centred on `centerY`. Returns the painted rectangle.
QRectF paintUnreadPill(QPainter &painter, qreal right, qreal centerY, const QString &text);
QSizeF unreadPillSize(const QString &text);

// The tint of placeholders and avatar circles.
QColor tintColor();
inline constexpr QRgb kUnreadRed = 0xFFEF4444;

} // namespace velmora::kit

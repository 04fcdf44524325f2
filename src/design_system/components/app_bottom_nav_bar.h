#pragma once

#include "design_system/theme/text_style.h"
#include "design_system/utils/icons.h"

#include <QImage>
#include <QWidget>

#include <functional>

namespace velmora::design {

// How a bottom navigation bar is dressed.
struct NavigationBarLook
{
    QColor background;
    QColor shadowColor;
    qreal elevation = 12;
    QColor indicator;
    TextStyle selectedLabel;
    TextStyle unselectedLabel;
    QColor selectedIcon;
    QColor unselectedIcon;

    // The active theme's navigation-bar settings.
    static NavigationBarLook fromTheme();
    // The dark bar of the call and meeting screens: near-black, a faint white indicator, every label
    // and icon in 70% white whatever its state.
    static NavigationBarLook callChrome();
};

// The badge text of an unread count: none below 1, the count up to 99, "99+" from 100.
QString imUnreadBadgeText(int unreadCount);

// The main shell's bar of five places: home, matching, IM, meetings, evidence. The selected place shows
// its filled icon over the indicator and its label in the selected style; the others their outlined
// icon. The IM icon carries the unread badge and is drawn larger while IM is selected. The bar does not
// navigate: a tap (the selected place's included) calls the selection callback with the place's index;
// without a callback the bar is inert. No tooltips.
class AppBottomNavBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDestinationCount = 5;
    static constexpr int kImIndex = 2;

    AppBottomNavBar(int selectedIndex, std::function<void(int)> onSelected, int imUnreadCount,
                    QWidget *parent = nullptr);
    // The same bar in another dress (the dark bar of the call and meeting screens).
    AppBottomNavBar(int selectedIndex, std::function<void(int)> onSelected, int imUnreadCount,
                    const NavigationBarLook &look, QWidget *parent = nullptr);

    // What one place shows, as painted.
    struct Destination
    {
        QString label;
        Icon icon;
        bool outlined;
        int iconSize;
        QColor iconColor;
        TextStyle labelStyle;
        bool indicator;
    };
    Destination destination(int index) const;
    // The area of a place in widget coordinates (a tap anywhere in it selects the place).
    QRect destinationRect(int index) const;
    // The IM badge's text (empty when none) and its rectangle.
    QString imBadgeText() const { return imUnreadBadgeText(m_unread); }
    QRectF imBadgeRect() const;

    int selectedIndex() const { return m_selected; }
    int imUnreadCount() const { return m_unread; }
    const NavigationBarLook &look() const { return m_look; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // Everything a paint shows that can change after construction.
    struct PaintedState
    {
        QSize size;
        qreal ratio = 0;
        int selected = -1;
        int unread = 0;
        int pressed = -1;
        int focused = -1;
        bool chinese = false;
        QRgb badge = 0; // the theme's colour of the unread badge
        friend bool operator==(const PaintedState &, const PaintedState &) = default;
    };

    int indexAt(const QPointF &point) const;
    QRectF barRect() const;
    QRectF iconRect(int index) const;
    PaintedState paintedState() const;
    void paintBar(QPainter &painter) const;

    int m_selected;
    std::function<void(int)> m_onSelected;
    int m_unread;
    NavigationBarLook m_look;
    int m_pressed = -1;
    int m_focused = -1;
    // The bar as painted for m_paintedState. Over a call's video it is painted again with each frame,
    // which then only copies this image.
    QImage m_painted;
    PaintedState m_paintedState;
};

} // namespace velmora::design

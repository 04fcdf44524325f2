#pragma once

#include "design_system/utils/icons.h"

#include <QColor>
#include <QWidget>

namespace velmora::design {

// One glyph of the icon font, centred in a square box, optionally on a rounded or round background.
class IconView : public QWidget
{
    Q_OBJECT
public:
    IconView(Icon icon, const QColor &color, int size = 24, QWidget *parent = nullptr);

    // A background behind the glyph in a box of `boxSize` (radius -1 = a circle).
    void setBackground(const QColor &background, int boxSize, qreal radius);

    Icon icon() const { return m_icon; }
    QColor color() const { return m_color; }
    int iconSize() const { return m_size; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Icon m_icon;
    QColor m_color;
    int m_size;
    QColor m_background = Qt::transparent;
    int m_boxSize = 0;
    qreal m_radius = 0;
};

} // namespace velmora::design

#pragma once

#include "design_system/utils/icons.h"

#include <QAbstractButton>
#include <QColor>

namespace velmora::design {

// A round button that shows one glyph: transparent with a hover halo (a field's show-password eye),
// or on a filled circle raised by an elevation (a floating help button). 40 by 40 unless resized. When
// focused it answers Space and Enter.
class IconButton : public QAbstractButton
{
    Q_OBJECT
public:
    IconButton(Icon glyph, const QColor &color, QWidget *parent = nullptr);

    Icon glyph() const { return m_glyph; }
    void setGlyph(Icon glyph);
    QColor glyphColor() const { return m_color; }
    void setGlyphColor(const QColor &color);
    void setGlyphSize(int pixels);
    // The side of the round button.
    void setBoxSize(int side);
    // A filled circle behind the glyph, with the shadows of `elevation` in the theme's shadow colour.
    void setBackground(const QColor &fill, qreal elevation = 0);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Icon m_glyph;
    QColor m_color;
    int m_glyphSize = 24;
    int m_boxSize = 40;
    QColor m_fill = Qt::transparent;
    qreal m_elevation = 0;
    bool m_hovered = false;
};

} // namespace velmora::design

#pragma once

// The picture the synthetic camera shows (four coloured quadrants above a moving bar), drawn here for
// the scripted tracks of the call screen's screenshots and benchmark. `variant` turns the quadrants'
// colours so that pictures of different members differ.

#include <QColor>
#include <QImage>
#include <QPainter>

#include <array>

namespace velmora::testing {

inline QImage callTestPattern(int width, int height, int frame, int variant = 0)
{
    static const std::array<QColor, 4> colours{QColor(0xE5, 0x39, 0x35), QColor(0x43, 0xA0, 0x47),
                                               QColor(0x1E, 0x88, 0xE5), QColor(0xFD, 0xD8, 0x35)};
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    const int barHeight = height / 6;
    const int halfW = width / 2;
    const int halfH = (height - barHeight) / 2;
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        const QRect box((quadrant % 2) * halfW, (quadrant / 2) * halfH, halfW, halfH);
        painter.fillRect(box, colours[std::size_t((quadrant + variant) % 4)]);
    }
    const int barWidth = width / 8;
    const int x = (frame * 8) % (width + barWidth) - barWidth;
    painter.fillRect(QRect(0, 2 * halfH, width, height - 2 * halfH), QColor(0x21, 0x21, 0x21));
    painter.fillRect(QRect(x, 2 * halfH, barWidth, height - 2 * halfH), Qt::white);
    return image;
}

} // namespace velmora::testing

#include "core/webrtc/video_fit.h"

#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace velmora::webrtc {

namespace {

// Makes the four corners of an image of `size` device pixels transparent outside a rounded outline of
// `radius`: each corner keeps what lies inside a quarter circle (antialiased), which touches no more than
// the corners themselves.
void cutCorners(QPainter &painter, QSize size, qreal radius)
{
    const int side = int(std::ceil(std::min({radius, qreal(size.width()) / 2, qreal(size.height()) / 2})));
    if (side <= 0)
        return;
    QImage circle(2 * side, 2 * side, QImage::Format_ARGB32_Premultiplied);
    circle.fill(Qt::transparent);
    {
        QPainter round(&circle);
        round.setRenderHint(QPainter::Antialiasing);
        round.setPen(Qt::NoPen);
        round.setBrush(Qt::white);
        round.drawEllipse(QRectF(0, 0, 2 * side, 2 * side));
    }
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    const int right = size.width() - side;
    const int bottom = size.height() - side;
    painter.drawImage(QPoint(0, 0), circle, QRect(0, 0, side, side));
    painter.drawImage(QPoint(right, 0), circle, QRect(side, 0, side, side));
    painter.drawImage(QPoint(0, bottom), circle, QRect(0, side, side, side));
    painter.drawImage(QPoint(right, bottom), circle, QRect(side, side, side, side));
}

} // namespace

FittedVideoFrame fitVideoFrame(const QImage &frame, QSize box, bool cover, bool mirrored, qreal cornerRadius,
                               qreal devicePixelRatio)
{
    if (frame.isNull() || box.width() <= 0 || box.height() <= 0)
        return {};
    const QRect boxRect(QPoint(0, 0), box);
    const QSize fitted = frame.size().scaled(box, cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), fitted);
    target.moveCenter(boxRect.center());
    // Only the part of the frame that shows is scaled (a cover fit crops the rest).
    const QRect shown = target.intersected(boxRect);
    if (shown.isEmpty())
        return {};
    const qreal scale = qreal(fitted.width()) / frame.width();
    QRect source(QPoint(int((shown.left() - target.left()) / scale), int((shown.top() - target.top()) / scale)),
                 QSize(qMax(1, int(shown.width() / scale)), qMax(1, int(shown.height() / scale))));
    source = source.intersected(frame.rect());
    QImage scaled = frame.copy(source).scaled(shown.size() * devicePixelRatio, Qt::IgnoreAspectRatio,
                                              Qt::SmoothTransformation);
    if (mirrored)
        scaled = std::move(scaled).mirrored(true, false);
    scaled.setDevicePixelRatio(devicePixelRatio);
    // Mirrored, the shown part stands where its mirror image is.
    const QPoint at = mirrored ? QPoint(box.width() - shown.right() - 1, shown.top()) : shown.topLeft();
    if (cornerRadius <= 0)
        return {std::move(scaled), at};
    // Rounded corners: the whole box with the picture in it, made once here rather than at every paint.
    // Only plain copies cover the box and the corners are cut by small masks: the raster engine hands a
    // large antialiased fill or clipped draw to the global thread pool and waits for it, which stalls the
    // Qt thread on a loaded machine.
    QImage rounded(box * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::black);
    QPainter painter(&rounded);
    scaled.setDevicePixelRatio(1);
    painter.drawImage(QPointF(at) * devicePixelRatio, scaled);
    cutCorners(painter, rounded.size(), cornerRadius * devicePixelRatio);
    painter.end();
    rounded.setDevicePixelRatio(devicePixelRatio);
    return {std::move(rounded), QPoint(0, 0)};
}

} // namespace velmora::webrtc

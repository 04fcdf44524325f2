#include "core/webrtc/video_fit.h"

#include <QPainter>
#include <QPainterPath>
#include <QRect>

namespace velmora::webrtc {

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
    // Rounded corners: the whole box with the picture in it, clipped once here rather than at every paint.
    QImage rounded(box * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    rounded.setDevicePixelRatio(devicePixelRatio);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(boxRect), cornerRadius, cornerRadius);
    painter.fillPath(path, Qt::black);
    painter.setClipPath(path);
    painter.drawImage(at, scaled);
    painter.end();
    return {std::move(rounded), QPoint(0, 0)};
}

} // namespace velmora::webrtc

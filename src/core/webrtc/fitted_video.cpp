#include "core/webrtc/fitted_video.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>

namespace velmora::webrtc {

namespace {

constexpr QRgb kBlack = 0xff000000;

// The part of a frame that shows in a look's box: where it lies in the box (logical pixels) and which
// part of the frame it is (the frame's pixels). None when nothing shows.
struct Placement
{
    QRect shown;
    QRect source;
};

std::optional<Placement> place(QSize frame, const VideoLook &look)
{
    if (frame.isEmpty() || look.box.isEmpty())
        return std::nullopt;
    const QRect boxRect(QPoint(0, 0), look.box);
    const QSize fitted = frame.scaled(look.box, look.cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), fitted);
    target.moveCenter(boxRect.center());
    // A cover fit crops the frame: only the part inside the box is scaled.
    const QRect shown = target.intersected(boxRect);
    if (shown.isEmpty() || fitted.isEmpty())
        return std::nullopt;
    const qreal scale = qreal(fitted.width()) / frame.width();
    const QRect source = QRect(QPoint(int((shown.left() - target.left()) / scale), int((shown.top() - target.top()) / scale)),
                               QSize(qMax(1, int(shown.width() / scale)), qMax(1, int(shown.height() / scale))))
                             .intersected(QRect(QPoint(0, 0), frame));
    if (source.isEmpty())
        return std::nullopt;
    return Placement{shown, source};
}

bool hasBackdrop(const VideoLook &look)
{
    return look.backdrop.isValid() && look.backdrop.alpha() == 255;
}

QRgb *row(QImage &image, int y)
{
    return reinterpret_cast<QRgb *>(image.scanLine(y));
}

// Makes `image` black outside `inner` (the bands beside a contained picture).
void fillOutside(QImage &image, const QRect &inner)
{
    for (int y = 0; y < image.height(); ++y) {
        QRgb *pixels = row(image, y);
        if (y < inner.top() || y > inner.bottom()) {
            std::fill_n(pixels, image.width(), kBlack);
            continue;
        }
        std::fill(pixels, pixels + inner.left(), kBlack);
        std::fill(pixels + inner.right() + 1, pixels + image.width(), kBlack);
    }
}

void mirrorRows(const VideoPixels &pixels)
{
    for (int y = 0; y < pixels.size.height(); ++y) {
        auto *first = reinterpret_cast<QRgb *>(pixels.bits + y * pixels.bytesPerLine);
        std::reverse(first, first + pixels.size.width());
    }
}

// A premultiplied pixel with `keep` of 256 of its coverage left, over `backdrop` (transparent or opaque).
QRgb faded(QRgb pixel, uint keep, QRgb backdrop)
{
    const uint rest = 256 - keep;
    const auto mix = [keep, rest](int picture, int behind) { return int((uint(picture) * keep + uint(behind) * rest) >> 8); };
    return qRgba(mix(qRed(pixel), qRed(backdrop)), mix(qGreen(pixel), qGreen(backdrop)), mix(qBlue(pixel), qBlue(backdrop)),
                 mix(qAlpha(pixel), qAlpha(backdrop)));
}

// Makes the four corners of a premultiplied image `backdrop` (transparent, or an opaque colour) outside a
// rounded outline of `radius` device pixels, each pixel kept by the share of it inside the outline
// (antialiased). Touches the corners only, and in place: no mask, no painter.
void cutCorners(QImage &image, qreal radius, QRgb backdrop)
{
    const qreal r = std::min({radius, image.width() / 2.0, image.height() / 2.0});
    const int side = int(std::ceil(r));
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const qreal inside = std::clamp(r + 0.5 - std::hypot(r - (x + 0.5), r - (y + 0.5)), 0.0, 1.0);
            if (inside >= 1)
                continue;
            const uint keep = uint(std::lround(inside * 256));
            // Where the corners meet (a radius of half the image), a pixel is faded once.
            const int xs[] = {x, right - x};
            const int ys[] = {y, bottom - y};
            for (int j = 0; j < (ys[1] == y ? 1 : 2); ++j) {
                for (int i = 0; i < (xs[1] == x ? 1 : 2); ++i) {
                    QRgb &pixel = row(image, ys[j])[xs[i]];
                    pixel = faded(pixel, keep, backdrop);
                }
            }
        }
    }
}

} // namespace

void FittedVideo::fit(const VideoFramePtr &frame, const VideoLook &look)
{
    if (frame == m_frame && look == m_look)
        return;
    m_frame = frame;
    m_look = look;
    const std::optional<Placement> placement = frame ? place(frame->size(), look) : std::nullopt;
    if (!placement) {
        m_image = QImage();
        return;
    }
    const qreal ratio = look.devicePixelRatio;
    const bool rounded = look.cornerRadius > 0;
    const QSize pictureSize = placement->shown.size() * ratio;
    const QSize imageSize = rounded ? look.box * ratio : pictureSize;
    const bool opaque = !rounded || hasBackdrop(look);
    const QImage::Format format = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    // The last frame's image is written over: nothing else holds it (a paint only reads it).
    if (m_image.size() != imageSize || m_image.format() != format || !m_image.isDetached()) {
        m_image = QImage(imageSize, format);
        if (m_image.isNull())
            return; // out of memory: nothing to paint
    }
    const QRect &shown = placement->shown;
    // Mirrored, the part that shows stands where its mirror image is.
    const QPoint at = look.mirrored ? QPoint(look.box.width() - shown.right() - 1, shown.top()) : shown.topLeft();
    m_picture = QRect(at, shown.size());
    QRect picture(QPoint(0, 0), pictureSize);
    if (rounded) {
        picture.moveTopLeft((QPointF(at) * ratio).toPoint());
        picture = picture.intersected(m_image.rect());
        fillOutside(m_image, picture);
    }
    const qsizetype bytesPerLine = m_image.bytesPerLine();
    const VideoPixels pixels{m_image.bits() + picture.top() * bytesPerLine + picture.left() * qsizetype(sizeof(QRgb)),
                             bytesPerLine, picture.size()};
    frame->scaleInto(placement->source, pixels);
    if (look.mirrored)
        mirrorRows(pixels);
    if (rounded)
        cutCorners(m_image, look.cornerRadius * ratio, opaque ? look.backdrop.rgba() : qRgba(0, 0, 0, 0));
    m_image.setDevicePixelRatio(ratio);
}

void FittedVideo::clear()
{
    m_frame.reset();
    m_image = QImage();
}

void FittedVideo::paint(QPainter &painter, const QRect &box) const
{
    if (m_image.isNull()) {
        if (m_look.cornerRadius <= 0) {
            painter.fillRect(box, Qt::black);
            return;
        }
        if (hasBackdrop(m_look))
            painter.fillRect(box, m_look.backdrop);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(box), m_look.cornerRadius, m_look.cornerRadius);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(rounded, Qt::black);
        painter.restore();
        return;
    }
    if (m_look.cornerRadius > 0) {
        painter.drawImage(box.topLeft(), m_image);
        return;
    }
    // Black only beside the picture: a cover fit, the usual one, paints every pixel once.
    const QRect picture = m_picture.translated(box.topLeft());
    for (const QRect &band : {QRect(box.left(), box.top(), box.width(), picture.top() - box.top()),
                              QRect(QPoint(box.left(), picture.bottom() + 1), box.bottomRight()),
                              QRect(QPoint(box.left(), picture.top()), QPoint(picture.left() - 1, picture.bottom())),
                              QRect(QPoint(picture.right() + 1, picture.top()), QPoint(box.right(), picture.bottom()))}) {
        if (band.isValid())
            painter.fillRect(band, Qt::black);
    }
    painter.drawImage(picture.topLeft(), m_image);
}

} // namespace velmora::webrtc

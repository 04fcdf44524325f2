/*
 * Paints rounded surfaces with soft shadows. paintSurface() turns an elevation into shadows and
 * hands them to paintBoxDecoration(), which paints each through paintBoxShadow() before the fill
 * and border. A shadow is a blurred alpha mask tinted with a colour; masks and tinted images sit
 * in two caches, so a repaint with the same shape and colour is a single image draw as long as the
 * entry is kept.
 */
#include "design_system/utils/painting.h"

#include <QCache>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace velmora::design {
namespace {

// One pass of a box blur of radius r over the alpha plane, along rows (transposed = along columns).
void boxBlurPass(std::vector<float> &src, std::vector<float> &dst, int w, int h, int r, bool columns)
{
    // Outer counts the lines to blur and inner the samples along each, so one loop serves both
    // directions.
    const int outer = columns ? w : h;
    const int inner = columns ? h : w;
    const float scale = 1.0f / float(2 * r + 1);
    for (int o = 0; o < outer; ++o) {
        auto at = [&](int i) -> float & { return columns ? src[size_t(i) * w + o] : src[size_t(o) * w + i]; };
        auto out = [&](int i) -> float & { return columns ? dst[size_t(i) * w + o] : dst[size_t(o) * w + i]; };
        // The running sum starts with the window around sample 0; samples beyond the edge count as
        // zero.
        float acc = 0;
        for (int i = -r; i <= r; ++i)
            acc += (i >= 0 && i < inner) ? at(i) : 0.0f;
        for (int i = 0; i < inner; ++i) {
            out(i) = acc * scale;
            const int add = i + r + 1;
            const int drop = i - r;
            acc += (add < inner ? at(add) : 0.0f) - (drop >= 0 ? at(drop) : 0.0f);
        }
    }
}

// An alpha mask of a rounded rectangle blurred by an approximated gaussian of `sigma` (three box
// passes), padded by 3 sigma on every side.
QImage blurredMask(QSize box, qreal radius, qreal sigma, qreal dpr)
{
    // All sizes here are in device pixels. Sigma 2.81 at a ratio of 2 gives 16.86, so a pad of 17.
    // paintBoxShadow() repeats this sum to place the image, so the two must change together.
    const int pad = int(std::ceil(3 * sigma * dpr));
    const int w = int(std::ceil(box.width() * dpr)) + 2 * pad;
    const int h = int(std::ceil(box.height() * dpr)) + 2 * pad;
    QImage mask(w, h, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(pad, pad, box.width() * dpr, box.height() * dpr), radius * dpr, radius * dpr);
    }
    // Without blur the pad is 0 and the sharp rectangle is the mask.
    if (sigma > 0) {
        std::vector<float> a(size_t(w) * h), b(size_t(w) * h);
        for (int y = 0; y < h; ++y) {
            const uchar *line = mask.constScanLine(y);
            for (int x = 0; x < w; ++x)
                a[size_t(y) * w + x] = line[x];
        }
        // Three box passes of this radius approximate a gaussian of sigma.
        const int r = std::max(1, int(std::lround(std::sqrt(12.0 * sigma * dpr * sigma * dpr / 3.0 + 1.0) / 2.0)));
        // Rows go from a to b and columns from b back to a, so the result of each round ends in a.
        // Sigma 2.81 at a ratio of 1 gives r = 3, a window of 7 samples.
        for (int pass = 0; pass < 3; ++pass) {
            boxBlurPass(a, b, w, h, r, false);
            boxBlurPass(b, a, w, h, r, true);
        }
        for (int y = 0; y < h; ++y) {
            uchar *line = mask.scanLine(y);
            for (int x = 0; x < w; ++x)
                line[x] = uchar(std::clamp(a[size_t(y) * w + x], 0.0f, 255.0f));
        }
    }
    // Set only now, because the painter above had to work in device pixels.
    mask.setDevicePixelRatio(dpr);
    return mask;
}

// Keyed by shape without colour, so shadows that differ only in colour share one blur.
QCache<QString, QImage> &maskCache()
{
    static QCache<QString, QImage> cache(16 * 1024 * 1024); // cost in bytes
    return cache;
}

// Masks tinted in a shadow's colour. A surface over a video (a navigation bar, a control) repaints its
// shadow at every frame of the video: tinting the mask again each time made an image and a fill the raster
// engine splits over its thread pool, every frame.
QCache<QString, QImage> &tintedCache()
{
    static QCache<QString, QImage> cache(8 * 1024 * 1024); // cost in bytes
    return cache;
}

QImage tinted(const QImage &mask, const QColor &colour, qreal dpr)
{
    QImage image(mask.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.drawImage(0, 0, mask);
    // SourceIn keeps the mask's alpha, scaled by the colour's own, and replaces its black with the
    // colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The painter works in logical units once the image has a pixel ratio: 200 device pixels at a
    // ratio of 2 are filled as 100.
    p.fillRect(QRectF(0, 0, image.width() / dpr, image.height() / dpr), colour);
    return image;
}

} // namespace

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QPainterPath roundedRectPath(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath topRoundedRectPath(const QRectF &rect, qreal radius)
{
    // Only the top corners are round, so the radius may take the full height but half the width:
    // 28 on a 40 by 20 box becomes 20.
    const qreal r = std::min({radius, rect.width() / 2, rect.height()});
    QPainterPath path;
    path.moveTo(rect.left(), rect.bottom());
    path.lineTo(rect.left(), rect.top() + r);
    // Qt counts angles anticlockwise from three o'clock, so 180 with a sweep of -90 runs clockwise
    // from the left edge to the top.
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(rect.right() - r, rect.top());
    path.arcTo(QRectF(rect.right() - 2 * r, rect.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(rect.right(), rect.bottom());
    path.closeSubpath();
    return path;
}

void paintBoxShadow(QPainter &painter, const QRectF &box, qreal radius, const BoxShadow &shadow)
{
    if (shadow.color.alpha() == 0)
        return;
    const QRectF shadowBox = box.translated(shadow.offset)
                                 .adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread);
    // A negative spread can shrink the box to nothing.
    if (shadowBox.width() <= 0 || shadowBox.height() <= 0)
        return;
    // A blur radius of 4 gives 4 * 0.57735 + 0.5, about 2.81; a radius of 0 keeps the edge sharp.
    const qreal sigma = shadow.blurRadius > 0 ? shadow.blurRadius * 0.57735 + 0.5 : 0;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal shadowRadius = std::max<qreal>(0, radius + shadow.spread);
    // Rounded up to whole logical pixels, so boxes 100.2 and 100.8 wide share a mask of 101.
    const QSize size(int(std::ceil(shadowBox.width())), int(std::ceil(shadowBox.height())));
    // Whatever changes the mask's pixels must be part of the key. The position is left out, so a
    // moving box reuses its mask.
    const QString key = QStringLiteral("%1x%2/%3/%4/%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(shadowRadius, 0, 'f', 1)
                            .arg(sigma, 0, 'f', 2)
                            .arg(dpr, 0, 'f', 2);
    const QString tintedKey = key + u'/' + QString::number(shadow.color.rgba(), 16);
    // Moves back by the mask's padding in logical pixels: 17 device pixels at a ratio of 2 are
    // 8.5.
    const QPointF at(shadowBox.left() - std::ceil(3 * sigma * dpr) / dpr, shadowBox.top() - std::ceil(3 * sigma * dpr) / dpr);
    if (const QImage *shade = tintedCache().object(tintedKey)) {
        painter.drawImage(at, *shade);
        return;
    }
    QImage *mask = maskCache().object(key);
    if (!mask) {
        auto *made = new QImage(blurredMask(size, shadowRadius, sigma, dpr));
        const qsizetype cost = made->sizeInBytes();
        // The cache takes ownership and deletes an entry that costs more than its limit, so the
        // pointer is looked up again instead of using `made`.
        maskCache().insert(key, made, cost);
        mask = maskCache().object(key);
        if (!mask)
            return; // larger than the whole cache: not worth a shadow
    }
    auto *shade = new QImage(tinted(*mask, shadow.color, dpr));
    // Drawn before the insert, which may delete the image.
    painter.drawImage(at, *shade);
    tintedCache().insert(tintedKey, shade, shade->sizeInBytes()); // deleted at once when too large to keep
}

void paintBoxDecoration(QPainter &painter, const QRectF &box, const BoxDecoration &decoration)
{
    for (const BoxShadow &shadow : decoration.shadows)
        paintBoxShadow(painter, box, decoration.radius, shadow);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(decoration.fill);
    painter.drawRoundedRect(box, decoration.radius, decoration.radius);
    if (decoration.borderWidth > 0 && decoration.borderColor.alpha() > 0) {
        // The stroke is centred on its path, so moving the path in by half the width keeps the
        // border inside the box. The radius shrinks equally: radius 8 with a border of 2 is drawn
        // at 7, and its outer edge meets the fill's corner.
        const qreal half = decoration.borderWidth / 2;
        painter.setPen(QPen(decoration.borderColor, decoration.borderWidth));
        painter.setBrush(Qt::NoBrush);
        const qreal r = std::max<qreal>(0, decoration.radius - half);
        painter.drawRoundedRect(box.adjusted(half, half, -half, -half), r, r);
    }
    painter.restore();
}

QList<BoxShadow> elevationShadows(qreal elevation, const QColor &color)
{
    if (elevation <= 0 || color.alpha() == 0)
        return {};
    QColor ambient = color;
    ambient.setAlphaF(color.alphaF() * 0.5);
    // Elevation 4 gives an even half-strength shadow with blur 3.2, and a full-strength one moved
    // down by 2 with blur 6.
    return {BoxShadow{ambient, QPointF(0, 0), elevation * 0.8, 0},
            BoxShadow{color, QPointF(0, elevation * 0.5), elevation * 1.5, 0}};
}

void paintSurface(QPainter &painter, const QRectF &box, qreal radius, const QColor &fill, qreal elevation,
                  const QColor &shadowColor)
{
    BoxDecoration decoration;
    decoration.fill = fill;
    decoration.radius = radius;
    // An elevation of 0 or less gives an empty list, so no shadow is painted.
    decoration.shadows = elevationShadows(elevation, shadowColor);
    paintBoxDecoration(painter, box, decoration);
}

} // namespace velmora::design

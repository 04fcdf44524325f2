/*
 * Turns a picture of the page into a small, blurred and darkened image. The picture is first
 * shrunk, then averaged along rows and columns in turn, and finally covered with translucent
 * black. Working on the small copy keeps both the pixel count and the blur radius low.
 */
#include "features/im/incoming_call_screen/im_incoming_call_backdrop.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace velmora::im {
namespace {

constexpr int kBackdropScale = 4;
// Three box passes of radius r blur as a Gaussian of sigma sqrt(r (r + 1)): 4 gives 4.5, which is 18 at
// a quarter of the size.
constexpr int kBoxRadius = 4;
constexpr int kBoxPasses = 3;
constexpr int kDarkenAlpha = 133; // 52 % of 255

// One box pass along rows (horizontal) or columns, on premultiplied ARGB.
void boxPass(QImage &image, bool horizontal)
{
    const int width = image.width();
    const int height = image.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    // The pass reads from this copy because it overwrites the image while later windows still need
    // the old pixels.
    std::vector<QRgb> line(length);
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> QRgb & {
            return horizontal ? reinterpret_cast<QRgb *>(image.scanLine(l))[i]
                              : reinterpret_cast<QRgb *>(image.scanLine(i))[l];
        };
        for (int i = 0; i < length; ++i)
            line[i] = at(i);
        int sum[4] = {0, 0, 0, 0};
        const auto add = [&](int i, int sign) {
            // Clamping repeats the edge pixel, so the window holds nine samples even on a line one
            // pixel long.
            const QRgb p = line[std::clamp(i, 0, length - 1)];
            sum[0] += sign * qAlpha(p);
            sum[1] += sign * qRed(p);
            sum[2] += sign * qGreen(p);
            sum[3] += sign * qBlue(p);
        };
        for (int i = -kBoxRadius; i <= kBoxRadius; ++i)
            add(i, 1);
        const int count = 2 * kBoxRadius + 1;
        for (int i = 0; i < length; ++i) {
            at(i) = qRgba(sum[1] / count, sum[2] / count, sum[3] / count, sum[0] / count);
            // Slides the window instead of summing it anew: after pixel 10 (samples 6 to 14),
            // sample 15 enters and 6 leaves.
            add(i + kBoxRadius + 1, 1);
            add(i - kBoxRadius, -1);
        }
    }
}

} // namespace

QImage imIncomingCallBackdrop(const QImage &page)
{
    if (page.isNull())
        return {};
    // A side under 4 pixels would divide to 0, so it is kept at 1.
    QImage small = page.scaled(std::max(1, page.width() / kBackdropScale), std::max(1, page.height() / kBackdropScale),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int pass = 0; pass < kBoxPasses; ++pass) {
        boxPass(small, true);
        boxPass(small, false);
    }
    QPainter painter(&small);
    painter.fillRect(small.rect(), QColor(0, 0, 0, kDarkenAlpha));
    return small;
}

} // namespace velmora::im

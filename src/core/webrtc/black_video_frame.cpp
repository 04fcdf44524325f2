/*
 * Samples a frame on a small grid through scaleInto() and calls it black unless some point is too
 * bright; the first such point ends the search.
 */
#include "core/webrtc/black_video_frame.h"

#include <QColor>

#include <algorithm>
#include <array>

namespace velmora::webrtc {
namespace {

constexpr int kGrid = 32;
constexpr int kDarkest = 10;

bool dark(QRgb pixel)
{
    // The brightest channel decides: (10, 10, 10) is dark, (0, 0, 11) is not. Alpha is ignored.
    return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) <= kDarkest;
}

} // namespace

bool isBlackVideoFrame(const VideoFrame &frame)
{
    const QSize size = frame.size();
    if (size.isEmpty())
        return false;
    std::array<QRgb, kGrid * kGrid> points;
    frame.scaleInto(QRect(QPoint(0, 0), size),
                    VideoPixels{reinterpret_cast<uchar *>(points.data()), kGrid * qsizetype(sizeof(QRgb)), QSize(kGrid, kGrid)});
    return std::all_of(points.begin(), points.end(), dark);
}

} // namespace velmora::webrtc

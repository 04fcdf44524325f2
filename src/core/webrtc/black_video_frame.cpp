#include "core/webrtc/black_video_frame.h"

#include <QColor>

#include <algorithm>

namespace velmora::webrtc {
namespace {

constexpr int kGrid = 32;
constexpr int kDarkest = 10;

bool dark(QRgb pixel)
{
    return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) <= kDarkest;
}

} // namespace

bool isBlackVideoFrame(const QImage &frame)
{
    if (frame.isNull())
        return false;
    const bool direct = frame.format() == QImage::Format_RGB32 || frame.format() == QImage::Format_ARGB32
        || frame.format() == QImage::Format_ARGB32_Premultiplied;
    for (int row = 0; row < kGrid; ++row) {
        const int y = (2 * row + 1) * frame.height() / (2 * kGrid);
        const auto *line = direct ? reinterpret_cast<const QRgb *>(frame.constScanLine(y)) : nullptr;
        for (int column = 0; column < kGrid; ++column) {
            const int x = (2 * column + 1) * frame.width() / (2 * kGrid);
            if (!dark(line ? line[x] : frame.pixel(x, y)))
                return false;
        }
    }
    return true;
}

} // namespace velmora::webrtc

#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>

namespace velmora::webrtc {

// A video frame scaled to how it shows in a box, and where in the box it is drawn.
struct FittedVideoFrame
{
    QImage image;
    QPoint at;
};

// Scales the part of `frame` that shows in a box of `box` logical pixels: letterboxed (contain) or
// cropped to fill (cover), mirrored horizontally or not, at `devicePixelRatio`. With a corner radius the
// result is the whole box, black behind the picture and transparent outside the rounded corners, drawn
// at (0, 0). Empty for an empty frame or box.
FittedVideoFrame fitVideoFrame(const QImage &frame, QSize box, bool cover, bool mirrored, qreal cornerRadius,
                               qreal devicePixelRatio);

} // namespace velmora::webrtc

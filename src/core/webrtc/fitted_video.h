#pragma once

#include "core/webrtc/video_frame.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPainter;

namespace velmora::webrtc {

// How a video shows in a box of `box` logical pixels: letterboxed (contain) or cropped to fill (cover),
// mirrored horizontally or not, its corners rounded or not, at `devicePixelRatio`. A view that knows the
// opaque colour behind its rounded corners names it as `backdrop` (one that is not opaque counts as none):
// the picture then covers its box, its corners blended onto that colour, and a paint copies it instead of
// blending it.
struct VideoLook
{
    QSize box;
    bool cover = false;
    bool mirrored = false;
    qreal cornerRadius = 0;
    qreal devicePixelRatio = 1;
    QColor backdrop;

    friend bool operator==(const VideoLook &, const VideoLook &) = default;
};

// A video frame scaled to how it shows, made once per frame and look so that a paint only copies it. Only
// the part of the frame that shows is scaled, straight from the frame's own format to the size painted
// (VideoFrame::scaleInto). Each frame is written into the image of the last one when its size and look
// allow, so a picture that shows frame after frame allocates nothing once its size is steady.
class FittedVideo
{
public:
    // Fits `frame` to `look` unless that is done already. None, or an empty box, leaves nothing to paint.
    void fit(const VideoFramePtr &frame, const VideoLook &look);
    // Lets go of the picture and its memory (a view that is hidden keeps none).
    void clear();

    // Whether there is a picture to paint.
    bool isNull() const { return m_image.isNull(); }

    // Paints the fitted picture into `box` (of the look's size), black where the picture does not reach;
    // without a picture, the box black with the look's rounded corners (on its backdrop, if any).
    void paint(QPainter &painter, const QRect &box) const;

private:
    VideoFramePtr m_frame;
    VideoLook m_look;
    // With rounded corners the whole box, black behind the picture and transparent (or the backdrop)
    // outside the corners; without, only the picture.
    QImage m_image;
    // Where the picture lies in the box, in logical pixels.
    QRect m_picture;
};

} // namespace velmora::webrtc

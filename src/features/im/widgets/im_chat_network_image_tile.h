#pragma once

#include "features/im/widgets/im_bubble_body.h"

#include <QSizeF>

namespace velmora::design {
class NetworkImage;
}

namespace velmora::im {

// The tile of a picture message: the picture in its own proportions within the row (a square until
// they are known), cropped to fill, with a "查看大图" badge; a spinner while it loads and
// "[图片加载失败]" when it cannot. A tap opens it.
class ImChatNetworkImageTile : public ImBubbleBody
{
    Q_OBJECT
public:
    static constexpr qreal kMinSide = 72;
    static constexpr qreal kMaxHeightShare = 0.44;

    explicit ImChatNetworkImageTile(QWidget *parent = nullptr);

    // The tile's size for a picture of aspect ratio `aspect` (width over height; not above 0.01 counts
    // as a square) in `availableWidth` on a screen `screenHeight` high.
    static QSizeF tileSize(qreal aspect, qreal availableWidth, qreal screenHeight);

    void bind(const ImChatRow &model, const ImBodyLook &look) override;
    QSize sizeForMaxWidth(int maxWidth) const override;
    qreal aspectRatio() const { return m_aspect; }
    design::NetworkImage *image() const { return m_image; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void learnSize(QSize natural);

    design::NetworkImage *m_image;
    QWidget *m_badge;
    qreal m_aspect = 1;
};

} // namespace velmora::im

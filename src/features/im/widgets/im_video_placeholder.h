#pragma once

#include "features/im/widgets/im_bubble_body.h"

namespace velmora::im {

// The stand-in of a video message: as wide as the row offers and 16:9 high, never lower than 112 px
// nor higher than 42% of the screen; a camera glyph in the middle and a "点击播放" chip. A tap plays it.
class ImVideoPlaceholder : public ImBubbleBody
{
    Q_OBJECT
public:
    static constexpr int kMinHeight = 112;
    static constexpr qreal kMaxHeightShare = 0.42;

    explicit ImVideoPlaceholder(QWidget *parent = nullptr);

    void bind(const ImChatRow &model, const ImBodyLook &look) override;
    QSize sizeForMaxWidth(int maxWidth) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_iconColor;
};

} // namespace velmora::im

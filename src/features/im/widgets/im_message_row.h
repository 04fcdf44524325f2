#pragma once

#include "features/im/widgets/im_bubble_body.h"

namespace velmora::design {
class LongPressDetector;
}

namespace velmora::im {

// A message row: the bubble (or the bare body) on the sender's side, at most 78% of the row's width,
// holding the body, the status captions and the read label in a column aligned to that side.
class ImMessageRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kMaxBubbleShare = 0.78;
    static constexpr int kSidePadding = 16;
    static constexpr int kBelow = 12;
    static constexpr int kBubblePadH = 16;
    static constexpr int kBubblePadV = 10;
    static constexpr int kCaptionGap = 4;
    static constexpr qreal kRadius = 20;
    static constexpr qreal kTailRadius = 4;

    // The row's body kind is fixed; rows of other kinds use other rows.
    explicit ImMessageRow(ImBubbleBodyKind body, QWidget *parent = nullptr);

    void bind(const ImChatRow &model);
    const ImChatRow &model() const { return m_model; }
    ImBubbleBody *body() const { return m_body; }
    // The bubble's box (the body's box with its captions when the row has no bubble).
    QRect bubbleRect() const { return layoutFor(width()).bubble; }
    // The corner radii, top-left, top-right, bottom-right, bottom-left; zero without a bubble.
    std::array<qreal, 4> cornerRadii() const;
    QColor bubbleColor() const;
    // The captions and the read label shown, top to bottom.
    QStringList captions() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }

Q_SIGNALS:
    void tapped();
    void joinTapped();
    // A long press or the context-menu click on the bubble.
    void actionsRequested(QPoint globalPos);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Caption
    {
        QString text;
        design::TextStyle style;
    };
    struct Layout
    {
        QRect bubble;
        QRect body;
        QList<QRect> captions;
        int height = 0;
    };
    Layout layoutFor(int width) const;
    void invalidateLayout();
    void watchLongPress(QWidget *widget);

    ImBubbleBodyKind m_kind;
    ImBubbleBody *m_body;
    ImChatRow m_model;
    QList<Caption> m_captions;
    Layout m_layout;
    mutable int m_cachedWidth = -1; // the layout worked out last, by width
    mutable Layout m_cached;
};

} // namespace velmora::im

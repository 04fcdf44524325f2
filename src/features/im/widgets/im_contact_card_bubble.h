#pragma once

#include "features/im/widgets/im_bubble_body.h"

namespace velmora::design {
class NetworkImage;
}

namespace velmora::im {

// A contact card: a round avatar (the picture, or the title's first character on light blue), the
// title, the login id and "个人名片 · 点击查看", and a chevron; the whole row is tappable.
class ImContactCardBubble : public ImBubbleBody
{
    Q_OBJECT
public:
    static constexpr int kAvatarRadius = 22;

    explicit ImContactCardBubble(QWidget *parent = nullptr);

    void bind(const ImChatRow &model, const ImBodyLook &look) override;
    QSize sizeForMaxWidth(int maxWidth) const override;

    bool showsPicture() const;
    QString letter() const { return m_letter; }
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int textHeight(int width) const;

    design::NetworkImage *m_avatar;
    QString m_title;
    QString m_loginId;
    QString m_letter;
    ImBodyLook m_look;
    QColor m_secondary;
};

} // namespace velmora::im

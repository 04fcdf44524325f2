#pragma once

#include "features/im/widgets/im_bubble_body.h"

namespace velmora::im {

// A file message: a file glyph, the name (two lines at most) and "点击预览 / 下载或打开" under it.
class ImFileBody : public ImBubbleBody
{
    Q_OBJECT
public:
    explicit ImFileBody(QWidget *parent = nullptr);

    void bind(const ImChatRow &model, const ImBodyLook &look) override;
    QSize sizeForMaxWidth(int maxWidth) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    ImBodyLook m_look;
};

// A location message: a pin, "位置：" and the label, and "点击查看地图" when it has coordinates.
class ImLocationBody : public ImBubbleBody
{
    Q_OBJECT
public:
    explicit ImLocationBody(QWidget *parent = nullptr);

    void bind(const ImChatRow &model, const ImBodyLook &look) override;
    QSize sizeForMaxWidth(int maxWidth) const override;
    QString title() const;
    bool showsMapHint() const { return m_hasCoordinates; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    bool m_hasCoordinates = false;
    ImBodyLook m_look;
};

} // namespace velmora::im

#pragma once

#include <QWidget>

namespace velmora::workspace {

// A box whose height follows its width: height = width / ratio (ratio = width / height, at least
// 0.01), rounded to whole pixels. Layouts ask heightForWidth, so the box keeps its shape at any width.
// Children may fill it; a subclass may paint it.
class ProportionalBox : public QWidget
{
    Q_OBJECT
public:
    explicit ProportionalBox(qreal ratio, QWidget *parent = nullptr);

    static int heightFor(qreal ratio, int width);

    qreal ratio() const { return m_ratio; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor(m_ratio, width); }
    QSize sizeHint() const override { return QSize(160, heightFor(m_ratio, 160)); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

private:
    qreal m_ratio;
};

} // namespace velmora::workspace

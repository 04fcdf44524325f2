#pragma once

#include <QWidget>

namespace velmora::workspace {

// A horizontal hairline across the width, centred in a strip `height` high (1: the line alone).
class HairlineDivider : public QWidget
{
    Q_OBJECT
public:
    explicit HairlineDivider(int height = 1, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velmora::workspace

#pragma once

#include <QColor>
#include <QWidget>

namespace velmora::im {

// A filled round dot of one colour: the call's state beside its status texts.
class RtcCallDot : public QWidget
{
    Q_OBJECT
public:
    RtcCallDot(int side, const QColor &color, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

} // namespace velmora::im

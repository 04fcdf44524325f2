#pragma once

#include <QPointer>
#include <QSlider>

#include <functional>

namespace velmora::design {

// A horizontal slider over whole steps from 0 to `steps`, one step a page. Given a value label, it
// shows that label of the current step in a bubble above the thumb while the thumb is held (dragged or
// pressed), following it; without one it shows none.
class ValueSlider : public QSlider
{
    Q_OBJECT
public:
    explicit ValueSlider(int steps, QWidget *parent = nullptr);
    ~ValueSlider() override;

    void setValueLabel(std::function<QString(int step)> label);
    // The label of the current step; empty without a value label.
    QString valueLabel() const;
    // The bubble while it shows; null otherwise.
    QWidget *valueBubble() const;

private:
    void showBubble();
    void placeBubble();
    void hideBubble();

    std::function<QString(int)> m_label;
    QPointer<QWidget> m_bubble;
};

} // namespace velmora::design

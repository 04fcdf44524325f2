#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <chrono>
#include <memory>

class QWidget;

namespace velmora::async {
class Timer;
}

namespace velmora::design {

// Reports a long press on a widget (for a list, install it on the viewport and map the position to a
// row): the left button held for 500 ms without moving more than a few pixels. The release that ends
// a long press is swallowed, so it does not also count as a click.
class LongPressDetector : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTimeout{500};
    static constexpr int kSlop = 8;

    explicit LongPressDetector(QWidget *target);
    ~LongPressDetector() override;

Q_SIGNALS:
    // `position` is in the target's coordinates.
    void longPressed(QPoint position);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_target;
    std::unique_ptr<async::Timer> m_timer;
    QPoint m_pressAt;
    bool m_fired = false;
};

} // namespace velmora::design

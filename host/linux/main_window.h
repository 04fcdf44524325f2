#pragma once

#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>

namespace velmora::host {

// The phone-shaped top-level window of the desktop client on Qt. Created hidden at (10, 10) with a client
// area of 414 x 736 logical pixels and the title "Velmora"; holds the module's root view as its only child
// and shows itself when that view has its first frame ready (core/platform/module_entry.h). It never gets
// smaller than 320 x 569 physical pixels and, once the user has finished a resize, snaps the client area
// back to 9:16 (a height change alone makes the width follow, any other change the height).
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    // Makes `view` the only child, filling the client area, with the keyboard focus. The window takes
    // ownership of it; any earlier child view is deleted.
    void embedChildView(QWidget *view);
    QWidget *childView() const { return m_childView; }

    // Shows the window once the embedded view has its first frame ready.
    void showOnFirstFrame();

    // Shows the window in its normal state; returns whether it was visible before.
    bool showMainWindow();

    // How long the size must stay unchanged before the 9:16 rule is applied (window managers report many
    // sizes while the user drags; adjusting each would fight the drag).
    void setResizeSettleDelay(int milliseconds) { m_settleTimer.setInterval(milliseconds); }

Q_SIGNALS:
    // The window became visible for the first time.
    void shownOnFirstFrame();

protected:
    void resizeEvent(QResizeEvent *event) override;

private Q_SLOTS:
    void onFirstFrameReady();

private:
    void settleSize();
    void updateMinimumSize();

    QPointer<QWidget> m_childView;
    QTimer m_settleTimer;
    QSize m_settledSize;
    bool m_firstFrameSeen = false;
};

} // namespace velmora::host

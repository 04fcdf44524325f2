/*
 * Hosts the module's root view in a window that is created hidden, shown once the view signals its
 * first frame, and brought back to the aspect ratio after each resize. The view has to be embedded
 * before showOnFirstFrame(), which looks for the signal on it. Resize events only restart a timer;
 * settleSize() corrects the size when the timer runs out, with m_settledSize as the last accepted
 * size.
 */
#include "linux/main_window.h"

#include "core/platform/module_entry.h"
#include "core/window_rules.h"

#include <QMetaMethod>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace velmora::host {

namespace {
constexpr int kDefaultSettleDelayMs = 200;

Size toSize(QSize size) { return {size.width(), size.height()}; }
} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QString::fromUtf8(kMainWindowTitle.data(), qsizetype(kMainWindowTitle.size())));
    // Closing must not delete the window, because runHost() keeps it on the stack.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(kDefaultSettleDelayMs);
    connect(&m_settleTimer, &QTimer::timeout, this, &MainWindow::settleSize);

    // Create the native window now, hidden, at its logical placement; Qt scales logical pixels for the
    // screen by itself.
    move(kMainWindowOrigin.x, kMainWindowOrigin.y);
    resize(kMainWindowSize.width, kMainWindowSize.height);
    m_settledSize = size();
    // Forces the native window into existence; without it windowHandle() would be null and the
    // screen change would go unnoticed.
    winId();
    if (QWindow *window = windowHandle())
        connect(window, &QWindow::screenChanged, this, &MainWindow::updateMinimumSize);
    updateMinimumSize();
}

void MainWindow::embedChildView(QWidget *view)
{
    if (m_childView == view)
        return;
    // The window owns its view, so replacing it or passing null destroys the previous one.
    delete m_childView;
    m_childView = view;
    if (!view)
        return;
    view->setParent(this);
    layout()->addWidget(view);
    view->setFocus(Qt::OtherFocusReason);
}

void MainWindow::showOnFirstFrame()
{
    QWidget *view = m_childView;
    const int signalIndex = view ? view->metaObject()->indexOfSignal(platform::kFirstFrameReadySignal) : -1;
    // With no view or no such signal, the window is shown from the event loop instead of staying
    // hidden.
    if (signalIndex < 0) {
        QTimer::singleShot(0, this, &MainWindow::onFirstFrameReady);
        return;
    }
    const QMetaMethod signal = view->metaObject()->method(signalIndex);
    // The slot is found by its name at run time, so renaming it would still compile but break this
    // connection.
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("onFirstFrameReady()"));
    connect(view, signal, this, slot, Qt::SingleShotConnection);
}

void MainWindow::onFirstFrameReady()
{
    if (m_firstFrameSeen)
        return;
    m_firstFrameSeen = true;
    showMainWindow();
    Q_EMIT shownOnFirstFrame();
}

bool MainWindow::showMainWindow()
{
    const bool wasVisible = isVisible();
    showNormal();
    if (m_childView)
        m_childView->setFocus(Qt::ActiveWindowFocusReason);
    return wasVisible;
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isVisible() && size() != m_settledSize)
        m_settleTimer.start();
}

void MainWindow::settleSize()
{
    // Widening 414x736 to 500x736 counts as the right edge, so the height becomes 889.
    const Size current = toSize(size());
    const SizingEdge edge = sizingEdgeForResize(toSize(m_settledSize), current);
    const Rect ruled = applyAspectRule({0, 0, current.width, current.height}, int(edge));
    // Stored before resize(), so that the resulting event matches it and does not start the timer
    // again.
    m_settledSize = QSize(ruled.width(), ruled.height());
    if (m_settledSize != size())
        resize(m_settledSize);
}

void MainWindow::updateMinimumSize()
{
    const Size minimum = minimumLogicalSize(devicePixelRatioF());
    setMinimumSize(minimum.width, minimum.height);
}

} // namespace velmora::host

#pragma once

#include <QWidget>

namespace velmora::host::testing {

// A root view that reports its first frame when told to, like the module's root view.
class StandinRootView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    void reportFirstFrame() { Q_EMIT firstFrameReady(); }

Q_SIGNALS:
    void firstFrameReady();
};

} // namespace velmora::host::testing

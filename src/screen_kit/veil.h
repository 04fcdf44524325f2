#pragma once

#include <QString>
#include <QWidget>

namespace velmora::kit {

// A faint layer with a centred spinner over a body while work runs; touches pass through to the
// controls below (which the page disables meanwhile). Named `objectName` for tests.
class BusyVeil : public QWidget
{
    Q_OBJECT
public:
    explicit BusyVeil(const QString &objectName, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velmora::kit

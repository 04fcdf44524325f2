#pragma once

// The camera's code scanner behind the scan page's camera area. The desktop has no camera scanning
// service: its scanner only shows that and never reports a code. Tests put in a scanner of their own.

#include "core/state/providers.h"

#include <QStringList>
#include <QWidget>

#include <functional>

namespace velmora::im {

// A view of the camera picture (filling its area, cropped as needed) that starts scanning on its own
// when shown and reports what it sees until stopped.
class ImQrCameraScanner : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Ends scanning for good: no detection is reported after it.
    virtual void stop() = 0;
    virtual bool isScanning() const = 0;

Q_SIGNALS:
    // One set of codes, their raw texts in the service's order (texts may be empty).
    void detected(const QStringList &rawTexts);
};

using ImQrCameraScannerFactory = std::function<ImQrCameraScanner *(QWidget *parent)>;

// The desktop's scanner: the camera area's error state, never a code.
ImQrCameraScanner *imMakeUnavailableQrCameraScanner(QWidget *parent);

// How the scan page makes its scanner, a new one for each opening of the camera.
extern const state::Provider<ImQrCameraScannerFactory> imQrCameraScannerFactoryProvider;

} // namespace velmora::im

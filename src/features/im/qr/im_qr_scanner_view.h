#pragma once

#include "features/im/qr/im_qr_camera_scanner.h"

#include <QWidget>

#include <functional>

namespace velmora::design {
class StyledLabel;
}

namespace velmora::im {

// The scan page's camera area: a fresh camera scanner filling the rounded area, "将二维码对准框内" over
// its top, and the rule that only the first usable code counts. The first set of codes with a non-blank
// text stops the scanner for good and hands that text on; a new view is needed to scan again.
class ImQrScannerView : public QWidget
{
    Q_OBJECT
public:
    ImQrScannerView(const ImQrCameraScannerFactory &makeScanner, std::function<void(const QString &)> onRawText,
                    QWidget *parent = nullptr);

    ImQrCameraScanner *scanner() const { return m_scanner; }
    bool isHandled() const { return m_handled; }

    // One set of codes from the scanner, their raw texts in its order.
    void _onDetect(const QStringList &rawTexts);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ImQrCameraScanner *m_scanner = nullptr;
    design::StyledLabel *m_aim = nullptr;
    std::function<void(const QString &)> m_onRawText;
    bool m_handled = false;
};

} // namespace velmora::im

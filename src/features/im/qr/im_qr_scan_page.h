#pragma once

#include "features/im/invite/im_scan_payload.h"

#include "core/navigation/page.h"

class QVBoxLayout;

namespace velmora::design {
class TextArea;
class ThemeButton;
} // namespace velmora::design

namespace velmora::im {

class ImQrScannerView;

// "/im/scan": reads an invitation from the camera or from pasted text and opens its landing page (the
// add-friend landing or the group join page), which the scan page stays below.
class ImQrScanPage : public navigation::Page
{
    Q_OBJECT
public:
    explicit ImQrScanPage(state::ProviderContainer &container, QWidget *parent = nullptr);

    int cameraGeneration() const { return m_cameraGeneration; }
    ImQrScannerView *scannerView() const { return m_scannerView; }
    design::TextArea *pasteField() const { return m_paste; }

    // "重新打开相机": a new camera view with a new scanner in place of the old one.
    void reopenCamera();

    // A scanned or pasted text: opens its invitation, or says that it is none.
    void _handleRaw(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showCamera();
    void _navigate(const ImScanPayload &payload);

    state::ProviderContainer &m_container;
    int m_cameraGeneration = 0;
    QWidget *m_cameraArea = nullptr;
    QVBoxLayout *m_cameraLayout = nullptr;
    ImQrScannerView *m_scannerView = nullptr;
    design::TextArea *m_paste = nullptr;
};

} // namespace velmora::im

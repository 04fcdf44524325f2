#pragma once

#include "core/navigation/page.h"

#include <QCoro/QCoroTask>
#include <QString>

class QStackedLayout;

namespace velmora::design {
class SelectableText;
class Spinner;
class ThemeButton;
} // namespace velmora::design

namespace velmora::im {

class ImQrCodeView;

// "/im/my-qr": the signed-in user's add-friend link as a QR code and as text to copy, the code saved as
// a PNG, and the way on to the scan page. Without a profile only "请先登录".
class ImMyQrCodePage : public navigation::Page
{
    Q_OBJECT
public:
    explicit ImMyQrCodePage(state::ProviderContainer &container, QWidget *parent = nullptr);

    // The link shown and encoded; empty while there is no user name.
    QString link() const { return m_link; }
    bool isSaving() const { return m_saving; }
    ImQrCodeView *codeView() const { return m_code; }
    design::ThemeButton *downloadButton() const { return m_download; }

    // The button "下载二维码": renders the code, hands it to the file-saving service, says how it went.
    QCoro::Task<> _downloadQr();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showUserName(const QString &userName);
    void setSaving(bool saving);
    void placeSavingSpinner();

    state::ProviderContainer &m_container;
    QString m_link;
    bool m_saving = false;
    QStackedLayout *m_stack = nullptr;
    ImQrCodeView *m_code = nullptr;
    design::ThemeButton *m_download = nullptr;
    design::Spinner *m_savingSpinner = nullptr;
    design::SelectableText *m_linkText = nullptr;
};

} // namespace velmora::im

#pragma once

#include <QWidget>

namespace velmora::state {
class ProviderContainer;
}

namespace velmora::design {
class ThemeButton;
}

namespace velmora::im {

// The sheet of a group's invitation: the link as a QR code and as selectable text, with "浏览器打开"
// (only for an absolute link), "下载二维码" (a 512x512 PNG "Velmora_group_invite" through the file
// saving service) and "复制链接", which closes the sheet with the result kLinkCopied. A relative link
// (no invite link base in this build) is explained in red.
class ImGroupInviteSheet : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLinkCopied = 1;

    ImGroupInviteSheet(state::ProviderContainer &container, const QString &link, QWidget *parent = nullptr);

    QString link() const { return m_link; }
    bool isAbsolute() const;

private:
    void openInBrowser();
    void downloadQr();
    void copyLink();

    state::ProviderContainer &m_container;
    QString m_link;
};

} // namespace velmora::im

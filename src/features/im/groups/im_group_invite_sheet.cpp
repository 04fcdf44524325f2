/*
 * Shows a group's invite link as a QR code and as text, and lets the user open, save or copy it.
 * The flow starts in the manage page's _showInviteShareSheet, defined at the end, which checks the
 * viewer, builds the link and waits for the sheet. Opening and saving run as detached coroutines
 * and leave the sheet open, whereas copying closes it with a result that the waiting page turns
 * into a notice.
 */
#include "features/im/groups/im_group_invite_sheet.h"

#include "features/im/groups/im_group_manage_page.h"
#include "features/im/invite/im_invite_links.h"
#include "features/im/qr/im_invite_qr_saving.h"
#include "features/im/qr/im_qr_code_view.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "core/platform/platform_providers.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "screen_kit/notices.h"
#include "screen_kit/scroll_body.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

constexpr int kCodeSide = 200;
constexpr int kCodeMargin = 10;

// Runs detached from the sheet, which may be closed before the browser answers; hence the
// QPointer, and the link taken by value so that it lives in the coroutine's frame.
QCoro::Task<> openLink(QPointer<QWidget> sheet, platform::UrlOpeningPlugin *opener, QString link)
{
    bool opened = false;
    try {
        // A missing opener, an exception and a plain refusal all leave opened false and end in the
        // same notice. Catching everything here also keeps a failure from leaving the coroutine.
        if (opener) {
            auto opening = opener->open(QUrl(link));
            opened = co_await opening;
        }
    } catch (...) {
        opened = false;
    }
    if (!opened && sheet)
        kit::showNotice(sheet, u"无法打开浏览器"_s);
}

design::StyledLabel *paragraph(const QString &text, const QColor &color)
{
    auto *label = new design::StyledLabel(text, design::currentTheme().text.bodySmall.withColor(color));
    return label;
}

} // namespace

ImGroupInviteSheet::ImGroupInviteSheet(state::ProviderContainer &container, const QString &link, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_link(link)
{
    setObjectName(u"groupInviteSheet"_s);
    const design::AppTheme &theme = design::currentTheme();
    const QColor grey(design::tokens::kCaption);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(12);
    column->addWidget(new design::StyledLabel(u"邀请链接与二维码"_s, theme.text.titleLarge.withWeight(QFont::ExtraBold)));
    column->addWidget(paragraph(u"权限与「允许群成员邀请」一致：关闭后仅群管理成员（群主与其他管理员）可分享有效邀请。"_s, grey));
    // A relative link still gets its code, text, download and copy; only the browser button is
    // disabled, and this warning explains why.
    if (!isAbsolute()) {
        auto *warning = paragraph(u"当前链接不含完整域名。外部分享与相机扫码请配置：APP_INVITE_LINK_BASE，"
                                  u"填入落地站点的 https 地址；未配置时只能在 App 内扫码或粘贴打开。"_s,
                                  theme.colors.error);
        warning->setObjectName(u"groupInviteRelativeWarning"_s);
        column->addWidget(warning);
    }
    column->addWidget(paragraph(u"二维码内容与下方链接一致；完整 https 链接可被系统浏览器或手机相机识别后打开落地页，App 内也可扫码加群。"_s,
                                grey));
    // The code holds m_link exactly as the text below shows it. Low error correction needs the
    // fewest modules for a given link, so each can be drawn larger within the fixed side.
    auto *code = new ImQrCodeView(m_link, kCodeSide, kCodeMargin, ImQrErrorCorrection::low);
    code->setObjectName(u"groupInviteQr"_s);
    column->addWidget(code, 0, Qt::AlignHCenter);
    auto *linkText = new design::SelectableText;
    linkText->setObjectName(u"groupInviteLinkText"_s);
    linkText->setContent(m_link, theme.text.bodyMedium);
    column->addWidget(linkText);

    auto *pair = new QHBoxLayout;
    pair->setSpacing(12);
    auto *browser = new design::ThemeButton(design::ButtonVariant::outlined, u"浏览器打开"_s);
    browser->setObjectName(u"groupInviteOpenBrowser"_s);
    browser->setLeadingIcon(design::Icon::openInBrowser);
    browser->setEnabled(isAbsolute());
    browser->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(browser, &QAbstractButton::clicked, this, &ImGroupInviteSheet::openInBrowser);
    auto *download = new design::ThemeButton(design::ButtonVariant::filled, u"下载二维码"_s);
    download->setObjectName(u"groupInviteDownload"_s);
    download->setColors(theme.colors.secondaryContainer, theme.colors.onSecondaryContainer);
    download->setLeadingIcon(design::Icon::download);
    download->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(download, &QAbstractButton::clicked, this, &ImGroupInviteSheet::downloadQr);
    pair->addWidget(browser, 1);
    pair->addWidget(download, 1);
    column->addLayout(pair);
    auto *copy = new design::ThemeButton(design::ButtonVariant::filled, u"复制链接"_s);
    copy->setObjectName(u"groupInviteCopy"_s);
    copy->setLeadingIcon(design::Icon::contentCopy);
    connect(copy, &QAbstractButton::clicked, this, &ImGroupInviteSheet::copyLink);
    column->addWidget(copy);
    column->addWidget(paragraph(u"服务端应在 join-invite 中记录邀请人，并下发 content_type=group_event 的入群提示。"_s, grey));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(kit::scrollBody(content));
}

bool ImGroupInviteSheet::isAbsolute() const
{
    return m_link.startsWith(u"http://"_s) || m_link.startsWith(u"https://"_s);
}

void ImGroupInviteSheet::openInBrowser()
{
    async::fireAndForget(openLink(this, m_container.read(platform::urlOpeningPluginProvider), m_link), "im_groups");
}

void ImGroupInviteSheet::downloadQr()
{
    // The PNG is made from the link by the saving helper, not grabbed from the view on screen, so
    // the display constants above do not affect it.
    async::fireAndForget(imSaveInviteQrPng(this, m_container.read(platform::fileSavingPluginProvider), m_link,
                                           u"Velmora_group_invite.png"_s),
                         "im_groups");
}

void ImGroupInviteSheet::copyLink()
{
    // The clipboard is filled before the sheet is closed, so the result kLinkCopied stands for a
    // copy already made.
    QGuiApplication::clipboard()->setText(m_link);
    design::ModalHost::finish(this, kLinkCopied);
}

// A member of the manage page, kept beside the sheet it opens. The viewer's id goes into the link
// as the inviter, so without a signed-in viewer there is no link to build and the user is told to
// log in first.
QCoro::Task<> ImGroupManagePage::_showInviteShareSheet()
{
    const qint64 viewer = viewerId();
    if (viewer < 1) {
        kit::showNotice(this, u"请先登录后再分享邀请"_s);
        co_return;
    }
    design::ModalHost *host = design::ModalHost::of(this);
    // These cases end without a notice: no valid conversation, no host to show a sheet in, or a
    // viewer who may not use the invite link.
    if (m_convId < 1 || !host || !mayUse(ImGroupControl::inviteLink))
        co_return;
    const QString link = imResolveAbsoluteInviteUrl(imBuildGroupJoinInviteUrl(m_convId, viewer));
    // Taken before the wait, because the page can be closed while the sheet is open.
    auto self = navigation::ownerGuard(this);
    auto showing = host->showSheet(new ImGroupInviteSheet(m_container, link), {.maxHeightFraction = 0.9});
    const std::any result = co_await showing;
    // The pointer form of any_cast gives null when the result is empty or of another type, as when
    // the sheet is closed without copying; the reference form would throw. The type must stay int
    // to match kLinkCopied.
    const int *closedWith = std::any_cast<int>(&result);
    // self is tested first, since this may only be used while the page exists.
    if (self && closedWith && *closedWith == ImGroupInviteSheet::kLinkCopied)
        kit::showNotice(this, u"链接已复制"_s);
}

} // namespace velmora::im

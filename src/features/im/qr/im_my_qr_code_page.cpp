/*
 * Shows one link as a code and as text, and saves it as a PNG. The auth profile drives the page:
 * each value reaches showUserName, which rebuilds m_link and picks the signed-out or the signed-in
 * pane. A click on the download button runs _downloadQr, which takes the current m_link and
 * brackets the save with setSaving, so that m_saving turns away a second run until the first has
 * ended.
 */
#include "features/im/qr/im_my_qr_code_page.h"

#include "features/im/invite/im_invite_links.h"
#include "features/im/qr/im_invite_qr_saving.h"
#include "features/im/qr/im_qr_code_view.h"
#include "features/im/qr/im_qr_page_parts.h"

#include "core/async/fire_and_forget.h"
#include "core/platform/platform_providers.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "screen_kit/push_location.h"
#include "screen_kit/scroll_body.h"
#include "features/auth/application/auth_profile.h"

#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {

namespace {

// In pixels. The margin lies inside the side, so the modules get 220 - 2 * 10 = 200.
constexpr int kCodeSide = 220;
constexpr int kCodeMargin = 10;

} // namespace

ImMyQrCodePage::ImMyQrCodePage(state::ProviderContainer &container, QWidget *parent)
    : Page(container, parent)
    , m_container(container)
{
    setObjectName(u"imMyQrCodePage"_s);
    const design::AppTheme &theme = design::currentTheme();
    auto *topBar = new design::AppTopBar(u"我的二维码"_s);
    topBar->setElevation(0);

    auto *signedOut = new design::StyledLabel(u"请先登录"_s, theme.text.bodyLarge);
    signedOut->setObjectName(u"imMyQrSignedOut"_s);
    signedOut->setAlignment(Qt::AlignCenter);
    auto *signedOutPane = new QWidget;
    auto *signedOutColumn = new QVBoxLayout(signedOutPane);
    signedOutColumn->addStretch(1);
    signedOutColumn->addWidget(signedOut);
    signedOutColumn->addStretch(1);

    auto *hint = new design::StyledLabel(u"扫一扫上面的二维码图案，加我为好友。"_s, imQrGreyText());
    hint->setAlignment(Qt::AlignHCenter);

    // Low correction here, while the saved PNG uses medium: the two patterns may differ although
    // they hold the same link.
    m_code = new ImQrCodeView(QString(), kCodeSide, kCodeMargin, ImQrErrorCorrection::low);
    m_code->setObjectName(u"imMyQrCode"_s);
    auto *card = imQrCard();
    card->contentLayout()->addWidget(m_code, 0, Qt::AlignCenter);

    m_download = new design::ThemeButton(design::ButtonVariant::filled, u"下载二维码"_s);
    m_download->setObjectName(u"imMyQrDownload"_s);
    m_download->setColors(theme.colors.secondaryContainer, theme.colors.onSecondaryContainer);
    m_download->setLeadingIcon(design::Icon::download);
    m_download->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A child of the button but in no layout, so its size is fixed here and its position is worked
    // out by placeSavingSpinner.
    m_savingSpinner = new design::Spinner(m_download);
    m_savingSpinner->setStrokeWidth(2);
    m_savingSpinner->setColor(theme.colors.onSecondaryContainer);
    m_savingSpinner->resize(16, 16);
    m_savingSpinner->hide();
    connect(m_download, &QAbstractButton::clicked, this,
            [this] { async::fireAndForget(_downloadQr(), "im_my_qr"); });

    auto *linkLabel = new design::StyledLabel(u"链接（可复制分享）"_s, imQrGreyText());
    m_linkText = new design::SelectableText;
    m_linkText->setObjectName(u"imMyQrLink"_s);

    auto *scan = new design::ThemeButton(design::ButtonVariant::outlined, u"去扫一扫"_s);
    scan->setObjectName(u"imMyQrGoScan"_s);
    scan->setLeadingIcon(design::Icon::qrCodeScanner);
    connect(scan, &QAbstractButton::clicked, this, [this] { kit::pushLocation(this, u"/im/scan"_s); });

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 24);
    column->setSpacing(16);
    column->addWidget(hint);
    column->addWidget(card, 0, Qt::AlignHCenter);
    column->addWidget(m_download);
    column->addWidget(linkLabel);
    column->addWidget(m_linkText);
    column->addWidget(scan, 0, Qt::AlignHCenter);
    column->addStretch(1);

    auto *body = new QWidget;
    m_stack = new QStackedLayout(body);
    // The order of these two calls gives the indices that showUserName uses: 0 for signed out, 1
    // for the content.
    m_stack->addWidget(signedOutPane);
    m_stack->addWidget(kit::scrollBody(content));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(topBar);
    layout->addWidget(body, 1);

    // Puts the page into its signed-out state, so that link, code and pane agree even before a
    // profile has loaded.
    showUserName(QString());
    // Comes after the widgets are built, because fireImmediately calls back at once and
    // showUserName needs the code view, the link text and the stack.
    scope().listen(
        auth::authProfileProvider,
        [self = navigation::ownerGuard(this)](const state::AsyncValue<std::optional<auth::AuthUser>> &value) {
            if (!self)
                return;
            const auto &user = value.value();
            // There are two optionals: the outer is empty without a value, the inner without a
            // user. Either way the empty name leads to the signed-out pane.
            self->showUserName(user && *user ? (*user)->userName : QString());
        },
        {.fireImmediately = true});
}

// The one place that changes m_link, so code, text and pane stay in step. A name of blanks counts
// as no name and clears the link instead of building one without a login.
void ImMyQrCodePage::showUserName(const QString &userName)
{
    const QString own = userName.trimmed();
    m_link = own.isEmpty() ? QString() : imResolveAbsoluteInviteUrl(imBuildFriendAddInviteUrl(own));
    m_code->setText(m_link);
    m_linkText->setContent(m_link, design::currentTheme().text.bodyMedium);
    m_stack->setCurrentIndex(own.isEmpty() ? 0 : 1);
}

// The leading icon goes while saving to free its spot for the spinner. The spinner is placed last,
// since its position depends on the label text set just before.
void ImMyQrCodePage::setSaving(bool saving)
{
    m_saving = saving;
    m_download->setEnabled(!saving);
    m_download->setText(saving ? u"保存中…"_s : u"下载二维码"_s);
    m_download->setLeadingIcon(saving ? std::nullopt : std::optional(design::Icon::download));
    m_savingSpinner->setVisible(saving);
    placeSavingSpinner();
}

void ImMyQrCodePage::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    placeSavingSpinner();
}

void ImMyQrCodePage::placeSavingSpinner()
{
    // The progress indicator sits where the icon was, before the label.
    const int labelWidth = m_download->fontMetrics().horizontalAdvance(m_download->text()) + 8;
    // With a button 300 wide and a labelWidth of 72, x is (300 - 72) / 2 - 24 = 90, so the 16
    // pixel spinner ends 8 before the label. On a narrow button x stays at 8.
    m_savingSpinner->move(std::max(8, (m_download->width() - labelWidth) / 2 - 24),
                          (m_download->height() - m_savingSpinner->height()) / 2);
}

// The guard is taken before the await, because the page may be destroyed while the save runs; the
// button is reset only if it still exists.
QCoro::Task<> ImMyQrCodePage::_downloadQr()
{
    if (m_saving)
        co_return;
    setSaving(true);
    auto self = navigation::ownerGuard(this);
    // The task gets its own copy of m_link, so a profile change during the save does not alter the
    // picture.
    auto saving = imSaveInviteQrPng(this, m_container.read(platform::fileSavingPluginProvider), m_link,
                                    u"Velmora_my_qr.png"_s);
    co_await saving;
    if (self)
        setSaving(false);
}

} // namespace velmora::im

/*
 * Brings camera and pasted text together in _handleRaw, which parses the text and either passes
 * the payload to _navigate or shows a notice. The camera side is a view that delivers one text at
 * most; reopenCamera replaces it to scan again. The paste box has no such limit and can be tried
 * any number of times.
 */
#include "features/im/qr/im_qr_scan_page.h"

#include "features/im/qr/im_qr_camera_scanner.h"
#include "features/im/qr/im_qr_page_parts.h"
#include "features/im/qr/im_qr_scanner_view.h"

#include "core/navigation/page.h"
#include "core/navigation/route_location.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_inputs.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "screen_kit/notices.h"
#include "screen_kit/push_location.h"
#include "screen_kit/scroll_body.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {

namespace {

// The camera area's height as a share of the shorter side of the window.
constexpr qreal kCameraShare = 0.72;

} // namespace

ImQrScanPage::ImQrScanPage(state::ProviderContainer &container, QWidget *parent)
    : Page(container, parent)
    , m_container(container)
{
    setObjectName(u"imQrScanPage"_s);
    const design::AppTheme &theme = design::currentTheme();

    auto *reopen = new design::IconButton(design::Icon::refresh, theme.topBar.foreground);
    reopen->setObjectName(u"imQrScanReopenCamera"_s);
    reopen->setToolTip(u"重新打开相机"_s);
    connect(reopen, &QAbstractButton::clicked, this, &ImQrScanPage::reopenCamera);
    auto *topBar = new design::AppTopBar(u"扫一扫"_s, {reopen});
    topBar->setElevation(0);

    m_cameraArea = new QWidget;
    m_cameraArea->setObjectName(u"imQrScanCameraArea"_s);
    m_cameraLayout = new QVBoxLayout(m_cameraArea);
    // No margins, so the scanner view fills the whole camera area.
    m_cameraLayout->setContentsMargins(0, 0, 0, 0);

    auto *heading = new design::StyledLabel(u"或粘贴链接"_s, theme.text.titleSmall);
    m_paste = new design::TextArea(u"https://…/im/join-group?… 或 …/im/add-friend?login_id=…"_s, 2, 4);
    m_paste->setObjectName(u"imQrScanPaste"_s);
    auto *recognise = new design::ThemeButton(design::ButtonVariant::filled, u"识别链接"_s);
    recognise->setObjectName(u"imQrScanRecognise"_s);
    // The text goes on as typed, since the parser also finds a location inside a longer message.
    connect(recognise, &QAbstractButton::clicked, this, [this] { _handleRaw(m_paste->editor()->toPlainText()); });
    auto *note = new design::StyledLabel(
        u"说明：个人码与入群码均为可分享的链接；请让对方在「我的二维码」或群管理邀请中展示。"_s,
        imQrGreyText().withSize(theme.text.bodySmall.size));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);
    column->addWidget(m_cameraArea);
    column->addSpacing(8);
    column->addWidget(heading);
    column->addWidget(m_paste);
    column->addWidget(recognise, 0, Qt::AlignLeft);
    column->addWidget(note);
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(topBar);
    layout->addWidget(kit::scrollBody(content), 1);

    // Needs m_cameraLayout, so it follows the building of the camera area.
    showCamera();
}

// The generation is 0 for the view made in the constructor and rises by one with each replacement.
void ImQrScanPage::reopenCamera()
{
    ++m_cameraGeneration;
    showCamera();
}

// Must not be called from _handleRaw: a scanned text arrives from inside the view's own slot, and
// the view would be deleted while still running. On the first call the pointer is null and the
// delete does nothing.
void ImQrScanPage::showCamera()
{
    // The old view goes with its scanner; the new one starts scanning when shown.
    delete m_scannerView;
    m_scannerView = new ImQrScannerView(m_container.read(imQrCameraScannerFactoryProvider),
                                        [this](const QString &text) { _handleRaw(text); });
    m_cameraLayout->addWidget(m_scannerView);
}

// After a scanned text that is no invitation the view stays stopped, so the user has to reopen the
// camera or paste a link.
void ImQrScanPage::_handleRaw(const QString &text)
{
    if (const std::optional<ImScanPayload> payload = imTryParseScanPayload(text))
        _navigate(*payload);
    else
        kit::showNotice(this, u"无法识别：请扫描加好友或入群链接中的二维码"_s);
}

// Opens a location built from the parsed values, not the scanned link itself, so scheme, host and
// extra query keys are dropped. A text with "/im/add-friend?target_login_id=amy" therefore opens
// the landing page with login_id amy.
void ImQrScanPage::_navigate(const ImScanPayload &payload)
{
    if (!navigation::ownerGuard(this))
        return;
    if (const auto *join = std::get_if<ImScanJoinGroupPayload>(&payload)) {
        // The ids are plain digits and can be joined as they are; the login id below is free text
        // and goes through buildLocation.
        kit::pushLocation(this, u"/im/join-group?conversation_id="_s + QString::number(join->conversationId)
                                 + u"&inviter_user_id="_s + QString::number(join->inviterUserId));
    } else if (const auto *friendInvite = std::get_if<ImScanAddFriendPayload>(&payload)) {
        kit::pushLocation(this, navigation::buildLocation(u"/im/add-friend"_s, {{u"login_id"_s, friendInvite->loginId}}));
    }
}

void ImQrScanPage::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    const QSize screen = window()->size();
    // Follows the window, not the page: a window of 900 by 610 gives 610 * 0.72 = 439.2, cut to
    // 439.
    m_cameraArea->setFixedHeight(int(std::min(screen.width(), screen.height()) * kCameraShare));
}

} // namespace velmora::im

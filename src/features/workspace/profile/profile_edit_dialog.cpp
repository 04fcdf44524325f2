/*
 * Edits a user's profile in a dialog: five text fields, an avatar preview and a badge that uploads
 * a new picture. The text controllers hold the edited values; save() reads them, sends them to the
 * auth profile notifier and finishes the dialog with the returned user. uploadAvatar() picks,
 * prepares and uploads a picture, then writes its address into the avatar field, which also drives
 * the preview. Both are coroutines that share m_busy and check after each wait that the dialog
 * still exists.
 */
#include "features/workspace/profile/profile_edit_dialog.h"

#include "features/auth/application/auth_profile.h"
#include "features/workspace/profile/profile_avatar.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "core/platform/file_selection_plugin.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "design_system/components/app_snack_bar.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/labeled_field.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/text_editing_controller.h"
#include "design_system/components/theme_button.h"
#include "screen_kit/picture_upload.h"

#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

namespace {

const QColor kFieldFill(0xFFF7F8FA);
constexpr int kAvatarMaxSide = 1024;
constexpr int kAvatarQuality = 85;

} // namespace

// The controllers are filled from `user` and owned by the dialog. Nothing is written back to
// `user`, so cancelling drops the edits.
ProfileEditDialog::ProfileEditDialog(state::ProviderContainer &container, const auth::AuthUser &user,
                                     QString baseUrl)
    : kit::SheetColumn(u"profileEditDialog"_s, u"编辑个人资料"_s,
                       {.margins = {20, 20, 20, 20}, .spacing = 12, .title = Title::compact, .buttons = Buttons::evenRow})
    , m_container(container)
    , m_avatarUrl(new design::TextEditingController(user.avatarUrl, this))
    , m_fullName(new design::TextEditingController(user.fullName, this))
    , m_companyName(new design::TextEditingController(user.companyName, this))
    , m_email(new design::TextEditingController(user.email, this))
    , m_phone(new design::TextEditingController(user.phone, this))
{
    QVBoxLayout *column = this->column();

    // The preview follows every edit of the avatar field; its badge uploads a picked picture.
    auto *avatar = new QWidget(this);
    m_preview = new ProfileAvatarView(42, std::move(baseUrl), avatar);
    // Set by hand because the controller got its text in the initializer list, before the
    // textChanged connection below exists.
    m_preview->setValue(user.avatarUrl);
    avatar->setFixedSize(m_preview->size());
    m_badge = new design::IconButton(design::Icon::edit, Qt::white, avatar);
    m_badge->setObjectName(u"avatarBadge"_s);
    m_badge->setBackground(QColor(kProfileAccent));
    m_badge->setBoxSize(26);
    m_badge->setGlyphSize(14);
    // The badge is in no layout, so it is sized and placed by hand, and the resize must come first
    // because the move uses its width and height. In the 84-pixel avatar box, a 26-pixel badge
    // lands at (58, 58), the bottom right corner.
    m_badge->resize(m_badge->sizeHint());
    m_badge->move(avatar->width() - m_badge->width(), avatar->height() - m_badge->height());
    connect(m_badge, &QAbstractButton::clicked, this,
            [this] { async::fireAndForget(uploadAvatar(), "profile"); });
    connect(m_avatarUrl, &design::TextEditingController::textChanged, m_preview, &ProfileAvatarView::setValue);
    column->addWidget(avatar, 0, Qt::AlignHCenter);

    const struct
    {
        QString label;
        design::TextEditingController *controller;
        QString hint;
        design::Icon icon;
        design::TextInputKind keyboard;
    } fields[] = {
        {u"头像地址"_s, m_avatarUrl, u"https://..."_s, design::Icon::link, design::TextInputKind::url},
        {u"姓名"_s, m_fullName, u"请输入姓名"_s, design::Icon::person, design::TextInputKind::text},
        {u"公司名称"_s, m_companyName, u"请输入公司名称"_s, design::Icon::business, design::TextInputKind::text},
        {u"邮箱"_s, m_email, u"name@example.com"_s, design::Icon::mail, design::TextInputKind::emailAddress},
        {u"手机号"_s, m_phone, u"请输入手机号"_s, design::Icon::phone, design::TextInputKind::phone},
    };
    // The table order is the order on screen. Each field edits the same controller that save()
    // reads, so no values need copying between them.
    for (const auto &field : fields) {
        column->addWidget(new design::LabeledOutlineTextField({.label = field.label,
                                                               .controller = field.controller,
                                                               .hint = field.hint,
                                                               .leadingIcon = field.icon,
                                                               .keyboardType = field.keyboard,
                                                               .fillColor = kFieldFill,
                                                               .fieldHeight = 44},
                                                              this));
    }

    m_cancel = addClosingButton(u"cancelEdit"_s, design::ButtonVariant::outlined, u"取消"_s, {});
    m_save = addButton(u"saveProfile"_s, design::ButtonVariant::filled, u"保存"_s);
    connect(m_save, &QAbstractButton::clicked, this, [this] { async::fireAndForget(save(), "profile"); });

    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
}

// Locks cancel, save and the badge together while a request runs, so a second one cannot be
// started from these buttons. Uploading uses it too, so the save button also reads "保存中..." during
// an upload. Each setBusy(true) needs a matching setBusy(false) on every path where the dialog
// survives.
void ProfileEditDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_cancel->setEnabled(!busy);
    m_save->setEnabled(!busy);
    m_badge->setEnabled(!busy);
    m_save->setText(busy ? u"保存中..."_s : u"保存"_s);
}

QCoro::Task<> ProfileEditDialog::save()
{
    if (m_busy)
        co_return;
    // Taken before the wait and tested after it: the dialog may be destroyed while the request
    // runs, and no member may be touched then.
    const auto self = navigation::ownerGuard(this);
    setBusy(true);
    state::ProviderContainer &container = m_container;
    std::optional<auth::AuthUser> saved;
    try {
        // The arguments go by position, and the avatar address comes third here although it is the
        // first field on screen. A throw leaves `saved` empty, which leads to the failure message
        // below.
        saved = co_await container.notifier(auth::authProfileProvider)
                    .updateProfile(m_fullName->text(), m_companyName->text(), m_avatarUrl->text(), m_email->text(),
                                   m_phone->text());
    } catch (...) {
    }
    if (!self)
        co_return;
    setBusy(false);
    // Success closes the dialog with the updated user as its result. On failure it stays open with
    // the typed text intact, so the user can try again.
    if (saved)
        design::ModalHost::finish(this, *saved);
    else
        design::AppSnackBar::show(this, u"更新失败，请稍后重试"_s);
}

QCoro::Task<> ProfileEditDialog::uploadAvatar()
{
    if (m_busy)
        co_return;
    const auto self = navigation::ownerGuard(this);
    state::ProviderContainer &container = m_container;
    platform::FileSelectionPlugin *picker = container.read(platform::fileSelectionPluginProvider);
    QList<platform::SelectedFile> picked;
    if (picker) {
        const QStringList filters{u"图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"_s};
        try {
            picked = co_await picker->openFiles(u"选择图片"_s, filters, false);
        } catch (...) {
        }
    }
    // The guard is tested first, as this is the first point after a wait. Having no picker, a
    // failed picker and a cancelled choice all leave `picked` empty and end here without a
    // message.
    if (!self || picked.isEmpty() || picked.first().path.isEmpty())
        co_return;
    // Re-encoded as the group avatars are; the folder lives until the upload has read the file.
    QTemporaryDir folder;
    const std::optional<platform::SelectedFile> prepared = kit::preparePictureUpload(
        picked.first().path, folder,
        {.maxSide = kAvatarMaxSide, .jpegQuality = kAvatarQuality, .fallbackName = u"avatar"_s});
    if (!prepared) {
        design::AppSnackBar::show(this, u"无法读取所选图片"_s);
        co_return;
    }
    // Busy starts only now, after the early exits above, so a cancelled choice or an unreadable
    // picture never leaves the buttons disabled.
    setBusy(true);
    auth::AvatarFile file{prepared->path, prepared->name};
    std::optional<auth::AuthUser> uploaded;
    try {
        uploaded = co_await container.notifier(auth::authProfileProvider).uploadAvatar(std::move(file));
    } catch (...) {
    }
    // A second check is needed because the upload was another wait in which the dialog may have
    // gone.
    if (!self)
        co_return;
    setBusy(false);
    if (uploaded) {
        // Replaces whatever address was in the field, and the preview follows through its
        // textChanged connection. The dialog stays open, and a later save() sends this address
        // like a typed one.
        m_avatarUrl->setText(uploaded->avatarUrl);
        design::AppSnackBar::show(this, u"头像上传成功"_s);
    } else {
        design::AppSnackBar::show(this, u"头像上传失败，请重试"_s);
    }
}

} // namespace velmora::workspace

/*
 * Shows the signed-in user's account from a local copy of the profile provider's value. The
 * constructor creates the widgets once; afterwards showProfile() stores each new value in m_value
 * and refills them, and showTexts() redoes the parts that also depend on the language. Editing and
 * copying read the user through shownUser(), so they act on what the page shows. The coroutines
 * take a guard before they wait, because the page can be destroyed before they resume. They leave
 * the widgets alone: changed data comes in through the provider listener.
 */
#include "features/workspace/profile/profile_page.h"

#include "features/auth/application/auth_profile.h"
#include "features/auth/application/auth_session.h"
#include "features/workspace/kit/pill.h"
#include "features/workspace/kit/workspace_list_row.h"
#include "features/workspace/profile/profile_avatar.h"
#include "features/workspace/profile/profile_edit_dialog.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/navigator.h"
#include "core/network/api_client.h"
#include "design_system/components/app_snack_bar.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/snack_bar_messenger.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "l10n/active_localization.h"
#include "screen_kit/deferral.h"
#include "screen_kit/push_location.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

namespace {

// The avatar with the accent check badge at its lower right.
QWidget *badgedAvatar(ProfileAvatarView *avatar)
{
    // The box has no parent yet and gets one when the caller puts it into a layout that belongs to
    // a widget. It takes over the avatar and its size, so the avatar must have its final size by
    // now.
    auto *box = new QWidget;
    avatar->setParent(box);
    box->setFixedSize(avatar->size());
    auto *badge = new design::IconView(design::Icon::verifiedUser, Qt::white, 14, box);
    badge->setBackground(QColor(kProfileAccent), 24, -1);
    badge->resize(badge->sizeHint());
    // Needs the size set just above: in a box 48 wide, a badge 24 wide goes to x = 24 and ends
    // flush with the right edge; the height works the same way.
    badge->move(box->width() - badge->width(), box->height() - badge->height());
    return box;
}

} // namespace

// The initializers call scope(), which the base class provides, so WorkspacePage must be
// constructed first. Reading the provider here gives m_value a real state before any widget is
// filled from it.
ProfilePage::ProfilePage(state::ProviderContainer &container, QWidget *parent)
    : WorkspacePage(container, parent)
    , m_value(scope().read(auth::authProfileProvider))
    , m_baseUrl(scope().read(network::httpClientOptionsProvider).baseUrl)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *refreshButton = new design::IconButton(design::Icon::refresh, theme.colors.onSurface);
    refreshButton->setObjectName(u"refreshProfile"_s);
    // A click handler cannot await, so the task that refresh() returns is handed to
    // fireAndForget().
    connect(refreshButton, &QAbstractButton::clicked, this, [this] { async::fireAndForget(refresh(), "profile"); });
    auto *messagesButton = new design::IconButton(design::Icon::notifications, theme.colors.onSurface);
    messagesButton->setObjectName(u"openMessages"_s);
    connect(messagesButton, &QAbstractButton::clicked, this, [this] { kit::pushLocation(this, u"/messages"_s); });
    // The feature-list frame: its back arrow also shows when the profile is the only page, and leads home.
    QVBoxLayout *column = setUpFrame({.title = TextPair(u"Velmora"_s),
                                      .actions = {refreshButton, messagesButton},
                                      .margins = {16, 12, 16, 24}})
                              .column;

    // The header.
    m_avatar = new ProfileAvatarView(48, m_baseUrl);
    m_avatar->setObjectName(u"profileAvatar"_s);
    column->addWidget(badgedAvatar(m_avatar), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    m_name = new design::StyledLabel(QString(), theme.text.headlineSmall.withWeight(700), this);
    m_name->setAlignment(Qt::AlignCenter);
    column->addWidget(m_name);
    m_company = new design::StyledLabel(QString(), theme.text.bodySmall.withColor(design::onSurfaceVariant()), this);
    m_company->setAlignment(Qt::AlignCenter);
    column->addWidget(m_company);
    column->addSpacing(8);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    statusRow->addStretch(1);
    auto *vip = new Pill(QString(), {.text = Qt::white, .background = QColor(kProfileAccent)}, this);
    texts().bind([vip] { vip->setText(TextPair(u"VIP 会员"_s, u"VIP member"_s).text()); });
    statusRow->addWidget(vip);
    m_status = new design::StyledLabel(QString(), theme.text.bodySmall.withColor(design::onSurfaceVariant()), this);
    m_status->setObjectName(u"profileStatus"_s);
    statusRow->addWidget(m_status);
    statusRow->addStretch(1);
    column->addLayout(statusRow);

    // The label and the copy button sit in a widget of their own so that showProfile() can hide
    // them together. The gap of 8 above them is this layout's margin, not spacing in the column,
    // so it disappears with the row.
    m_publicIdRow = new QWidget(this);
    auto *publicIdLayout = new QHBoxLayout(m_publicIdRow);
    publicIdLayout->setContentsMargins(0, 8, 0, 0);
    publicIdLayout->addStretch(1);
    m_publicId = new design::SelectableText(m_publicIdRow);
    m_publicId->setObjectName(u"publicId"_s);
    publicIdLayout->addWidget(m_publicId);
    auto *copy = new design::IconButton(design::Icon::contentCopy, QColor(kProfileAccent), m_publicIdRow);
    copy->setObjectName(u"copyPublicId"_s);
    copy->setBoxSize(32);
    copy->setGlyphSize(18);
    texts().bind([copy] { copy->setToolTip(TextPair(u"复制数字身份"_s, u"Copy public ID"_s).text()); });
    connect(copy, &QAbstractButton::clicked, this, [this] { copyPublicId(); });
    publicIdLayout->addWidget(copy);
    publicIdLayout->addStretch(1);
    column->addWidget(m_publicIdRow);

    m_progress = new design::Spinner(this);
    m_progress->setObjectName(u"profileProgress"_s);
    m_progress->setFixedSize(20, 20);
    m_progress->setColor(QColor(kProfileAccent));
    // The gaps above and below the spinner are spacers of the column and remain when the spinner
    // is hidden.
    column->addSpacing(8);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    // The action rows.
    const struct
    {
        // Becomes the row's object name. It is read up to its terminating zero by fromUtf16(), so
        // it has to be a string literal or something else that ends in one.
        const char16_t *name;
        design::Icon icon;
        TextPair title;
        std::function<void()> onTap;
    } rows[] = {
        {u"editProfile", design::Icon::edit, TextPair(u"编辑个人资料"_s),
         [this] { async::fireAndForget(editProfile(), "profile"); }},
        {u"accountSecurity", design::Icon::security, TextPair(u"账号与安全"_s, u"Account & security"_s),
         [this] { kit::pushLocation(this, u"/settings"_s); }},
        {u"customers", design::Icon::people, TextPair(u"客户管理"_s, u"Customer management"_s),
         [this] { kit::pushLocation(this, u"/customers"_s); }},
        {u"help", design::Icon::help, TextPair(u"帮助中心"_s, u"Help center"_s),
         [this] { kit::pushLocation(this, u"/help"_s); }},
        {u"signOut", design::Icon::logout, TextPair(u"退出登录"_s),
         [this] { async::fireAndForget(signOut(), "profile"); }},
    };
    for (const auto &row : rows) {
        auto *tile = new WorkspaceListRow(
            texts(), {.icon = row.icon, .title = row.title, .bordered = true, .onTap = row.onTap}, this);
        tile->setObjectName(QString::fromUtf16(row.name));
        column->addWidget(tile);
        column->addSpacing(10);
    }
    column->addStretch(1);

    // By now the widgets that showTexts() and showProfile() use without a null check all exist, so
    // neither may run earlier. The direct showProfile() call fills the page before the constructor
    // returns; the listener's first value goes through kit::defer like the later ones. The inner
    // lambda copies the value, since the reference need not outlive the callback.
    texts().bind([this] { showTexts(); });
    showProfile(m_value);
    scope().listen(
        auth::authProfileProvider,
        [this](const ProfileValue &value) { kit::defer(this, [this, value] { showProfile(value); }); },
        {.fireImmediately = true});
}

// Flattens two levels: a null pointer means that the provider has no value, a pointer to an empty
// optional means a value without a user. Callers get nullopt for both and cannot tell them apart.
std::optional<auth::AuthUser> ProfilePage::shownUser() const
{
    const std::optional<auth::AuthUser> *user = m_value.valueOrNull();
    return user ? *user : std::nullopt;
}

// isHidden() reports the spinner's own state. isVisible() would also be false whenever the page
// itself is not on screen.
bool ProfilePage::showsProgress() const { return !m_progress->isHidden(); }

void ProfilePage::showProfile(const ProfileValue &value)
{
    // Must come first, because shownUser() and showTexts() read m_value and not the parameter. The
    // constructor passes m_value itself, so this can be a self-assignment.
    m_value = value;
    const std::optional<auth::AuthUser> user = shownUser();
    m_avatar->setValue(user ? user->avatarUrl : QString());
    m_company->setVisible(bool(user));
    m_company->setText(user ? user->companyName + u"  ·  "_s + user->userType : QString());
    // Zero and negative numbers count as having no public number. showTexts() and copyPublicId()
    // make the same test, so the three have to change together.
    m_publicIdRow->setVisible(user && user->publicUserNo > 0);
    showTexts();
    // Depends on the loading flag alone, whether or not there is a user to show.
    m_progress->setVisible(value.isLoading());
}

// Runs after a profile change and from the language binding, which has no profile to pass, so it
// works from m_value. An empty full name gets the placeholder name just as a missing user does,
// but the status of a present user is shown as it is, even when empty. Without a positive number
// the old public ID text stays in its label, whose row showProfile() hides.
void ProfilePage::showTexts()
{
    const std::optional<auth::AuthUser> user = shownUser();
    m_name->setText(user && !user->fullName.isEmpty() ? user->fullName : l10n::pick(u"林安然"_s, u"Avery Lin"_s));
    m_status->setText(user ? user->status : l10n::pick(u"认证商户"_s, u"Verified merchant"_s));
    if (user && user->publicUserNo > 0)
        m_publicId->setContent(l10n::pick(u"数字身份："_s, u"Public ID: "_s) + QString::number(user->publicUserNo),
                               design::currentTheme().text.bodySmall.withColor(design::onSurfaceVariant()));
}

QCoro::Task<> ProfilePage::refresh()
{
    // Taken before the wait; the page may be touched afterwards only if the guard still holds.
    // Every exception is caught, so a failed reload ends this task normally and shows up only as
    // the notice.
    auto self = navigation::ownerGuard(this);
    state::ProviderContainer &container = scope().container();
    bool failed = false;
    try {
        co_await container.notifier(auth::authProfileProvider).refreshProfile();
    } catch (...) {
        failed = true;
    }
    // The notifier put the last profile back; the page keeps showing it and says the refresh failed.
    if (failed && self)
        design::AppSnackBar::show(this, l10n::pick(u"刷新失败，请稍后重试"_s, u"Refresh failed, please try again later"_s));
}

// Without a user it shows a notice and ends; without a modal host it ends silently. The user is a
// local copy, so a profile change while the dialog is open does not affect it.
QCoro::Task<> ProfilePage::editProfile()
{
    const std::optional<auth::AuthUser> user = shownUser();
    if (!user) {
        design::AppSnackBar::show(this, u"当前无可编辑资料，请先登录"_s);
        co_return;
    }
    design::ModalHost *host = design::ModalHost::of(this);
    if (!host)
        co_return;
    auto self = navigation::ownerGuard(this);
    // Looked up before the wait and held weakly, since the messenger can be destroyed while the
    // dialog is open.
    QPointer<design::SnackBarMessenger> messenger(design::SnackBarMessenger::of(this));
    const std::any result =
        co_await host->showDialog(new ProfileEditDialog(scope().container(), *user, m_baseUrl));
    // The pointer form of any_cast yields null instead of throwing when the result is empty or of
    // another type, so closing without a saved user shows no notice.
    if (self && messenger && std::any_cast<auth::AuthUser>(&result))
        design::AppSnackBar::showWithMessenger(messenger, u"资料更新成功"_s);
}

// Checks the number again because this public method can be called while the row is hidden. The
// clipboard gets the bare digits: for 1024 it holds "1024", without the caption shown in the row.
void ProfilePage::copyPublicId()
{
    const std::optional<auth::AuthUser> user = shownUser();
    if (!user || user->publicUserNo <= 0)
        return;
    QGuiApplication::clipboard()->setText(QString::number(user->publicUserNo));
    design::AppSnackBar::show(this, l10n::pick(u"已复制数字身份"_s, u"Public ID copied"_s));
}

QCoro::Task<> ProfilePage::signOut()
{
    auto self = navigation::ownerGuard(this);
    // An exception from the notifier leaves through the task, so the login page opens only after a
    // sign-out that completed.
    co_await scope().container().notifier(auth::authSessionProvider).signOut();
    if (self) {
        if (navigation::Navigator *navigator = navigation::Navigator::of(this))
            navigator->go(u"/login"_s);
    }
}

} // namespace velmora::workspace

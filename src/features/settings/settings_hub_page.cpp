/*
 * Builds the whole settings screen once in the constructor, as a scrolled column of headers and
 * tiles, and stores closures that set its texts, so a change of language reruns the closures
 * instead of rebuilding widgets. The language setting runs in a loop: a tap on the switch hands
 * the choice to the provider's notifier, and a listener brings the stored value back to select the
 * segment. The two account actions are coroutines that wait for a confirmation dialog, so they
 * check that the page still exists before they go on using it.
 */
#include "features/settings/settings_hub_page.h"

#include "features/auth/application/auth_session.h"
#include "features/settings/settings_page_parts.h"
#include "features/settings/settings_tile.h"

#include "core/async/fire_and_forget.h"
#include "design_system/components/app_confirm_dialog.h"
#include "design_system/components/app_snack_bar.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/page_scaffold.h"
#include "design_system/components/section_headers.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "screen_kit/deferral.h"
#include "l10n/active_localization.h"
#include "l10n/locale_settings.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::settings {
namespace {

using l10n::AppLanguage;
using LanguageValue = state::AsyncValue<AppLanguage>;

// The segments of the language switch, in order.
constexpr AppLanguage kLanguages[] = {AppLanguage::system, AppLanguage::zh, AppLanguage::en};

// Maps a language to its position in kLanguages, which is also the index the switch reports on a
// tap: en gives 2. A value that is not in the array falls through to the end of the loop.
int segmentOf(AppLanguage language)
{
    for (int i = 0; i < int(std::size(kLanguages)); ++i) {
        if (kLanguages[i] == language)
            return i;
    }
    // Falls back to the first segment, system, so the caller gets an index that exists.
    return 0;
}

// Unwraps the setting only when it is of kind Data and holds a value. Any other state gives
// nullopt, which sends shownLanguage() on to its next source.
std::optional<AppLanguage> dataOf(const LanguageValue &value)
{
    if (value.kind() == LanguageValue::Kind::Data && value.hasValue())
        return *value.value();
    return std::nullopt;
}

// One entry of the jump list: texts in both languages, icon and the route it pushes.
struct JumpEntry
{
    QString zh;
    QString en;
    design::Icon icon;
    QString location;
    QString subtitleZh = {};
    QString subtitleEn = {};
};

const QString kProxySubtitleZh =
    u"适用于 Windows / macOS 上的 REST 与 WebSocket。可指定本机代理，或在关闭手动代理时强制直连以忽略系统代理环境变量。"_s;
const QString kProxySubtitleEn = u"Applies to REST and WebSocket on Windows and macOS. Use a manual proxy, or force "
                                 u"direct connections to ignore the system proxy environment."_s;

} // namespace

SettingsHubPage::SettingsHubPage(state::ProviderContainer &container, QWidget *parent)
    : Page(container, parent)
{
    setObjectName(u"SettingsHubPage"_s);
    const design::AppTheme &theme = design::currentTheme();

    // The title starts blank, as do the headers and tiles below; the closure registered with each
    // one holds both wordings and picks one when it runs.
    auto *topBar = new design::AppTopBar(QString());
    m_translations.push_back([topBar] { topBar->setTitle(l10n::pick(u"账号与安全"_s, u"Account & security"_s)); });

    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 24);
    list->setSpacing(0);

    const auto addHeader = [this, list](const QString &zh, const QString &en) {
        auto *header = new design::ListSectionHeader(QString());
        list->addWidget(header);
        // The closure outlives this call, so it keeps its own copies of both texts and the raw
        // pointer of a widget that belongs to the page's tree.
        m_translations.push_back([header, zh, en] { header->label()->setText(l10n::pick(zh, en)); });
    };
    const auto addTile = [this, list](const QString &name, SettingsTile::Args args, const QString &zh,
                                      const QString &en, const QString &subtitleZh = {},
                                      const QString &subtitleEn = {}) {
        auto *tile = new SettingsTile(args);
        tile->setObjectName(name);
        list->addWidget(tile);
        m_translations.push_back([tile, zh, en, subtitleZh, subtitleEn] {
            tile->setTitle(l10n::pick(zh, en));
            // The Chinese subtitle alone decides whether there is one. A row that passes only the
            // English text would show no subtitle in either language.
            tile->setSubtitle(subtitleZh.isEmpty() ? QString() : l10n::pick(subtitleZh, subtitleEn));
        });
        return tile;
    };
    // Returns a callback with its own copy of the path, so it stays usable after the constructor's
    // locals are gone. The router is looked up from the page at the moment of the tap.
    const auto pushing = [this](const QString &location) {
        return [this, location] { pushLocation(this, location); };
    };

    // 1-2: the jump list.
    addHeader(u"设置"_s, u"Settings"_s);
    const JumpEntry entries[] = {
        {u"个人资料"_s, u"Profile"_s, design::Icon::person, u"/profile"_s},
        {u"消息中心"_s, u"Messages"_s, design::Icon::mail, u"/messages"_s},
        {u"客户管理"_s, u"Customers"_s, design::Icon::people, u"/customers"_s},
        {u"资源匹配"_s, u"Resource matching"_s, design::Icon::handshake, u"/resources"_s},
        {u"帮助中心"_s, u"Help center"_s, design::Icon::help, u"/help"_s},
        {u"设备管理"_s, u"Devices"_s, design::Icon::devices, u"/devices"_s},
        {u"在线客服"_s, u"Online support"_s, design::Icon::supportAgent, u"/support"_s},
        {u"AI 金融分析模块"_s, u"AI finance module"_s, design::Icon::barChart, u"/finance"_s},
        {u"视频会议"_s, u"Video meetings"_s, design::Icon::videoCall, u"/meeting"_s},
        {u"HTTP 代理（桌面端）"_s, u"HTTP proxy (desktop)"_s, design::Icon::router, u"/settings/network-proxy"_s,
         kProxySubtitleZh, kProxySubtitleEn},
        {u"IM 会话中心"_s, u"IM 会话中心"_s, design::Icon::hub, u"/im"_s},
    };
    for (const JumpEntry &entry : entries) {
        // The object name is the prefix plus the route, so the profile row is named
        // entry:/profile. Rows that give no subtitles pass empty strings and show the title alone.
        addTile(u"entry:"_s + entry.location, {.icon = entry.icon, .onTap = pushing(entry.location)}, entry.zh,
                entry.en, entry.subtitleZh, entry.subtitleEn);
    }

    // 3: the language.
    addHeader(u"语言"_s, u"Language"_s);
    // The number of labels must stay in step with kLanguages, because the tapped index is used
    // directly in that array: index 1 means zh. The switch starts on system until the setting is
    // read at the end of the constructor.
    m_languageSwitch = new design::SegmentedButton(
        {QString(), QString(), QString()}, segmentOf(AppLanguage::system), [this](int index) {
            // The whole client switches at once; the preference is written behind it.
            const AppLanguage language = kLanguages[index];
            // The task is not awaited, so the tap handler returns at once; the new value reaches
            // this page through the listener below.
            async::fireAndForget(scope().container().notifier(l10n::localeSettingsProvider).setLanguage(language),
                                 "settings");
        });
    m_languageSwitch->setObjectName(u"languageSwitch"_s);
    auto *switchRow = new QVBoxLayout;
    switchRow->setContentsMargins(16, 8, 16, 8);
    switchRow->addWidget(m_languageSwitch);
    list->addLayout(switchRow);
    m_translations.push_back([this] {
        // The labels are given by position, so their order has to follow kLanguages: system, zh,
        // en.
        m_languageSwitch->setLabels({l10n::pick(u"跟随系统"_s, u"Follow system"_s),
                                     l10n::pick(u"简体中文"_s, u"Simplified Chinese"_s),
                                     l10n::pick(u"英文"_s, u"English"_s)});
    });

    // 4: the legal documents.
    addHeader(u"协议与合规"_s, u"Legal & compliance"_s);
    addTile(u"entry:/settings/legal/privacy"_s, {.icon = design::Icon::policy, .onTap = pushing(u"/settings/legal/privacy"_s)},
            u"隐私政策"_s, u"Privacy policy"_s);
    addTile(u"entry:/settings/legal/terms"_s, {.icon = design::Icon::description, .onTap = pushing(u"/settings/legal/terms"_s)},
            u"用户协议"_s, u"User agreement"_s);

    // 5: the account actions.
    addHeader(u"账号操作"_s, u"Account actions"_s);
    const QColor danger = theme.colors.error;
    // The account rows start a coroutine instead of pushing a route. A tap callback cannot wait,
    // so the task is handed to fireAndForget.
    addTile(u"deleteAccount"_s,
            {.icon = design::Icon::personRemove,
             .onTap = [this] { async::fireAndForget(requestAccountDeletion(), "settings"); },
             .color = danger},
            u"注销账号"_s, u"Delete account"_s);
    auto *divider = new QWidget;
    divider->setFixedHeight(1);
    // A plain child widget paints its Window colour only with this flag set; without it the
    // palette change below would leave the line invisible.
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, theme.colors.outlineVariant);
    divider->setPalette(palette);
    list->addWidget(divider);
    addTile(u"signOut"_s,
            {.icon = design::Icon::logout,
             .onTap = [this] { async::fireAndForget(signOut(), "settings"); },
             .chevron = false,
             .color = danger},
            u"退出登录"_s, u"Sign out"_s);
    // Takes the spare height when the rows are shorter than the viewport, so they stay together at
    // the top.
    list->addStretch(1);

    auto *scaffold = new design::PageScaffold(topBar, makeTransparentScrollArea(content), nullptr, this);
    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(scaffold);

    // Has to come after the last closure is registered: a text added later would stay blank until
    // the next change of language.
    retranslate();

    // The selected language follows the setting, one turn behind each change.
    scope().listen(
        l10n::localeSettingsProvider,
        [this](const LanguageValue &value) {
            // The value is extracted now, while the reference is valid, and applied on the later
            // turn. A state without data clears m_language, so the page does not hold on to an
            // outdated value.
            kit::defer(this, [this, language = dataOf(value)] {
                m_language = language;
                showLanguage();
            });
        },
        {.fireImmediately = true});
    // The deferred update has not run yet, so m_language is still empty and the provider is read
    // directly. A setting that is already loaded is therefore selected from the start.
    showLanguage();
}

SettingsHubPage::~SettingsHubPage() = default;

void SettingsHubPage::retranslate()
{
    // Each closure calls l10n::pick anew, so the result depends on the language active at the time
    // of this call.
    for (const auto &translate : m_translations)
        translate();
}

// Tries three sources in turn. If en has been delivered, the provider is not read at all; if
// nothing has been delivered and the setting holds no data, the answer is system.
l10n::AppLanguage SettingsHubPage::shownLanguage()
{
    if (m_language)
        return *m_language;
    if (const std::optional<AppLanguage> current = dataOf(scope().read(l10n::localeSettingsProvider)))
        return *current;
    return AppLanguage::system;
}

// Going through shownLanguage() means that a segment is selected even while m_language is empty.
void SettingsHubPage::showLanguage() { m_languageSwitch->setSelected(segmentOf(shownLanguage())); }

QCoro::Task<> SettingsHubPage::signOut()
{
    // The page can be destroyed while the coroutine is suspended, so self is tested after each
    // wait before the page is used again.
    auto self = navigation::ownerGuard(this);
    state::ProviderContainer &container = scope().container();
    design::AppConfirmDialogOptions options;
    options.destructive = true;
    const bool confirmed = co_await design::AppConfirmDialog::show(
        this, l10n::pick(u"退出登录？"_s, u"Sign out?"_s),
        l10n::pick(u"退出后需重新登录才能使用账号功能。当前为演示环境。"_s,
                   u"You will need to sign in again to use your account. Demo environment only."_s),
        options);
    // A confirmed answer is dropped too if the page went away while the dialog was open.
    if (!confirmed || !self)
        co_return;
    // The session ends before the move to the login screen. If this call throws, the coroutine
    // ends here and no navigation follows.
    co_await container.notifier(auth::authSessionProvider).signOut();
    if (self)
        goToLocation(this, u"/login"_s);
}

// Follows the same steps as signOut() up to the answer, but confirming only shows a message: the
// session and the current screen stay as they are.
QCoro::Task<> SettingsHubPage::requestAccountDeletion()
{
    auto self = navigation::ownerGuard(this);
    design::AppConfirmDialogOptions options;
    options.confirmLabel = l10n::pick(u"提交申请"_s, u"Submit request"_s);
    options.destructive = true;
    const bool confirmed = co_await design::AppConfirmDialog::show(
        this, l10n::pick(u"注销账号"_s, u"Delete account"_s),
        l10n::pick(u"注销后账号数据不可恢复。当前为演示流程，将提交账号注销申请。"_s,
                   u"After deletion, your account data cannot be recovered. This demo will submit an account "
                   u"deletion request."_s),
        options);
    if (!confirmed || !self)
        co_return;
    design::AppSnackBar::show(this, l10n::pick(u"已提交账号注销申请（演示）。"_s,
                                               u"Account deletion request submitted (demo)."_s));
}

} // namespace velmora::settings

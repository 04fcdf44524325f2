/*
 * Edits the client's proxy preferences: a manual proxy with its address, and whether the system
 * proxy is ignored. A listener on the preferences provider picks the visible screen (loading,
 * failed or form), while load() fills the form's controls from the store. Nothing is stored while
 * the user edits; save() passes all three values on together. Texts are set by closures in
 * m_translations, which retranslate() runs again. Both load() and save() are coroutines that check
 * whether the page still exists before they touch it after a wait.
 */
#include "features/settings/network_proxy_settings_page.h"

#include "features/settings/settings_page_parts.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/network/network_proxy.h"
#include "core/storage/storage_providers.h"
#include "design_system/components/app_buttons.h"
#include "design_system/components/app_snack_bar.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/labeled_field.h"
#include "design_system/components/page_scaffold.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_editing_controller.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/keyboard.h"
#include "l10n/active_localization.h"
#include "screen_kit/failure_texts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace velmora::settings {
namespace {

using StoreValue = state::AsyncValue<storage::PreferencesStore>;

// Positions in m_states. They must match the order in which the constructor adds the three
// screens, or the listener would show the wrong one.
enum StateIndex { kLoading = 0, kFailed = 1, kForm = 2 };

// A row of a title over an optional subtitle with a switch at the end; a click anywhere on the row
// flips the switch.
class SwitchRow : public QWidget
{
public:
    // Places the given switch inside the row; adding it to the layout makes it the row's child,
    // while the page keeps its own pointer to read the state.
    explicit SwitchRow(design::AppSwitch *toggle)
        : m_switch(toggle)
    {
        const design::AppTheme &theme = design::currentTheme();
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 8, 0, 8);
        row->setSpacing(16);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_title = new design::StyledLabel(QString(), theme.text.bodyLarge.withColor(theme.colors.onSurface));
        texts->addWidget(m_title);
        m_subtitle = new design::StyledLabel(QString(), theme.text.bodyMedium.withColor(theme.colors.onSurfaceVariant));
        // Hidden until setTexts() brings a subtitle, so a row without one takes no space for it.
        m_subtitle->hide();
        texts->addWidget(m_subtitle);
        row->addLayout(texts, 1);
        row->addWidget(toggle, 0, Qt::AlignVCenter);
        setCursor(Qt::PointingHandCursor);
    }

    // Called again for each translation; an empty subtitle hides its label.
    void setTexts(const QString &title, const QString &subtitle)
    {
        m_title->setText(title);
        m_subtitle->setText(subtitle);
        m_subtitle->setVisible(!subtitle.isEmpty());
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release counts only inside the row, so a user can press, drag away and let go
        // without flipping the switch. Other mouse buttons do nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_switch->toggle();
    }
    // QWidget ignores a press by default and passes it to the parent. Accepting it makes this row
    // receive the matching release, on which the flip depends.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

private:
    design::AppSwitch *m_switch;
    design::StyledLabel *m_title;
    design::StyledLabel *m_subtitle;
};

} // namespace

// Builds the three screens, sets their texts, and only then listens to the provider and starts
// load(), because both act on the widgets made here.
NetworkProxySettingsPage::NetworkProxySettingsPage(state::ProviderContainer &container, QWidget *parent)
    : Page(container, parent)
    , m_address(new design::TextEditingController(this))
{
    setObjectName(u"NetworkProxySettingsPage"_s);
    const design::AppTheme &theme = design::currentTheme();

    auto *topBar = new design::AppTopBar(QString());
    // Labels are made empty and get their text from closures like this one. A new label needs its
    // own entry, or it would not follow a change of language. The captured widgets live in the
    // page's widget tree.
    m_translations.push_back(
        [topBar] { topBar->setTitle(l10n::pick(u"HTTP 代理（桌面端）"_s, u"HTTP proxy (desktop)"_s)); });

    auto *body = new QWidget;
    m_states = new QStackedLayout(body);

    // While the preferences load.
    auto *loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loading);
    auto *spinner = new design::Spinner;
    spinner->setObjectName(u"loading"_s);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    m_states->addWidget(loading);

    // When they could not be loaded.
    auto *failed = new QWidget;
    auto *failedLayout = new QVBoxLayout(failed);
    m_failure = new design::StyledLabel(QString(), theme.text.bodyMedium.withColor(theme.colors.onSurface));
    m_failure->setObjectName(u"failure"_s);
    m_failure->setAlignment(Qt::AlignCenter);
    failedLayout->addStretch(1);
    failedLayout->addWidget(m_failure);
    failedLayout->addStretch(1);
    m_states->addWidget(failed);

    // The form.
    auto *content = new QWidget;
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(0, 16, 0, 24);
    form->setSpacing(0);
    auto *description = new design::StyledLabel(QString(), theme.text.bodyMedium.withColor(theme.colors.onSurfaceVariant));
    form->addWidget(description);
    form->addSpacing(8);
    m_translations.push_back([description] {
        description->setText(l10n::pick(
            u"适用于 Windows / macOS 上的 REST 与 WebSocket。可指定本机代理，或在关闭手动代理时强制直连以忽略系统代理环境变量。"_s,
            u"Applies to REST and WebSocket on Windows and macOS. Use a manual proxy, or force direct connections to "
            u"ignore the system proxy environment."_s));
    });

    m_useCustom = new design::AppSwitch;
    m_useCustom->setObjectName(u"useCustomSwitch"_s);
    auto *useCustomRow = new SwitchRow(m_useCustom);
    form->addWidget(useCustomRow);
    m_translations.push_back([useCustomRow] {
        useCustomRow->setTexts(l10n::pick(u"使用手动 HTTP 代理"_s, u"Use manual HTTP proxy"_s), QString());
    });
    form->addSpacing(8);

    design::LabeledOutlineTextField::Args addressArgs;
    addressArgs.controller = m_address;
    addressArgs.keyboardType = design::TextInputKind::url;
    m_addressField = new design::LabeledOutlineTextField(addressArgs);
    m_addressField->lineEdit()->setObjectName(u"addressField"_s);
    form->addWidget(m_addressField);
    // Captures the field's pointer as it is now, so this has to come after m_addressField is set.
    m_translations.push_back([field = m_addressField] {
        field->caption()->setText(l10n::pick(u"代理地址"_s, u"Proxy address"_s));
        field->lineEdit()->setPlaceholderText(l10n::pick(u"例如 127.0.0.1:7890 或 http://127.0.0.1:7890"_s,
                                                         u"e.g. 127.0.0.1:7890 or http://127.0.0.1:7890"_s));
    });
    form->addSpacing(8);

    m_bypass = new design::AppSwitch;
    m_bypass->setObjectName(u"bypassSwitch"_s);
    auto *bypassRow = new SwitchRow(m_bypass);
    form->addWidget(bypassRow);
    m_translations.push_back([bypassRow] {
        bypassRow->setTexts(
            l10n::pick(u"忽略系统代理"_s, u"Ignore system proxy"_s),
            l10n::pick(u"关闭「手动代理」时始终直连，不读取 HTTP_PROXY / HTTPS_PROXY 等环境变量。"_s,
                       u"When manual proxy is off, always connect directly (do not use HTTP_PROXY / HTTPS_PROXY "
                       u"from the environment)."_s));
    });
    form->addSpacing(24);

    // The button's action can't wait for a coroutine, so save() is started on its own and reports
    // its outcome by itself.
    m_saveButton = new design::PrimaryButton([this] { async::fireAndForget(save(), "settings"); }, QString());
    m_saveButton->setObjectName(u"saveButton"_s);
    m_saveButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    design::bindFormKeyboard({m_addressField->lineEdit()}, m_saveButton);
    form->addWidget(m_saveButton);
    m_translations.push_back(
        [button = m_saveButton] { button->setText(l10n::pick(u"保存并应用"_s, u"Save & apply"_s)); });
    form->addStretch(1);
    m_states->addWidget(makeTransparentScrollArea(content));

    auto *scaffold = new design::PageScaffold(topBar, body, nullptr, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    connect(m_useCustom, &QAbstractButton::toggled, this, &NetworkProxySettingsPage::showUseCustom);
    // The toggled signal comes only with a change. A switch that starts off and stays off would
    // never emit it, so the address field's first state is set here.
    showUseCustom();
    // Gives the labels their first texts, before the listener can bring the form up.
    retranslate();

    // What the screen shows follows the preferences: loading, failed, or the form.
    scope().listen(
        storage::preferencesStoreProvider,
        [this](const StoreValue &value) {
            // Only a state of kind Data shows the form. save() makes the same test before it
            // stores anything.
            if (value.kind() == StoreValue::Kind::Data) {
                m_states->setCurrentIndex(kForm);
            } else if (value.hasError()) {
                m_failure->setText(kit::failureText(value.error(), l10n::pick(u"加载失败"_s, u"Failed to load"_s)));
                m_states->setCurrentIndex(kFailed);
            } else {
                m_states->setCurrentIndex(kLoading);
            }
        },
        {.fireImmediately = true});
    // Separate from the listener: that one chooses the screen on each change, while this fills the
    // controls a single time and so does not overwrite later edits.
    async::fireAndForget(load(), "settings");
}

NetworkProxySettingsPage::~NetworkProxySettingsPage() = default;

// Runs the closures in the order in which they were added. Only captions and hints are rewritten;
// the switches and the typed address keep their state.
void NetworkProxySettingsPage::retranslate()
{
    for (const auto &translate : m_translations)
        translate();
}

// Like the two getters below, it reports what the control shows now, saved or not.
bool NetworkProxySettingsPage::useCustomProxy() const { return m_useCustom->isChecked(); }

bool NetworkProxySettingsPage::bypassSystemProxy() const { return m_bypass->isChecked(); }

QString NetworkProxySettingsPage::address() const { return m_address->text(); }

// Disables the address field but keeps its text, so switching the manual proxy off and on again
// loses nothing. save() passes the address on in either case.
void NetworkProxySettingsPage::showUseCustom() { m_addressField->setEnabled(m_useCustom->isChecked()); }

// Waits for the preferences and copies them into the form.
QCoro::Task<> NetworkProxySettingsPage::load()
{
    auto self = navigation::ownerGuard(this);
    const storage::PreferencesStore store = co_await scope().container().future(storage::preferencesStoreProvider);
    // The page may have been closed during the wait; its controls must not be touched then.
    if (!self)
        co_return;
    // If this turns the switch on, toggled runs showUseCustom(), which enables the address field.
    m_useCustom->setChecked(store.clientProxyUseCustom());
    m_bypass->setChecked(store.clientProxyBypassSystem());
    m_address->setText(store.clientProxyAddress());
}

// Applies the form and reports the result in a snack bar. The controls are read as arguments of
// the call, before the coroutine is suspended, so what is saved is the form as it stood at the
// click.
QCoro::Task<> NetworkProxySettingsPage::save()
{
    state::ProviderContainer &container = scope().container();
    if (container.read(storage::preferencesStoreProvider).kind() != StoreValue::Kind::Data)
        co_return; // not loaded yet: nothing to save into
    auto self = navigation::ownerGuard(this);
    // Read before the wait and handed to the save, so the texts of a failure keep one language
    // even if the active one changes meanwhile.
    const bool chinese = l10n::isChineseActive();
    // Stays empty on success; the choice of the final message rests on this.
    QString failure;
    // The order of the handlers matters: std::invalid_argument is also a std::exception, so with
    // the general one first a refused address would be logged and reported as a failed write.
    try {
        // The bypass value comes before the manual one. Both are bool, so swapping them would
        // still compile.
        co_await network::saveClientProxySettings(container, m_address->text(), m_bypass->isChecked(),
                                                  m_useCustom->isChecked(), chinese);
    } catch (const std::invalid_argument &refused) {
        failure = QString::fromUtf8(refused.what()); // an unusable address: nothing was stored
    } catch (const std::exception &error) {
        // The rule is in force for this run, but the preferences could not be written.
        log::write(u"settings", u"proxySaveFailed", {{u"error"_s, QString::fromUtf8(error.what())}});
        failure = (chinese ? u"保存失败："_s : u"Save failed: "_s) + QString::fromUtf8(error.what());
    }
    // Comes after the handlers, so a failed write is logged even when the page has been closed and
    // no message can be shown.
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        design::AppSnackBar::show(this, failure);
        co_return;
    }
    design::AppSnackBar::show(this, l10n::pick(u"已保存，部分连接可能会自动重连。"_s, u"Saved. Some connections may reopen."_s));
}

} // namespace velmora::settings

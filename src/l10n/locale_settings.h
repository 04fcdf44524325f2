#pragma once

#include "l10n/app_language.h"
#include "l10n/app_locale.h"
#include "l10n/app_localizations.h"

#include "core/state/notifiers.h"
#include "core/state/providers.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

namespace velmora::l10n {

// The user's language choice, kept in the preferences under "locale_code". Loaded once from the
// preferences store; afterwards every change is made in memory first and stored second.
class LocaleSettingsController : public state::AsyncNotifier<AppLanguage>
{
public:
    // "zh" is Chinese, "en" English, anything else (nothing stored included) follows the system.
    QCoro::Task<AppLanguage> build() override;

    // Switches the language at once, then stores the choice ("zh", "en", or the key removed for
    // `system`). A failing write is thrown to the caller; the choice stays in force for this run.
    QCoro::Task<> setLanguage(AppLanguage language);

    // The locale the user forces: "zh" or "en"; none for `system`, and while the choice is loading or
    // failed to load.
    std::optional<AppLocale> resolveLocale() const;
};

extern const state::AsyncNotifierProvider<LocaleSettingsController> localeSettingsProvider;

// The forced locale for a value of localeSettingsProvider (see LocaleSettingsController::resolveLocale).
std::optional<AppLocale> forcedLocaleFor(const state::AsyncValue<AppLanguage> &choice);

// The platform's preferred languages, most preferred first; the first one is the platform's current
// locale. Tests set it.
extern const state::StateProvider<QList<AppLocale>> platformLocalesProvider;

// The localization the interface speaks: the forced locale, else the platform's languages decide.
// Follows every change of the setting at once.
extern const state::Provider<const AppLocalizations *> appLocalizationsProvider;

} // namespace velmora::l10n

/*
 * Holds the user's language choice and derives the active localization from it. The controller
 * loads the choice from the preferences store, forcedLocaleFor turns it into an optional locale,
 * and appLocalizationsProvider combines that with the platform's locales.
 */
#include "l10n/locale_settings.h"

#include "core/storage/storage_providers.h"

namespace velmora::l10n {

QCoro::Task<AppLanguage> LocaleSettingsController::build()
{
    const state::Ref self = ref();
    storage::PreferencesStore store = co_await self.watchFuture(storage::preferencesStoreProvider);
    co_return appLanguageFromLocaleCode(store.localeCode());
}

QCoro::Task<> LocaleSettingsController::setLanguage(AppLanguage language)
{
    // The interface switches before anything is written.
    setState(state::AsyncValue<AppLanguage>::data(language));
    state::ProviderContainer &container = ref().container();
    storage::PreferencesStore store = co_await container.future(storage::preferencesStoreProvider);
    co_await store.setLocaleCode(localeCodeFor(language));
}

std::optional<AppLocale> LocaleSettingsController::resolveLocale() const
{
    return forcedLocaleFor(state());
}

std::optional<AppLocale> forcedLocaleFor(const state::AsyncValue<AppLanguage> &choice)
{
    // The kind is tested as well as the value, so a value carried by a loading or failed state
    // would not force a language.
    if (choice.kind() != state::AsyncValue<AppLanguage>::Kind::Data || !choice.hasValue())
        return std::nullopt;
    switch (*choice.value()) {
    case AppLanguage::zh:
        return AppLocale{QStringLiteral("zh"), {}, {}};
    case AppLanguage::en:
        return AppLocale{QStringLiteral("en"), {}, {}};
    case AppLanguage::system:
        break;
    }
    return std::nullopt;
}

const state::AsyncNotifierProvider<LocaleSettingsController> localeSettingsProvider;

const state::StateProvider<QList<AppLocale>> platformLocalesProvider([](state::Ref) {
    return systemPreferredLocales();
});

const state::Provider<const AppLocalizations *> appLocalizationsProvider([](state::Ref ref) {
    // Watching both providers makes the result follow either one. With the choice `system` and the
    // preferred locales fr and zh_TW, nothing is forced, zh_TW is picked and the address of the
    // Chinese object is returned.
    const std::optional<AppLocale> forced = forcedLocaleFor(ref.watch(localeSettingsProvider));
    return &lookupAppLocalizations(resolveAppLocale(forced, ref.watch(platformLocalesProvider)));
});

} // namespace velmora::l10n

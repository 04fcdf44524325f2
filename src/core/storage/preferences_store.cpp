#include "core/storage/preferences_store.h"

#include "core/storage/preference_keys.h"

namespace velmora::storage {

PreferencesStore::PreferencesStore(std::shared_ptr<PlatformPreferences> preferences)
    : m_preferences(std::move(preferences))
{
}

std::optional<QString> PreferencesStore::localeCode() const
{
    return m_preferences->getString(PreferenceKeys::kLocaleCode);
}

QCoro::Task<> PreferencesStore::setLocaleCode(std::optional<QString> code) const
{
    const auto preferences = m_preferences;
    if (code && !code->isEmpty())
        co_await preferences->setString(PreferenceKeys::kLocaleCode, *code);
    else
        co_await preferences->remove(PreferenceKeys::kLocaleCode);
}

bool PreferencesStore::clientProxyBypassSystem() const
{
    return m_preferences->getBool(PreferenceKeys::kClientProxyBypassSystem).value_or(false);
}

bool PreferencesStore::clientProxyUseCustom() const
{
    return m_preferences->getBool(PreferenceKeys::kClientProxyUseCustom).value_or(false);
}

QString PreferencesStore::clientProxyAddress() const
{
    return m_preferences->getString(PreferenceKeys::kClientProxyAddress).value_or(QString()).trimmed();
}

QCoro::Task<> PreferencesStore::setClientProxySettings(QString address, bool bypassSystem, bool useCustom) const
{
    const auto preferences = m_preferences;
    co_await preferences->setBool(PreferenceKeys::kClientProxyBypassSystem, bypassSystem);
    co_await preferences->setBool(PreferenceKeys::kClientProxyUseCustom, useCustom);
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        co_await preferences->remove(PreferenceKeys::kClientProxyAddress);
    else
        co_await preferences->setString(PreferenceKeys::kClientProxyAddress, trimmed);
}

} // namespace velmora::storage

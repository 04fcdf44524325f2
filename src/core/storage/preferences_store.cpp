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
    const QString key = PreferenceKeys::kLocaleCode;
    QCoro::Task<> write = code && !code->isEmpty() ? preferences->setString(key, *code) : preferences->remove(key);
    co_await std::move(write);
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
    // Each write is made before its wait (no temporaries inside co_await expressions: GCC 12 mishandles them).
    const auto preferences = m_preferences;
    QCoro::Task<> bypass = preferences->setBool(PreferenceKeys::kClientProxyBypassSystem, bypassSystem);
    co_await std::move(bypass);
    QCoro::Task<> custom = preferences->setBool(PreferenceKeys::kClientProxyUseCustom, useCustom);
    co_await std::move(custom);
    const QString trimmed = address.trimmed();
    QCoro::Task<> stored = trimmed.isEmpty() ? preferences->remove(PreferenceKeys::kClientProxyAddress)
                                             : preferences->setString(PreferenceKeys::kClientProxyAddress, trimmed);
    co_await std::move(stored);
}

} // namespace velmora::storage

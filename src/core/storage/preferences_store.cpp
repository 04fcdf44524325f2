/*
 * Maps the language and proxy settings to their keys in a shared PlatformPreferences and supplies
 * defaults for absent values. Getters answer from memory at once. Setters change memory at once
 * too, then finish when the writes have ended, passing on a write error.
 */
#include "core/storage/preferences_store.h"

#include "core/storage/preference_keys.h"

#include <exception>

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
    // This copy keeps the preferences alive during the wait, even if the store object is gone by
    // then.
    const auto preferences = m_preferences;
    const QString key = PreferenceKeys::kLocaleCode;
    QCoro::Task<> write = code && !code->isEmpty() ? preferences->setString(key, *code) : preferences->remove(key);
    co_await std::move(write);
}

bool PreferencesStore::clientProxyBypassSystem() const
{
    // A value of another type also counts as false.
    return m_preferences->getBool(PreferenceKeys::kClientProxyBypassSystem).value_or(false);
}

bool PreferencesStore::clientProxyUseCustom() const
{
    return m_preferences->getBool(PreferenceKeys::kClientProxyUseCustom).value_or(false);
}

QString PreferencesStore::clientProxyAddress() const
{
    // Trimmed on reading too, since preferences() lets callers store text that bypassed the
    // setter.
    return m_preferences->getString(PreferenceKeys::kClientProxyAddress).value_or(QString()).trimmed();
}

QCoro::Task<> PreferencesStore::setClientProxySettings(QString address, bool bypassSystem, bool useCustom) const
{
    // All three settings change in memory before any write is awaited, so a failed write cannot leave
    // a mix of old and new settings in force. Each task is made before its wait (no temporaries inside
    // co_await expressions: GCC 12 mishandles them).
    const auto preferences = m_preferences;
    const QString trimmed = address.trimmed();
    // QCoro tasks start when called. From idle, this call begins a pass holding only the new
    // bypass value; the two changes after it share the second pass.
    QCoro::Task<> bypass = preferences->setBool(PreferenceKeys::kClientProxyBypassSystem, bypassSystem);
    QCoro::Task<> custom = preferences->setBool(PreferenceKeys::kClientProxyUseCustom, useCustom);
    QCoro::Task<> stored;
    if (trimmed.isEmpty())
        stored = preferences->remove(PreferenceKeys::kClientProxyAddress);
    else
        stored = preferences->setString(PreferenceKeys::kClientProxyAddress, trimmed);
    std::exception_ptr failure;
    // Each task is awaited even after a failure, so all three have settled before the first
    // exception is rethrown; later ones are dropped.
    for (QCoro::Task<> *write : {&bypass, &custom, &stored}) {
        try {
            co_await std::move(*write);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace velmora::storage

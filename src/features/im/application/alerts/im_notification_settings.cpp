/*
 * Loads the two alert switches from the preferences and changes them one at a time. Both setters
 * publish a changed copy of the current settings before they wait for store, so watchers see the
 * switch move without waiting for the preferences. store writes a single key and leaves the other
 * switch's stored value untouched.
 */
#include "features/im/application/alerts/im_notification_settings.h"

#include "core/storage/preference_keys.h"
#include "core/storage/storage_providers.h"

namespace velmora::im {

QCoro::Task<ImNotificationSettings> ImNotificationSettingsNotifier::build()
{
    const auto preferences = co_await ref().watchFuture(storage::platformPreferencesProvider);
    ImNotificationSettings settings;
    settings.soundEnabled = preferences->getBool(QString(storage::PreferenceKeys::kImSoundEnabled)).value_or(true);
    settings.muteCurrentConversation =
        preferences->getBool(QString(storage::PreferenceKeys::kImMuteCurrentConversation)).value_or(true);
    co_return settings;
}

QCoro::Task<> ImNotificationSettingsNotifier::setSoundEnabled(bool enabled)
{
    // copyWith gets only the sound switch and keeps the other; when there is no value yet, the
    // other comes from the defaults.
    setState(state::AsyncValue<ImNotificationSettings>::data(imNotificationSettingsOrDefaults(state()).copyWith(enabled)));
    co_await store(storage::PreferenceKeys::kImSoundEnabled, enabled);
}

QCoro::Task<> ImNotificationSettingsNotifier::setMuteCurrentConversation(bool mute)
{
    setState(state::AsyncValue<ImNotificationSettings>::data(
        imNotificationSettingsOrDefaults(state()).copyWith(std::nullopt, mute)));
    co_await store(storage::PreferenceKeys::kImMuteCurrentConversation, mute);
}

QCoro::Task<> ImNotificationSettingsNotifier::store(QLatin1StringView key, bool value)
{
    state::ProviderContainer &container = ref().container();
    const auto preferences = co_await container.future(storage::platformPreferencesProvider);
    co_await preferences->setBool(QString(key), value);
}

const state::AsyncNotifierProvider<ImNotificationSettingsNotifier> imNotificationSettingsProvider;

} // namespace velmora::im

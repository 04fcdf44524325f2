#pragma once

// The two alert switches: sound on or off, and silence for the chat that is open.

#include "core/state/notifiers.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace velmora::im {

struct ImNotificationSettings
{
    bool soundEnabled = true;
    bool muteCurrentConversation = true;

    ImNotificationSettings copyWith(std::optional<bool> soundEnabled, std::optional<bool> muteCurrentConversation = {}) const
    {
        return {soundEnabled.value_or(this->soundEnabled),
                muteCurrentConversation.value_or(this->muteCurrentConversation)};
    }
    bool operator==(const ImNotificationSettings &) const = default;
};

// Read from "im_sound_enabled" and "im_mute_current_conversation"; a missing key means true. Readers
// use the defaults (both true) while the settings have no value.
class ImNotificationSettingsNotifier : public state::AsyncNotifier<ImNotificationSettings>
{
public:
    QCoro::Task<ImNotificationSettings> build() override;

    // Each publishes the new value first, then stores it; a failed store is thrown and leaves the
    // published value in place.
    QCoro::Task<> setSoundEnabled(bool enabled);
    QCoro::Task<> setMuteCurrentConversation(bool mute);

private:
    QCoro::Task<> store(QLatin1StringView key, bool value);
};

extern const state::AsyncNotifierProvider<ImNotificationSettingsNotifier> imNotificationSettingsProvider;

// The settings in force: the value, or the defaults while there is none.
inline ImNotificationSettings imNotificationSettingsOrDefaults(const state::AsyncValue<ImNotificationSettings> &value)
{
    return value.value().value_or(ImNotificationSettings());
}

} // namespace velmora::im

#pragma once

// The one short alert of instant messaging: when a realtime event sounds, and playing it.

#include "features/im/application/alerts/im_message_mute.h"
#include "features/im/application/alerts/im_notification_settings.h"

#include "core/platform/audio_playback_plugin.h"
#include "core/state/providers.h"

#include <QJsonValue>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmora::im {

class ImAlertSound : public std::enable_shared_from_this<ImAlertSound>
{
public:
    // Whether the application is in front (resumed); by default, whether it is the active application.
    using ResumedQuery = std::function<bool()>;

    // Two alerts closer than this play once.
    static constexpr qint64 kThrottleMs = 800;

    // `playback` may be null (no audio service): the alert is then the system's alert sound.
    explicit ImAlertSound(platform::AudioPlaybackPlugin *playback, ResumedQuery isApplicationResumed = {});

    // The sound rule for one realtime event: messages (other than my own, call records and muted ones
    // that do not mention me), friend requests and new groups sound, unless the sound is off, the
    // message belongs to the open chat while the application is in front and that chat is silenced,
    // or an alert played less than 800 ms ago.
    void tryPlayImRealtimeEventSound(const QString &event, const QJsonValue &data, std::optional<qint64> openChatId,
                                     const ImMutedConversationIds &muted, std::optional<qint64> myUserId,
                                     const ImNotificationSettings &settings);

    // Plays "wav/notice.wav" from the start on the kept player, without waiting. When the player
    // fails it is dropped (the next alert makes a new one) and the system alert sound plays instead.
    void playImAlertSound();

private:
    QCoro::Task<> play();

    platform::AudioPlaybackPlugin *m_playback;
    ResumedQuery m_isApplicationResumed;
    std::optional<qint64> m_lastPlayedMs; // monotonic; none before the first alert
    std::shared_ptr<platform::AudioPlayer> m_player;
};

// The process's alert sound, on the registered audio playback service.
extern const state::Provider<std::shared_ptr<ImAlertSound>> imAlertSoundProvider;

} // namespace velmora::im

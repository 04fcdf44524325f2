/*
 * Decides whether a realtime event makes a sound and plays that sound. tryPlayImRealtimeEventSound
 * puts the event through a chain of early returns, from its kind and sender to the settings and
 * the throttle, and calls playImAlertSound only when none applies. Playing is a detached coroutine
 * that reuses one player and falls back to the system alert when that player fails. The object
 * must be owned by a shared_ptr, because the coroutine holds on to it through shared_from_this.
 */
#include "features/im/application/alerts/im_alert_sound.h"

#include "features/im/application/alerts/im_push_values.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/platform/platform_exception.h"
#include "core/platform/platform_providers.h"

#include <QApplication>
#include <QGuiApplication>
#include <QJsonObject>

namespace velmora::im {
namespace {

const QString kNoticeAsset = QStringLiteral("wav/notice.wav");

bool isActiveApplication()
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

} // namespace

ImAlertSound::ImAlertSound(platform::AudioPlaybackPlugin *playback, ResumedQuery isApplicationResumed)
    : m_playback(playback)
    , m_isApplicationResumed(isApplicationResumed ? std::move(isApplicationResumed) : ResumedQuery(isActiveApplication))
{
}

void ImAlertSound::tryPlayImRealtimeEventSound(const QString &event, const QJsonValue &data,
                                               std::optional<qint64> openChatId, const ImMutedConversationIds &muted,
                                               std::optional<qint64> myUserId, const ImNotificationSettings &settings)
{
    const bool isMessage = event.startsWith(QLatin1String("message_"));
    if (!isMessage && !event.startsWith(QLatin1String("friend_request_")) && event != QLatin1String("group_created"))
        return;
    const QJsonObject object = data.toObject();
    if (data.isObject()
        && imPushValueText(object.value(QLatin1String("content_type"))).trimmed().toLower() == QLatin1String("call_log"))
        return;
    // A missing or unreadable id becomes 0, which matches neither a muted conversation nor an open
    // chat, so such an event is not silenced by either rule.
    const qint64 conversationId = imPushIntOf(object.value(QLatin1String("conversation_id"))).value_or(0);
    if (isMessage) {
        const qint64 senderId = imPushIntOf(object.value(QLatin1String("sender_id"))).value_or(0);
        if (myUserId && *myUserId > 0 && senderId > 0 && senderId == *myUserId)
            return;
        if (imMessageMuteShouldSuppressIncoming(conversationId, muted, myUserId, object))
            return;
    }
    if (!settings.soundEnabled)
        return;
    if (settings.muteCurrentConversation && openChatId && *openChatId > 0 && conversationId == *openChatId
        && m_isApplicationResumed())
        return;
    const qint64 now = async::timeSource().monotonicMs();
    // After an alert at 1000 ms, one at 1799 is dropped and one at 1800 plays. Dropped alerts do
    // not move the mark, so a steady stream of events still sounds from time to time.
    if (m_lastPlayedMs && now - *m_lastPlayedMs < kThrottleMs)
        return;
    // Marked only after all the other rules have passed, so a muted message does not use up the
    // interval. It is marked before playing, so an alert whose playback fails counts too.
    m_lastPlayedMs = now;
    playImAlertSound();
}

void ImAlertSound::playImAlertSound()
{
    async::fireAndForget(play(), "im_alert_sound");
}

QCoro::Task<> ImAlertSound::play()
{
    const auto self = shared_from_this(); // the alert outlives a provider rebuild
    // Declared outside the try block so that the failure path can compare it with m_player. It
    // stays null when there is no playback service.
    std::shared_ptr<platform::AudioPlayer> player;
    try {
        if (!m_playback)
            throw platform::PlatformException(QStringLiteral("media-unavailable"),
                                              QStringLiteral("No audio playback service"));
        if (!m_player)
            m_player = std::shared_ptr<platform::AudioPlayer>(m_playback->createPlayer());
        player = m_player;
        // Stopping first lets an alert that is still sounding start over.
        co_await player->stop();
        co_await player->playAsset(kNoticeAsset);
        co_return;
    } catch (const std::exception &error) {
        log::write(u"im", u"alert_sound_failed", {{QStringLiteral("error"), error.what()}});
    } catch (...) {
        log::write(u"im", u"alert_sound_failed");
    }
    // Dropping the player disposes it; a later alert that already took a new one keeps its own.
    if (m_player == player)
        m_player.reset();
    player.reset();
    if (m_playback)
        m_playback->playSystemAlertSound();
    else
        QApplication::beep();
}

const state::Provider<std::shared_ptr<ImAlertSound>> imAlertSoundProvider([](state::Ref ref) {
    return std::make_shared<ImAlertSound>(ref.watch(platform::audioPlaybackPluginProvider));
});

} // namespace velmora::im

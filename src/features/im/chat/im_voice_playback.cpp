/*
 * Plays voice messages one at a time, each with its own player and state under its key. toggle
 * pauses, resumes or hands over to playFromStart, which downloads the bytes and starts the player;
 * the player's callbacks then report position, duration and end. imChatPlayingAudioKeyProvider
 * names the message that may sound, and a change to another key resets the others here. After a
 * co_await, code checks that this object still exists before touching it.
 */
#include "features/im/chat/im_voice_playback.h"

#include "features/im/application/im_state_providers.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "core/network/api_client.h"
#include "core/network/api_failure.h"
#include "core/network/http_client.h"
#include "core/platform/platform_providers.h"
#include "screen_kit/failure_texts.h"

#include <QPointer>

#include <stdexcept>

namespace velmora::im {
namespace {

// A failed playback's notice: a transport failure of the HTTP client says its message, or "网络错误"
// without one; any other failure "无法播放该语音".
QString playbackFailureText(std::exception_ptr failure)
{
    const kit::FailureParts parts = kit::unwrapFailure(failure);
    if (parts.request)
        return network::toApiFailure(*parts.request).message.value_or(QStringLiteral("网络错误"));
    return QStringLiteral("无法播放该语音");
}

} // namespace

using Playback = ImAudioMessageTile::Playback;

// Held by shared_ptr so that a coroutine can keep its own copy: the state then outlives this
// object if the chat is closed during a wait.
struct ImVoicePlayback::Voice
{
    QString key;
    // Null until the first playback from the start, then reused. A voice that is playing or paused
    // has one.
    std::unique_ptr<platform::AudioPlayer> player;
    Playback playback = Playback::idle;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    // A tap is being handled: a second one is ignored.
    bool busy = false;
    // Position changes are shown only while this is set (from the start of playback to its end).
    bool listening = false;
};

QString imVoiceMimeTypeForUrl(const QString &url)
{
    // Searches the whole URL and not just its end, so "a.MP3?x=1" still gives audio/mpeg. The
    // first match wins, and a URL with none of these endings counts as audio/mp4.
    const QString lower = url.toLower();
    if (lower.contains(QLatin1String(".mp3")))
        return QStringLiteral("audio/mpeg");
    if (lower.contains(QLatin1String(".wav")))
        return QStringLiteral("audio/wav");
    if (lower.contains(QLatin1String(".aac")))
        return QStringLiteral("audio/aac");
    if (lower.contains(QLatin1String(".ogg")) || lower.contains(QLatin1String(".opus")))
        return QStringLiteral("audio/ogg");
    return QStringLiteral("audio/mp4");
}

ImVoicePlayback::ImVoicePlayback(state::ProviderContainer &container, QObject *parent)
    : QObject(parent)
    , m_container(container)
{
    m_playingKey = container.listen(imChatPlayingAudioKeyProvider,
                                    [this](const std::optional<QString> &key) { onPlayingKeyChanged(key); });
}

ImVoicePlayback::~ImVoicePlayback()
{
    // Cancelled first, so that releasing the key below does not call back into an object being
    // destroyed.
    m_playingKey.cancel();
    // What this chat plays ends with it; another chat's voice is left alone.
    for (const auto &voice : std::as_const(m_voices)) {
        if (voice->playback == Playback::playing)
            releasePlayingKey(voice->key);
    }
}

ImAudioTileState ImVoicePlayback::tileState(const QString &key) const
{
    // An unknown key gives the default state and adds no entry.
    const auto found = m_voices.constFind(key);
    if (found == m_voices.cend())
        return {};
    const Voice &voice = **found;
    return {voice.playback, voice.positionMs, voice.durationMs};
}

ImVoicePlayback::Voice &ImVoicePlayback::voice(const QString &key)
{
    // operator[] adds an empty slot for a new key, which is filled at once. The returned reference
    // points to the heap object, not to the slot.
    auto &slot = m_voices[key];
    if (!slot) {
        slot = std::make_shared<Voice>();
        slot->key = key;
    }
    return *slot;
}

void ImVoicePlayback::releasePlayingKey(const QString &key)
{
    // Clears the key only while it is still this message's. If B has taken over by the time A
    // ends, A's release leaves B playing.
    if (m_container.read(imChatPlayingAudioKeyProvider) == key)
        m_container.set(imChatPlayingAudioKeyProvider, std::nullopt);
}

void ImVoicePlayback::resetToStart(Voice &voice, bool stopPlayer)
{
    if (stopPlayer && voice.player)
        async::fireAndForget(voice.player->stop(), "im_voice");
    // Cleared so that late positions from the stopping player, whose stop is not awaited, cannot
    // move the tile off 0. The duration is kept.
    voice.listening = false;
    voice.positionMs = 0;
    voice.playback = Playback::stopped;
    Q_EMIT tileChanged(voice.key);
}

void ImVoicePlayback::onPlayingKeyChanged(const std::optional<QString> &key)
{
    // None leaves everything as it is: a paused message keeps its place.
    if (!key)
        return;
    // A message that is still downloading is in neither state and is skipped here; playFromStart
    // notices the new key by itself.
    for (const auto &voice : std::as_const(m_voices)) {
        if (voice->key != *key && (voice->playback == Playback::playing || voice->playback == Playback::paused))
            resetToStart(*voice, true);
    }
}

QCoro::Task<> ImVoicePlayback::toggle(QString key, QString url)
{
    // The coroutine's own copy, along with key and url taken by value, stays valid across the
    // waits.
    std::shared_ptr<Voice> held = m_voices.value(key);
    if (!held) {
        voice(key);
        held = m_voices.value(key);
    }
    if (held->busy)
        co_return;
    // Stays set for the whole download too, so a second tap on a loading message does nothing.
    held->busy = true;
    const auto self = navigation::ownerGuard(this);
    try {
        if (held->playback == Playback::playing) {
            auto pausing = held->player->pause();
            co_await std::move(pausing);
            if (self) {
                held->playback = Playback::paused;
                releasePlayingKey(key);
                Q_EMIT tileChanged(key);
            }
        } else if (held->playback == Playback::paused) {
            // Set before the resume, so that onPlayingKeyChanged stops any other voice here before
            // this one sounds.
            m_container.set(imChatPlayingAudioKeyProvider, key);
            auto resuming = held->player->resume();
            co_await std::move(resuming);
            if (self) {
                held->playback = Playback::playing;
                held->listening = true;
                Q_EMIT tileChanged(key);
            }
        } else {
            auto playing = playFromStart(key, url);
            co_await std::move(playing);
        }
    } catch (const std::exception &) {
        // A pause or resume that the player refused: back to the start, like a failed playback.
        if (self) {
            resetToStart(*held, true);
            releasePlayingKey(key);
            Q_EMIT failed(QStringLiteral("无法播放该语音"));
        }
    }
    // Reached by the early returns of playFromStart as well. It touches only the held state, so it
    // needs no check of `self`.
    held->busy = false;
}

QCoro::Task<> ImVoicePlayback::playFromStart(QString key, QString url)
{
    std::shared_ptr<Voice> held = m_voices.value(key);
    const auto self = navigation::ownerGuard(this);
    // Claimed before the download: other voices stop at once, and a tap on another message during
    // the wait shows up as a changed key.
    m_container.set(imChatPlayingAudioKeyProvider, key);
    const auto stillWanted = [&] {
        // `self` comes first, because m_container is reached through this object.
        return self && m_container.read(imChatPlayingAudioKeyProvider) == key;
    };
    try {
        if (!held->player) {
            platform::AudioPlaybackPlugin *service = m_container.read(platform::audioPlaybackPluginProvider);
            if (!service)
                throw std::runtime_error("no audio playback service");
            held->player = service->createPlayer();
            const auto owner = navigation::ownerGuard(this);
            // A raw pointer on purpose: the voice owns the player and the player holds these
            // callbacks, so a shared_ptr here would form a cycle and neither would be freed.
            Voice *raw = held.get();
            held->player->setCallbacks({
                .positionChanged =
                    [owner, raw](qint64 positionMs) {
                        if (owner && raw->listening) {
                            raw->positionMs = positionMs;
                            Q_EMIT owner->tileChanged(raw->key);
                        }
                    },
                .durationChanged =
                    [owner, raw](qint64 durationMs) {
                        // A duration of 0 or less is ignored, so it cannot wipe out one already
                        // known.
                        if (owner && durationMs > 0) {
                            raw->durationMs = durationMs;
                            Q_EMIT owner->tileChanged(raw->key);
                        }
                    },
                .stateChanged = {},
                .completed =
                    [owner, raw] {
                        if (!owner)
                            return;
                        raw->listening = false;
                        raw->positionMs = 0;
                        raw->playback = Playback::completed;
                        owner->releasePlayingKey(raw->key);
                        Q_EMIT owner->tileChanged(raw->key);
                    },
            });
        } else {
            // A replay reuses the player and its callbacks, so what it had is stopped before new
            // bytes are given to it.
            auto stopping = held->player->stop();
            co_await std::move(stopping);
            if (!self)
                co_return;
        }
        held->listening = false;

        std::shared_ptr<network::HttpClient> client = m_container.read(network::httpClientProvider);
        network::HttpRequest request;
        request.pathOrUrl = url;
        request.responseType = network::ResponseType::bytes;
        request.maxResponseBytes = kImMaxVoiceMessageBytes;
        auto downloading = client->send(std::move(request));
        const network::HttpResponse response = co_await std::move(downloading);
        // Another voice message was started meanwhile: this one gives way without a word.
        if (!stillWanted())
            co_return;
        // Joins the failure path below: the tile is reset, the key released and a notice shown.
        if (response.body.isEmpty())
            throw std::runtime_error("empty audio body");

        auto starting = held->player->playBytes(response.body, imVoiceMimeTypeForUrl(url));
        co_await std::move(starting);
        if (!self)
            co_return;
        // Checked again, as another message may have taken the key while the player was starting.
        // onPlayingKeyChanged passed this one over, since it was not yet marked as playing, so the
        // stop has to happen here.
        if (!stillWanted()) {
            async::fireAndForget(held->player->stop(), "im_voice");
            co_return;
        }
        // The player may not know the length yet; then the earlier value stays until
        // durationChanged brings one.
        if (const auto duration = held->player->durationMs(); duration && *duration > 0)
            held->durationMs = *duration;
        held->playback = Playback::playing;
        held->listening = true;
        held->positionMs = 0;
        Q_EMIT tileChanged(key);
    } catch (const std::exception &) {
        if (self) {
            // The player is not told to stop: it may not even exist when the failure came from
            // creating it.
            resetToStart(*held, false);
            releasePlayingKey(key);
            Q_EMIT failed(playbackFailureText(std::current_exception()));
        }
    }
}

} // namespace velmora::im

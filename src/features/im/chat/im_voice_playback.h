#pragma once

// Playback of the conversation's voice messages. A tap on a voice message downloads the recording
// through the shared HTTP client (the bearer goes only to the service's origin) and plays it from memory
// through the audio playback service; a second tap pauses it and a third resumes it without a new
// download. One voice message plays at a time in the whole client: starting one sets
// imChatPlayingAudioKeyProvider, and every other voice message, in this chat or another, stops and goes
// back to its start. The list's tiles paint tileState(); nothing here draws.

#include "features/im/widgets/im_audio_message_tile.h"

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

namespace velmora::im {

// The MIME type a downloaded voice message is decoded as, from its lower-cased URL: ".mp3" audio/mpeg,
// ".wav" audio/wav, ".aac" audio/aac, ".ogg" or ".opus" audio/ogg, anything else audio/mp4.
QString imVoiceMimeTypeForUrl(const QString &url);

// The largest voice message that is downloaded; a larger one fails as it arrives.
inline constexpr qint64 kImMaxVoiceMessageBytes = 32LL * 1024 * 1024;

class ImVoicePlayback : public QObject
{
    Q_OBJECT
public:
    explicit ImVoicePlayback(state::ProviderContainer &container, QObject *parent = nullptr);
    ~ImVoicePlayback() override;

    // What the tile of the voice message `key` shows; idle at its start for one never tapped.
    ImAudioTileState tileState(const QString &key) const;

    // The tile's tap: play from the start, pause, or resume. Ignored while an earlier tap on the same
    // message is still being handled (its download, say). Completes when the tap has been handled.
    QCoro::Task<> toggle(QString key, QString url);

Q_SIGNALS:
    // The tile of `key` shows something else now.
    void tileChanged(const QString &key);
    // A download or playback failed: the notice to show ("网络错误", the transport's message, or
    // "无法播放该语音").
    void failed(const QString &text);

private:
    struct Voice;

    Voice &voice(const QString &key);
    void onPlayingKeyChanged(const std::optional<QString> &key);
    void resetToStart(Voice &voice, bool stopPlayer);
    void releasePlayingKey(const QString &key);
    QCoro::Task<> playFromStart(QString key, QString url);

    state::ProviderContainer &m_container;
    QHash<QString, std::shared_ptr<Voice>> m_voices;
    state::Subscription m_playingKey;
};

} // namespace velmora::im

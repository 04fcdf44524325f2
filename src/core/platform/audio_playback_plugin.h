#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmora::platform {

enum class AudioPlayerState { stopped, playing, paused, completed };

// One audio player of the native side. Plain callbacks instead of signals: the player is made in the host
// and used from the module. Operations that fail throw PlatformException (core/platform/platform_exception.h).
class AudioPlayer
{
public:
    struct Callbacks
    {
        std::function<void(qint64 positionMs)> positionChanged;
        std::function<void(qint64 durationMs)> durationChanged;
        std::function<void(AudioPlayerState state)> stateChanged;
        std::function<void()> completed;
    };

    virtual ~AudioPlayer() = default;

    // Replaces the callbacks; they are called on the GUI thread and never after the player is destroyed.
    virtual void setCallbacks(Callbacks callbacks) = 0;

    // Plays the application asset at `assetPath`, relative to the assets folder (for example
    // "wav/notice.wav"); completes once playback has started.
    virtual QCoro::Task<void> playAsset(QString assetPath) = 0;
    // Plays `bytes` held in memory, decoded as `mimeType` (for example "audio/mpeg"); completes once
    // playback has started.
    virtual QCoro::Task<void> playBytes(QByteArray bytes, QString mimeType) = 0;

    virtual QCoro::Task<void> pause() = 0;
    virtual QCoro::Task<void> resume() = 0;
    virtual QCoro::Task<void> stop() = 0;

    virtual AudioPlayerState state() const = 0;
    // The length of what is loaded, once known.
    virtual std::optional<qint64> durationMs() const = 0;
    virtual qint64 positionMs() const = 0;
};

// Audio playback of the desktop: players for assets and in-memory buffers, and the system's alert sound,
// which callers play when a player fails.
class AudioPlaybackPlugin
{
public:
    virtual ~AudioPlaybackPlugin() = default;

    virtual std::unique_ptr<AudioPlayer> createPlayer() = 0;
    virtual void playSystemAlertSound() = 0;
};

} // namespace velmora::platform

#define VelmoraAudioPlaybackPlugin_iid "app.velmora.platform.AudioPlaybackPlugin/1"
Q_DECLARE_INTERFACE(velmora::platform::AudioPlaybackPlugin, VelmoraAudioPlaybackPlugin_iid)

/*
 * Plays one sound per player object, from a file in the assets folder or from bytes in memory, and
 * turns Qt's separate playback-state, media-status and error signals into one state and one start
 * result. Both play calls clear the previous source, set the new one and then wait in start()
 * until a signal handler reports that playback runs or failed. That answer travels through a small
 * waiter object, shared between the handlers and the suspended coroutine, which can outlive the
 * player. The service itself holds the options, creates the players and supplies the path and
 * format helpers they use.
 */
#include "plugins/audio_playback/audio_playback_service.h"

#include "core/platform/platform_exception.h"

#include <QApplication>
#include <QAudioOutput>
#include <QBuffer>
#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>

namespace velmora::plugins {

namespace {

using platform::AudioPlayerState;
using platform::PlatformException;

// Reports the outcome of one start: playing, or the player's error.
class StartWaiter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The first answer wins. A start can be reported by the state handler, the status handler and
    // start() itself, and an error may follow, but the awaiting coroutine must get one result.
    void finish(bool started, const QString &error)
    {
        if (m_done)
            return;
        m_done = true;
        Q_EMIT done(started, error);
    }

Q_SIGNALS:
    void done(bool started, QString error);

private:
    bool m_done = false;
};

// Wraps one QMediaPlayer. Its signal handlers feed both the callbacks and the pending start, so
// m_state changes only through setState(), which also drops repeated states.
class MediaAudioPlayer : public platform::AudioPlayer
{
public:
    MediaAudioPlayer(const QString &assetsDirectory, const std::optional<QAudioDevice> &device)
        : m_assetsDirectory(assetsDirectory)
    {
        // Without an output device (a machine without sound card) the player gets no audio output:
        // Qt 6.4's FFmpeg backend crashes rendering into a null device, while the media still loads,
        // plays and reports its length.
        const QAudioDevice output = device ? *device : QMediaDevices::defaultAudioOutput();
        // Without an output m_output stays null and the player runs silently; otherwise the output
        // is a child of the player and is deleted with it.
        if (!output.isNull()) {
            m_output = new QAudioOutput(output, &m_player);
            m_player.setAudioOutput(m_output);
        }
        QObject::connect(&m_player, &QMediaPlayer::positionChanged, &m_player, [this](qint64 position) {
            if (m_callbacks.positionChanged)
                m_callbacks.positionChanged(position);
        });
        QObject::connect(&m_player, &QMediaPlayer::durationChanged, &m_player, [this](qint64 duration) {
            if (m_callbacks.durationChanged)
                m_callbacks.durationChanged(duration);
        });
        QObject::connect(&m_player, &QMediaPlayer::playbackStateChanged, &m_player,
                         [this](QMediaPlayer::PlaybackState state) {
                             reportStartIfPlaying();
                             // The end of the media and the stop that goes with it arrive as two
                             // signals. If the end came first, m_state is already completed and
                             // the following StoppedState must not turn it into stopped; if the
                             // stop came first, the status handler moves stopped on to completed.
                             setState(state == QMediaPlayer::PlayingState  ? AudioPlayerState::playing
                                      : state == QMediaPlayer::PausedState ? AudioPlayerState::paused
                                      : m_state == AudioPlayerState::completed ? AudioPlayerState::completed
                                                                               : AudioPlayerState::stopped);
                         });
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, &m_player,
                         [this](QMediaPlayer::MediaStatus status) {
                             reportStartIfPlaying();
                             if (status == QMediaPlayer::EndOfMedia) {
                                 // The state changes before the callback runs, so a listener that
                                 // asks for state() inside it reads completed.
                                 setState(AudioPlayerState::completed);
                                 if (m_callbacks.completed)
                                     m_callbacks.completed();
                             } else if (status == QMediaPlayer::InvalidMedia && m_waiter) {
                                 // Unusable media ends a pending start here; whichever of this and
                                 // errorOccurred comes first supplies the error text.
                                 m_waiter->finish(false, QStringLiteral("invalid media"));
                             }
                         });
        QObject::connect(&m_player, &QMediaPlayer::errorOccurred, &m_player,
                         [this](QMediaPlayer::Error, const QString &message) {
                             if (m_waiter)
                                 m_waiter->finish(false, message);
                         });
    }

    ~MediaAudioPlayer() override
    {
        *m_alive = false;
        // Callbacks go first, so the owner is not called back while the pending start is being
        // failed. m_alive is already false by then, which tells the resumed coroutine to leave the
        // members alone.
        m_callbacks = {};
        if (m_waiter)
            m_waiter->finish(false, QStringLiteral("player disposed"));
    }

    void setCallbacks(Callbacks callbacks) override { m_callbacks = std::move(callbacks); }

    QCoro::Task<void> playAsset(QString assetPath) override
    {
        // The path is checked before resetSource(), so a missing or rejected asset throws and
        // leaves the current playback untouched.
        const QString file = AudioPlaybackService::assetFilePath(m_assetsDirectory, assetPath);
        if (file.isEmpty() || !QFileInfo(file).isFile())
            throw PlatformException(QStringLiteral("asset-not-found"), assetPath);
        resetSource();
        m_player.setSource(QUrl::fromLocalFile(file));
        co_await start();
    }

    QCoro::Task<void> playBytes(QByteArray bytes, QString mimeType) override
    {
        if (bytes.isEmpty())
            throw PlatformException(QStringLiteral("empty-buffer"), mimeType);
        // The old source has to be let go first, because this also deletes the buffer that
        // m_buffer is about to replace.
        resetSource();
        m_buffer = new QBuffer(&m_player);
        // QBuffer takes new data only while it is closed, so setData() comes before open().
        m_buffer->setData(bytes);
        m_buffer->open(QIODevice::ReadOnly);
        // The URL names no real file; only its suffix matters, as a format hint. For "audio/mpeg"
        // it is "buffer.mp3".
        m_player.setSourceDevice(m_buffer,
                                 QUrl(QStringLiteral("buffer.") + AudioPlaybackService::suffixForMimeType(mimeType)));
        co_await start();
    }

    QCoro::Task<void> pause() override
    {
        m_player.pause();
        co_return;
    }

    QCoro::Task<void> resume() override
    {
        // Only a paused player goes on. A stopped or completed one stays as it is, since play()
        // would start it from the beginning.
        if (m_player.playbackState() == QMediaPlayer::PausedState)
            m_player.play();
        co_return;
    }

    QCoro::Task<void> stop() override
    {
        m_player.stop();
        // Set explicitly, because a player that ran to its end is already stopped and sends no
        // further signal: completed would otherwise remain after stop().
        setState(AudioPlayerState::stopped);
        co_return;
    }

    AudioPlayerState state() const override { return m_state; }

    std::optional<qint64> durationMs() const override
    {
        const qint64 duration = m_player.duration();
        // Qt reports 0 while the length is unknown, so 0 becomes no value and 2500 is returned as
        // 2500.
        return duration > 0 ? std::optional<qint64>(duration) : std::nullopt;
    }

    qint64 positionMs() const override { return m_player.position(); }

private:
    // Stops and detaches the player before deleting the buffer, since the player reads from that
    // buffer as long as it is the source. After this m_buffer is null and the state is stopped,
    // even when the previous media had completed.
    void resetSource()
    {
        m_player.stop();
        m_player.setSource(QUrl());
        delete m_buffer;
        m_buffer = nullptr;
        setState(AudioPlayerState::stopped);
    }

    // Starts the source that was just set and completes once it really plays. The caller must have
    // set the source before; a start still waiting from an earlier call is failed first, so at
    // most one waiter is current.
    QCoro::Task<void> start()
    {
        if (m_waiter)
            m_waiter->finish(false, QStringLiteral("replaced by a newer play"));
        // The waiter belongs to this coroutine, not to the player, so that its answer still arrives when
        // the player is destroyed while waiting.
        auto *waiter = new StartWaiter;
        m_waiter = waiter;
        // A copy of the shared flag lives in the coroutine frame, so it can still be read after
        // the player object is gone.
        const std::shared_ptr<bool> alive = m_alive;
        auto done = qCoro(waiter, &StartWaiter::done); // listens from here on; play() may answer at once
        m_player.play();
        // Covers a player that is already playing loaded media when play() returns, in case no
        // further signal follows.
        reportStartIfPlaying();
        const auto [started, error] = co_await std::move(done);
        waiter->deleteLater();
        // The order of the tests matters: m_waiter may be read only when the player is alive. The
        // comparison keeps an older start from clearing the waiter of the newer one that replaced
        // it.
        if (*alive && m_waiter == waiter)
            m_waiter = nullptr;
        if (!started)
            throw PlatformException(QStringLiteral("playback-failed"), error);
    }

    // Playback has started once the player plays and its media is loaded (the playing state alone is
    // reported before the media was even read).
    void reportStartIfPlaying()
    {
        if (!m_waiter || m_player.playbackState() != QMediaPlayer::PlayingState)
            return;
        // A play() on unread media gives PlayingState with LoadingMedia, which does nothing here;
        // the later change to LoadedMedia or a buffering status calls this again and finishes the
        // start.
        const QMediaPlayer::MediaStatus status = m_player.mediaStatus();
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferingMedia
            || status == QMediaPlayer::BufferedMedia)
            m_waiter->finish(true, {});
    }

    void setState(AudioPlayerState state)
    {
        if (m_state == state)
            return;
        m_state = state;
        if (m_callbacks.stateChanged)
            m_callbacks.stateChanged(state);
    }

    QString m_assetsDirectory;
    QMediaPlayer m_player;
    QAudioOutput *m_output = nullptr;
    QBuffer *m_buffer = nullptr;
    // A QPointer, so it turns null by itself when the waiter is deleted; the handlers test it
    // before each use.
    QPointer<StartWaiter> m_waiter;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    Callbacks m_callbacks;
    AudioPlayerState m_state = AudioPlayerState::stopped;
};

} // namespace

AudioPlaybackService::AudioPlaybackService(QObject *parent, Options options)
    : QObject(parent)
    , m_options(std::move(options))
{
    // The default is worked out once, here, and handed to the players. applicationDirPath() needs
    // the application object, so that must exist before a service without a folder is built.
    if (m_options.assetsDirectory.isEmpty())
        m_options.assetsDirectory = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/vantrel_assets"));
}

std::unique_ptr<platform::AudioPlayer> AudioPlaybackService::createPlayer()
{
    return std::make_unique<MediaAudioPlayer>(m_options.assetsDirectory, m_options.outputDevice);
}

void AudioPlaybackService::playSystemAlertSound()
{
    if (m_options.systemAlertSound)
        m_options.systemAlertSound();
    else
        QApplication::beep();
}

QString AudioPlaybackService::assetFilePath(const QString &assetsDirectory, const QString &assetPath)
{
    // Backslashes are turned and the path is cleaned before the tests, so that inner ".." parts
    // are already resolved: "sounds\a\..\b.mp3" becomes "sounds/b.mp3" and passes, while
    // "sounds/../../b.mp3" becomes "../b.mp3" and gives an empty result. Whether the file exists
    // is left to the caller.
    const QString relative = QDir::cleanPath(QString(assetPath).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (relative.isEmpty() || relative == QLatin1String(".") || QDir::isAbsolutePath(relative)
        || relative == QLatin1String("..") || relative.startsWith(QLatin1String("../")))
        return {};
    return QDir(assetsDirectory).filePath(relative);
}

QString AudioPlaybackService::suffixForMimeType(const QString &mimeType)
{
    // Case and surrounding spaces do not count: " Audio/MPEG " gives "mp3".
    const QString type = mimeType.trimmed().toLower();
    if (type == QLatin1String("audio/mpeg") || type == QLatin1String("audio/mp3"))
        return QStringLiteral("mp3");
    if (type == QLatin1String("audio/wav") || type == QLatin1String("audio/x-wav") || type == QLatin1String("audio/wave"))
        return QStringLiteral("wav");
    if (type == QLatin1String("audio/aac"))
        return QStringLiteral("aac");
    if (type == QLatin1String("audio/ogg") || type == QLatin1String("audio/opus"))
        return QStringLiteral("ogg");
    return QStringLiteral("m4a"); // audio/mp4 and anything unknown
}

} // namespace velmora::plugins

#include "audio_playback_service.moc"

// The header's meta-object code, compiled here instead of in a translation unit of its own.
#include "moc_audio_playback_service.cpp"

/*
 * Plays network video by wrapping QMediaPlayer's signals in an awaitable load. Each initialize
 * call makes a LoadWaiter, and the player's status and error signals settle it; with no waiter
 * present, errors go to the failed callback instead. A newer load or the player's destruction
 * settles a pending waiter as failed, so no caller is left waiting. After the wait, a coroutine
 * must check the shared alive flag before it touches the player, which may be gone.
 */
#include "plugins/video_playback/video_playback_service.h"

#include "core/platform/platform_exception.h"

#include <QAudioOutput>
#include <QCoroSignal>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QVideoWidget>

namespace velmora::plugins {

namespace {

using platform::PlatformException;

// Reports the outcome of one load: ready to play, or the player's error.
class LoadWaiter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The first outcome wins. One load can report several, such as an error followed by
    // InvalidMedia, and later ones are dropped.
    void finish(bool loaded, const QString &error)
    {
        if (m_done)
            return;
        m_done = true;
        Q_EMIT done(loaded, error);
    }

Q_SIGNALS:
    void done(bool loaded, QString error);

private:
    bool m_done = false;
};

class MediaVideoPlayer : public platform::VideoPlayer
{
public:
    explicit MediaVideoPlayer(const std::optional<QAudioDevice> &device)
    {
        // Without an output device the video plays silently (Qt 6.4's FFmpeg backend crashes rendering
        // sound into a null device).
        const QAudioDevice output = device ? *device : QMediaDevices::defaultAudioOutput();
        if (!output.isNull()) {
            m_output = new QAudioOutput(output, &m_player);
            m_player.setAudioOutput(m_output);
        }
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, &m_player,
                         [this](QMediaPlayer::MediaStatus status) {
                             if (!m_waiter)
                                 return;
                             // Any of these three states means the source was opened, so loading
                             // need not wait for a full buffer. Other states, such as
                             // LoadingMedia, leave the waiter pending.
                             if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
                                 || status == QMediaPlayer::BufferingMedia)
                                 m_waiter->finish(true, {});
                             else if (status == QMediaPlayer::InvalidMedia)
                                 m_waiter->finish(false, QStringLiteral("invalid media"));
                         });
        QObject::connect(&m_player, &QMediaPlayer::errorOccurred, &m_player,
                         [this](QMediaPlayer::Error, const QString &message) {
                             if (m_waiter)
                                 m_waiter->finish(false, message);
                             else if (m_callbacks.failed)
                                 m_callbacks.failed(message);
                         });
    }

    // The flag and callbacks are cleared first, so that nothing set off by the following steps
    // reaches the owner or makes a resumed initialize use this object. The view may outlive the
    // player, hence the detaching at the end.
    ~MediaVideoPlayer() override
    {
        *m_alive = false;
        m_callbacks = {};
        if (m_waiter)
            m_waiter->finish(false, QStringLiteral("player disposed"));
        m_player.stop();
        m_player.setVideoOutput(nullptr);
    }

    void setCallbacks(Callbacks callbacks) override { m_callbacks = std::move(callbacks); }

    QWidget *createView(QWidget *parent) override
    {
        // The parent owns the view; the player only draws into it. A second call moves the picture
        // to the newer view.
        auto *view = new QVideoWidget(parent);
        m_player.setVideoOutput(view);
        return view;
    }

    QCoro::Task<void> initialize(QUrl url) override
    {
        const QString scheme = url.scheme().toLower();
        // Checked before anything changes, so a refused URL leaves an earlier load running.
        // toDisplayString keeps a password out of the message.
        if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            throw PlatformException(QStringLiteral("unsupported-url"), url.toDisplayString());
        if (m_waiter)
            m_waiter->finish(false, QStringLiteral("replaced by a newer load"));
        // The waiter belongs to this coroutine, not to the player, so that its answer still arrives when
        // the player is destroyed while waiting.
        auto *waiter = new LoadWaiter;
        m_waiter = waiter;
        const std::shared_ptr<bool> alive = m_alive;
        // Listening starts before setSource, because a status or error may be signalled inside
        // that call.
        auto done = qCoro(waiter, &LoadWaiter::done);
        m_player.setSource(url);
        // Covers a source that is already loaded when setSource returns; if the signal came too,
        // this second finish does nothing.
        if (m_player.mediaStatus() == QMediaPlayer::LoadedMedia)
            waiter->finish(true, {});
        const auto [loaded, error] = co_await std::move(done);
        waiter->deleteLater();
        // The flag is tested first because m_waiter is a member of a possibly destroyed player.
        // The comparison keeps a replaced load from clearing the waiter of the newer one.
        if (*alive && m_waiter == waiter)
            m_waiter = nullptr;
        if (!loaded)
            throw PlatformException(QStringLiteral("video-failed"), error);
    }

    QCoro::Task<void> play() override
    {
        // Returns without waiting for playback to begin; later errors arrive through the failed
        // callback.
        m_player.play();
        co_return;
    }

private:
    QMediaPlayer m_player;
    QAudioOutput *m_output = nullptr;
    QPointer<LoadWaiter> m_waiter;
    Callbacks m_callbacks;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace

VideoPlaybackService::VideoPlaybackService(QObject *parent, Options options)
    : QObject(parent)
    , m_options(std::move(options))
{}

std::unique_ptr<platform::VideoPlayer> VideoPlaybackService::createVideoPlayer()
{
    // The output device is settled when the player is constructed, so a later change of the system
    // default shows only in players made afterwards.
    return std::make_unique<MediaVideoPlayer>(m_options.outputDevice);
}

} // namespace velmora::plugins

#include "video_playback_service.moc"

// The header's meta-object code, compiled here instead of in a translation unit of its own.
#include "moc_video_playback_service.cpp"

/*
 * Records the microphone to an AAC file in two layers: a recorder that keeps the rules of a
 * recording (one at a time, which file belongs to it, when that file is removed) and an engine
 * that drives Qt's capture session. The engine turns the recorder's state and error signals into
 * awaitable calls through a waiter object, so start and stop complete only when the change has
 * really happened. The service joins the layers by giving each recorder an engine from its
 * factory, which callers can replace.
 */
#include "plugins/audio_recording/audio_recording_service.h"

#include "core/platform/platform_exception.h"

#include <QAudioInput>
#include <QCoroSignal>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>

namespace velmora::plugins {

namespace {

using platform::PlatformException;

// Reports when the recorder reached the awaited state or failed; lives until the waiting coroutine ends.
class StateWaiter : public QObject
{
    Q_OBJECT
public:
    // Only the first answer is sent. The signal handler and the check after the action can both
    // see the same state change, and the coroutine waits for one result.
    void finish(bool ok, const QString &error)
    {
        if (m_done)
            return;
        m_done = true;
        Q_EMIT done(ok, error);
    }

Q_SIGNALS:
    void done(bool ok, QString error);

private:
    bool m_done = false;
};

// Drives one QMediaRecorder. A single waiter and m_awaitRecording describe the change being waited
// for, so start() and stop() are meant to run one after the other.
class MediaRecordingEngine : public RecordingEngine
{
public:
    explicit MediaRecordingEngine(std::optional<QAudioDevice> device)
    {
        m_input = new QAudioInput(device ? *device : QMediaDevices::defaultAudioInput(), &m_session);
        m_session.setAudioInput(m_input);
        m_session.setRecorder(&m_recorder);
        QObject::connect(&m_recorder, &QMediaRecorder::recorderStateChanged, &m_recorder,
                         [this](QMediaRecorder::RecorderState state) {
                             if (!m_waiter)
                                 return;
                             // A state counts only if it is the awaited one: while a start waits,
                             // StoppedState is ignored, and while a stop waits, RecordingState is.
                             if ((m_awaitRecording && state == QMediaRecorder::RecordingState)
                                 || (!m_awaitRecording && state == QMediaRecorder::StoppedState))
                                 m_waiter->finish(true, {});
                         });
        QObject::connect(&m_recorder, &QMediaRecorder::errorOccurred, &m_recorder,
                         [this](QMediaRecorder::Error, const QString &message) {
                             if (m_waiter)
                                 m_waiter->finish(false, message);
                         });
    }

    ~MediaRecordingEngine() override
    {
        // Lets a coroutine that still waits end with an exception. After its wait waitFor()
        // touches only its local waiter, and the exception keeps stop() from going on to the
        // recorder, which is gone by then.
        if (m_waiter)
            m_waiter->finish(false, QStringLiteral("recorder disposed"));
    }

    QCoro::Task<void> start(const platform::RecordConfig &config, const QString &path) override
    {
        // A missing microphone is found here and not in the constructor, so an engine can be
        // created on a machine without one.
        if (m_input->device().isNull())
            throw PlatformException(QStringLiteral("no-input-device"), QStringLiteral("no microphone"));
        QMediaFormat format(QMediaFormat::MPEG4);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        m_recorder.setMediaFormat(format);
        m_recorder.setAudioBitRate(config.bitRate);
        m_recorder.setAudioSampleRate(config.sampleRate);
        m_recorder.setAudioChannelCount(config.channels);
        m_recorder.setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
        m_recorder.setOutputLocation(QUrl::fromLocalFile(path));
        // Kept for stop(), which compares it with the place the recorder really wrote to.
        m_path = path;
        co_await waitFor(true, [this] { m_recorder.record(); });
    }

    QCoro::Task<void> stop() override
    {
        // Nothing to wait for: a recorder that is already stopped would send no state change, and
        // the coroutine would hang.
        if (m_recorder.recorderState() == QMediaRecorder::StoppedState)
            co_return;
        co_await waitFor(false, [this] { m_recorder.stop(); });
        // Qt adds the container's own suffix to a location whose suffix it does not know (".m4a" becomes
        // ".m4a.mp4"): the file goes where it was asked for.
        const QString actual = m_recorder.actualLocation().toLocalFile();
        if (!actual.isEmpty() && actual != m_path && QFile::exists(actual)) {
            // QFile::rename() does not overwrite, so a file already at the requested path has to
            // go first. If the rename fails, the recording is deleted too, and Recorder::stop()
            // then finds no file and returns no path.
            QFile::remove(m_path);
            if (!QFile::rename(actual, m_path))
                QFile::remove(actual);
        }
    }

private:
    // Runs `action` and completes when the recorder reaches the recording state (`recording` true)
    // or the stopped state (false); throws "recording-failed" on an error.
    QCoro::Task<void> waitFor(bool recording, std::function<void()> action)
    {
        auto *waiter = new StateWaiter;
        m_waiter = waiter;
        m_awaitRecording = recording;
        // The waiter, the awaited state and the listener are all in place before the action,
        // because the recorder may change state or fail inside the call.
        auto done = qCoro(waiter, &StateWaiter::done);
        action();
        const auto state = m_recorder.recorderState();
        // Looks at the result directly as well, in case no further signal comes. The error is
        // tested first, so a recorder that failed and is therefore stopped does not pass as a
        // successful stop.
        if (m_recorder.error() != QMediaRecorder::NoError)
            waiter->finish(false, m_recorder.errorString());
        else if ((recording && state == QMediaRecorder::RecordingState) || (!recording && state == QMediaRecorder::StoppedState))
            waiter->finish(true, {});
        const auto [ok, error] = co_await std::move(done);
        waiter->deleteLater();
        if (!ok)
            throw PlatformException(QStringLiteral("recording-failed"), error);
    }

    QMediaCaptureSession m_session;
    QAudioInput *m_input = nullptr;
    QMediaRecorder m_recorder;
    QPointer<StateWaiter> m_waiter;
    bool m_awaitRecording = false;
    QString m_path; // where the recording was asked to go
};

// Keeps the state of one recording above the engine. m_path is set only while m_recording is true,
// and m_starting covers the time in which the engine's start is still awaited.
class Recorder : public platform::AudioRecorder
{
public:
    explicit Recorder(std::unique_ptr<RecordingEngine> engine)
        : m_engine(std::move(engine))
    {}

    // Answers yes without asking the system; a missing microphone shows up as an exception from
    // start().
    QCoro::Task<bool> hasPermission() override { co_return true; }

    QCoro::Task<void> start(platform::RecordConfig config, QString path) override
    {
        // Testing m_starting too rejects a second start() that comes while the first is suspended
        // and m_recording is still false.
        if (m_recording || m_starting)
            throw PlatformException(QStringLiteral("already-recording"), path);
        if (path.isEmpty())
            throw PlatformException(QStringLiteral("no-path"), QString());
        m_starting = true;
        try {
            co_await m_engine->start(config, path);
        } catch (...) {
            m_starting = false;
            // A failed start may have left a partial file, so it is removed before the error goes
            // on to the caller. The "already-recording" error is thrown outside this block and so
            // never deletes the file of the running recording.
            QFile::remove(path);
            throw;
        }
        m_starting = false;
        m_recording = true;
        m_path = path;
    }

    QCoro::Task<std::optional<QString>> stop() override
    {
        if (!m_recording)
            co_return std::nullopt;
        // Cleared before the wait, so a second stop() or cancel() in the meantime finds no
        // recording and returns at once.
        m_recording = false;
        const QString path = std::exchange(m_path, QString());
        co_await m_engine->stop();
        if (!QFile::exists(path))
            co_return std::nullopt;
        // The path is returned only when the file is there; otherwise the caller gets no value
        // instead of a name that leads nowhere.
        co_return path;
    }

    QCoro::Task<void> cancel() override
    {
        if (!m_recording)
            co_return;
        m_recording = false;
        const QString path = std::exchange(m_path, QString());
        // The failure is held back so that the file is removed whether or not the engine stopped
        // properly; it is thrown again afterwards.
        std::exception_ptr failure;
        try {
            co_await m_engine->stop();
        } catch (...) {
            failure = std::current_exception();
        }
        QFile::remove(path);
        if (failure)
            std::rethrow_exception(failure);
    }

    bool isRecording() const override { return m_recording; }

private:
    std::unique_ptr<RecordingEngine> m_engine;
    QString m_path;
    bool m_recording = false;
    bool m_starting = false;
};

} // namespace

AudioRecordingService::AudioRecordingService(QObject *parent, EngineFactory engineFactory)
    : QObject(parent)
    , m_engineFactory(engineFactory ? std::move(engineFactory) : EngineFactory([] { return createMediaEngine(); }))
{}

std::unique_ptr<platform::AudioRecorder> AudioRecordingService::createRecorder()
{
    return std::make_unique<Recorder>(m_engineFactory());
}

std::unique_ptr<RecordingEngine> AudioRecordingService::createMediaEngine(std::optional<QAudioDevice> device)
{
    return std::make_unique<MediaRecordingEngine>(std::move(device));
}

} // namespace velmora::plugins

#include "audio_recording_service.moc"

// The header's meta-object code, compiled here instead of in a translation unit of its own.
#include "moc_audio_recording_service.cpp"

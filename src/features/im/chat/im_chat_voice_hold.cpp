/*
 * Runs a press-and-hold recording as a small state machine: press() arms a timer, its timeout asks
 * for permission and starts the recorder, and release() either drops the hold or finishes and
 * sends the recording. The coroutines share m_held, m_phase, m_path and the recorder with press(),
 * release() and dispose(), which can run during any wait. So they keep their own reference to the
 * recorder and their own copy of the path, and test the object and the hold again before they go
 * on.
 */
#include "features/im/chat/im_chat_voice_hold.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/navigation/page.h"
#include "core/platform/platform_exception.h"
#include "core/platform/platform_providers.h"

#include <QDir>
#include <QFile>
#include <QPointer>

#include <cmath>

namespace velmora::im {

namespace {

// Ends a recording and removes its file, whatever the recorder says.
QCoro::Task<> discardRecording(std::shared_ptr<platform::AudioRecorder> recorder, QString path)
{
    // A failed cancel is only logged, so the file is removed either way. The removal waits for the
    // cancel to end, so that the recorder has let go of the file first.
    try {
        auto cancelling = recorder->cancel();
        co_await cancelling;
    } catch (const std::exception &error) {
        log::write(u"im_voice", u"cancel_failed", {{QStringLiteral("error"), error.what()}});
    }
    if (!path.isEmpty())
        QFile::remove(path);
}

} // namespace

ImChatVoiceHold::ImChatVoiceHold(state::ProviderContainer &container, Sender send, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_send(std::move(send))
    , m_armTimer(async::timeSource().createTimer())
{
    m_armTimer->setSingleShot(true);
    connect(m_armTimer.get(), &async::Timer::timeout, this,
            [this] { async::fireAndForget(_voiceArmTimerElapsed(), "im_voice"); });
}

// Covers an owner that never called dispose(); after an earlier call it does nothing.
ImChatVoiceHold::~ImChatVoiceHold()
{
    dispose();
}

// Rounds to whole hundredths first: 1234 ms gives 123.4, then 123, then 1.23 s; 1235 ms gives
// 123.5, then 124, then 1.24 s.
double ImChatVoiceHold::durationSecondsOf(qint64 elapsedMs)
{
    return std::round(double(elapsedMs) / 10.0) / 100.0;
}

QString ImChatVoiceHold::newRecordingPath()
{
    return QDir::tempPath() + QStringLiteral("/im_voice_%1.m4a").arg(async::timeSource().wallUs());
}

void ImChatVoiceHold::setPhase(ImVoiceHoldPhase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

// A press during a recording is ignored, so it cannot start a second one. A repeated press while
// arming starts the delay anew.
void ImChatVoiceHold::press()
{
    if (m_disposed || m_phase == ImVoiceHoldPhase::recording)
        return;
    m_held = true;
    setPhase(ImVoiceHoldPhase::arming);
    m_armTimer->stop();
    m_armTimer->start(kArmDelay);
}

void ImChatVoiceHold::release()
{
    // Cleared before anything else, because a coroutine waiting for the permission or the recorder
    // learns of the release from this flag alone.
    m_held = false;
    m_armTimer->stop();
    if (m_disposed)
        return;
    switch (m_phase) {
    case ImVoiceHoldPhase::arming:
        setPhase(ImVoiceHoldPhase::idle);
        break;
    case ImVoiceHoldPhase::recording:
        async::fireAndForget(_voiceFinishAfterRelease(), "im_voice");
        break;
    case ImVoiceHoldPhase::idle:
        break;
    }
}

// The recorder is made once and kept for later holds until dispose(). Without a recording service
// it throws, and the arming coroutine's catch turns that into a notice.
platform::AudioRecorder *ImChatVoiceHold::_voiceRecorderOrCreate()
{
    if (!m_recorder) {
        platform::AudioRecordingPlugin *service = m_container.read(platform::audioRecordingPluginProvider);
        if (!service)
            throw platform::PlatformException(QStringLiteral("media-unavailable"), QStringLiteral("no audio recording service"));
        m_recorder = service->createRecorder();
    }
    return m_recorder.get();
}

QCoro::Task<> ImChatVoiceHold::_voiceArmTimerElapsed()
{
    if (m_disposed || !m_held || m_phase != ImVoiceHoldPhase::arming)
        co_return;
    const auto self = navigation::ownerGuard(this);
    std::shared_ptr<platform::AudioRecorder> recorder;
    bool granted = false;
    try {
        _voiceRecorderOrCreate();
        // A reference of its own: dispose() may reset m_recorder while this coroutine waits on the
        // recorder.
        recorder = m_recorder;
        auto asking = recorder->hasPermission();
        granted = co_await asking;
    } catch (const std::exception &error) {
        log::write(u"im_voice", u"recorder_unavailable", {{QStringLiteral("error"), error.what()}});
        if (!self || m_disposed)
            co_return;
        if (m_held)
            Q_EMIT notice(QStringLiteral("无法开始录音"));
        setPhase(ImVoiceHoldPhase::idle);
        co_return;
    }
    // The phase needs no change here: release() has already moved it from arming to idle.
    if (!self || m_disposed || !m_held)
        co_return;
    if (!granted) {
        Q_EMIT notice(QStringLiteral("需要麦克风权限才能录音"));
        setPhase(ImVoiceHoldPhase::idle);
        co_return;
    }

    const QString path = newRecordingPath();
    try {
        auto starting = recorder->start(platform::RecordConfig{}, path);
        co_await starting;
    } catch (const std::exception &error) {
        log::write(u"im_voice", u"start_failed", {{QStringLiteral("error"), error.what()}});
        // The recorder may have created the file before it failed.
        QFile::remove(path);
        if (!self || m_disposed)
            co_return;
        Q_EMIT notice(QStringLiteral("无法开始录音"));
        setPhase(ImVoiceHoldPhase::idle);
        co_return;
    }
    if (!self || m_disposed || !m_held) {
        // Left or released while the recorder started: nothing of it stays.
        async::fireAndForget(discardRecording(recorder, path), "im_voice");
        if (self && !m_disposed)
            setPhase(ImVoiceHoldPhase::idle);
        co_return;
    }
    // The clock starts only when the recorder runs, so neither the arming delay nor the start-up
    // counts towards the length.
    m_startedAtMs = async::timeSource().monotonicMs();
    // Set only now: until this point the local `path` owns the clean-up, and dispose() finds no
    // file of this start to remove.
    m_path = path;
    setPhase(ImVoiceHoldPhase::recording);
}

QCoro::Task<> ImChatVoiceHold::_voiceFinishAfterRelease()
{
    // Back to idle before the waits, so the screen leaves the recording state at once.
    setPhase(ImVoiceHoldPhase::idle);
    const std::shared_ptr<platform::AudioRecorder> recorder = m_recorder;
    // Takes the path out of the member, so that a dispose() during the upload does not remove the
    // file being sent.
    const QString path = std::exchange(m_path, QString());
    if (!recorder)
        co_return;
    const qint64 elapsedMs = m_startedAtMs ? async::timeSource().monotonicMs() - *m_startedAtMs : 0;
    m_startedAtMs.reset();
    // 479 ms is discarded and 480 ms is sent. Without a start time the length counts as 0 and is
    // discarded as well.
    if (elapsedMs < kMinimumMs) {
        async::fireAndForget(discardRecording(recorder, path), "im_voice");
        Q_EMIT notice(QStringLiteral("说话时间太短"));
        co_return;
    }

    const auto self = navigation::ownerGuard(this);
    // A copy in this coroutine, so the callable lasts through the wait even if this object is
    // deleted.
    const Sender send = m_send;
    QString file;
    try {
        auto stopping = recorder->stop();
        const std::optional<QString> stopped = co_await stopping;
        file = stopped.value_or(QString());
    } catch (const std::exception &error) {
        log::write(u"im_voice", u"stop_failed", {{QStringLiteral("error"), error.what()}});
    }
    // An empty `file` means that stopping failed or gave no path; there is nothing to send then.
    if (!self || m_disposed || file.isEmpty()) {
        QFile::remove(path);
        if (!file.isEmpty())
            QFile::remove(file);
        co_return;
    }
    auto sending = send(file, durationSecondsOf(elapsedMs));
    const QString failure = co_await sending;
    // Uploaded or not, the recording is not kept: a sent message carries its own copy.
    QFile::remove(file);
    // The recorder may report another path than the one it was asked to use, so both are removed.
    if (path != file)
        QFile::remove(path);
    if (self && !m_disposed && !failure.isEmpty())
        Q_EMIT notice(failure);
}

// A running recording is cancelled before its file goes; otherwise just a leftover file is
// removed. discardRecording() holds its own reference, so the reset below does not pull the
// recorder from under it.
void ImChatVoiceHold::_disposeVoiceRecorder()
{
    m_armTimer->stop();
    const QString path = std::exchange(m_path, QString());
    if (m_recorder && m_recorder->isRecording())
        async::fireAndForget(discardRecording(m_recorder, path), "im_voice");
    else if (!path.isEmpty())
        QFile::remove(path);
    m_recorder.reset();
}

void ImChatVoiceHold::dispose()
{
    if (m_disposed)
        return;
    // Set first, so that coroutines resuming later stop at their checks. The phase is then set
    // directly, without phaseChanged(), because the screen is going away.
    m_disposed = true;
    m_held = false;
    m_startedAtMs.reset();
    _disposeVoiceRecorder();
    m_phase = ImVoiceHoldPhase::idle;
}

} // namespace velmora::im

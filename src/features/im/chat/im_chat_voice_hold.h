#pragma once

// Hold-to-talk of one conversation, without widgets. A hold that outlasts 260 ms starts recording (AAC
// into an .m4a file in the temporary folder); the release ends it and hands the file to `send`,
// unless the recording lasted less than 0.48 s, which is discarded with a notice. The length is taken
// on the monotonic clock, and the recording file is removed once it has been sent or discarded. Every
// wait (the permission, the recorder) is followed by a fresh look at the hold, so a release during
// any of them wins: no recording is left running and nothing is sent for a hold that ended first.

#include "core/platform/audio_recording_plugin.h"
#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::async {
class Timer;
}

namespace velmora::im {

enum class ImVoiceHoldPhase { idle, arming, recording };

class ImChatVoiceHold : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kArmDelay{260};
    static constexpr qint64 kMinimumMs = 480;

    // Sends a finished recording of `seconds`; completes with the notice to show ("" for none).
    using Sender = std::function<QCoro::Task<QString>(QString path, double seconds)>;

    // The recorder comes from the container's audio recording service on first use.
    ImChatVoiceHold(state::ProviderContainer &container, Sender send, QObject *parent = nullptr);
    ~ImChatVoiceHold() override;

    ImVoiceHoldPhase phase() const { return m_phase; }
    bool isHeld() const { return m_held; }

    // The pointer (or the key) went down on the microphone, and came up or was cancelled.
    void press();
    void release();
    // The screen has gone: the arm timer stops, a running recording is cancelled and its file removed,
    // the recorder is let go. Nothing is sent and no notice comes after it.
    void dispose();

    // The length sent for a recording of `elapsedMs`: seconds rounded to two decimals.
    static double durationSecondsOf(qint64 elapsedMs);
    // "<temporary folder>/im_voice_<epoch microseconds>.m4a".
    static QString newRecordingPath();

Q_SIGNALS:
    void phaseChanged();
    void notice(const QString &text);

private:
    void setPhase(ImVoiceHoldPhase phase);
    QCoro::Task<> _voiceArmTimerElapsed();
    QCoro::Task<> _voiceFinishAfterRelease();
    platform::AudioRecorder *_voiceRecorderOrCreate();
    void _disposeVoiceRecorder();
    QCoro::Task<> cancelRecording();

    state::ProviderContainer &m_container;
    Sender m_send;
    ImVoiceHoldPhase m_phase = ImVoiceHoldPhase::idle;
    bool m_held = false;
    bool m_disposed = false;
    std::unique_ptr<async::Timer> m_armTimer;
    std::optional<qint64> m_startedAtMs; // on the monotonic clock
    QString m_path;                      // the file being recorded into
    std::shared_ptr<platform::AudioRecorder> m_recorder;
};

} // namespace velmora::im

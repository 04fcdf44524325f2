#pragma once

#include "core/platform/audio_recording_plugin.h"

#include <QAudioDevice>
#include <QObject>

#include <functional>
#include <memory>

namespace velmora::plugins {

// What actually captures and encodes: Qt Multimedia in the product, a synthetic one in tests (there is no
// microphone on a build machine).
class RecordingEngine
{
public:
    virtual ~RecordingEngine() = default;
    // Starts writing to `path`; completes once recording runs, throws PlatformException when it cannot.
    virtual QCoro::Task<void> start(const platform::RecordConfig &config, const QString &path) = 0;
    // Ends the recording; completes once the file is finished.
    virtual QCoro::Task<void> stop() = 0;
};

// Audio recording: recorders that write AAC (.m4a) files through a RecordingEngine.
class AudioRecordingService : public QObject, public platform::AudioRecordingPlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::AudioRecordingPlugin)
public:
    using EngineFactory = std::function<std::unique_ptr<RecordingEngine>()>;

    // `engineFactory` empty: Qt Multimedia on the system's default microphone.
    explicit AudioRecordingService(QObject *parent = nullptr, EngineFactory engineFactory = {});

    std::unique_ptr<platform::AudioRecorder> createRecorder() override;

    // The Qt Multimedia engine on `device` (none: the system's default input).
    static std::unique_ptr<RecordingEngine> createMediaEngine(std::optional<QAudioDevice> device = std::nullopt);

private:
    EngineFactory m_engineFactory;
};

} // namespace velmora::plugins

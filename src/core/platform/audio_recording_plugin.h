#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace velmora::platform {

// How a recording is encoded. The defaults are the voice message settings.
struct RecordConfig
{
    enum class Encoder { aacLc };
    Encoder encoder = Encoder::aacLc;
    int bitRate = 128000;
    int sampleRate = 44100;
    int channels = 1;
    bool autoGain = false;
    bool echoCancel = false;
    bool noiseSuppress = false;
};

// One audio recorder of the native side. Failures throw PlatformException.
class AudioRecorder
{
public:
    virtual ~AudioRecorder() = default;

    // Whether the microphone may be used (asks the user where the system requires it).
    virtual QCoro::Task<bool> hasPermission() = 0;
    // Starts recording into the file at `path` (an .m4a file for AAC); completes once recording runs.
    virtual QCoro::Task<void> start(RecordConfig config, QString path) = 0;
    // Ends the recording and gives the path of the finished file, or none when nothing was recorded.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Ends the recording and deletes its file.
    virtual QCoro::Task<void> cancel() = 0;
    virtual bool isRecording() const = 0;
};

class AudioRecordingPlugin
{
public:
    virtual ~AudioRecordingPlugin() = default;

    virtual std::unique_ptr<AudioRecorder> createRecorder() = 0;
};

} // namespace velmora::platform

#define VelmoraAudioRecordingPlugin_iid "app.velmora.platform.AudioRecordingPlugin/1"
Q_DECLARE_INTERFACE(velmora::platform::AudioRecordingPlugin, VelmoraAudioRecordingPlugin_iid)

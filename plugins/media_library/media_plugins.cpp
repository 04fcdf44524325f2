// The root object of the media library (data/plugins/media.so), which the host opens with QPluginLoader
// on the first use of audio playback, video playback or audio recording. It gives the three services
// through their interfaces.

#include "core/platform/audio_playback_plugin.h"
#include "core/platform/audio_recording_plugin.h"
#include "core/platform/video_playback_plugin.h"
#include "plugins/audio_playback/audio_playback_service.h"
#include "plugins/audio_recording/audio_recording_service.h"
#include "plugins/video_playback/video_playback_service.h"

#include <QObject>

namespace velmora::plugins {

class MediaPlugins : public QObject,
                     public platform::AudioPlaybackPlugin,
                     public platform::AudioRecordingPlugin,
                     public platform::VideoPlaybackPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "app.velmora.MediaPlugins/1")
    Q_INTERFACES(velmora::platform::AudioPlaybackPlugin velmora::platform::AudioRecordingPlugin
                     velmora::platform::VideoPlaybackPlugin)
public:
    std::unique_ptr<platform::AudioPlayer> createPlayer() override { return m_playback.createPlayer(); }
    void playSystemAlertSound() override { m_playback.playSystemAlertSound(); }
    std::unique_ptr<platform::AudioRecorder> createRecorder() override { return m_recording.createRecorder(); }
    std::unique_ptr<platform::VideoPlayer> createVideoPlayer() override { return m_video.createVideoPlayer(); }

private:
    // Defaults: assets from data/vantrel_assets beside the executable, the system's default devices and
    // the window system's bell.
    AudioPlaybackService m_playback;
    AudioRecordingService m_recording;
    VideoPlaybackService m_video;
};

} // namespace velmora::plugins

#include "media_plugins.moc"

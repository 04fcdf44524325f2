#pragma once

#include "core/platform/audio_playback_plugin.h"
#include "core/platform/audio_recording_plugin.h"
#include "core/platform/video_playback_plugin.h"

#include <QObject>

#include <functional>
#include <memory>

namespace velmora::host {

class MediaLibrary;

// The audio playback service that velmorax registers, which gives video players too: it opens the media
// library on the first call and forwards every call to it. Without the library, createPlayer() and
// createVideoPlayer() throw the library's PlatformException and the system alert sound falls back to the
// window system's bell.
class DeferredAudioPlaybackService : public QObject,
                                     public platform::AudioPlaybackPlugin,
                                     public platform::VideoPlaybackPlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::AudioPlaybackPlugin velmora::platform::VideoPlaybackPlugin)
public:
    // `fallbackAlertSound` empty: QApplication::beep().
    DeferredAudioPlaybackService(std::shared_ptr<MediaLibrary> library, QObject *parent = nullptr,
                                 std::function<void()> fallbackAlertSound = {});

    std::unique_ptr<platform::AudioPlayer> createPlayer() override;
    void playSystemAlertSound() override;
    std::unique_ptr<platform::VideoPlayer> createVideoPlayer() override;

private:
    std::shared_ptr<MediaLibrary> m_library;
    std::function<void()> m_fallbackAlertSound;
};

// The audio recording service that velmorax registers: it opens the media library on the first call and
// forwards to it. Without the library, createRecorder() throws the library's PlatformException.
class DeferredAudioRecordingService : public QObject, public platform::AudioRecordingPlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::AudioRecordingPlugin)
public:
    explicit DeferredAudioRecordingService(std::shared_ptr<MediaLibrary> library, QObject *parent = nullptr);

    std::unique_ptr<platform::AudioRecorder> createRecorder() override;

private:
    std::shared_ptr<MediaLibrary> m_library;
};

} // namespace velmora::host

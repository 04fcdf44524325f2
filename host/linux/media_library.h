#pragma once

#include <QPluginLoader>
#include <QString>

namespace velmora::platform {
class AudioPlaybackPlugin;
class AudioRecordingPlugin;
class VideoPlaybackPlugin;
} // namespace velmora::platform

namespace velmora::host {

// The media library (data/plugins/media.so): audio playback, video playback and audio recording on Qt Multimedia, kept
// out of velmorax so that starting the client maps neither Qt Multimedia nor its audio and codec
// libraries. It is opened on the first call that needs a service of it and stays loaded for the rest of
// the process (players and recorders run its code).
class MediaLibrary
{
public:
    explicit MediaLibrary(QString path);

    // The services of the library, opening it first if needed. When it cannot be opened or lacks a
    // service, they throw platform::PlatformException with code kUnavailableCode; the failure is logged
    // once and kept, later calls throw it again without trying anew.
    platform::AudioPlaybackPlugin &playback();
    platform::AudioRecordingPlugin &recording();
    platform::VideoPlaybackPlugin &video();

    // Whether an attempt to open the library was made (successful or not).
    bool openAttempted() const { return m_attempted; }
    const QString &path() const { return m_path; }

    static constexpr const char *kUnavailableCode = "media-unavailable";

private:
    void open();
    [[noreturn]] void throwFailure() const;

    QString m_path;
    QPluginLoader m_loader;
    bool m_attempted = false;
    QString m_failure;
    platform::AudioPlaybackPlugin *m_playback = nullptr;
    platform::AudioRecordingPlugin *m_recording = nullptr;
    platform::VideoPlaybackPlugin *m_video = nullptr;
};

} // namespace velmora::host

/*
 * Opens a Qt plug-in on demand and hands out the three service interfaces that its root object
 * implements. The accessors share one path: call open(), check the pointer they need, then return
 * it or throw. open() does its work once and ends in one of two states: all three pointers set, or
 * all three null with m_failure filled for throwFailure().
 */
#include "linux/media_library.h"

#include "core/log/log.h"
#include "core/platform/audio_playback_plugin.h"
#include "core/platform/audio_recording_plugin.h"
#include "core/platform/platform_exception.h"
#include "core/platform/video_playback_plugin.h"

namespace velmora::host {

MediaLibrary::MediaLibrary(QString path)
    : m_path(std::move(path))
{}

platform::AudioPlaybackPlugin &MediaLibrary::playback()
{
    open();
    if (!m_playback)
        throwFailure();
    return *m_playback;
}

platform::AudioRecordingPlugin &MediaLibrary::recording()
{
    open();
    if (!m_recording)
        throwFailure();
    return *m_recording;
}

platform::VideoPlaybackPlugin &MediaLibrary::video()
{
    open();
    if (!m_video)
        throwFailure();
    return *m_video;
}

void MediaLibrary::open()
{
    if (m_attempted)
        return;
    // Set before the load, so a failed attempt counts too and later calls keep its result.
    m_attempted = true;
    m_loader.setFileName(m_path);
    QObject *root = m_loader.instance();
    if (!root) {
        m_failure = QStringLiteral("cannot open %1: %2").arg(m_path, m_loader.errorString());
    } else {
        auto *playback = qobject_cast<platform::AudioPlaybackPlugin *>(root);
        auto *recording = qobject_cast<platform::AudioRecordingPlugin *>(root);
        auto *video = qobject_cast<platform::VideoPlaybackPlugin *>(root);
        // All or nothing: a root object with two of the three interfaces leaves every pointer
        // null, so the services it does have are refused as well.
        if (playback && recording && video) {
            m_playback = playback;
            m_recording = recording;
            m_video = video;
            return;
        }
        // Some other Qt plug-in in its place; it stays loaded (the loader keeps plug-ins), but unused.
        m_failure = QStringLiteral("%1 provides no audio playback, video playback and recording").arg(m_path);
    }
    log::write(u"media", u"libraryUnavailable", {{QStringLiteral("reason"), m_failure}});
}

void MediaLibrary::throwFailure() const
{
    throw platform::PlatformException(QString::fromLatin1(kUnavailableCode), m_failure);
}

} // namespace velmora::host

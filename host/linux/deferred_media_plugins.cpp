/*
 * Hands out players, recorders and the alert sound by asking the shared MediaLibrary at call time,
 * so constructing a service only stores what it is given. The creating calls let a failure to open
 * the library reach their caller, while the alert sound catches it and falls back. The library
 * pointer is used unchecked and must not be null.
 */
#include "linux/deferred_media_plugins.h"

#include "core/platform/platform_exception.h"
#include "linux/media_library.h"

#include <QApplication>

namespace velmora::host {

DeferredAudioPlaybackService::DeferredAudioPlaybackService(std::shared_ptr<MediaLibrary> library, QObject *parent,
                                                           std::function<void()> fallbackAlertSound)
    : QObject(parent)
    , m_library(std::move(library))
    , m_fallbackAlertSound(std::move(fallbackAlertSound))
{}

std::unique_ptr<platform::AudioPlayer> DeferredAudioPlaybackService::createPlayer()
{
    return m_library->playback().createPlayer();
}

std::unique_ptr<platform::VideoPlayer> DeferredAudioPlaybackService::createVideoPlayer()
{
    return m_library->video().createVideoPlayer();
}

void DeferredAudioPlaybackService::playSystemAlertSound()
{
    platform::AudioPlaybackPlugin *playback = nullptr;
    // Only the lookup is guarded: an exception from playing the sound itself would still reach the
    // caller and would not trigger the fallback.
    try {
        playback = &m_library->playback();
    } catch (const platform::PlatformException &) {
        // The library logged why it could not be opened; the bell needs no Qt Multimedia.
    }
    if (playback)
        playback->playSystemAlertSound();
    else if (m_fallbackAlertSound)
        m_fallbackAlertSound();
    else
        QApplication::beep();
}

DeferredAudioRecordingService::DeferredAudioRecordingService(std::shared_ptr<MediaLibrary> library, QObject *parent)
    : QObject(parent)
    , m_library(std::move(library))
{}

std::unique_ptr<platform::AudioRecorder> DeferredAudioRecordingService::createRecorder()
{
    return m_library->recording().createRecorder();
}

} // namespace velmora::host

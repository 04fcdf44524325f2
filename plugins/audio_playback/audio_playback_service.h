#pragma once

#include "core/platform/audio_playback_plugin.h"

#include <QAudioDevice>
#include <QObject>

#include <functional>

namespace velmora::plugins {

// Audio playback on Qt Multimedia. Players play application assets (from the assets folder) and
// in-memory buffers; the system alert sound is the window system's bell.
class AudioPlaybackService : public QObject, public platform::AudioPlaybackPlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::AudioPlaybackPlugin)
public:
    struct Options
    {
        QString assetsDirectory;                    // empty: data/vantrel_assets beside the executable
        std::optional<QAudioDevice> outputDevice;   // none: the system's default output
        std::function<void()> systemAlertSound;     // empty: QApplication::beep()
    };

    explicit AudioPlaybackService(QObject *parent = nullptr, Options options = {});

    std::unique_ptr<platform::AudioPlayer> createPlayer() override;
    void playSystemAlertSound() override;

    // The file of asset `assetPath`, or an empty text when the path leaves the assets folder.
    static QString assetFilePath(const QString &assetsDirectory, const QString &assetPath);
    // The file name suffix that tells the decoder the format of a buffer of `mimeType`.
    static QString suffixForMimeType(const QString &mimeType);

private:
    Options m_options;
};

} // namespace velmora::plugins

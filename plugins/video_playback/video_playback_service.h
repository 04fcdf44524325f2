#pragma once

#include "core/platform/video_playback_plugin.h"

#include <QAudioDevice>
#include <QObject>

#include <optional>

namespace velmora::plugins {

// Video playback on Qt Multimedia: a QMediaPlayer streaming an http or https URL into a QVideoWidget,
// its sound into the default output (none on a machine without one).
class VideoPlaybackService : public QObject, public platform::VideoPlaybackPlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::VideoPlaybackPlugin)
public:
    struct Options
    {
        std::optional<QAudioDevice> outputDevice; // none: the system's default output
    };

    explicit VideoPlaybackService(QObject *parent = nullptr, Options options = {});

    std::unique_ptr<platform::VideoPlayer> createVideoPlayer() override;

private:
    Options m_options;
};

} // namespace velmora::plugins

/*
 * Builds the settings either from environment variables or as a fixed synthetic set; an unset or
 * unrecognised value leaves the default declared in the header.
 */
#include "plugins/webrtc/media_settings.h"

#include <QByteArray>
#include <QtGlobal>

namespace velmora::plugins {

MediaSettings MediaSettings::fromEnvironment()
{
    MediaSettings settings;
    if (qgetenv("VELMORA_CAMERA") == "test-pattern")
        settings.camera = Camera::testPattern;
    const QByteArray microphone = qgetenv("VELMORA_MICROPHONE");
    if (microphone == "sine")
        settings.microphone = Microphone::sine;
    else if (microphone == "silence")
        settings.microphone = Microphone::silence;
    bool pitchRead = false;
    const int pitch = qEnvironmentVariableIntValue("VELMORA_MICROPHONE_PITCH", &pitchRead);
    // Text that is no number, or a pitch out of range, is ignored and not clamped: 4000 is taken,
    // 4001 keeps 440.
    if (pitchRead && pitch >= 100 && pitch <= 4000)
        settings.tonePitchHz = pitch;
    settings.loopbackOnly = qgetenv("VELMORA_WEBRTC_LOOPBACK_ONLY") == "1";
    return settings;
}

MediaSettings MediaSettings::synthetic()
{
    return {.camera = Camera::testPattern, .microphone = Microphone::sine, .loopbackOnly = true};
}

} // namespace velmora::plugins

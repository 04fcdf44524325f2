#pragma once

// Which devices and networks the WebRTC engine uses. The host reads them from the environment; tests
// set them directly. Internal to the plug-in.

namespace velmora::plugins {

struct MediaSettings
{
    // The camera, or a moving test pattern (four coloured quadrants above a moving bar).
    enum class Camera { system, testPattern };
    // The microphone, or a 440 Hz sine tone, or silence. The synthetic ones also play remote audio into
    // nothing, at the pace of a real device.
    enum class Microphone { system, sine, silence };

    Camera camera = Camera::system;
    Microphone microphone = Microphone::system;
    // The sine tone's pitch. Clients in one call need pitches of their own: each one's echo canceller takes
    // a tone it also plays for an echo and removes it from what it sends.
    int tonePitchHz = 440;
    // Gathers ICE candidates on the loopback interface only (libwebrtc ignores it by default).
    bool loopbackOnly = false;

    // VELMORA_CAMERA=test-pattern, VELMORA_MICROPHONE=sine|silence, VELMORA_MICROPHONE_PITCH=<Hz> (100 to
    // 4000), VELMORA_WEBRTC_LOOPBACK_ONLY=1.
    static MediaSettings fromEnvironment();
    // Test pattern, sine tone, loopback only.
    static MediaSettings synthetic();
};

} // namespace velmora::plugins

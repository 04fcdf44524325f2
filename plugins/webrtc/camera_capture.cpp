/*
 * Picks a camera, chooses a capture format, and pushes the camera's frames into a video source.
 * startCameraCapture does this in order and throws at the first step that fails, before the source
 * has been given an end handler. Once capture runs, that handler owns the camera and the Forwarder
 * between them, so both last beyond the call.
 */
#include "plugins/webrtc/camera_capture.h"

#include "core/log/log.h"
#include "core/platform/platform_exception.h"

#include <api/video/video_sink_interface.h>
#include <modules/video_capture/video_capture.h>
#include <modules/video_capture/video_capture_factory.h>

#include <array>
#include <memory>

namespace velmora::plugins {

namespace {

constexpr velmora::webrtc::CaptureFormat kCameraDefault{.width = 640, .height = 480, .frameRate = 30};

// Returns the exception instead of throwing it, so each call site shows its throw; all failures
// here share one code.
platform::PlatformException noCamera(const QString &why)
{
    return platform::PlatformException(QStringLiteral("getUserMedia"), why);
}

// Passes each frame straight on in the thread that delivers it, and holds a reference so the
// source exists while frames can arrive.
class Forwarder : public rtc::VideoSinkInterface<webrtc::VideoFrame>
{
public:
    explicit Forwarder(rtc::scoped_refptr<PushedVideoSource> source)
        : m_source(std::move(source))
    {}
    void OnFrame(const webrtc::VideoFrame &frame) override { m_source->push(frame); }

private:
    rtc::scoped_refptr<PushedVideoSource> m_source;
};

} // namespace

void startCameraCapture(const rtc::scoped_refptr<PushedVideoSource> &source,
                        const velmora::webrtc::VideoConstraints &constraints)
{
    std::unique_ptr<webrtc::VideoCaptureModule::DeviceInfo> devices(webrtc::VideoCaptureFactory::CreateDeviceInfo());
    if (!devices || devices->NumberOfDevices() == 0)
        throw noCamera(QStringLiteral("no camera"));
    std::string chosen;
    // Matches the unique id, not the readable name, and stops at the first hit. With ids "a" and
    // "b", deviceId "b" skips index 0 and takes index 1; an empty deviceId takes the first device
    // whose name can be read.
    for (uint32_t i = 0; i < devices->NumberOfDevices() && chosen.empty(); ++i) {
        std::array<char, 256> name{};
        std::array<char, 256> unique{};
        if (devices->GetDeviceName(i, name.data(), name.size(), unique.data(), unique.size()) != 0)
            continue;
        if (constraints.deviceId.isEmpty() || constraints.deviceId == QString::fromUtf8(unique.data()))
            chosen = unique.data();
    }
    if (chosen.empty())
        throw noCamera(QStringLiteral("no camera %1").arg(constraints.deviceId));

    const velmora::webrtc::CaptureFormat format = constraints.captureFormat(kCameraDefault);
    webrtc::VideoCaptureCapability wanted;
    wanted.width = format.width;
    wanted.height = format.height;
    wanted.maxFPS = format.frameRate;
    webrtc::VideoCaptureCapability capability;
    // A negative result means no match was found; the wanted format is then tried as it is, and
    // StartCapture decides.
    if (devices->GetBestMatchedCapability(chosen.c_str(), wanted, capability) < 0)
        capability = wanted;

    rtc::scoped_refptr<webrtc::VideoCaptureModule> camera = webrtc::VideoCaptureFactory::Create(chosen.c_str());
    if (!camera)
        throw noCamera(QStringLiteral("cannot open the camera"));
    auto forwarder = std::make_shared<Forwarder>(source);
    camera->RegisterCaptureDataCallback(forwarder.get());
    if (camera->StartCapture(capability) != 0) {
        // The camera holds only a raw pointer to the forwarder, which is freed as the exception
        // leaves this function.
        camera->DeRegisterCaptureDataCallback();
        throw noCamera(QStringLiteral("the camera did not start"));
    }
    log::write(u"webrtc", u"cameraStarted",
               {{QStringLiteral("width"), capability.width}, {QStringLiteral("height"), capability.height},
                {QStringLiteral("fps"), capability.maxFPS}});
    // Capturing both by value keeps them alive until the source ends. Capture stops before the
    // callback is removed.
    source->setOnEnd([camera, forwarder] {
        camera->StopCapture();
        camera->DeRegisterCaptureDataCallback();
    });
}

} // namespace velmora::plugins

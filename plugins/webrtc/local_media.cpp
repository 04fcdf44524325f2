/*
 * Builds the streams for getUserMedia from a microphone track, a video track or both, and offers
 * videoTrackOf() to other capture code. Native tracks are created on the engine's signaling thread
 * while the coroutine waits, then wrapped in a NativeMediaTrack with a callback for its stop and
 * registered with the engine. Video frames come from a PushedVideoSource fed by the camera or the
 * test pattern; ending that source is what releases its producer.
 */
#include "plugins/webrtc/library_namespace.h"
#include "plugins/webrtc/local_media.h"

#include "core/platform/platform_exception.h"
#include "plugins/webrtc/camera_capture.h"
#include "plugins/webrtc/native_media_track.h"
#include "plugins/webrtc/pushed_video_source.h"
#include "plugins/webrtc/test_pattern.h"
#include "plugins/webrtc/webrtc_engine.h"

#include <api/make_ref_counted.h>

#include <QUuid>

namespace velmora::plugins {

namespace {

using NativeTrack = rtc::scoped_refptr<webrtc::MediaStreamTrackInterface>;

// The synthetic camera stays small: it stands in for a camera in tests and benchmarks.
constexpr velmora::webrtc::CaptureFormat kTestPatternLimit{.width = 320, .height = 240, .frameRate = 15};

// A missing source is thrown inside the work on the signaling thread and reaches the caller
// through the awaited result.
QCoro::Task<std::shared_ptr<NativeMediaTrack>> captureAudio(std::shared_ptr<WebRtcEngine> engine)
{
    const std::string id = newMediaId().toStdString();
    std::function<NativeTrack()> work = [factory = engine->factory(), id]() -> NativeTrack {
        auto source = factory->CreateAudioSource(cricket::AudioOptions());
        if (!source)
            throw platform::PlatformException(QStringLiteral("getUserMedia"), QStringLiteral("no microphone"));
        return factory->CreateAudioTrack(id, source.get());
    };
    auto pending = engine->onSignalingThread<NativeTrack>(QStringLiteral("getUserMedia"), std::move(work));
    NativeTrack native = co_await std::move(pending);
    rtc::Thread *signaling = engine->signalingThread();
    // The microphone is shared by every audio track; a stopped track sends silence from then on.
    auto track = std::make_shared<NativeMediaTrack>(native, QString(), true, engine, [native, signaling] {
        // Posted, not waited for, so stopping does not block; the task holds its own reference to
        // the native track until it has run.
        signaling->PostTask([native] { native->set_enabled(false); });
    });
    engine->registerTrack(track);
    co_return track;
}

QCoro::Task<std::shared_ptr<NativeMediaTrack>> captureVideo(std::shared_ptr<WebRtcEngine> engine,
                                                            velmora::webrtc::VideoConstraints constraints)
{
    auto source = rtc::make_ref_counted<PushedVideoSource>(false);
    if (engine->settings().camera == MediaSettings::Camera::testPattern) {
        velmora::webrtc::CaptureFormat format = constraints.captureFormat(kTestPatternLimit);
        // Each value is capped on its own, so the shape can change: 1280x720 at 30 becomes 320x240
        // at 15.
        format.width = std::min(format.width, kTestPatternLimit.width);
        format.height = std::min(format.height, kTestPatternLimit.height);
        format.frameRate = std::min(format.frameRate, kTestPatternLimit.frameRate);
        auto pattern = std::make_shared<TestPattern>(source, format.width, format.height, format.frameRate);
        // The callback's reference keeps the pattern alive once this coroutine has finished.
        source->setOnEnd([pattern] { pattern->stop(); });
    } else {
        startCameraCapture(source, constraints);
    }
    auto making = videoTrackOf(engine, source, QStringLiteral("getUserMedia"));
    co_return co_await std::move(making);
}

} // namespace

QString newMediaId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Takes over the ending of the source: on failure it is ended here, on success by the track's stop
// callback. Callers therefore need no clean-up of their own for it after this call.
QCoro::Task<std::shared_ptr<NativeMediaTrack>> videoTrackOf(std::shared_ptr<WebRtcEngine> engine,
                                                            rtc::scoped_refptr<PushedVideoSource> source,
                                                            QString operation)
{
    const std::string id = newMediaId().toStdString();
    std::function<NativeTrack()> work = [factory = engine->factory(), source, id]() -> NativeTrack {
        return factory->CreateVideoTrack(id, source.get());
    };
    auto pending = engine->onSignalingThread<NativeTrack>(operation, std::move(work));
    NativeTrack native;
    try {
        native = co_await std::move(pending);
    } catch (...) {
        // No track exists yet that could end the source, so its producer would otherwise keep
        // running.
        source->end();
        throw;
    }
    auto track = std::make_shared<NativeMediaTrack>(native, QString(), true, engine, [source] { source->end(); });
    engine->registerTrack(track);
    co_return track;
}

// Asks for audio first, then video. A request for neither is refused before anything is opened.
QCoro::Task<std::shared_ptr<velmora::webrtc::MediaStream>>
captureUserMedia(std::shared_ptr<WebRtcEngine> engine, velmora::webrtc::MediaConstraints constraints)
{
    if (!constraints.audio && !constraints.video)
        throw platform::PlatformException(QStringLiteral("getUserMedia"), QStringLiteral("neither audio nor video was asked for"));
    auto stream = std::make_shared<velmora::webrtc::MediaStream>(newMediaId());
    if (constraints.audio) {
        auto pending = captureAudio(engine);
        stream->addTrack(co_await std::move(pending));
    }
    if (constraints.video) {
        try {
            auto pending = captureVideo(engine, *constraints.video);
            stream->addTrack(co_await std::move(pending));
        } catch (...) {
            // The caller never receives this stream, so a microphone track already in it has to be
            // stopped here.
            stream->stopAll();
            throw;
        }
    }
    co_return stream;
}

} // namespace velmora::plugins

#pragma once

// getUserMedia: the microphone and the camera, or their synthetic stand-ins, as tracks of a new local
// stream. Internal to the plug-in.

#include "core/webrtc/media_constraints.h"
#include "core/webrtc/media_stream.h"
#include "plugins/webrtc/pushed_video_source.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace velmora::plugins {

class NativeMediaTrack;
class WebRtcEngine;

QCoro::Task<std::shared_ptr<velmora::webrtc::MediaStream>>
captureUserMedia(std::shared_ptr<WebRtcEngine> engine, velmora::webrtc::MediaConstraints constraints);

// A new id for a local stream or track.
QString newMediaId();

// The local video track of `source`, registered with the engine; `operation` names the failure. A failure
// ends the source.
QCoro::Task<std::shared_ptr<NativeMediaTrack>> videoTrackOf(std::shared_ptr<WebRtcEngine> engine,
                                                            rtc::scoped_refptr<PushedVideoSource> source,
                                                            QString operation);

} // namespace velmora::plugins

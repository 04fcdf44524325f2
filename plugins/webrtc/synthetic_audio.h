#pragma once

// The synthetic audio device: a microphone that captures a sine tone or silence and a speaker that plays
// into nothing, both at a real device's pace. Internal to the plug-in.

#include "plugins/webrtc/library_namespace.h"
#include "plugins/webrtc/media_settings.h"
#include <api/scoped_refptr.h>
#include <api/task_queue/task_queue_factory.h>
#include <modules/audio_device/include/audio_device.h>
#include <modules/audio_device/include/test_audio_device.h>

#include <memory>

namespace velmora::plugins {

// The tone at half of full scale, at the settings' pitch (Microphone::sine), or silence (the same tone at
// -80 dBFS). What is played goes to `speaker` (tests that check what a member hears), or into nothing
// without one.
rtc::scoped_refptr<webrtc::AudioDeviceModule>
createSyntheticAudioDevice(webrtc::TaskQueueFactory *taskQueueFactory, const MediaSettings &settings,
                           std::unique_ptr<webrtc::TestAudioDeviceModule::Renderer> speaker = nullptr);

} // namespace velmora::plugins

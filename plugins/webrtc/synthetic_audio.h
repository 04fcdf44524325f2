#pragma once

// The synthetic audio device: a microphone that captures a sine tone or silence and a speaker that plays
// into nothing, both at a real device's pace. Internal to the plug-in.

#include "plugins/webrtc/library_namespace.h"
#include <api/scoped_refptr.h>
#include <api/task_queue/task_queue_factory.h>
#include <modules/audio_device/include/audio_device.h>
#include <modules/audio_device/include/test_audio_device.h>

#include <memory>

namespace velmora::plugins {

// A 440 Hz tone at half of full scale, or silence (the same tone at -80 dBFS). What is played goes to
// `speaker` (tests that check what a member hears), or into nothing without one.
rtc::scoped_refptr<webrtc::AudioDeviceModule>
createSyntheticAudioDevice(webrtc::TaskQueueFactory *taskQueueFactory, bool sine,
                           std::unique_ptr<webrtc::TestAudioDeviceModule::Renderer> speaker = nullptr);

} // namespace velmora::plugins

#pragma once

// Statistics from libwebrtc's report into the plug-in interface's. Internal to the plug-in.

#include "plugins/webrtc/library_namespace.h"
#include "core/webrtc/stats_report.h"
#include "plugins/webrtc/qt_thread.h"

#include <api/peer_connection_interface.h>
#include <api/stats/rtc_stats_collector_callback.h>
#include <api/stats/rtc_stats_report.h>

#include <memory>

namespace velmora::plugins {

// Copies every statistics object with the members that have values; a member without one is left out
// (reading it would stop the process on the library's checks).
velmora::webrtc::StatsReport toStatsReport(const ::webrtc::RTCStatsReport &report);

// A stats callback that settles `result` with the copied report.
rtc::scoped_refptr<::webrtc::RTCStatsCollectorCallback>
statsCallback(std::shared_ptr<LibraryResult<velmora::webrtc::StatsReport>> result);

} // namespace velmora::plugins

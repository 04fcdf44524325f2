#pragma once

namespace velmora::im {

// The log area of every line a call writes.
inline constexpr auto kImRtcCallLogArea = u"im_rtc";

} // namespace velmora::im

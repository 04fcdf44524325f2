#pragma once

#include <QRgb>

namespace velmora::im {

// The call screen's own colours (it is dark whatever the theme).
inline constexpr QRgb kRtcCallBackground = 0xFF0B0B0F;
inline constexpr QRgb kRtcCallConnectedGreen = 0xFF66BB6A;
inline constexpr QRgb kRtcCallCallingAmber = 0xFFFFCA28;
inline constexpr QRgb kRtcCallHangUpRed = 0xFFE53935;

} // namespace velmora::im

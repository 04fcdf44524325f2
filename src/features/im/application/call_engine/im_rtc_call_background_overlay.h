#pragma once

// The floating bubble that platforms with a background mode show while a call runs and the application
// is in the background. On the desktop the request answers notApplicable and nothing is shown.

#include "core/platform/background_overlay.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

namespace velmora::im {

// The bubble's payload: "overlay_scene" "im_call", "title" the trimmed title ("视频通话" or "语音通话"
// when blank) and "isVideo".
QVariantMap imRtcCallBackgroundOverlayPayload(bool isVideo, const QString &title);

// Asks the platform to show the bubble with the payload, its title and the subtitle "轻触返回通话".
QCoro::Task<platform::AppBackgroundOverlayTryResult> imRtcCallTryShowBackgroundOverlay(bool isVideo, QString title);

} // namespace velmora::im

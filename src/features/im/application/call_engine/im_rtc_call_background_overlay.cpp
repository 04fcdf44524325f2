/*
 * Builds the bubble's payload and hands it to the platform, with the shown title passed both
 * inside the payload and beside it.
 */
#include "features/im/application/call_engine/im_rtc_call_background_overlay.h"

namespace velmora::im {

QVariantMap imRtcCallBackgroundOverlayPayload(bool isVideo, const QString &title)
{
    QString shown = title.trimmed();
    if (shown.isEmpty())
        shown = isVideo ? QStringLiteral("视频通话") : QStringLiteral("语音通话");
    return {{QStringLiteral("overlay_scene"), QStringLiteral("im_call")},
            {QStringLiteral("title"), shown},
            {QStringLiteral("isVideo"), isVideo}};
}

QCoro::Task<platform::AppBackgroundOverlayTryResult> imRtcCallTryShowBackgroundOverlay(bool isVideo, QString title)
{
    const QVariantMap payload = imRtcCallBackgroundOverlayPayload(isVideo, title);
    // Read back from the payload, where a blank title has already been replaced: three spaces in
    // an audio call give "语音通话" in both places.
    const QString shownTitle = payload.value(QStringLiteral("title")).toString();
    auto showing = platform::appBackgroundOverlayTryShowPayload(payload, shownTitle, QStringLiteral("轻触返回通话"));
    co_return co_await showing;
}

} // namespace velmora::im

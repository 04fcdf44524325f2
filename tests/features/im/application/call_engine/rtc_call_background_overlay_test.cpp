// The floating bubble's payload of a call sent to the background, and the desktop's answer to it.

#include "features/im/application/call_engine/im_rtc_call_background_overlay.h"

#include "support/wait_for.h"

#include <gtest/gtest.h>

namespace velmora::im {
namespace {

TEST(ImRtcCallBackgroundOverlayTest, ThePayloadNamesTheSceneTheTrimmedTitleAndTheVideoFlag)
{
    // shownTitle is the expected title and also labels the row in failure output, which works
    // because it differs in each row.
    struct Case
    {
        QString title;
        bool video;
        QString shownTitle;
    };
    // The padded title loses its outer spaces. A null title and one of three spaces both count as
    // blank, so the label then depends on the flag: 视频通话 for video, 语音通话 for voice.
    const Case cases[] = {
        {QStringLiteral("  bob  "), true, QStringLiteral("bob")},
        {QStringLiteral("产品群"), false, QStringLiteral("产品群")},
        {QString(), true, QStringLiteral("视频通话")},
        {QStringLiteral("   "), false, QStringLiteral("语音通话")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shownTitle.toStdString());
        const QVariantMap payload = imRtcCallBackgroundOverlayPayload(c.video, c.title);
        // Comparing the whole map also makes an extra or missing key fail.
        EXPECT_EQ(payload, (QVariantMap{{QStringLiteral("overlay_scene"), QStringLiteral("im_call")},
                                        {QStringLiteral("title"), c.shownTitle},
                                        {QStringLiteral("isVideo"), c.video}}));
    }
}

TEST(ImRtcCallBackgroundOverlayTest, TheDesktopHasNoBubble)
{
    // The answer arrives asynchronously, so waitFor has to deliver it before it can be compared.
    EXPECT_EQ(testing::waitFor(imRtcCallTryShowBackgroundOverlay(true, QString())),
              platform::AppBackgroundOverlayTryResult::notApplicable);
}

} // namespace
} // namespace velmora::im

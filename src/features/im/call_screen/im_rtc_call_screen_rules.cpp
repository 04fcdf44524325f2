/*
 * Stateless functions that turn call data into texts, locations, sizes and positions. Each result
 * depends only on the arguments, or on the four fields of the geometry struct, so they can be
 * called in any order.
 */
#include "features/im/call_screen/im_rtc_call_screen_rules.h"

#include <QtMath>

#include <algorithm>

namespace velmora::im {

QString imRtcCallTitle(const QString &routeTitle)
{
    const QString title = routeTitle.trimmed();
    return title.isEmpty() ? QStringLiteral("通话") : title;
}

QString imRtcCallKindLabel(bool group, bool video)
{
    if (group)
        return video ? QStringLiteral("群视频通话") : QStringLiteral("群语音通话");
    return video ? QStringLiteral("视频通话") : QStringLiteral("语音通话");
}

QString imRtcCallIdleStatus(bool group, bool video, bool caller)
{
    return imRtcCallKindLabel(group, video) + QStringLiteral(" · ") + (caller ? QStringLiteral("发起") : QStringLiteral("接听"));
}

// For 3725 seconds: hours = 1, minutes = 62 - 60 = 2, rest = 3725 - 3720 = 5, giving "01:02:05".
QString imFormatRtcCallDuration(qint64 seconds)
{
    if (seconds < 0)
        return QStringLiteral("00:00");
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 - 60 * hours;
    const qint64 rest = seconds - 60 * (seconds / 60);
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (hours == 0)
        return two(minutes) + u':' + two(rest);
    return two(hours) + u':' + two(minutes) + u':' + two(rest);
}

int imRtcGroupGridColumns(int streams)
{
    if (streams <= 1)
        return 1;
    return streams <= 4 ? 2 : 3;
}

QString imRtcMainNavLocation(int index)
{
    switch (index) {
    case 1:
        return QStringLiteral("/matching");
    case 2:
        return QStringLiteral("/im");
    case 3:
        return QStringLiteral("/meeting");
    case 4:
        return QStringLiteral("/evidence");
    default:
        return QStringLiteral("/");
    }
}

QString imRtcVoicePanelName(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("对方") : trimmed;
}

QString imRtcFirstCharUpper(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // A character outside the basic plane, such as an emoji, takes two QChars; cutting after one
    // would leave half a character.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 && trimmed.at(1).isLowSurrogate() ? 2 : 1;
    return trimmed.left(length).toUpper();
}

// The sine is scaled to 0..1 and then to 9..26. A full period fits t from 0 to 1, so the animation
// repeats without a jump, and the bar index shifts the phase. Bar 0 at t = 0 gives 9 + 17 * 0.5 =
// 17.5.
qreal imVoiceWaveBarHeight(qreal t, int bar)
{
    const qreal wave = 0.5 + 0.5 * qSin(2 * M_PI * t + 0.85 * bar);
    return std::clamp(9 + 17 * wave, 9.0, 28.0);
}

QPointF ImRtcFloatingChatGeometry::buttonTopLeft(QPointF dragOffset, qreal buttonHeight) const
{
    // The inner max keeps the upper limit from falling below -8 in a narrow space, which
    // std::clamp does not allow. At width 400 an offset of 500 is cut to 280, so the left edge is
    // 292.
    const qreal x = std::clamp(dragOffset.x(), -8.0, std::max(-8.0, width - 120));
    const qreal y = std::clamp(dragOffset.y(), -0.35 * height, 0.0);
    // An upward drag is negative, so subtracting it enlarges the distance from the bottom.
    const qreal bottom = bottomSafeInset + bottomInset + 12 - y;
    return {12 + x, height - bottom - buttonHeight};
}

QRectF ImRtcFloatingChatGeometry::panelRect() const
{
    // At width 400 the wanted 376 is cut to 340; at height 800 the panel is 304 tall.
    const qreal panelWidth = std::clamp(width - 24, 260.0, 340.0);
    const qreal panelHeight = std::clamp(0.38 * height, 220.0, 360.0);
    const qreal bottom = bottomSafeInset + bottomInset + 12 + 52;
    return {(width - panelWidth) / 2, height - bottom - panelHeight, panelWidth, panelHeight};
}

QString imRtcCallChatPreviewLine(const ImMessage &message)
{
    if (message.contentType == u"text") {
        const QString text = message.content.trimmed();
        return text.isEmpty() ? QStringLiteral("[空消息]") : text;
    }
    return u'[' + message.contentType + u']';
}

} // namespace velmora::im

#pragma once

// The call screen's pure rules: its texts, the duration format, the group grid's columns, the voice
// panel's initial and wave, the in-call chat's geometry and preview lines, and where the main navigation
// bar leads.

#include "features/im/data/im_message.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace velmora::im {

// The route's title trimmed; "通话" when it is blank.
QString imRtcCallTitle(const QString &routeTitle);

// "群视频通话", "群语音通话", "视频通话" or "语音通话".
QString imRtcCallKindLabel(bool group, bool video);

// The status line before the clock runs (and once the call has ended): the kind label, " · ", then "发起"
// for the caller or "接听" for the callee.
QString imRtcCallIdleStatus(bool group, bool video, bool caller);

// "mm:ss" under an hour, "hh:mm:ss" (hours padded to at least two digits) from one hour on; a negative
// duration gives "00:00".
QString imFormatRtcCallDuration(qint64 seconds);

// The group grid: one column for one stream, two for two to four, three for five or more.
int imRtcGroupGridColumns(int streams);

// The location a main navigation index opens: 0 "/", 1 "/matching", 2 "/im", 3 "/meeting",
// 4 "/evidence", anything else "/".
QString imRtcMainNavLocation(int index);

// The voice panel's name ("对方" for a blank one) and its plate's initial: the first whole character of
// the trimmed text upper-cased, "?" when nothing is left.
QString imRtcVoicePanelName(const QString &name);
QString imRtcFirstCharUpper(const QString &text);

// The height of wave bar `bar` (0 to 4) at the animation's value `t` in [0, 1): between 9 and 26 pixels.
qreal imVoiceWaveBarHeight(qreal t, int bar);

// The in-call chat's geometry in a space of `width` x `height` with the bottom safe inset
// `bottomSafeInset` and the chat's own bottom inset `bottomInset`.
struct ImRtcFloatingChatGeometry
{
    qreal width = 0;
    qreal height = 0;
    qreal bottomSafeInset = 0;
    qreal bottomInset = 0;

    // The button's top-left corner for a stored drag offset (only the drawn position is limited).
    QPointF buttonTopLeft(QPointF dragOffset, qreal buttonHeight) const;
    // The open panel: W - 24 wide within 260..340, 38 % of H tall within 220..360, centred, its bottom
    // edge 52 above the button's home position.
    QRectF panelRect() const;
};

// A message as one line of the in-call chat: a text message's content trimmed ("[空消息]" when empty),
// any other kind its content type in square brackets.
QString imRtcCallChatPreviewLine(const ImMessage &message);

} // namespace velmora::im

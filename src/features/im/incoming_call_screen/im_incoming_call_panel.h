#pragma once

#include "features/im/incoming_call/im_incoming_invite.h"

#include <QImage>
#include <QString>

class QWidget;

namespace velmora::state {
class ProviderContainer;
}

namespace velmora::im {

// The full-window panel of an offered incoming call, over `backdrop` (a picture of the page behind it,
// blurred and darkened here): the caller's initial, the title, what kind of call it is, the red
// "挂断" and green "接听" buttons, a close button that also declines, and the dark main navigation, whose
// taps decline and then go to the place tapped. While an answer is in progress ("正在连接…") every
// control is inert.
//
// - Accept: stops the ringer, marks the call finished, asks the service for the call's SFU session and
//   opens "/im/rtc-call" as the callee; without a usable session "无法接听：SFU 不可用" and the invite goes;
//   when the request fails the service's or the network's text is shown and the invite stays.
// - Decline: stops the ringer, posts the "decline" call signal, then writes the "decline" call log
//   (skipped when the signal failed); the invite goes in every case.
//
// The panel does not remove itself: whoever shows it follows imIncomingCallProvider.
// Object names: "imIncomingCallPanel", "imIncomingCallAvatar", "imIncomingCallTitle",
// "imIncomingCallSubtitle", "imIncomingCallAccept", "imIncomingCallDecline", "imIncomingCallClose",
// "imIncomingCallNav", "imIncomingCallBusy".
QWidget *imCreateIncomingCallPanel(state::ProviderContainer &container, const ImIncomingInvite &invite,
                                   const QImage &backdrop);

// What the panel writes: the title ("通话邀请" when blank), the kind of call, and the avatar's letter
// (the title's first character upper-cased, "?" when blank).
QString imIncomingCallTitle(const ImIncomingInvite &invite);
QString imIncomingCallSubtitle(const ImIncomingInvite &invite);
QString imIncomingCallInitial(const QString &title);

// Where a tap on the main navigation goes: 0 "/", 1 "/matching", 2 "/im", 3 "/meeting", 4 "/evidence",
// any other "/".
QString imIncomingCallNavigationPath(int index);

} // namespace velmora::im

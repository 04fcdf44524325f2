#pragma once

#include "features/meeting/data/meeting_member_row.h"

#include "core/navigation/route_args/meeting_route_args.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace velmora::webrtc {
class VideoRenderer;
}

namespace velmora::meeting {

// The host's answer in the leave dialog.
enum class MeetingHostLeaveChoice { cancel, transferHost, dismissRoom };

// What the in-meeting controller asks of its page: the dialogs (each completes with the user's answer;
// a dialog closed without one answers no), the notices and the navigation. The controller calls them
// only while the page is shown. A hook left empty answers no, shows nothing and navigates nowhere.
struct MeetingRoomHooks
{
    // "Connect and capture media": true to go on.
    std::function<QCoro::Task<bool>()> confirmConnect;
    // "Leave the meeting?": true to leave.
    std::function<QCoro::Task<bool>()> confirmLeave;
    // "You are the host": cancel, transfer (offered only when `canTransfer`) or end for everyone.
    std::function<QCoro::Task<MeetingHostLeaveChoice>(bool canTransfer)> chooseHostLeave;
    // "Transfer to": one of the candidates' user ids, or none.
    std::function<QCoro::Task<std::optional<qint64>>(QList<MeetingMemberRow> candidates)> pickTransferTarget;
    // "End meeting for everyone?": true to end it.
    std::function<QCoro::Task<bool>()> confirmDismissRoom;
    // A short notice (the snack bar).
    std::function<void(const QString &text)> showNotice;
    // The media diagnostics: an emphasis notice of 8 s; left empty, a short notice.
    std::function<void(const QString &text)> showDiagnostics;
    // Pops the page; false when nothing lies below it.
    std::function<bool()> popPage;
    // Replaces the page by "/meeting/ended" with this record.
    std::function<void(const MeetingEndedRouteArgs &args)> showEnded;
    // Makes `location` the whole stack (the meeting page leaves it).
    std::function<void(const QString &location)> goTo;
    // Opens a main location above the meeting, which keeps running underneath.
    std::function<void(const QString &location)> pushAbove;
    // A new video renderer (a fresh, unparented one when empty); a failure is the start-up's failure.
    std::function<QCoro::Task<webrtc::VideoRenderer *>()> createRenderer;
};

} // namespace velmora::meeting

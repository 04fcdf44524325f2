#pragma once

// The members sheet's rules, without widgets: what a member's row says, which host actions it offers,
// whom the all-guest actions reach, and the mic queue's names and moves.

#include "features/meeting/data/meeting_member_row.h"
#include "features/meeting/data/meeting_members_snapshot.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora::meeting {

// The 1-based place of `row` among the rows with a raised hand, counted in list order (hand-raise
// order); none while its hand is down.
std::optional<int> meetingSpeakQueueRank(const QList<MeetingMemberRow> &rows, const MeetingMemberRow &row);
// The same for every row at once, in one pass.
QList<std::optional<int>> meetingSpeakQueueRanks(const QList<MeetingMemberRow> &rows);

// "我" / "You" for the viewer's own row (its is_self flag), else "#" and the user id.
QString meetingMemberFallbackLabel(const MeetingMemberRow &row);
// The display name with that fallback; the own row reads "我 (<name>)" / "You (<name>)".
QString meetingMemberTitle(const MeetingMemberRow &row);
// The role word, then " · " and each state that applies: the raised hand with its place, the host's
// mic, camera and chat mutes, and the screen share when `presentingUserId` is the row's.
QString meetingMemberSubtitle(const QList<MeetingMemberRow> &rows, const MeetingMemberRow &row, qint64 presentingUserId);
// The same with the row's place among the raised hands already known.
QString meetingMemberSubtitle(const MeetingMemberRow &row, std::optional<int> speakRank, qint64 presentingUserId);
// The first user-perceived character of `text`, upper-cased; "?" for an empty text.
QString meetingFirstCharLabel(const QString &text);

enum class MeetingMemberAction { toggleMic, toggleCam, toggleChat, lowerHand };

struct MeetingMemberMenuItem
{
    MeetingMemberAction action;
    QString label;
};

// Whether the host's menu is offered on the row: the viewer is the host, the row is not the viewer's own
// (is_self) and not a host.
bool meetingMemberManageable(bool viewerIsHost, const MeetingMemberRow &row);
// The menu's items, each the opposite of what the row shows; "放下手" / "Lower hand" only while raised.
QList<MeetingMemberMenuItem> meetingMemberMenu(const MeetingMemberRow &row);

// The user ids the all-guest actions reach, in list order: every row but the viewer's (by user id) and
// the hosts.
QList<qint64> meetingAllGuestTargets(const QList<MeetingMemberRow> &rows, qint64 viewerUserId);
// An all-guest action's notice: `sent`, and "（n 人未生效）" (Chinese in both languages) when n > 0.
QString meetingAllGuestNotice(const QString &sent, int failures);

// The name of a queue entry's user: the member row's display name (the fallback "我" / "You" for the
// viewer's id, else "#" and the id); "#" and the id when no row has it.
QString meetingMicUserName(const QList<MeetingMemberRow> &rows, qint64 userId, qint64 viewerUserId);
bool meetingSelfInMicQueue(const QList<MeetingMicQueueEntry> &queue, qint64 viewerUserId);
// The queue's user ids with `userId` swapped with its neighbour in `direction` (-1 up, +1 down); none
// when the user is not in the queue or has no neighbour that way.
std::optional<QList<qint64>> meetingMicQueueMoved(const QList<MeetingMicQueueEntry> &queue, qint64 userId,
                                                  int direction);

} // namespace velmora::meeting

/*
 * Works out what the members sheet says and offers from the rows and the queue alone, keeping no
 * state between calls. Ranks depend on the order of the rows, so a sorted or filtered list gives
 * other numbers. The subtitle has two forms: one looks the rank up itself, the other takes a rank
 * from meetingSpeakQueueRanks, which spares a search of the list per row.
 */
#include "features/meeting/in_call/members/meeting_members_rules.h"

#include "l10n/active_localization.h"

#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace velmora::meeting {

std::optional<int> meetingSpeakQueueRank(const QList<MeetingMemberRow> &rows, const MeetingMemberRow &row)
{
    if (!row.handRaised)
        return std::nullopt;
    int rank = 0;
    for (const MeetingMemberRow &other : rows) {
        if (!other.handRaised)
            continue;
        ++rank;
        // Matches by user id, so a copy of a row from the list works as well as the row itself.
        if (other.userId == row.userId)
            return rank;
    }
    // Reached when the row has its hand up but is not in the list.
    return std::nullopt;
}

QList<std::optional<int>> meetingSpeakQueueRanks(const QList<MeetingMemberRow> &rows)
{
    QList<std::optional<int>> ranks;
    ranks.reserve(rows.size());
    int raised = 0;
    // Hands down, up, down, up give none, 1, none, 2. The result has one place per row, so it is
    // read with the row's own index.
    for (const MeetingMemberRow &row : rows)
        ranks.append(row.handRaised ? std::optional<int>(++raised) : std::nullopt);
    return ranks;
}

QString meetingMemberFallbackLabel(const MeetingMemberRow &row)
{
    return row.isSelf ? l10n::pick(u"我"_s, u"You"_s) : u"#"_s + QString::number(row.userId);
}

QString meetingMemberTitle(const MeetingMemberRow &row)
{
    const QString name = row.displayName(meetingMemberFallbackLabel(row));
    return row.isSelf ? l10n::pick(u"我"_s, u"You"_s) + u" ("_s + name + u")"_s : name;
}

QString meetingMemberSubtitle(const QList<MeetingMemberRow> &rows, const MeetingMemberRow &row, qint64 presentingUserId)
{
    return meetingMemberSubtitle(row, meetingSpeakQueueRank(rows, row), presentingUserId);
}

QString meetingMemberSubtitle(const MeetingMemberRow &row, std::optional<int> speakRank, qint64 presentingUserId)
{
    QStringList parts{row.isHostRole() ? l10n::pick(u"主持人"_s, u"Host"_s) : l10n::pick(u"嘉宾"_s, u"Guest"_s)};
    if (row.handRaised) {
        parts.append(l10n::pick(u"已举手"_s, u"Hand raised"_s));
        // A raised hand without a known rank is still mentioned, just without its place.
        if (speakRank)
            parts.append(l10n::pick(u"发言顺序第%1位"_s, u"Speak queue #%1"_s).arg(*speakRank));
    }
    if (row.micMutedByHost)
        parts.append(l10n::pick(u"主持人静音"_s, u"Muted by host"_s));
    if (row.camMutedByHost)
        parts.append(l10n::pick(u"主持人已关闭摄像头"_s, u"Camera stopped by host"_s));
    if (row.chatMutedByHost)
        parts.append(l10n::pick(u"主持人已禁言"_s, u"Chat muted by host"_s));
    // An id of 0 or below stands for nobody presenting and must not match a row.
    if (presentingUserId > 0 && presentingUserId == row.userId)
        parts.append(l10n::pick(u"共享屏幕中"_s, u"Sharing screen"_s));
    return parts.join(u" · "_s);
}

QString meetingFirstCharLabel(const QString &text)
{
    if (text.isEmpty())
        return u"?"_s;
    // An emoji or an accented letter can take several QChars; cutting by grapheme keeps it whole
    // where left(1) could split a surrogate pair.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return text.left(end > 0 ? end : 1).toUpper();
}

bool meetingMemberManageable(bool viewerIsHost, const MeetingMemberRow &row)
{
    return viewerIsHost && !row.isSelf && !row.isHostRole();
}

QList<MeetingMemberMenuItem> meetingMemberMenu(const MeetingMemberRow &row)
{
    QList<MeetingMemberMenuItem> items{
        {MeetingMemberAction::toggleMic,
         row.micMutedByHost ? l10n::pick(u"解除静音"_s, u"Unmute"_s) : l10n::pick(u"静音"_s, u"Mute"_s)},
        {MeetingMemberAction::toggleCam,
         row.camMutedByHost ? l10n::pick(u"允许视频"_s, u"Allow video"_s) : l10n::pick(u"停止视频"_s, u"Stop video"_s)},
        {MeetingMemberAction::toggleChat,
         row.chatMutedByHost ? l10n::pick(u"允许聊天"_s, u"Allow chat"_s) : l10n::pick(u"禁言"_s, u"Mute chat"_s)},
    };
    if (row.handRaised)
        items.append({MeetingMemberAction::lowerHand, l10n::pick(u"放下手"_s, u"Lower hand"_s)});
    return items;
}

QList<qint64> meetingAllGuestTargets(const QList<MeetingMemberRow> &rows, qint64 viewerUserId)
{
    QList<qint64> targets;
    for (const MeetingMemberRow &row : rows) {
        if (row.userId != viewerUserId && !row.isHostRole())
            targets.append(row.userId);
    }
    return targets;
}

QString meetingAllGuestNotice(const QString &sent, int failures)
{
    return failures > 0 ? sent + u"（%1 人未生效）"_s.arg(failures) : sent;
}

QString meetingMicUserName(const QList<MeetingMemberRow> &rows, qint64 userId, qint64 viewerUserId)
{
    const QString fallback = userId == viewerUserId ? l10n::pick(u"我"_s, u"You"_s) : u"#"_s + QString::number(userId);
    for (const MeetingMemberRow &row : rows) {
        if (row.userId == userId)
            return row.displayName(fallback);
    }
    // Without a row even the viewer's id gives "#" and the number, not the viewer's word.
    return u"#"_s + QString::number(userId);
}

bool meetingSelfInMicQueue(const QList<MeetingMicQueueEntry> &queue, qint64 viewerUserId)
{
    for (const MeetingMicQueueEntry &entry : queue) {
        if (entry.userId == viewerUserId)
            return true;
    }
    return false;
}

std::optional<QList<qint64>> meetingMicQueueMoved(const QList<MeetingMicQueueEntry> &queue, qint64 userId,
                                                  int direction)
{
    QList<qint64> ids;
    for (const MeetingMicQueueEntry &entry : queue)
        ids.append(entry.userId);
    const qsizetype index = ids.indexOf(userId);
    const qsizetype other = index + direction;
    // The index is tested on its own because a missing user gives -1, and -1 + 1 is 0, which looks
    // like a valid neighbour. With ids 5, 7, 9, moving 7 by -1 has index 1 and other 0 and gives
    // 7, 5, 9.
    if (index < 0 || other < 0 || other >= ids.size())
        return std::nullopt;
    ids.swapItemsAt(index, other);
    return ids;
}

} // namespace velmora::meeting

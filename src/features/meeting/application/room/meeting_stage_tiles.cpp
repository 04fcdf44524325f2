#include "features/meeting/application/room/meeting_stage_tiles.h"

#include "l10n/active_localization.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

bool countsAsHost(const MeetingMemberRow &row, qint64 hostUserId)
{
    return row.isHostRole() || (hostUserId >= 1 && row.userId == hostUserId);
}

QList<MeetingMemberRow> stageOrder(QList<MeetingMemberRow> members, qint64 hostUserId)
{
    std::stable_sort(members.begin(), members.end(), [hostUserId](const MeetingMemberRow &a, const MeetingMemberRow &b) {
        const bool aHost = countsAsHost(a, hostUserId);
        const bool bHost = countsAsHost(b, hostUserId);
        if (aHost != bHost)
            return aHost;
        return a.userId < b.userId;
    });
    return members;
}

QString ownLabel()
{
    return l10n::pick(u"我"_s, u"You"_s);
}

QString idLabel(qint64 userId)
{
    return u"#"_s + QString::number(userId);
}

std::optional<qint64> borrowedBy(const MeetingStreamBorrowings &borrowings, qint64 memberId)
{
    for (const auto &[member, stream] : borrowings) {
        if (member == memberId)
            return stream;
    }
    return std::nullopt;
}

// A remote user's tile without a member row.
MeetingStageTile streamTile(qint64 userId, const MeetingStageInput &input)
{
    MeetingStageTile tile;
    tile.label = idLabel(userId);
    tile.isHost = input.hostUserId >= 1 && input.hostUserId == userId;
    tile.speaking = input.speaking.contains(userId);
    tile.micOn = true;
    tile.camOn = meetingStreamHasVideo(input.remotes.value(userId));
    tile.rtcUid = userId;
    tile.memberUid = userId;
    return tile;
}

MeetingStageTile ownTile(const MeetingStageInput &input)
{
    MeetingStageTile tile;
    tile.label = ownLabel();
    tile.isHost = input.me >= 1 && input.hostUserId >= 1 && input.me == input.hostUserId;
    tile.speaking = input.me >= 1 && input.speaking.contains(input.me);
    tile.isSelf = true;
    tile.micOn = input.micOn;
    tile.camOn = input.camOn;
    if (input.me >= 1) {
        tile.rtcUid = input.me;
        tile.memberUid = input.me;
    }
    return tile;
}

QList<qint64> remoteIdsButMe(const MeetingStageInput &input)
{
    QList<qint64> ids;
    for (auto it = input.remotes.cbegin(); it != input.remotes.cend(); ++it) {
        if (it.key() != input.me)
            ids.append(it.key()); // QMap: ascending
    }
    return ids;
}

MeetingStage memberStage(const MeetingStageInput &input, const MeetingStreamBorrowings &previous)
{
    MeetingStage stage;
    const QList<MeetingMemberRow> ordered = stageOrder(input.members, input.hostUserId);

    QSet<qint64> claimed;
    for (const MeetingMemberRow &row : ordered) {
        if (row.userId != input.me && input.remotes.contains(row.userId))
            claimed.insert(row.userId);
    }
    QList<qint64> unclaimed;
    for (auto it = input.remotes.cbegin(); it != input.remotes.cend(); ++it) {
        if (!claimed.contains(it.key()))
            unclaimed.append(it.key());
    }
    for (const MeetingMemberRow &row : ordered) {
        if (row.userId == input.me || input.remotes.contains(row.userId))
            continue;
        const std::optional<qint64> kept = borrowedBy(previous, row.userId);
        if (kept && unclaimed.contains(*kept)) {
            stage.borrowings.append({row.userId, *kept});
            unclaimed.removeOne(*kept);
        } else if (!unclaimed.isEmpty()) {
            stage.borrowings.append({row.userId, unclaimed.takeFirst()});
        }
    }

    QSet<qint64> bound;
    for (const MeetingMemberRow &row : ordered) {
        const bool own = row.userId == input.me;
        MeetingStageTile tile;
        tile.label = row.isSelf ? ownLabel() : row.displayName(idLabel(row.userId));
        tile.isSelf = own;
        tile.micOn = !row.micMutedByHost && (!own || input.micOn);
        tile.camOn = !row.camMutedByHost && (!own || input.camOn);
        if (own) {
            if (input.me >= 1)
                tile.rtcUid = input.me;
        } else if (input.remotes.contains(row.userId)) {
            tile.rtcUid = row.userId;
        } else {
            tile.rtcUid = borrowedBy(stage.borrowings, row.userId);
        }
        tile.isHost = row.isHostRole();
        tile.speaking = input.speaking.contains(row.userId);
        tile.handRaised = row.handRaised;
        tile.memberUid = row.userId;
        if (!own && tile.rtcUid)
            bound.insert(*tile.rtcUid);
        stage.tiles.append(tile);
    }
    for (auto it = input.remotes.cbegin(); it != input.remotes.cend(); ++it) {
        if (bound.contains(it.key()) || !it.value() || it.value() == input.localPreview)
            continue;
        stage.tiles.append(streamTile(it.key(), input));
    }
    return stage;
}

} // namespace

bool meetingStreamHasVideo(const webrtc::MediaStreamPtr &stream)
{
    return stream && !stream->videoTracks().empty();
}

MeetingStage meetingStageTiles(const MeetingStageInput &input, const MeetingStreamBorrowings &previous)
{
    if (!input.members.isEmpty())
        return memberStage(input, previous);
    MeetingStage stage;
    if (input.canBackfill) {
        QList<qint64> ids = remoteIdsButMe(input);
        std::stable_partition(ids.begin(), ids.end(),
                              [&input](qint64 id) { return input.hostUserId >= 1 && id == input.hostUserId; });
        for (qint64 id : ids)
            stage.tiles.append(streamTile(id, input));
    }
    // Before the members are known the stage shows only what is real: the own tile.
    stage.tiles.append(ownTile(input));
    return stage;
}

QList<qint64> meetingStageMemberIds(const MeetingStageInput &input)
{
    QList<qint64> ids;
    if (!input.members.isEmpty()) {
        for (const MeetingMemberRow &row : stageOrder(input.members, input.hostUserId))
            ids.append(row.userId);
        return ids;
    }
    ids = remoteIdsButMe(input);
    if (input.me > 0)
        ids.append(input.me);
    return ids;
}

QString meetingBorrowingsText(const MeetingStreamBorrowings &borrowings)
{
    QStringList parts;
    for (const auto &[member, stream] : borrowings)
        parts.append(QString::number(member) + u"->"_s + QString::number(stream));
    return parts.join(u',');
}

} // namespace velmora::meeting

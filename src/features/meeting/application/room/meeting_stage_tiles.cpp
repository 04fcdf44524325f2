/*
 * Decides which tiles a meeting stage shows, in which order, and which remote stream feeds each.
 * With a members list, meetingStageTiles has memberStage sort the rows, set aside the streams that
 * members own, lend the leftovers to members without one and add tiles for streams still unshown.
 * Without one, the tiles come from the remote ids, if backfill is allowed, and the own user.
 * Nothing is kept between calls: the borrowings go out in the result and come back as `previous`.
 * meetingStageMemberIds uses the same sort, so its ids follow the member tiles.
 */
#include "features/meeting/application/room/meeting_stage_tiles.h"

#include "l10n/active_localization.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

// The id must be at least 1 before it is compared: it is 0 without a room, and a row whose user id
// is 0 would otherwise count as the host.
bool countsAsHost(const MeetingMemberRow &row, qint64 hostUserId)
{
    return row.isHostRole() || (hostUserId >= 1 && row.userId == hostUserId);
}

// A member in stage order: her user id beside her row, so that walking the order does not go back to the
// rows for it.
struct StagedMember
{
    qint64 userId;
    // Points into the list handed to stageOrder, which must outlive the order and stay unmodified
    // while it is walked.
    const MeetingMemberRow *row;
};

// The members in stage order, host first, then by user id, a member listed twice in her listed order:
// sorted by keys worked out once per member rather than once per comparison, and without copying the rows
// (a room has thousands). The listed position settles ties, so an unstable sort gives the stable order.
std::vector<StagedMember> stageOrder(const QList<MeetingMemberRow> &members, qint64 hostUserId)
{
    struct Key
    {
        bool host;
        qint64 userId;
        qsizetype listed;
    };
    std::vector<Key> keys;
    keys.reserve(std::size_t(members.size()));
    for (qsizetype i = 0; i < members.size(); ++i)
        keys.push_back({countsAsHost(members.at(i), hostUserId), members.at(i).userId, i});
    // With host 9 and members listed 5, 9, 3, the order is 9, 3, 5.
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.host != b.host)
            return a.host;
        if (a.userId != b.userId)
            return a.userId < b.userId;
        return a.listed < b.listed;
    });
    std::vector<StagedMember> ordered;
    ordered.reserve(keys.size());
    for (const Key &key : keys)
        ordered.push_back({key.userId, &members.at(key.listed)});
    return ordered;
}

QString ownLabel()
{
    return l10n::pick(u"我"_s, u"You"_s);
}

QString idLabel(qint64 userId)
{
    return u"#"_s + QString::number(userId);
}

// Member user id to the stream it borrows; a member listed twice keeps her first.
QHash<qint64, qint64> streamsByMember(const MeetingStreamBorrowings &borrowings)
{
    QHash<qint64, qint64> streams;
    streams.reserve(borrowings.size());
    for (const auto &[member, stream] : borrowings)
        if (!streams.contains(member))
            streams.insert(member, stream);
    return streams;
}

// The streams no member claims, lent out in id order or by name, each once.
class UnclaimedStreams
{
public:
    // m_inOrder has to stay declared before m_left: members are initialised in declaration order,
    // and m_left is filled from the list already moved into m_inOrder.
    explicit UnclaimedStreams(QList<qint64> inOrder)
        : m_inOrder(std::move(inOrder))
        , m_left(m_inOrder.cbegin(), m_inOrder.cend())
    {
    }

    bool isEmpty() const { return m_left.isEmpty(); }
    bool take(qint64 stream) { return m_left.remove(stream); }
    // Needs a stream left, so ask isEmpty first; otherwise the index runs past the end. Ids
    // already taken by name are skipped: with 7 and 9, after take(7), it returns 9. m_next only
    // moves forward, so all calls together walk the list once.
    qint64 takeFirst()
    {
        while (!m_left.contains(m_inOrder.at(m_next)))
            ++m_next;
        const qint64 stream = m_inOrder.at(m_next++);
        m_left.remove(stream);
        return stream;
    }

private:
    QList<qint64> m_inOrder;
    QSet<qint64> m_left;
    qsizetype m_next = 0;
};

// A remote user's tile without a member row.
MeetingStageTile streamTile(qint64 userId, const MeetingStageInput &input)
{
    MeetingStageTile tile;
    tile.label = idLabel(userId);
    tile.isHost = input.hostUserId >= 1 && input.hostUserId == userId;
    tile.speaking = input.speaking.contains(userId);
    // No member row tells whether the host muted this user, so the microphone counts as on.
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
    // With nobody signed in, both ids stay unset instead of holding 0.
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
    const std::vector<StagedMember> ordered = stageOrder(input.members, input.hostUserId);

    // All claims are gathered before anything is lent: in a single pass, a member early in the
    // order could borrow the stream of one further down.
    QSet<qint64> claimed;
    for (const StagedMember &member : ordered) {
        if (member.userId != input.me && input.remotes.contains(member.userId))
            claimed.insert(member.userId);
    }
    QList<qint64> unclaimedInOrder;
    for (auto it = input.remotes.cbegin(); it != input.remotes.cend(); ++it) {
        if (!claimed.contains(it.key()))
            unclaimedInOrder.append(it.key());
    }
    UnclaimedStreams unclaimed(std::move(unclaimedInOrder));
    const QHash<qint64, qint64> kept = streamsByMember(previous);
    // Each member without a stream first tries the one she borrowed last time, then takes the
    // lowest id left. With unclaimed 7 and 9, members 3 and 5 and a previous 3->9, member 3 keeps
    // 9 and member 5 gets 7. Once the streams run out, the remaining members get no feed.
    for (const StagedMember &member : ordered) {
        if (unclaimed.isEmpty())
            break;
        if (member.userId == input.me || input.remotes.contains(member.userId))
            continue;
        const auto keptStream = kept.constFind(member.userId);
        if (keptStream != kept.cend() && unclaimed.take(*keptStream))
            stage.borrowings.append({member.userId, *keptStream});
        else
            stage.borrowings.append({member.userId, unclaimed.takeFirst()});
    }

    // A member listed twice can borrow two streams; both her tiles then use the first, and the
    // second stays out of `bound`, so the last loop can give it its own tile.
    const QHash<qint64, qint64> borrowed = streamsByMember(stage.borrowings);
    QSet<qint64> bound;
    stage.tiles.reserve(qsizetype(ordered.size()) + input.remotes.size());
    for (const auto &[userId, row] : ordered) {
        const bool own = userId == input.me;
        MeetingStageTile tile;
        // The id's label is made only for a member without a name: most have one.
        tile.label = row->isSelf ? ownLabel() : row->displayName({});
        if (tile.label.isEmpty())
            tile.label = idLabel(userId);
        tile.isSelf = own;
        // For other members, on means only that the host has not muted them; the own row also
        // needs the local switch on.
        tile.micOn = !row->micMutedByHost && (!own || input.micOn);
        tile.camOn = !row->camMutedByHost && (!own || input.camOn);
        if (own) {
            if (input.me >= 1)
                tile.rtcUid = input.me;
        } else if (input.remotes.contains(userId)) {
            tile.rtcUid = userId;
        } else if (const auto stream = borrowed.constFind(userId); stream != borrowed.cend()) {
            tile.rtcUid = *stream;
        }
        tile.isHost = row->isHostRole();
        tile.speaking = input.speaking.contains(userId);
        tile.handRaised = row->handRaised;
        tile.memberUid = userId;
        if (!own && tile.rtcUid)
            bound.insert(*tile.rtcUid);
        stage.tiles.append(std::move(tile));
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
    // The borrowings stay empty on this path, so a caller that feeds them back starts without
    // sticky streams once members appear.
    MeetingStage stage;
    if (input.canBackfill) {
        QList<qint64> ids = remoteIdsButMe(input);
        // Stable, so the others stay ascending behind the host: 3, 5, 9 with host 9 becomes 9, 3,
        // 5.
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
        const std::vector<StagedMember> ordered = stageOrder(input.members, input.hostUserId);
        ids.reserve(qsizetype(ordered.size()));
        for (const StagedMember &member : ordered)
            ids.append(member.userId);
        return ids;
    }
    // Unlike the backfilled tiles, this order does not move the host to the front.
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

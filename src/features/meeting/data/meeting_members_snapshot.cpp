/*
 * Turns a members reply into a snapshot whose rows and mic queue are already in listing order.
 * Each list is read item by item, entries without a positive user id are dropped, and only then is
 * the order settled: by one shared comparison for the rows, by position for the queue. A reply of
 * the wrong shape ends early as an empty snapshot, while a value of the wrong type throws out of
 * the whole read.
 */
#include "features/meeting/data/meeting_members_snapshot.h"

#include "core/json/json_reader.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace velmora::meeting {
namespace {

// The members in the order they are listed. A room's answer mostly comes in that order already; else
// the positions are sorted, not the rows: a stable sort of 15,000 rows asks for room for as many again
// and moves every row's texts several times.
void putInListedOrder(QList<MeetingMemberRow> &members)
{
    if (std::is_sorted(members.cbegin(), members.cend(), meetingMemberListedBefore))
        return;
    // If the rows stand as C, A, B and belong as A, B, C, the positions become 1, 2, 0 and the
    // rows are then taken in that order.
    std::vector<qsizetype> order(size_t(members.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&members](qsizetype a, qsizetype b) {
        return meetingMemberListedBefore(members.at(a), members.at(b));
    });
    QList<MeetingMemberRow> listed;
    listed.reserve(members.size());
    // The sort must be over before the first move, because it compares the rows through `members`.
    // Each position occurs once, so no row is moved from twice.
    for (const qsizetype at : order)
        listed.append(std::move(members[at]));
    members = std::move(listed);
}

} // namespace

MeetingMicQueueEntry MeetingMicQueueEntry::fromJson(const QJsonObject &object)
{
    const json::ObjectReader r(object);
    return MeetingMicQueueEntry{r.int64("user_id"), r.int64("position")};
}

bool meetingMemberListedBefore(const MeetingMemberRow &a, const MeetingMemberRow &b)
{
    // A raised hand outranks the host role: a member with a raised hand comes before a host
    // without one, and the role counts only between two lowered hands.
    if (a.handRaised != b.handRaised)
        return a.handRaised;
    if (a.handRaised) {
        if (a.handRaisedAt != b.handRaisedAt)
            return a.handRaisedAt < b.handRaisedAt;
        return a.userId < b.userId;
    }
    if (a.isHostRole() != b.isHostRole())
        return a.isHostRole();
    return a.userId < b.userId;
}

MeetingMembersSnapshot MeetingMembersSnapshot::fromReply(const QJsonValue &reply)
{
    const QJsonObject object = reply.toObject();
    if (!reply.isObject() || !object.value(QStringLiteral("members")).isArray())
        return empty();
    const json::ObjectReader r(object);
    MeetingMembersSnapshot snapshot;
    snapshot.members = r.objectList("members", [](const QJsonObject &item) -> std::optional<MeetingMemberRow> {
        MeetingMemberRow row = MeetingMemberRow::fromJson(item);
        if (row.userId <= 0)
            return std::nullopt;
        return row;
    });
    putInListedOrder(snapshot.members);
    snapshot.micQueue = r.objectList("mic_queue", [](const QJsonObject &item) -> std::optional<MeetingMicQueueEntry> {
        const MeetingMicQueueEntry entry = MeetingMicQueueEntry::fromJson(item);
        if (entry.userId <= 0)
            return std::nullopt;
        return entry;
    });
    // Stable, so entries that share a position keep the order of the reply.
    std::stable_sort(snapshot.micQueue.begin(), snapshot.micQueue.end(),
                     [](const MeetingMicQueueEntry &a, const MeetingMicQueueEntry &b) { return a.position < b.position; });
    snapshot.floorUserId = r.int64("floor_user_id");
    snapshot.micQueueEnabled = r.flag("mic_queue_enabled");
    return snapshot;
}

const MeetingMembersSnapshot &MeetingMembersSnapshot::empty()
{
    static const MeetingMembersSnapshot snapshot;
    return snapshot;
}

} // namespace velmora::meeting

// Friends, friend requests and blocks of ImState.

#include "im_state.h"

#include "service_state.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace velmora::testservice {

namespace {

// Remarks are limited in characters as people count them: an emoji with its modifiers is one.
constexpr qsizetype kRemarkMaxCharacters = 128;

qsizetype characterCount(const QString &text)
{
    // A thumbs-up with a skin tone takes four UTF-16 units in a QString but counts as one
    // character here.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder returns -1 once no boundary is left, which ends the loop; an empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

HttpReply ImState::listFriends(qint64 viewer) const
{
    const QHash<qint64, QString> mine = m_store.friends.value(viewer);
    QList<qint64> ids = mine.keys();
    // A hash gives its keys in no fixed order; sorting keeps the answer the same from call to
    // call.
    std::sort(ids.begin(), ids.end());
    QJsonArray items;
    for (qint64 id : ids) {
        // A friend whose account is not found is left out of the list.
        if (const User *user = m_accounts.user(id))
            items.append(imUserJson(*user, mine.value(id)));
    }
    return jsonReply(200, QJsonObject{{"items", items}});
}

HttpReply ImState::getFriend(qint64 viewer, qint64 userId) const
{
    const User *user = m_accounts.user(userId);
    // An unknown user and a stranger get the same answer.
    if (!user || !m_store.areFriends(viewer, userId))
        return imNotFound(QStringLiteral("好友不存在"));
    return jsonReply(200, imUserJson(*user, m_store.friends.value(viewer).value(userId)));
}

HttpReply ImState::setFriendRemark(qint64 viewer, qint64 userId, const QString &remark)
{
    // Must come before the write below, where operator[] would create a missing entry and so turn
    // a stranger into a friend on one side.
    if (!m_store.areFriends(viewer, userId))
        return imNotFound(QStringLiteral("好友不存在"));
    if (characterCount(remark.trimmed()) > kRemarkMaxCharacters)
        return imInvalid(QStringLiteral("备注最多 128 个字符"));
    // The remark belongs to the viewer's side only, and the friend is not told. An empty one is
    // accepted.
    m_store.friends[viewer][userId] = remark.trimmed();
    return jsonReply(200, QJsonObject{{"ok", true}});
}

HttpReply ImState::deleteFriend(qint64 viewer, qint64 userId)
{
    // Deleting twice (a retry after a lost answer) is no error.
    if (m_store.areFriends(viewer, userId)) {
        // Each side holds its own entry, so both have to go; otherwise one user would still list
        // the other.
        m_store.friends[viewer].remove(userId);
        m_store.friends[userId].remove(viewer);
        emitEvent(QStringLiteral("friend_removed"), QJsonObject{{"user_id", viewer}, {"friend_user_id", userId}},
                  {viewer, userId});
    }
    return jsonReply(200, QJsonObject{{"ok", true}});
}

HttpReply ImState::block(qint64 viewer, qint64 userId)
{
    if (!m_accounts.user(userId))
        return imNotFound(QStringLiteral("用户不存在"));
    if (userId == viewer)
        return imInvalid(QStringLiteral("不能拉黑自己"));
    // A repeated block keeps the first time, so the user does not move up in listBlocked.
    if (!m_store.hasBlocked(viewer, userId))
        m_store.blocks[viewer].insert(userId, now());
    // Blocking ends the friendship and drops the requests between the two.
    const bool wereFriends = m_store.areFriends(viewer, userId);
    // wereFriends has to be read before these removals; afterwards the friendship is gone and the
    // event below would not be sent.
    m_store.friends[viewer].remove(userId);
    m_store.friends[userId].remove(viewer);
    // Requests in both directions go, but only pending ones; those already answered stay in the
    // sender's list.
    m_store.friendRequests.removeIf([&](const ImFriendRequestRecord &request) {
        return request.status == u"pending"
               && ((request.fromUserId == viewer && request.toUserId == userId)
                   || (request.fromUserId == userId && request.toUserId == viewer));
    });
    // Only the end of a friendship is announced. The block itself sends no event, and between
    // strangers nothing is sent.
    if (wereFriends)
        emitEvent(QStringLiteral("friend_removed"), QJsonObject{{"user_id", viewer}, {"friend_user_id", userId}},
                  {viewer, userId});
    return jsonReply(200, QJsonObject{{"ok", true}});
}

HttpReply ImState::unblock(qint64 viewer, qint64 userId)
{
    // Lifts the block only: the friendship and requests dropped by block do not come back.
    // Unblocking someone who was not blocked succeeds too.
    m_store.blocks[viewer].remove(userId);
    return jsonReply(200, QJsonObject{{"ok", true}});
}

HttpReply ImState::listBlocked(qint64 viewer) const
{
    const QHash<qint64, qint64> blocked = m_store.blocks.value(viewer);
    QList<qint64> ids = blocked.keys();
    // The latest block comes first.
    std::sort(ids.begin(), ids.end(), [&](qint64 a, qint64 b) { return blocked.value(a) > blocked.value(b); });
    QJsonArray items;
    for (qint64 id : ids) {
        if (const User *user = m_accounts.user(id)) {
            QJsonObject item = imUserJson(*user);
            item.insert("blocked_at", blocked.value(id));
            items.append(item);
        }
    }
    return jsonReply(200, QJsonObject{{"items", items}});
}

HttpReply ImState::sendFriendRequest(qint64 viewer, const QString &remark, const QString &targetLoginId,
                                     qint64 targetPublicUserNo)
{
    const User *target = nullptr;
    // When both are given, the public number wins and the login id is not tried, even if the
    // number finds nobody.
    if (targetPublicUserNo > 0)
        target = m_accounts.userByPublicNo(targetPublicUserNo);
    else if (!targetLoginId.trimmed().isEmpty())
        target = m_accounts.userByLoginId(targetLoginId.trimmed());
    else
        return imInvalid(QStringLiteral("target_login_id or target_public_user_no is required"));
    if (!target)
        return imNotFound(QStringLiteral("用户不存在"));
    if (target->id == viewer)
        return imInvalid(QStringLiteral("不能添加自己为好友"));
    if (m_store.areFriends(viewer, target->id))
        return imConflict(QStringLiteral("你们已经是好友"));
    // The target's block is tested before the viewer's own, so it decides the message when both
    // have blocked each other.
    if (m_store.hasBlocked(target->id, viewer))
        return imForbidden(QStringLiteral("对方已将你加入黑名单"));
    if (m_store.hasBlocked(viewer, target->id))
        return imForbidden(QStringLiteral("你已将对方加入黑名单，请先移出黑名单"));
    // A repeated request while one is pending updates its remark instead of adding another.
    for (ImFriendRequestRecord &request : m_store.friendRequests) {
        // Only the same direction matches: a pending request from the target to the viewer does
        // not stop a new one.
        if (request.fromUserId == viewer && request.toUserId == target->id && request.status == u"pending") {
            request.remark = remark.trimmed();
            return jsonReply(200, QJsonObject{{"id", request.id}, {"status", request.status}});
        }
    }
    // The values are given by position and must follow the field order of the record. The counter
    // goes up with each new request, so ids are not reused while it runs.
    ImFriendRequestRecord request{m_store.nextRequestId++, viewer, target->id, remark.trimmed(), now(),
                                  QStringLiteral("pending")};
    m_store.friendRequests.append(request);
    emitEvent(QStringLiteral("friend_request_created"),
              QJsonObject{{"request_id", request.id}, {"from_user_id", viewer}, {"to_user_id", target->id}},
              {target->id, viewer});
    return jsonReply(200, QJsonObject{{"id", request.id}, {"status", request.status}});
}

HttpReply ImState::listFriendRequests(qint64 viewer) const
{
    QJsonArray items;
    // Requests are appended as they come, so walking backwards gives the newest first.
    for (auto it = m_store.friendRequests.crbegin(); it != m_store.friendRequests.crend(); ++it) {
        if (it->toUserId != viewer || it->status != u"pending")
            continue;
        // A request whose sender is not found stays listed with an empty user object, so the
        // viewer can still answer it.
        const User *from = m_accounts.user(it->fromUserId);
        items.append(QJsonObject{{"id", it->id},
                                 {"from_user", from ? imUserJson(*from) : QJsonObject()},
                                 {"remark", it->remark},
                                 {"created_at", it->createdAt},
                                 {"status", it->status}});
    }
    return jsonReply(200, QJsonObject{{"items", items}});
}

HttpReply ImState::listSentFriendRequests(qint64 viewer) const
{
    QJsonArray items;
    for (auto it = m_store.friendRequests.crbegin(); it != m_store.friendRequests.crend(); ++it) {
        // Unlike the incoming list, this one keeps answered requests, so the sender can see
        // whether they were accepted or rejected.
        if (it->fromUserId != viewer)
            continue;
        const User *to = m_accounts.user(it->toUserId);
        items.append(QJsonObject{{"id", it->id},
                                 {"to_user", to ? imUserJson(*to) : QJsonObject()},
                                 {"remark", it->remark},
                                 {"created_at", it->createdAt},
                                 {"status", it->status}});
    }
    return jsonReply(200, QJsonObject{{"items", items}});
}

HttpReply ImState::answerFriendRequest(qint64 viewer, qint64 requestId, bool accept)
{
    const auto found = std::find_if(m_store.friendRequests.begin(), m_store.friendRequests.end(),
                                    [&](const ImFriendRequestRecord &request) {
                                        // Only the receiver can answer; to anyone else, the sender
                                        // included, the request does not exist.
                                        return request.id == requestId && request.toUserId == viewer;
                                    });
    if (found == m_store.friendRequests.end())
        return imNotFound(QStringLiteral("好友申请不存在"));
    const QString wanted = accept ? QStringLiteral("accepted") : QStringLiteral("rejected");
    // Giving the same answer again succeeds without a second event. Rejecting a request that was
    // already accepted is a conflict.
    if (found->status == wanted)
        return jsonReply(200, QJsonObject{{"ok", true}});
    if (found->status != u"pending")
        return imConflict(QStringLiteral("该申请已处理"));
    // Only accepting is refused; a request from a blocked user can still be rejected.
    if (accept && m_store.hasBlocked(viewer, found->fromUserId))
        return imForbidden(QStringLiteral("你已将对方加入黑名单，请先移出黑名单"));
    found->status = wanted;
    const qint64 from = found->fromUserId;
    if (accept)
        m_store.makeFriends(viewer, from);
    // Sent after the friendship is stored, so a client that reloads its friends on this event
    // already finds the new one.
    emitEvent(accept ? QStringLiteral("friend_request_accepted") : QStringLiteral("friend_request_rejected"),
              QJsonObject{{"request_id", requestId}, {"from_user_id", from}, {"to_user_id", viewer}}, {from, viewer});
    return jsonReply(200, QJsonObject{{"ok", true}});
}

} // namespace velmora::testservice

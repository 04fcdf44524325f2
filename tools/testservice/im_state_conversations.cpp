// Conversations, messages and call signalling of ImState.

#include "im_state.h"

#include "service_state.h"

#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace velmora::testservice {
namespace {

// Used only when listMessages gets no anchor: of 130 visible messages, the page is the last 50,
// indexes 80 to 129.
constexpr int kDefaultPageSize = 50;
// Applied to each side of the anchor on its own, so a window holds at most 100 + 1 + 100 = 201
// messages.
constexpr int kMaxWindow = 100;
constexpr int kMaxSearchPage = 100;
// Compared directly with a difference of two now() values, so the clock has to count in seconds.
constexpr qint64 kRecallWindowSeconds = 120;
// 31,536,000 seconds, itself still accepted by setMessageTtl.
constexpr qint64 kMaxTtlSeconds = 365LL * 24 * 3600;

// Kinds that the service writes or that only make sense once: never forwarded, never recalled.
bool sealedKind(const QString &contentType)
{
    // Entries must be lower case, because the candidate is trimmed and lowered before the lookup.
    // The two call kinds are here but not in serviceWrittenKind: clients may send them, yet they
    // stay where they were sent.
    static const QStringList sealed{QStringLiteral("recall"), QStringLiteral("group_event"),
                                    QStringLiteral("group_notice"), QStringLiteral("call_log"),
                                    QStringLiteral("group_call")};
    return sealed.contains(contentType.trimmed().toLower());
}

// Kinds that only the service writes.
bool serviceWrittenKind(const QString &contentType)
{
    // Normalised before comparing, so a variant such as " Recall" cannot slip past the check in
    // sendMessage.
    const QString kind = contentType.trimmed().toLower();
    return kind == u"recall" || kind == u"group_event" || kind == u"group_notice";
}

// The text that search matches: the typed text, a reply's body, a file's name.
QString searchableText(const ImStoredMessage &message)
{
    // Only content that starts with a brace can be a JSON object, so plain text skips the parser
    // during a search over many messages.
    if (!message.content.startsWith(QLatin1Char('{')))
        return message.content;
    // Typed text that merely starts with a brace, such as "{hi", does not parse to an object and
    // is searched as it stands.
    const QJsonDocument document = QJsonDocument::fromJson(message.content.toUtf8());
    if (!document.isObject())
        return message.content;
    const QJsonObject object = document.object();
    // An absent field adds an empty string. The line breaks keep a match from running across two
    // fields: body "ab" and name "cd" do not match the query "bc".
    return object.value("body").toString() + QLatin1Char('\n') + object.value("name").toString() + QLatin1Char('\n')
           + object.value("text").toString() + QLatin1Char('\n') + object.value("label").toString();
}

// The kinds a content_type filter stands for: one kind, or a group ("image_video", "call", "group_meta").
QStringList searchKinds(const QString &filter)
{
    // An empty list means "no filter" to searchMessages, not "no kind matches".
    if (filter.isEmpty())
        return {};
    if (filter == u"image_video")
        return {QStringLiteral("image"), QStringLiteral("video")};
    if (filter == u"call")
        return {QStringLiteral("call_log"), QStringLiteral("group_call")};
    if (filter == u"group_meta")
        return {QStringLiteral("group_event"), QStringLiteral("group_notice")};
    // An unknown filter is no error; it simply matches messages of exactly that kind.
    return {filter};
}

QJsonArray messagesJson(const QList<const ImStoredMessage *> &messages)
{
    // searchMessages passes pointers into the conversation's own list, so the JSON has to be built
    // before anything is appended there.
    QJsonArray items;
    for (const ImStoredMessage *message : messages)
        items.append(message->toJson());
    return items;
}

} // namespace

HttpReply ImState::listConversations(qint64 viewer) const
{
    // One clock reading serves all rows, so they are judged against the same moment.
    const qint64 at = now();
    QList<const ImConversationRecord *> rows;
    for (const auto &[id, conversation] : m_store.conversations) {
        if (!conversation.isActiveMember(viewer))
            continue;
        // The hidden mark is a message id, not a flag. Hidden at 40, the conversation is left out
        // while 40 is its last message and returns by itself with 41. The lookup by value() adds
        // no marks for a viewer who has none.
        const std::optional<qint64> hidden = conversation.marks.value(viewer).hiddenThrough;
        if (hidden && conversation.lastMessageId() <= *hidden)
            continue;
        rows.append(&conversation);
    }
    QList<QPair<QJsonObject, const ImConversationRecord *>> items;
    for (const ImConversationRecord *conversation : rows) {
        // The callback is tested before the call because calling an empty std::function throws.
        // Groups have no single peer and always report false.
        const bool peerOnline = !conversation->isGroup() && m_isOnline && m_isOnline(conversation->peerOf(viewer));
        items.append({m_store.conversationRow(*conversation, viewer, m_accounts, at, peerOnline), conversation});
    }
    // Pinned first (the latest pin first), then the latest activity.
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
        const bool pinnedA = a.first.value("pinned").toBool();
        const bool pinnedB = b.first.value("pinned").toBool();
        if (pinnedA != pinnedB)
            return pinnedA;
        // Two unpinned rows skip this test, and two pins with the same time fall through to the
        // last activity.
        if (pinnedA && a.first.value("pinned_at").toInteger() != b.first.value("pinned_at").toInteger())
            return a.first.value("pinned_at").toInteger() > b.first.value("pinned_at").toInteger();
        // Rows that tie here too keep the order of the store, since the sort is stable.
        return a.first.value("last_message_at").toInteger() > b.first.value("last_message_at").toInteger();
    });
    QJsonArray list;
    for (const auto &item : items)
        list.append(item.first);
    return jsonReply(200, QJsonObject{{"items", list}});
}

HttpReply ImState::openDirect(qint64 viewer, qint64 peerUserId)
{
    const User *peer = m_accounts.user(peerUserId);
    if (!peer)
        return imNotFound(QStringLiteral("用户不存在"));
    if (peerUserId == viewer)
        return imInvalid(QStringLiteral("不能和自己单聊"));
    // An existing chat is reused, so opening it again answers the same conversation id.
    ImConversationRecord *conversation = m_store.directBetween(viewer, peerUserId);
    if (!conversation)
        conversation = &m_store.newDirect(viewer, peerUserId, now());
    // Opening a chat brings it back to the opener's list.
    conversation->marks[viewer].hiddenThrough.reset();
    // The title is the peer's name, as the opener sees the chat. No event goes out, because only
    // the opener's own marks change when the chat already exists.
    return jsonReply(200, QJsonObject{{"conversation_id", conversation->id},
                                      {"title", peer->fullName},
                                      {"peer_user_id", peerUserId}});
}

HttpReply ImState::markRead(qint64 viewer, qint64 conversationId)
{
    HttpReply refusal;
    ImConversationRecord *conversation = memberConversation(viewer, conversationId, &refusal);
    if (!conversation)
        return refusal;
    ImUserMarks &marks = conversation->marks[viewer];
    // The mark never moves back: at 55 it stays 55 even if the last message id were 50.
    marks.readThrough = std::max(marks.readThrough, conversation->lastMessageId());
    // Sent on every call, even when the mark did not move. The viewer is among the active members,
    // so their other connections learn of it too.
    emitEvent(QStringLiteral("conversation_read"),
              QJsonObject{{"conversation_id", conversationId},
                          {"user_id", viewer},
                          {"read_through_msg_id", marks.readThrough}},
              conversation->activeMemberIds());
    return jsonReply(200, QJsonObject{{"ok", true}});
}

HttpReply ImState::clearHistory(qint64 viewer, qint64 conversationId)
{
    HttpReply refusal;
    ImConversationRecord *conversation = memberConversation(viewer, conversationId, &refusal);
    if (!conversation)
        return refusal;
    ImUserMarks &marks = conversation->marks[viewer];
    // Only the viewer's mark changes; the messages stay stored for the other members.
    marks.clearedThrough = conversation->lastMessageId();
    // What was cleared also counts as read, or the read mark would lag behind messages the viewer
    // can no longer see.
    marks.readThrough = std::max(marks.readThrough, marks.clearedThrough);
    return jsonReply(200, QJsonObject{{"ok", true}});
}

HttpReply ImState::hideFromList(qint64 viewer, qint64 conversationId)
{
    HttpReply refusal;
    ImConversationRecord *conversation = memberConversation(viewer, conversationId, &refusal);
    if (!conversation)
        return refusal;
    // Holds until a newer message arrives or, in a direct chat, until the viewer calls openDirect,
    // which resets the mark.
    conversation->marks[viewer].hiddenThrough = conversation->lastMessageId();
    return jsonReply(200, QJsonObject{{"ok", true}});
}

HttpReply ImState::setPinned(qint64 viewer, qint64 conversationId, bool pinned)
{
    HttpReply refusal;
    ImConversationRecord *conversation = memberConversation(viewer, conversationId, &refusal);
    if (!conversation)
        return refusal;
    ImUserMarks &marks = conversation->marks[viewer];
    // The time changes only when the state does. Pinning at 1000 and again at 2000 keeps 1000, so
    // a repeated call does not move the row to the top of the pins.
    if (marks.pinned != pinned)
        marks.pinnedAt = pinned ? now() : 0;
    marks.pinned = pinned;
    return jsonReply(200, QJsonObject{{"ok", true}});
}

HttpReply ImState::setMessageTtl(qint64 viewer, qint64 conversationId, qint64 seconds)
{
    // The range is checked before the membership, so a bad value answers 422 to a stranger as
    // well. Both ends, 0 and the maximum, are accepted.
    if (seconds < 0 || seconds > kMaxTtlSeconds)
        return imInvalid(QStringLiteral("message_ttl_seconds must be between 0 and one year"));
    HttpReply refusal;
    ImConversationRecord *conversation = memberConversation(viewer, conversationId, &refusal);
    if (!conversation)
        return refusal;
    // In a direct chat either side may change the value; in a group it takes the owner or an
    // admin.
    if (conversation->isGroup()) {
        // Not tested for null: memberConversation has already established that the viewer is an
        // active member.
        const ImMember *me = conversation->member(viewer);
        if (me->role != u"owner" && me->role != u"admin")
            return imForbidden(QStringLiteral("仅群主或管理员可设置消息自动删除"));
    }
    conversation->messageTtlSeconds = seconds;
    emitEvent(QStringLiteral("conversation_message_ttl"),
              QJsonObject{{"conversation_id", conversationId}, {"message_ttl_seconds", seconds}},
              conversation->activeMemberIds());
    return jsonReply(200, QJsonObject{{"ok", true}});
}

HttpReply ImState::listMessages(qint64 viewer, qint64 conversationId, qint64 anchorMessageId, int windowBefore,
                                int windowAfter) const
{
    HttpReply refusal;
    const ImConversationRecord *conversation = memberConversation(viewer, conversationId, &refusal);
    if (!conversation)
        return refusal;
    // Paging counts visible messages only, so those the viewer cannot see take no places in a
    // page. The binary search below relies on this list being in ascending id order.
    const QList<const ImStoredMessage *> visible = m_store.visibleMessages(*conversation, viewer, now());
    QList<const ImStoredMessage *> page;
    if (anchorMessageId > 0) {
        // The anchor's place among the visible messages, also when it is itself gone.
        const auto anchor = std::lower_bound(visible.begin(), visible.end(), anchorMessageId,
                                             [](const ImStoredMessage *message, qint64 id) { return message->id < id; });
        // The number of visible messages with a lower id than the anchor. For ids 10, 20, 30, 40,
        // 50 and anchor 30 it is 2.
        const qsizetype at = anchor - visible.begin();
        // When the anchor is gone, this place belongs to the next newer message, which must then
        // count as one of those after the anchor.
        const bool anchorShown = anchor != visible.end() && (*anchor)->id == anchorMessageId;
        // With ids 10 to 50 in tens, anchor 30 and one message on each side, from is 1 and to is
        // 4: 20, 30, 40. With the missing anchor 35, from is 2 and to is 4: 30, 40. Negative
        // window sizes count as 0.
        const qsizetype from = std::max<qsizetype>(0, at - std::clamp(windowBefore, 0, kMaxWindow));
        const qsizetype to = std::min<qsizetype>(visible.size(),
                                                 at + (anchorShown ? 1 : 0) + std::clamp(windowAfter, 0, kMaxWindow));
        page = visible.mid(from, to - from);
    } else {
        // With fewer than 50 visible messages the start is held at 0 and all of them are returned.
        page = visible.mid(std::max<qsizetype>(0, visible.size() - kDefaultPageSize));
    }
    // Stays 0 for a group, where no single peer's read mark could be reported.
    qint64 peerReadThrough = 0;
    if (!conversation->isGroup())
        peerReadThrough = conversation->marks.value(conversation->peerOf(viewer)).readThrough;
    return jsonReply(200, QJsonObject{{"items", messagesJson(page)},
                                      {"peer_read_through_msg_id", peerReadThrough},
                                      {"message_ttl_seconds", conversation->messageTtlSeconds}});
}

std::optional<HttpReply> ImState::sendRefusal(const ImConversationRecord &conversation, qint64 viewer) const
{
    // In a direct chat only the peer's block of the viewer counts here; the mute rules below are
    // for groups.
    if (!conversation.isGroup()) {
        if (m_store.hasBlocked(conversation.peerOf(viewer), viewer))
            return imForbidden(QStringLiteral("对方已将你加入黑名单，无法发送消息"));
        return std::nullopt;
    }
    // The viewer must be an active member, since the pointer is used unchecked. sendMessage and
    // forwardMessages both call memberConversation first.
    const ImMember *me = conversation.member(viewer);
    // The owner and admins are exempt from both kinds of mute, so they can still speak while
    // everyone else is silenced.
    const bool manager = me->role == u"owner" || me->role == u"admin";
    // Tested before the group-wide mute, so a member under both gets the personal reason.
    if (me->muted && !manager)
        return imForbidden(QStringLiteral("你已被禁言"));
    if (conversation.muteAll && !manager)
        return imForbidden(QStringLiteral("全员禁言中，仅群主和管理员可发言"));
    return std::nullopt;
}

HttpReply ImState::sendMessage(qint64 viewer, const ImOutgoingMessage &message)
{
    if (message.contentType.trimmed().isEmpty())
        return imInvalid(QStringLiteral("content_type is required"));
    if (message.content.isEmpty())
        return imInvalid(QStringLiteral("content is required"));
    // Otherwise a client could forge a group notice or a recall line.
    if (serviceWrittenKind(message.contentType))
        return imInvalid(QStringLiteral("This kind of message is written by the service"));
    HttpReply refusal;
    ImConversationRecord *conversation = memberConversation(viewer, message.conversationId, &refusal);
    if (!conversation)
        return refusal;
    // A retry after a lost answer: the message is stored once and answered as the first time.
    if (!message.clientMsgId.isEmpty()) {
        // The key is the sender together with the client id, so two users may use the same one.
        // This runs before sendRefusal: a retry of a stored message still succeeds if the sender
        // has been muted or blocked in between.
        for (const ImStoredMessage &stored : std::as_const(conversation->messages)) {
            if (stored.senderId == viewer && stored.clientMsgId == message.clientMsgId)
                return jsonReply(200, stored.toJson());
        }
    }
    if (const auto refused = sendRefusal(*conversation, viewer))
        return *refused;
    // An id of 0 or below means no quote. The quoted message must belong to this same
    // conversation.
    if (message.replyToMessageId > 0) {
        const bool found = std::any_of(conversation->messages.cbegin(), conversation->messages.cend(),
                                       [&](const ImStoredMessage &stored) { return stored.id == message.replyToMessageId; });
        if (!found)
            return imInvalid(QStringLiteral("The quoted message is not in this conversation"));
    }
    ImStoredMessage stored;
    stored.conversationId = conversation->id;
    stored.senderId = viewer;
    stored.clientMsgId = message.clientMsgId;
    stored.content = message.content;
    stored.contentType = message.contentType;
    stored.createdAt = now();
    stored.replyToMessageId = message.replyToMessageId;
    // Mentioning everyone is dropped without an error in a direct chat, and the individual
    // mentions are then used instead.
    stored.mentionAll = message.mentionAll && conversation->isGroup();
    if (!stored.mentionAll) {
        // Unusable ids are dropped rather than refused, and the order is kept: 7, 7, -1, 9 becomes
        // just 7 when 9 is not an active member.
        for (qint64 userId : message.mentionedUserIds) {
            if (userId > 0 && conversation->isActiveMember(userId) && !stored.mentionedUserIds.contains(userId))
                stored.mentionedUserIds.append(userId);
        }
    }
    // The answer is built from the reference that post returns, because the local message has been
    // moved from.
    return jsonReply(200, post(*conversation, std::move(stored)).toJson());
}

HttpReply ImState::searchMessages(qint64 viewer, const ImMessageSearch &search) const
{
    HttpReply refusal;
    const ImConversationRecord *conversation = memberConversation(viewer, search.conversationId, &refusal);
    if (!conversation)
        return refusal;
    const QString query = search.query.trimmed();
    const QString kind = search.contentType.trimmed().toLower();
    // Tested after trimming, so a query of blanks alone counts as missing. Either of the two is
    // enough.
    if (query.isEmpty() && kind.isEmpty())
        return imInvalid(QStringLiteral("q or content_type is required"));
    // A limit of 0 becomes 1 and one of 500 becomes 100. The lower bound also matters for
    // next_before_id below.
    const int limit = std::clamp(search.limit, 1, kMaxSearchPage);
    const QStringList kinds = searchKinds(kind);
    QList<const ImStoredMessage *> hits;
    bool hasMore = false;
    const qint64 currentTime = now();
    // Newest first, from just below the before-id (found by its place in the ascending ids, so a later
    // page does not walk past the earlier ones again).
    const QList<ImStoredMessage> &messages = conversation->messages;
    // One past the newest message to look at. For ids 10, 20, 30 and a before-id of 20 it points
    // at 20, so the walk starts with 10; the before-id need not exist.
    auto end = messages.cend();
    if (search.beforeId > 0) {
        end = std::lower_bound(messages.cbegin(), messages.cend(), search.beforeId,
                               [](const ImStoredMessage &message, qint64 id) { return message.id < id; });
    }
    for (auto it = end; it != messages.cbegin();) {
        // The step back comes before the read, so the end itself is never read and each continue
        // below still makes progress.
        const ImStoredMessage *message = &*--it;
        // Recalled messages are left out whatever the filter, so asking for the kind "recall"
        // finds nothing. The text test comes last, as it may have to parse JSON.
        if (message->contentType == u"recall" || !m_store.visibleTo(*conversation, *message, viewer, currentTime))
            continue;
        if (!kinds.isEmpty() && !kinds.contains(message->contentType.trimmed().toLower()))
            continue;
        if (!query.isEmpty() && !searchableText(*message).contains(query, Qt::CaseInsensitive))
            continue;
        // The flag needs one more match than the page holds: with a limit of 20, exactly 20
        // matches give false and 21 give true.
        if (hits.size() == limit) {
            hasMore = true;
            break;
        }
        hits.append(message);
    }
    QJsonObject answer{{"items", messagesJson(hits)}, {"has_more", hasMore}};
    // The last hit is the oldest of the page, so passing its id back continues right below it. The
    // list cannot be empty here, since has_more requires a full page of at least 1. With nothing
    // more the value is null.
    answer.insert("next_before_id", hasMore ? QJsonValue(hits.constLast()->id) : QJsonValue());
    return jsonReply(200, answer);
}

HttpReply ImState::appendBulk(qint64 senderId, qint64 conversationId, int count, const QString &content,
                              const QString &contentType)
{
    HttpReply refusal;
    ImConversationRecord *conversation = memberConversation(senderId, conversationId, &refusal);
    if (!conversation)
        return refusal;
    // The upper bound also limits the memory reserved below. Unlike sendMessage, kinds written by
    // the service are accepted.
    if (count < 1 || count > 1'000'000 || content.isEmpty() || contentType.trimmed().isEmpty())
        return imInvalid(QStringLiteral("count, content and content_type are required"));
    // All messages of the batch share one creation time, so only their ids tell their order.
    const qint64 createdAt = now();
    // QString::arg prints a warning when the text has no place marker, so it is called only when
    // there is one.
    const bool numbered = content.contains(QLatin1String("%1"));
    // Reserved once, so the list does not have to grow and move its elements repeatedly during a
    // large batch.
    conversation->messages.reserve(conversation->messages.size() + count);
    qint64 firstId = 0;
    for (int i = 1; i <= count; ++i) {
        const ImStoredMessage &stored = m_store.append(*conversation, senderId, contentType.trimmed(),
                                                       numbered ? content.arg(i) : content, createdAt);
        if (i == 1)
            firstId = stored.id;
    }
    // count is at least 1, so the list has a last message.
    return jsonReply(200, QJsonObject{{"first_id", firstId}, {"last_id", conversation->messages.constLast().id}});
}

HttpReply ImState::forwardMessages(qint64 viewer, qint64 fromConversationId, qint64 toConversationId,
                                   const QList<qint64> &messageIds)
{
    if (messageIds.isEmpty())
        return imInvalid(QStringLiteral("message_ids must not be empty"));
    HttpReply refusal;
    const ImConversationRecord *from = memberConversation(viewer, fromConversationId, &refusal);
    if (!from)
        return refusal;
    ImConversationRecord *to = memberConversation(viewer, toConversationId, &refusal);
    if (!to)
        return refusal;
    // The target is held to the same rules as a newly typed message. The source is only read, so
    // being muted there does not matter.
    if (const auto refused = sendRefusal(*to, viewer))
        return *refused;
    // All copies are made before the first is posted, so one bad id leaves the target unchanged.
    // It also keeps the search apart from the appending when source and target are the same
    // conversation.
    QList<ImStoredMessage> copies;
    for (qint64 id : messageIds) {
        // Copies follow the order of the given ids, and an id given twice is forwarded twice.
        const auto found = std::find_if(from->messages.cbegin(), from->messages.cend(),
                                        [id](const ImStoredMessage &message) { return message.id == id; });
        // A message the viewer cannot see gets the same answer as one that does not exist.
        if (found == from->messages.cend() || !m_store.visibleTo(*from, *found, viewer, now()))
            return imNotFound(QStringLiteral("消息不存在"));
        if (sealedKind(found->contentType))
            return imInvalid(QStringLiteral("该消息不能转发"));
        // Only content and kind are taken over. The quote would point to a message of the source
        // conversation, and the mentions to its members.
        ImStoredMessage copy;
        copy.conversationId = to->id;
        copy.senderId = viewer;
        copy.content = found->content;
        copy.contentType = found->contentType;
        copy.createdAt = now();
        copies.append(std::move(copy));
    }
    QJsonArray items;
    for (ImStoredMessage &copy : copies)
        items.append(post(*to, std::move(copy)).toJson());
    return jsonReply(200, QJsonObject{{"items", items}});
}

HttpReply ImState::recallMessage(qint64 viewer, qint64 messageId)
{
    // The call names no conversation, so all are searched; the first message with the id decides
    // the answer.
    for (auto &[id, conversation] : m_store.conversations) {
        for (ImStoredMessage &message : conversation.messages) {
            if (message.id != messageId)
                continue;
            // Outsiders get 404 rather than 403, so the answer does not reveal that the message
            // exists.
            if (!conversation.isActiveMember(viewer) || !m_store.visibleTo(conversation, message, viewer, now()))
                return imNotFound(QStringLiteral("消息不存在"));
            if (message.senderId != viewer)
                return imForbidden(QStringLiteral("只能撤回自己发送的消息"));
            // Must come before the sealedKind test, which includes "recall": a repeated recall
            // would otherwise be answered with 422.
            if (message.contentType == u"recall")
                return jsonReply(200, QJsonObject{{"ok", true}});
            if (sealedKind(message.contentType))
                return imInvalid(QStringLiteral("该消息不能撤回"));
            // A message exactly 120 seconds old can still be recalled; at 121 it is refused.
            if (now() - message.createdAt > kRecallWindowSeconds)
                return imForbidden(QStringLiteral("发送超过 2 分钟的消息不能撤回"));
            // The message is rewritten in place and keeps its id and position, so read marks and
            // paging by id still hold. Its original content is gone from the store.
            message.contentType = QStringLiteral("recall");
            message.content = displayName(viewer) + QStringLiteral(" 撤回了一条消息");
            // The notice that remains must not go on mentioning users or quoting a message.
            message.mentionedUserIds.clear();
            message.mentionAll = false;
            message.replyToMessageId = 0;
            emitEvent(QStringLiteral("message_recalled"),
                      QJsonObject{{"conversation_id", conversation.id}, {"message_id", messageId}},
                      conversation.activeMemberIds());
            return jsonReply(200, QJsonObject{{"ok", true}});
        }
    }
    return imNotFound(QStringLiteral("消息不存在"));
}

HttpReply ImState::sfuSession(qint64 viewer, qint64 conversationId, const QString &callId, const QString &origin) const
{
    if (callId.trimmed().isEmpty())
        return imInvalid(QStringLiteral("call_id is required"));
    HttpReply refusal;
    if (!memberConversation(viewer, conversationId, &refusal))
        return refusal;
    // The room for conversation 12 and call "abc" is "12:abc". An issuer that answers none leads
    // to the 503 below; with no issuer set, the session is answered with an empty token.
    const std::optional<QString> token =
        m_sfuTokens ? m_sfuTokens(viewer, QString::number(conversationId) + QLatin1Char(':') + callId) : QString();
    if (!token)
        return errorReply(503, QStringLiteral("sfu_unavailable"), QStringLiteral("通话服务暂不可用"));
    QUrl url(origin);
    // A request over https gets a wss address and any other gets ws; host and port stay those of
    // the request.
    url.setScheme(url.scheme() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(QStringLiteral("/sfu/ws"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("conversation_id"), QString::number(conversationId));
    // Encoded beforehand because addQueryItem leaves a plus sign alone, which many servers read as
    // a space: "a+b" travels as "a%2Bb".
    query.addQueryItem(QStringLiteral("call_id"), QString::fromLatin1(QUrl::toPercentEncoding(callId)));
    url.setQuery(query);
    return jsonReply(200, QJsonObject{{"ws_url", url.toString(QUrl::FullyEncoded)},
                                      {"token", *token},
                                      {"ice_servers", QJsonArray()}});
}

HttpReply ImState::postCallSignal(qint64 viewer, const ImCallSignal &signal)
{
    if (signal.callId.trimmed().isEmpty() || signal.kind.trimmed().isEmpty())
        return imInvalid(QStringLiteral("call_id and kind are required"));
    HttpReply refusal;
    const ImConversationRecord *conversation = memberConversation(viewer, signal.conversationId, &refusal);
    if (!conversation)
        return refusal;
    // Keeps a signal from reaching someone outside the conversation.
    if (signal.targetUserId > 0 && !conversation->isActiveMember(signal.targetUserId))
        return imNotFound(QStringLiteral("对方不在该会话中"));
    // The block applies to direct chats only; members of a group can still signal each other.
    if (!conversation->isGroup() && m_store.hasBlocked(conversation->peerOf(viewer), viewer))
        return imForbidden(QStringLiteral("对方已将你加入黑名单"));
    QJsonObject data{{"conversation_id", signal.conversationId},
                     {"call_id", signal.callId},
                     {"kind", signal.kind},
                     {"payload", signal.payload},
                     {"from_user_id", viewer}};
    // A targeted signal also returns to the sender, so the sender's other connections can follow
    // the call.
    QList<qint64> recipients{viewer};
    if (signal.targetUserId > 0) {
        data.insert("target_user_id", signal.targetUserId);
        recipients.append(signal.targetUserId);
    } else {
        // Without a target all active members hear it, the sender included, and the data has no
        // target_user_id.
        recipients = conversation->activeMemberIds();
    }
    // Signals are only passed on, not stored as messages, so this handler keeps nothing to replay
    // later.
    emitEvent(QStringLiteral("call_signal"), data, recipients);
    return jsonReply(200, QJsonObject{{"ok", true}});
}

} // namespace velmora::testservice

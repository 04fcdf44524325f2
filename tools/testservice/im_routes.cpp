/*
 * Maps a signed-in user's REST call to an ImState method or, for attachments, to media storage.
 * handle() cuts the path into segments and picks the method for its area, which matches the
 * remaining segments, checks the HTTP method, reads the query or body values and passes them on
 * with the viewer's id. The code here settles only the shape of a request; membership and the like
 * are judged in ImState. Body values are read first and failed() is asked afterwards, before a
 * missing required field is reported. The object holds just two references, so nothing carries
 * over between requests.
 */
#include "im_routes.h"

#include "im_state.h"
#include "multipart_form.h"
#include "request_reading.h"
#include "service_state.h"

#include <QJsonObject>
#include <QUrlQuery>

namespace velmora::testservice {

// Both states are kept by reference and not owned, so they must outlive this object.
ImRoutes::ImRoutes(ImState &im, ServiceState &accounts)
    : m_im(im)
    , m_accounts(accounts)
{
}

// Expects a path that handles() accepted, since it cuts off the first four characters without
// looking at them.
HttpReply ImRoutes::handle(const IncomingRequest &request, qint64 viewer)
{
    // mid(4) drops "/im/", so "/im/conversations/7/read" becomes "conversations", "7", "read".
    // split() returns at least one entry even for an empty rest, which is why first() below needs
    // no check. A trailing slash adds an empty last segment, so "friends/" does not count as the
    // bare "friends".
    const QStringList segments = request.path.mid(4).split(QLatin1Char('/'));
    const QString &area = segments.first();
    if (area == u"conversations")
        return conversations(request, segments.mid(1), viewer);
    if (area == u"messages")
        return messages(request, segments.mid(1), viewer);
    if (area == u"friends")
        return friends(request, segments.mid(1), viewer);
    if (area == u"calls")
        return calls(request, segments.mid(1), viewer);
    if (area == u"attachments" && segments.size() == 1)
        return request.method == "POST" ? uploadAttachment(request) : methodNotAllowed();
    // Creating a group has its own area; an existing group is reached through
    // "conversations/<id>/group" instead.
    if (area == u"groups" && segments.size() == 1) {
        if (request.method != "POST")
            return methodNotAllowed();
        BodyReader body(request);
        const auto name = body.text("name");
        const auto members = body.ids("member_ids");
        // Asked once after both reads, so a value of the wrong type is refused as such and not
        // taken for an absent one. An absent name goes on as an empty string, while member_ids has
        // to be there.
        if (body.failed())
            return body.refusal();
        if (!members)
            return body.missing("member_ids");
        return m_im.createGroup(viewer, name.value_or(QString()), *members);
    }
    return unknownPath();
}

// `segments` is the path after "conversations". Fixed words are matched before the first segment
// is read as an id, and an action needs both an id and a word, so "conversations/7" alone is an
// unknown path.
HttpReply ImRoutes::conversations(const IncomingRequest &request, const QStringList &segments, qint64 viewer)
{
    const QByteArray &method = request.method;
    if (segments.isEmpty())
        return method == "GET" ? m_im.listConversations(viewer) : methodNotAllowed();
    if (segments.size() == 1 && segments.first() == u"open-direct") {
        if (method != "POST")
            return methodNotAllowed();
        BodyReader body(request);
        const auto peer = body.integer("peer_user_id");
        if (body.failed())
            return body.refusal();
        if (!peer)
            return body.missing("peer_user_id");
        return m_im.openDirect(viewer, *peer);
    }
    const auto conversationId = positiveId(segments.first());
    if (!conversationId || segments.size() < 2)
        return unknownPath();
    const QString &action = segments.at(1);
    // Has to come before the check for exactly two segments, because group paths go deeper:
    // "7/group/members/9/mute" hands "members", "9", "mute" to group().
    if (action == u"group")
        return group(request, *conversationId, segments.mid(2), viewer);
    if (segments.size() != 2)
        return unknownPath();
    if (action == u"read")
        return method == "POST" ? m_im.markRead(viewer, *conversationId) : methodNotAllowed();
    if (action == u"clear-history")
        return method == "POST" ? m_im.clearHistory(viewer, *conversationId) : methodNotAllowed();
    if (action == u"hide-from-list")
        return method == "POST" ? m_im.hideFromList(viewer, *conversationId) : methodNotAllowed();
    // The two PATCH actions share the method check and the body reader; past this point, whatever
    // is not "pin" is "message-ttl".
    if (action == u"pin" || action == u"message-ttl") {
        if (method != "PATCH")
            return methodNotAllowed();
        BodyReader body(request);
        if (action == u"pin") {
            const auto pinned = body.flag("pinned");
            if (body.failed())
                return body.refusal();
            // `pinned` is an optional bool: the condition asks whether the field was sent, and
            // *pinned is its value. {"pinned": false} therefore unpins and is not reported as
            // missing.
            return pinned ? m_im.setPinned(viewer, *conversationId, *pinned) : body.missing("pinned");
        }
        const auto seconds = body.integer("message_ttl_seconds");
        if (body.failed())
            return body.refusal();
        return seconds ? m_im.setMessageTtl(viewer, *conversationId, *seconds) : body.missing("message_ttl_seconds");
    }
    return unknownPath();
}

// `segments` is the path after "group", and its length picks the case: none is the group itself,
// one is an action of the viewer, two is a member, three is the muting of a member. The id is only
// known to be positive here; ImState decides whether it names a group.
HttpReply ImRoutes::group(const IncomingRequest &request, qint64 conversationId, const QStringList &segments,
                          qint64 viewer)
{
    const QByteArray &method = request.method;
    // One reader serves all the branches. Those that need no field, such as GET, DELETE, "leave"
    // and "dissolve", return without asking failed().
    BodyReader body(request);
    if (segments.isEmpty()) {
        if (method == "GET")
            return m_im.groupDetail(viewer, conversationId);
        if (method != "PATCH")
            return methodNotAllowed();
        // A patch has no required field: values go in as read, with no check for missing ones, so
        // a body naming none of them still reaches patchGroup. The single failed() check below
        // covers all eight reads, so one value of the wrong type stops the whole patch.
        ImGroupPatch patch;
        patch.name = body.text("name");
        patch.announcement = body.text("announcement");
        patch.muteAll = body.flag("mute_all");
        patch.allowMemberInvite = body.flag("allow_member_invite");
        patch.allowViewMemberContact = body.flag("allow_view_member_contact");
        patch.avatarUrl = body.text("avatar_url");
        patch.albumCoverUrl = body.text("album_cover_url");
        patch.messageTtlSeconds = body.integer("message_ttl_seconds");
        if (body.failed())
            return body.refusal();
        return m_im.patchGroup(viewer, conversationId, patch);
    }
    const QString &action = segments.first();
    if (segments.size() == 1) {
        if (method != "POST")
            return methodNotAllowed();
        if (action == u"leave")
            return m_im.leaveGroup(viewer, conversationId);
        if (action == u"dissolve")
            return m_im.dissolveGroup(viewer, conversationId);
        if (action == u"join-invite") {
            const auto inviter = body.integer("inviter_user_id");
            if (body.failed())
                return body.refusal();
            return inviter ? m_im.joinByInvite(viewer, conversationId, *inviter) : body.missing("inviter_user_id");
        }
        if (action == u"transfer-owner") {
            const auto owner = body.integer("new_owner_user_id");
            if (body.failed())
                return body.refusal();
            return owner ? m_im.transferOwner(viewer, conversationId, *owner) : body.missing("new_owner_user_id");
        }
        if (action == u"members") {
            const auto members = body.ids("member_ids");
            if (body.failed())
                return body.refusal();
            return members ? m_im.addMembers(viewer, conversationId, *members) : body.missing("member_ids");
        }
        return unknownPath();
    }
    // At least two segments remain here, as the shorter paths have returned, so at(1) exists. Any
    // first word but "members" yields no id and ends as an unknown path together with a bad id.
    const auto userId = action == u"members" ? positiveId(segments.at(1)) : std::nullopt;
    if (!userId || segments.size() > 3)
        return unknownPath();
    // "members/9/mute" is the one path with three segments. The flag in the body carries the new
    // state, so the same POST both mutes and unmutes.
    if (segments.size() == 3) {
        if (segments.at(2) != u"mute")
            return unknownPath();
        if (method != "POST")
            return methodNotAllowed();
        const auto muted = body.flag("muted");
        if (body.failed())
            return body.refusal();
        return muted ? m_im.setMemberMuted(viewer, conversationId, *userId, *muted) : body.missing("muted");
    }
    // With two segments, "members/9", DELETE removes the member and PATCH changes the role. The
    // role text is passed on unchecked.
    if (method == "DELETE")
        return m_im.removeMember(viewer, conversationId, *userId);
    if (method != "PATCH")
        return methodNotAllowed();
    const auto role = body.text("role");
    if (body.failed())
        return body.refusal();
    return role ? m_im.setMemberRole(viewer, conversationId, *userId, *role) : body.missing("role");
}

// Reading and searching take their values from the query, sending and forwarding from the body.
// The query is parsed up front, before it is known whether the path uses it.
HttpReply ImRoutes::messages(const IncomingRequest &request, const QStringList &segments, qint64 viewer)
{
    const QByteArray &method = request.method;
    const QUrlQuery query(request.encodedQuery);
    // FullyDecoded turns percent escapes into the characters they stand for, so "q=50%25" searches
    // for "50%". An absent key gives an empty string, which the callers below turn into a default
    // or a refusal.
    const auto queryValue = [&](const char *key) {
        return query.queryItemValue(QLatin1StringView(key), QUrl::FullyDecoded);
    };
    if (segments.isEmpty()) {
        if (method == "GET") {
            const auto conversationId = positiveId(queryValue("conversation_id"));
            if (!conversationId)
                return imInvalid(QStringLiteral("conversation_id is required"));
            // An absent or unusable anchor becomes 0, and so do the two window sizes, because
            // toInt() returns 0 for text that is no number. listMessages has to deal with these
            // zeros.
            const qint64 anchor = positiveId(queryValue("anchor_message_id")).value_or(0);
            const int before = queryValue("window_before").toInt();
            const int after = queryValue("window_after").toInt();
            return m_im.listMessages(viewer, *conversationId, anchor, before, after);
        }
        if (method != "POST")
            return methodNotAllowed();
        BodyReader body(request);
        // Optional fields fall back to an empty value, 0 or false, and only conversation_id stays
        // optional until it has been checked. value_or() would hide a wrong type, so failed() must
        // be asked before the message is used: a mention_all of "yes" reads as false here, yet
        // ends in a refusal.
        ImOutgoingMessage message;
        const auto conversationId = body.integer("conversation_id");
        message.clientMsgId = body.text("client_msg_id").value_or(QString());
        message.content = body.text("content").value_or(QString());
        message.contentType = body.text("content_type").value_or(QString());
        message.replyToMessageId = body.integer("reply_to_message_id").value_or(0);
        message.mentionedUserIds = body.ids("mentioned_user_ids").value_or(QList<qint64>());
        message.mentionAll = body.flag("mention_all").value_or(false);
        if (body.failed())
            return body.refusal();
        if (!conversationId)
            return body.missing("conversation_id");
        message.conversationId = *conversationId;
        return m_im.sendMessage(viewer, message);
    }
    if (segments.size() == 1 && segments.first() == u"search") {
        if (method != "GET")
            return methodNotAllowed();
        ImMessageSearch search;
        const auto conversationId = positiveId(queryValue("conversation_id"));
        if (!conversationId)
            return imInvalid(QStringLiteral("conversation_id is required"));
        search.conversationId = *conversationId;
        search.query = queryValue("q");
        search.contentType = queryValue("content_type");
        search.beforeId = positiveId(queryValue("before_id")).value_or(0);
        // Only an absent limit becomes 20. "limit=0" and "limit=abc" both reach searchMessages as
        // 0.
        search.limit = query.hasQueryItem(QStringLiteral("limit")) ? queryValue("limit").toInt() : 20;
        return m_im.searchMessages(viewer, search);
    }
    if (segments.size() == 1 && segments.first() == u"forward") {
        if (method != "POST")
            return methodNotAllowed();
        BodyReader body(request);
        const auto from = body.integer("from_conversation_id");
        const auto to = body.integer("to_conversation_id");
        const auto ids = body.ids("message_ids");
        if (body.failed())
            return body.refusal();
        // The three fields are required together and share one refusal that names them all, unlike
        // the single missing() replies elsewhere.
        if (!from || !to || !ids)
            return imInvalid(QStringLiteral("from_conversation_id, to_conversation_id and message_ids are required"));
        return m_im.forwardMessages(viewer, *from, *to, *ids);
    }
    // The id comes before the word here, as in "messages/15/recall". A bad id is an unknown path
    // whatever the HTTP method.
    if (segments.size() == 2 && segments.at(1) == u"recall") {
        const auto messageId = positiveId(segments.first());
        if (!messageId)
            return unknownPath();
        return method == "POST" ? m_im.recallMessage(viewer, *messageId) : methodNotAllowed();
    }
    return unknownPath();
}

// Fixed words are tried before the first segment is read as a user id. "requests" lists, while the
// singular "request" sends a request or answers one.
HttpReply ImRoutes::friends(const IncomingRequest &request, const QStringList &segments, qint64 viewer)
{
    const QByteArray &method = request.method;
    if (segments.isEmpty())
        return method == "GET" ? m_im.listFriends(viewer) : methodNotAllowed();
    const QString &first = segments.first();
    if (segments.size() == 1 && first == u"blocked")
        return method == "GET" ? m_im.listBlocked(viewer) : methodNotAllowed();
    if (first == u"requests") {
        if (segments.size() == 1)
            return method == "GET" ? m_im.listFriendRequests(viewer) : methodNotAllowed();
        if (segments.size() == 2 && segments.at(1) == u"sent")
            return method == "GET" ? m_im.listSentFriendRequests(viewer) : methodNotAllowed();
        return unknownPath();
    }
    if (first == u"request") {
        if (segments.size() == 1) {
            if (method != "POST")
                return methodNotAllowed();
            BodyReader body(request);
            const auto remark = body.text("remark");
            const auto publicNo = body.integer("target_public_user_no");
            const auto loginId = body.text("target_login_id");
            if (body.failed())
                return body.refusal();
            // The target may be given by login id or by public number. Neither is required at this
            // point: an absent one goes on as an empty string or 0, and sendFriendRequest receives
            // both.
            return m_im.sendFriendRequest(viewer, remark.value_or(QString()), loginId.value_or(QString()),
                                          publicNo.value_or(0));
        }
        const auto requestId = positiveId(segments.at(1));
        // The length is tested before at(2) is read, so a path of two segments stops there. Only
        // "accept" and "reject" get past this line, which lets the last argument below be a plain
        // bool where false means reject.
        if (!requestId || segments.size() != 3 || (segments.at(2) != u"accept" && segments.at(2) != u"reject"))
            return unknownPath();
        if (method != "POST")
            return methodNotAllowed();
        return m_im.answerFriendRequest(viewer, *requestId, segments.at(2) == u"accept");
    }
    // What is left is "friends/<id>", alone or followed by one word.
    const auto userId = positiveId(first);
    if (!userId || segments.size() > 2)
        return unknownPath();
    if (segments.size() == 1) {
        if (method == "GET")
            return m_im.getFriend(viewer, *userId);
        return method == "DELETE" ? m_im.deleteFriend(viewer, *userId) : methodNotAllowed();
    }
    if (segments.at(1) == u"block") {
        if (method == "POST")
            return m_im.block(viewer, *userId);
        return method == "DELETE" ? m_im.unblock(viewer, *userId) : methodNotAllowed();
    }
    if (segments.at(1) == u"remark") {
        if (method != "PATCH")
            return methodNotAllowed();
        BodyReader body(request);
        const auto remark = body.text("friend_remark");
        if (body.failed())
            return body.refusal();
        // An absent friend_remark is passed on just like an empty one.
        return m_im.setFriendRemark(viewer, *userId, remark.value_or(QString()));
    }
    return unknownPath();
}

// Call paths have exactly one segment after "calls"; the conversation and the call are named in
// the query or the body.
HttpReply ImRoutes::calls(const IncomingRequest &request, const QStringList &segments, qint64 viewer)
{
    if (segments.size() != 1)
        return unknownPath();
    if (segments.first() == u"sfu-session") {
        if (request.method != "GET")
            return methodNotAllowed();
        const QUrlQuery query(request.encodedQuery);
        const auto conversationId = positiveId(query.queryItemValue(QStringLiteral("conversation_id")));
        if (!conversationId)
            return imInvalid(QStringLiteral("conversation_id is required"));
        // The origin of this request goes along so that the answer can depend on the address the
        // client used to reach the service.
        return m_im.sfuSession(viewer, *conversationId,
                               query.queryItemValue(QStringLiteral("call_id"), QUrl::FullyDecoded), originOf(request));
    }
    if (segments.first() == u"signal") {
        if (request.method != "POST")
            return methodNotAllowed();
        BodyReader body(request);
        // As with a sent message, only conversation_id is required. Without a target the signal
        // carries user 0, and without a payload an empty object; the kind is not checked here.
        ImCallSignal signal;
        const auto conversationId = body.integer("conversation_id");
        signal.callId = body.text("call_id").value_or(QString());
        signal.kind = body.text("kind").value_or(QString());
        signal.payload = body.object("payload").value_or(QJsonObject());
        signal.targetUserId = body.integer("target_user_id").value_or(0);
        if (body.failed())
            return body.refusal();
        if (!conversationId)
            return body.missing("conversation_id");
        signal.conversationId = *conversationId;
        return m_im.postCallSignal(viewer, signal);
    }
    return unknownPath();
}

// Stores the first file part named "file" and answers with its full URL and the cleaned name. The
// viewer is not passed in, so the stored file is not tied to the user who sent it.
HttpReply ImRoutes::uploadAttachment(const IncomingRequest &request)
{
    // Built once because two checks return it. The whole body is measured before parsing, against
    // 20,971,520 + 65,536 = 21,037,056 bytes, and the file itself afterwards against 20,971,520,
    // as a body under the first limit can still hold a file over the second.
    const HttpReply tooLarge = errorReply(413, QStringLiteral("too_large"), QStringLiteral("文件过大（上限 20 MB）"));
    // The form's own lines come on top of the file.
    if (request.body.size() > kMaxAttachmentBytes + 64 * 1024)
        return tooLarge;
    const auto parts = parseMultipartForm(headerValue(request.headers, "content-type"), request.body);
    if (!parts)
        return errorReply(415, QStringLiteral("not_multipart"), QStringLiteral("Expected a multipart/form-data body"));
    for (const FormPart &part : *parts) {
        // A plain text field that happens to be called "file" has no file name and is passed over.
        // The first match returns from the loop, so further files in the form are ignored.
        if (part.name != u"file" || !part.fileName)
            continue;
        if (part.data.isEmpty())
            return imInvalid(QStringLiteral("The file is empty"));
        if (part.data.size() > kMaxAttachmentBytes)
            return tooLarge;
        QString name = part.fileName->trimmed();
        // trimmed() only reaches the ends of the name; this also takes out control characters
        // inside it, such as line breaks, before the name is stored and sent back.
        name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
        const QString path = m_accounts.storeMedia(QStringLiteral("im"), name, part.contentType, part.data);
        // storeMedia returns a path, and the request's origin in front of it makes a URL that the
        // client can use as it is.
        return jsonReply(200, QJsonObject{{"url", originOf(request) + path}, {"name", name}});
    }
    return imInvalid(QStringLiteral("A file part named \"file\" is required"));
}

} // namespace velmora::testservice

/*
 * Turns a request below "/meeting/" into a call on MeetingState and returns that call's reply.
 * handle settles the fixed paths and passes "rooms/<id>/..." to room, which hands deeper paths to
 * own or host, and host to micQueue; each receives just the segments its caller has not used up.
 * Paths, methods and bodies are checked here before MeetingState is called, while the viewer's id
 * is handed on for it to judge.
 */
#include "meeting_routes.h"

#include "meeting_state.h"
#include "request_reading.h"

#include <QUrlQuery>

#include <algorithm>

namespace velmora::testservice {
namespace {

constexpr int kDefaultChatLimit = 50;
// The refusal text for a bad chat limit spells out "1 to 100", so it has to change together with
// this value. Larger limits are refused, not cut down: 101 gets an error.
constexpr int kMaxChatLimit = 100;
constexpr int kDefaultPageSize = 20;
constexpr int kMaxPageSize = 100;

// A whole number of a query value within [low, high]; `fallback` when absent, none when malformed.
std::optional<int> queryNumber(const QUrlQuery &query, const char *key, int fallback, int low, int high)
{
    const QString name = QLatin1StringView(key);
    // Only a missing key gets the fallback. "page_size=" is present with an empty value, fails to
    // parse and is refused.
    if (!query.hasQueryItem(name))
        return fallback;
    bool ok = false;
    const int value = query.queryItemValue(name).toInt(&ok);
    // A failed toInt gives 0, which is in range for offset, so without the `ok` test "offset=abc"
    // would pass as 0.
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

MeetingRoutes::MeetingRoutes(MeetingState &meetings)
    : m_meetings(meetings)
{
}

HttpReply MeetingRoutes::handle(const IncomingRequest &request, qint64 viewer)
{
    // The prefix is cut by length and not compared, so callers must pass only paths that begin
    // with it: "/meeting/rooms/12/join" becomes "rooms/12/join".
    const QString path = request.path.mid(QLatin1String("/meeting/").size());
    const QUrlQuery query(request.encodedQuery);
    if (path == u"users/lookup") {
        if (request.method != "GET")
            return methodNotAllowed();
        // Full decoding matters for escapes that the default form leaves alone: "50%25" arrives as
        // "50%". A missing q arrives as an empty string.
        return m_meetings.lookupUsers(viewer, query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded));
    }
    if (path == u"calls/sfu-session") {
        if (request.method != "GET")
            return methodNotAllowed();
        const auto roomId = positiveId(query.queryItemValue(QStringLiteral("room_id")));
        if (!roomId)
            return invalidValue(QStringLiteral("room_id is required"));
        return m_meetings.sfuSession(viewer, *roomId, query.queryItemValue(QStringLiteral("call_id"), QUrl::FullyDecoded),
                                     originOf(request));
    }
    if (path == u"rooms")
        return rooms(request, viewer);
    if (path == u"rooms/mine") {
        if (request.method != "GET")
            return methodNotAllowed();
        const auto offset = queryNumber(query, "offset", 0, 0, 1'000'000);
        const auto pageSize = queryNumber(query, "page_size", kDefaultPageSize, 1, kMaxPageSize);
        if (!offset || !pageSize)
            return invalidValue(QStringLiteral("offset and page_size must be numbers in range"));
        return m_meetings.listMyRooms(viewer, *offset, *pageSize);
    }
    if (path == u"rooms/lookup") {
        if (request.method != "GET")
            return methodNotAllowed();
        // Trimmed after decoding, so that spaces sent as "%20" around the code go too.
        return m_meetings.lookupByCode(query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).trimmed());
    }
    // The fixed names under "rooms/" have been dealt with above, so the second segment has to be
    // an id here. "rooms/12/host/mic-queue/next" reaches room as id 12 with "host", "mic-queue"
    // and "next". A trailing slash leaves an empty last segment, so "rooms/12/" is not "rooms/12"
    // and ends as an unknown path.
    const QStringList segments = path.split(QLatin1Char('/'));
    if (segments.size() >= 2 && segments.first() == u"rooms") {
        if (const auto roomId = positiveId(segments.at(1)))
            return room(request, *roomId, segments.mid(2), viewer);
    }
    return unknownPath();
}

HttpReply MeetingRoutes::rooms(const IncomingRequest &request, qint64 viewer)
{
    if (request.method != "POST")
        return methodNotAllowed();
    // All fields are read first and failed() is asked once for the lot. That test has to stay
    // ahead of createRoom, because the value_or defaults would otherwise hide a field that could
    // not be read.
    BodyReader body(request);
    MeetingNewRoom room;
    const auto topic = body.text("topic");
    const auto mode = body.text("mode");
    room.personal = body.flag("personal").value_or(false);
    room.waitingRoom = body.flag("waiting_room").value_or(false);
    room.muteOnJoin = body.flag("mute_on_join").value_or(false);
    room.scheduledStartAt = body.integer("scheduled_start_at").value_or(0);
    room.durationMinutes = body.integer("duration_minutes").value_or(0);
    const auto joinPolicy = body.text("join_policy");
    room.inviteUserIds = body.ids("invite_user_ids").value_or(QList<qint64>());
    room.password = body.text("password").value_or(QString());
    // Left optional, unlike the flags above, so that createRoom can tell an absent field from
    // false.
    room.allowMemberShare = body.flag("allow_member_share");
    if (body.failed())
        return body.refusal();
    room.topic = topic.value_or(QString());
    // An absent mode or join policy keeps the default that MeetingNewRoom gives it, so those
    // defaults are not repeated here.
    room.mode = mode.value_or(room.mode);
    room.joinPolicy = joinPolicy.value_or(room.joinPolicy);
    return m_meetings.createRoom(viewer, room);
}

HttpReply MeetingRoutes::room(const IncomingRequest &request, qint64 roomId, const QStringList &segments, qint64 viewer)
{
    const QByteArray &method = request.method;
    if (segments.isEmpty()) {
        if (method == "GET")
            return m_meetings.getRoom(viewer, roomId);
        if (method == "DELETE")
            return m_meetings.closeRoom(viewer, roomId);
        return methodNotAllowed();
    }
    // Comparing the whole remainder keeps "members" and "members/me" apart whatever the order of
    // the tests.
    const QString joined = segments.join(QLatin1Char('/'));
    if (joined == u"join") {
        if (method != "POST")
            return methodNotAllowed();
        BodyReader body(request);
        // Passed on as an optional, so join can tell no password from an empty one.
        const auto password = body.text("password");
        if (body.failed())
            return body.refusal();
        return m_meetings.join(viewer, roomId, password);
    }
    if (joined == u"members")
        return method == "GET" ? m_meetings.members(viewer, roomId) : methodNotAllowed();
    if (joined == u"members/me")
        return method == "DELETE" ? m_meetings.leave(viewer, roomId) : methodNotAllowed();
    if (joined == u"calls")
        return method == "POST" ? m_meetings.startCall(viewer, roomId) : methodNotAllowed();
    // Exactly one name may follow "me": "me/hand" goes to own, while "me" and "me/hand/x" fall
    // through to the unknown path.
    if (segments.first() == u"me" && segments.size() == 2)
        return own(request, roomId, segments.at(1), viewer);
    if (segments.first() == u"host")
        return host(request, roomId, segments.mid(1), viewer);
    if (joined == u"chat/messages") {
        if (method == "GET") {
            const QUrlQuery query(request.encodedQuery);
            const auto limit = queryNumber(query, "limit", kDefaultChatLimit, 1, kMaxChatLimit);
            // Stays 0 when the request has no since_id, which is how listChat learns that none was
            // given.
            qint64 sinceId = 0;
            if (query.hasQueryItem(QStringLiteral("since_id"))) {
                const auto since = positiveId(query.queryItemValue(QStringLiteral("since_id")));
                if (!since)
                    return invalidValue(QStringLiteral("since_id must be an id"));
                sinceId = *since;
            }
            if (!limit)
                return invalidValue(QStringLiteral("limit must be 1 to 100"));
            return m_meetings.listChat(viewer, roomId, sinceId, *limit);
        }
        if (method != "POST")
            return methodNotAllowed();
        BodyReader body(request);
        const auto content = body.text("content");
        const auto clientMsgId = body.text("client_msg_id");
        // Asked before the test for missing content, so a body that could not be read gets its own
        // refusal. An absent client_msg_id is no error and goes on as an empty string.
        if (body.failed())
            return body.refusal();
        if (!content)
            return body.missing("content");
        return m_meetings.sendChat(viewer, roomId, clientMsgId.value_or(QString()), *content);
    }
    return unknownPath();
}

// The method is the new state: POST on "me/hand" calls setHand with true, DELETE with false. It is
// checked before the name, so a GET on an unknown name gets the method error, whereas host and
// micQueue look at the path first.
HttpReply MeetingRoutes::own(const IncomingRequest &request, qint64 roomId, const QString &what, qint64 viewer)
{
    const QByteArray &method = request.method;
    if (method != "POST" && method != "DELETE")
        return methodNotAllowed();
    const bool on = method == "POST";
    if (what == u"hand")
        return m_meetings.setHand(viewer, roomId, on);
    if (what == u"screen-share")
        return m_meetings.setScreenShare(viewer, roomId, on);
    if (what == u"mic-queue")
        return m_meetings.setInMicQueue(viewer, roomId, on);
    return unknownPath();
}

HttpReply MeetingRoutes::host(const IncomingRequest &request, qint64 roomId, const QStringList &segments, qint64 viewer)
{
    const QByteArray &method = request.method;
    if (segments.isEmpty())
        return unknownPath();
    const QString joined = segments.join(QLatin1Char('/'));
    // Shared by the branches that take fields. The others never ask it for failed(), so a body
    // sent with "hands/clear", for example, has no effect on the reply.
    BodyReader body(request);
    if (joined == u"transfer") {
        if (method != "POST")
            return methodNotAllowed();
        const auto newHost = body.integer("new_host_user_id");
        if (body.failed())
            return body.refusal();
        return newHost ? m_meetings.transferHost(viewer, roomId, *newHost) : body.missing("new_host_user_id");
    }
    if (segments.size() == 2 && segments.first() == u"members") {
        const auto userId = positiveId(segments.at(1));
        if (!userId)
            return unknownPath();
        if (method != "PATCH")
            return methodNotAllowed();
        // Each flag stays optional, so changeMember can tell "leave as it is" from false:
        // {"hand_raised": false} sets one field and leaves the other three empty. None is required
        // here.
        MeetingMemberChange change;
        change.micMutedByHost = body.flag("mic_muted_by_host");
        change.camMutedByHost = body.flag("cam_muted_by_host");
        change.chatMutedByHost = body.flag("chat_muted_by_host");
        change.handRaised = body.flag("hand_raised");
        if (body.failed())
            return body.refusal();
        return m_meetings.changeMember(viewer, roomId, *userId, change);
    }
    if (joined == u"hands/clear")
        return method == "POST" ? m_meetings.clearHands(viewer, roomId) : methodNotAllowed();
    if (joined == u"screen-share")
        return method == "DELETE" ? m_meetings.hostStopScreenShare(viewer, roomId) : methodNotAllowed();
    if (joined == u"invitees") {
        if (method != "POST")
            return methodNotAllowed();
        const auto ids = body.ids("invite_user_ids");
        if (body.failed())
            return body.refusal();
        return ids ? m_meetings.appendInvitees(viewer, roomId, *ids) : body.missing("invite_user_ids");
    }
    if (joined == u"recording/start")
        return method == "POST" ? m_meetings.startRecording(viewer, roomId) : methodNotAllowed();
    if (joined == u"recording/stop")
        return method == "POST" ? m_meetings.stopRecording(viewer, roomId) : methodNotAllowed();
    if (joined == u"recordings")
        return method == "GET" ? m_meetings.listRecordings(viewer, roomId) : methodNotAllowed();
    // Needs all three segments, as in "recordings/5/file"; "recordings/5" alone is an unknown
    // path.
    if (segments.size() == 3 && segments.first() == u"recordings" && segments.at(2) == u"file") {
        const auto recordingId = positiveId(segments.at(1));
        if (!recordingId)
            return unknownPath();
        return method == "GET" ? m_meetings.recordingFile(viewer, roomId, *recordingId) : methodNotAllowed();
    }
    // "host/mic-queue" with nothing after it passes an empty list, which micQueue has to cope
    // with.
    if (segments.first() == u"mic-queue")
        return micQueue(request, roomId, segments.mid(1), viewer);
    return unknownPath();
}

HttpReply MeetingRoutes::micQueue(const IncomingRequest &request, qint64 roomId, const QStringList &segments,
                                  qint64 viewer)
{
    const QByteArray &method = request.method;
    if (segments.size() == 2 && segments.first() == u"members") {
        const auto userId = positiveId(segments.at(1));
        if (!userId)
            return unknownPath();
        return method == "DELETE" ? m_meetings.removeFromMicQueue(viewer, roomId, *userId) : methodNotAllowed();
    }
    // Also keeps the empty list away from first() below, which needs at least one element.
    if (segments.size() != 1)
        return unknownPath();
    const QString &what = segments.first();
    // Names are settled before the method: GET on "next" gets the method error, GET on an unlisted
    // name the unknown path.
    if (what != u"next" && what != u"clear" && what != u"mode" && what != u"reorder")
        return unknownPath();
    if (method != "POST")
        return methodNotAllowed();
    if (what == u"next")
        return m_meetings.micQueueNext(viewer, roomId);
    if (what == u"clear")
        return m_meetings.clearMicQueue(viewer, roomId);
    BodyReader body(request);
    if (what == u"mode") {
        const auto enabled = body.flag("enabled");
        if (body.failed())
            return body.refusal();
        return enabled ? m_meetings.setMicQueueMode(viewer, roomId, *enabled) : body.missing("enabled");
    }
    // Only "reorder" is left by now. A name added to the check above without a branch of its own
    // would be handled as a reorder.
    const auto userIds = body.ids("user_ids");
    if (body.failed())
        return body.refusal();
    return userIds ? m_meetings.reorderMicQueue(viewer, roomId, *userIds) : body.missing("user_ids");
}

} // namespace velmora::testservice

/*
 * Turns operations on meeting rooms into HTTP requests and the replies into typed values.
 * Operations that need an answer copy the client pointer, build a request, await it and read the
 * reply, with shared helpers for lists and for enveloped rooms; those that need only success
 * return a helper's task. Two replies take their own path because of their size: the members list
 * is decoded on a worker thread, and a recording is streamed to disk piece by piece. The provider
 * at the end builds the repository from the HTTP client it watches.
 */
#include "features/meeting/data/meeting_repository.h"

#include "core/async/run_on_worker.h"
#include "core/json/json_reader.h"
#include "core/json/ordered_json.h"
#include "core/network/api_paths.h"
#include "core/network/http_client.h"
#include "core/network/http_request_error.h"
#include "core/network/service_request.h"

#include <QCoro/QCoroFuture>
#include <QSaveFile>
#include <QUrlQuery>

#include <algorithm>
#include <exception>
#include <memory>

namespace velmora::meeting {
namespace {

using network::bareRequest;
using network::HttpRequest;
using network::HttpResponse;
using network::jsonBodyRequest;
using network::sendForSuccess;
namespace paths = network::ApiPaths;

// A members reply read on a worker: the snapshot, or what reading it threw.
struct MembersRead
{
    MeetingMembersSnapshot snapshot;
    // Null unless the reading threw. It has to be looked at before the snapshot, which may still
    // be the default one after a failure.
    std::exception_ptr failure;
};

constexpr int kChatPageSize = 80;
constexpr int kMyRoomsPageSize = 100;
constexpr int kServiceUnavailable = 503;

// The object items of the reply's list under `key` whose id is above 0, in reply order; empty for a
// reply of another shape.
template<typename Record>
QList<Record> listOf(const QJsonValue &reply, const char *key, qint64 Record::*id)
{
    if (!reply.isObject())
        return {};
    // The member pointer names the id field, so one reader serves every record type that has a
    // fromJson. Items with the ids 5, 0 and 7 give the records 5 and 7; an item whose fromJson
    // throws ends the whole list instead of being skipped.
    return json::ObjectReader(reply.toObject()).objectList(key, [id](const QJsonObject &item) -> std::optional<Record> {
        Record record = Record::fromJson(item);
        if (record.*id <= 0)
            return std::nullopt;
        return record;
    });
}

// The room of an enveloped reply, or the shape error.
MeetingRoom enveloped(const QJsonValue &reply, const char *error)
{
    const std::optional<MeetingRoom> room = MeetingRoom::tryParseRoomEnvelope(reply);
    // A room that parses but has the id 0 is refused just like a missing one, so callers get
    // either a room with an id above 0 or an exception carrying their own text.
    if (!room || room->id <= 0)
        throw MeetingStateError(QString::fromLatin1(error));
    return *room;
}

// A recording file is a zip archive: a local file header, or the end record of an empty archive.
bool looksLikeZip(const QByteArray &bytes)
{
    // Fewer than four bytes cannot match either signature, so a reply of one to three bytes is
    // refused as well.
    return bytes.startsWith(QByteArrayView("PK\x03\x04", 4)) || bytes.startsWith(QByteArrayView("PK\x05\x06", 4));
}

} // namespace

MeetingRepository::MeetingRepository(std::shared_ptr<network::HttpClient> client)
    : m_client(std::move(client))
{
}

// Each operation keeps its own reference to the client, so the repository may be dropped meanwhile.
// Requests are built outside the coroutines' co_await expressions and awaited as named tasks (GCC 12
// mishandles temporaries inside them).
// Operations that only wait for the service's success hand back network::sendForSuccess's task, which
// holds its own reference too.

QCoro::Task<QList<MeetingRoom>> MeetingRepository::listMyRooms() const
{
    const auto client = m_client;
    QUrlQuery query;
    // The offset is fixed, so only the first page is asked for: rooms beyond the first 100 are not
    // fetched by a further request.
    query.addQueryItem(QStringLiteral("offset"), QStringLiteral("0"));
    query.addQueryItem(QStringLiteral("page_size"), QString::number(kMyRoomsPageSize));
    auto sending = client->send(bareRequest("GET", QStringLiteral("/meeting/rooms/mine"), query));
    const HttpResponse response = co_await std::move(sending);
    co_return listOf(response.data, "rooms", &MeetingRoom::id);
}

// The parameters are taken by value because a coroutine keeps them in its frame; references could
// dangle once the caller has gone on during the wait. Settings that have a value in any case are
// put in the body unconditionally, while the invitees, the password and the sharing choice are
// left out when not given.
QCoro::Task<MeetingRoom> MeetingRepository::createRoom(QList<qint64> inviteeUserIds, QString joinPolicy, QString mode,
                                                       std::optional<QString> password, QString topic, bool waitingRoom,
                                                       MeetingCreateOptions options) const
{
    const auto client = m_client;
    json::OrderedJsonObject body;
    body.insert("topic", topic);
    body.insert("mode", mode);
    body.insert("personal", options.personal);
    body.insert("waiting_room", waitingRoom);
    body.insert("mute_on_join", options.muteOnJoin);
    body.insert("scheduled_start_at", options.scheduledStartAt);
    body.insert("duration_minutes", options.durationMinutes);
    body.insert("join_policy", joinPolicy);
    if (!inviteeUserIds.isEmpty())
        body.insert("invite_user_ids", json::arrayOf(inviteeUserIds));
    // An empty password counts as no password: the key is left out, not sent as an empty text.
    if (password && !password->isEmpty())
        body.insert("password", *password);
    // Tests whether a choice was given, not what it is: an explicit false is sent, and only an
    // unset option leaves the key out.
    if (options.allowMemberShare)
        body.insert("allow_member_share", *options.allowMemberShare);
    auto sending = client->send(jsonBodyRequest("POST", QStringLiteral("/meeting/rooms"), body));
    const HttpResponse response = co_await std::move(sending);
    co_return enveloped(response.data, "invalid create meeting response");
}

QCoro::Task<MeetingRoom> MeetingRepository::getRoom(qint64 roomId) const
{
    const auto client = m_client;
    auto sending = client->send(bareRequest("GET", paths::meetingRoom(roomId)));
    const HttpResponse response = co_await std::move(sending);
    co_return enveloped(response.data, "invalid meeting room response");
}

// Uses the same path as getRoom; the DELETE method alone makes it close the room instead of
// reading it.
QCoro::Task<> MeetingRepository::closeMeetingRoom(qint64 roomId) const
{
    return sendForSuccess(m_client, bareRequest("DELETE", paths::meetingRoom(roomId)));
}

QCoro::Task<std::optional<MeetingRoom>> MeetingRepository::lookupByCode(QString code) const
{
    const auto client = m_client;
    QUrlQuery query;
    // Spaces around a pasted code are dropped; those inside it are kept.
    query.addQueryItem(QStringLiteral("code"), code.trimmed());
    auto sending = client->send(bareRequest("GET", QStringLiteral("/meeting/rooms/lookup"), query));
    const HttpResponse response = co_await std::move(sending);
    if (!response.data.isObject())
        co_return std::nullopt;
    co_return MeetingRoom::fromJson(response.data.toObject());
}

QCoro::Task<QList<MeetingInviteLookupUser>> MeetingRepository::lookupInviteUsers(QString query) const
{
    const auto client = m_client;
    QUrlQuery parameters;
    // A query made only of spaces still leads to a request, with an empty "q".
    parameters.addQueryItem(QStringLiteral("q"), query.trimmed());
    auto sending = client->send(bareRequest("GET", QStringLiteral("/meeting/users/lookup"), parameters));
    const HttpResponse response = co_await std::move(sending);
    co_return listOf(response.data, "users", &MeetingInviteLookupUser::id);
}

QCoro::Task<MeetingRoom> MeetingRepository::joinRoom(qint64 roomId, std::optional<QString> password) const
{
    const auto client = m_client;
    json::OrderedJsonObject body;
    // Without a password the request still goes out, with a body that has no keys.
    if (password && !password->isEmpty())
        body.insert("password", *password);
    auto sending = client->send(jsonBodyRequest("POST", paths::meetingRoomJoin(roomId), body));
    const HttpResponse response = co_await std::move(sending);
    co_return enveloped(response.data, "invalid join meeting response");
}

QCoro::Task<> MeetingRepository::leaveRoom(qint64 roomId) const
{
    return sendForSuccess(m_client, bareRequest("DELETE", paths::meetingRoomLeaveMe(roomId)));
}

QCoro::Task<MeetingMembersSnapshot> MeetingRepository::listMeetingMembers(qint64 roomId) const
{
    // Works on copies only: nothing of the repository is used once a wait has begun.
    const auto client = m_client;
    // A large room's members run to megabytes (15,000 members are 4 MB): decoded and read on the bulk
    // worker, they do not hold the UI thread, and each read finds the memory the last one freed there.
    HttpRequest request = bareRequest("GET", paths::meetingRoomMembers(roomId));
    // Leaves the decoding to decodeJsonResponse in the worker's function below, so the other
    // operations' use of `response.data` does not apply here.
    request.responseType = network::ResponseType::undecodedJson;
    auto sending = client->send(std::move(request));
    const HttpResponse response = co_await std::move(sending);
    // Handed over in a shared pointer and moved out of it: the future keeps its result until it is gone,
    // and a snapshot shared with it would be copied whole at the first change of a row.
    const auto read = std::make_shared<MembersRead>();
    // Captures copies of the response and of the shared pointer, and nothing by reference: the
    // function runs on another thread while this coroutine is suspended, and must not depend on
    // the coroutine's frame.
    const auto readOnWorker = [response, read] {
        try {
            // Not const, because it is moved away below; std::move on a const value would make a
            // copy, and the last reference would then be freed here after all.
            QJsonValue reply = network::decodeJsonResponse(response);
            read->snapshot = MeetingMembersSnapshot::fromReply(reply);
            // Freeing the answer's 15,000 objects takes milliseconds that the caller need not wait for.
            async::releaseOnBulkWorker(std::move(reply));
        } catch (...) {
            // Kept in the shared result instead of leaving the worker's function, so the awaiting
            // side can rethrow the same exception with its type, json::JsonReadError for example.
            read->failure = std::current_exception();
        }
        return read;
    };
    const QFuture<std::shared_ptr<MembersRead>> reading
        = async::runOnBulkWorker<std::shared_ptr<MembersRead>>(readOnWorker);
    // The worker writes to `read` and this coroutine reads it only after the future has finished,
    // so the two take turns and need no lock. Touching `read` before this wait would break that.
    co_await reading;
    // Comes before the snapshot is handed out: otherwise a reply that could not be read would look
    // like a room without members.
    if (read->failure)
        std::rethrow_exception(read->failure);
    co_return std::move(read->snapshot);
}

// Raising and lowering a hand share one path and differ only in POST and DELETE. Screen sharing
// and joining or leaving the mic queue are paired in the same way.
QCoro::Task<> MeetingRepository::raiseHand(qint64 roomId) const
{
    return sendForSuccess(m_client, bareRequest("POST", paths::meetingRoomMeHand(roomId)));
}

QCoro::Task<> MeetingRepository::lowerHand(qint64 roomId) const
{
    return sendForSuccess(m_client, bareRequest("DELETE", paths::meetingRoomMeHand(roomId)));
}

QCoro::Task<> MeetingRepository::startScreenShare(qint64 roomId) const
{
    return sendForSuccess(m_client, bareRequest("POST", paths::meetingRoomMeScreenShare(roomId)));
}

QCoro::Task<> MeetingRepository::stopScreenShare(qint64 roomId) const
{
    return sendForSuccess(m_client, bareRequest("DELETE", paths::meetingRoomMeScreenShare(roomId)));
}

QCoro::Task<> MeetingRepository::transferMeetingHost(qint64 roomId, qint64 newHostUserId) const
{
    json::OrderedJsonObject body;
    body.insert("new_host_user_id", newHostUserId);
    return sendForSuccess(m_client, jsonBodyRequest("POST", paths::meetingRoomHostTransfer(roomId), body));
}

// A coroutine of its own and not a plain hand-over to sendForSuccess, so that an empty patch can
// complete without a request.
QCoro::Task<> MeetingRepository::hostPatchMeetingMember(qint64 roomId, qint64 userId, MeetingMemberPatch patch) const
{
    if (patch.isEmpty())
        co_return;
    const auto client = m_client;
    json::OrderedJsonObject body;
    // Each test asks whether the field was given, not whether it is true. A patch with only
    // micMutedByHost set to false sends "mic_muted_by_host" as false and no other key, so the
    // request says nothing about the member's camera, chat and hand.
    if (patch.micMutedByHost)
        body.insert("mic_muted_by_host", *patch.micMutedByHost);
    if (patch.camMutedByHost)
        body.insert("cam_muted_by_host", *patch.camMutedByHost);
    if (patch.chatMutedByHost)
        body.insert("chat_muted_by_host", *patch.chatMutedByHost);
    if (patch.handRaised)
        body.insert("hand_raised", *patch.handRaised);
    auto sending = client->send(jsonBodyRequest("PATCH", paths::meetingRoomHostMember(roomId, userId), body));
    // The reply is dropped, but the wait is still needed: a failed request throws from here to the
    // caller.
    co_await std::move(sending);
}

QCoro::Task<> MeetingRepository::hostSetMemberMicMuted(qint64 roomId, qint64 userId, bool muted) const
{
    // One field is set whatever `muted` is, so the patch is not empty and unmuting sends a request
    // just as muting does. The patch is passed by value, so the task does not depend on this
    // local.
    MeetingMemberPatch patch;
    patch.micMutedByHost = muted;
    return hostPatchMeetingMember(roomId, userId, patch);
}

QCoro::Task<> MeetingRepository::hostClearRaisedHands(qint64 roomId) const
{
    return sendForSuccess(m_client, bareRequest("POST", paths::meetingRoomHostHandsClear(roomId)));
}

QCoro::Task<> MeetingRepository::hostStopScreenShare(qint64 roomId) const
{
    return sendForSuccess(m_client, bareRequest("DELETE", paths::meetingRoomHostScreenShare(roomId)));
}

QCoro::Task<> MeetingRepository::hostAppendInvitees(qint64 roomId, QList<qint64> userIds) const
{
    json::OrderedJsonObject body;
    body.insert("invite_user_ids", json::arrayOf(userIds));
    return sendForSuccess(m_client, jsonBodyRequest("POST", paths::meetingRoomHostInvitees(roomId), body));
}

QCoro::Task<> MeetingRepository::hostStartMeetingRecording(qint64 roomId) const
{
    return sendForSuccess(m_client, bareRequest("POST", paths::meetingRoomHostRecordingStart(roomId)));
}

QCoro::Task<std::optional<QString>> MeetingRepository::hostStopMeetingRecording(qint64 roomId) const
{
    const auto client = m_client;
    auto sending = client->send(bareRequest("POST", paths::meetingRoomHostRecordingStop(roomId)));
    const HttpResponse response = co_await std::move(sending);
    // For a reply that is not an object, toObject gives an empty object and the lookup an
    // undefined value, so nothing fails here. By now the request has succeeded, which is why a
    // missing path gives no value and not an error.
    const QJsonValue path = response.data.toObject().value(QStringLiteral("artifact_path"));
    if (!response.data.isObject() || !path.isString() || path.toString().trimmed().isEmpty())
        co_return std::nullopt;
    co_return path.toString().trimmed();
}

QCoro::Task<QList<MeetingRecordingSummary>> MeetingRepository::hostListMeetingRecordings(qint64 roomId) const
{
    const auto client = m_client;
    auto sending = client->send(bareRequest("GET", paths::meetingRoomHostRecordings(roomId)));
    const HttpResponse response = co_await std::move(sending);
    co_return listOf(response.data, "recordings", &MeetingRecordingSummary::id);
}

// Each arriving piece goes through a sink that writes it to the file and keeps the first four
// bytes of the stream. Once the request has ended, the outcome is judged in a fixed order: file
// error, request failure, empty reply, signature, commit. Every exit before the commit drops the
// file uncommitted.
QCoro::Task<qint64> MeetingRepository::hostDownloadMeetingRecordingZip(qint64 roomId, qint64 recordingId,
                                                                      QString targetPath,
                                                                      std::shared_ptr<network::CancelToken> cancel) const
{
    const auto client = m_client;
    // QSaveFile writes beside the target and renames over it on commit; dropped uncommitted, it removes
    // its temporary file and leaves the target untouched.
    const auto file = std::make_shared<QSaveFile>(targetPath);
    // Shared with the sink, as the file is: the sink moves into the request, so it must not hold
    // references to locals of this coroutine.
    const auto head = std::make_shared<QByteArray>();
    HttpRequest request = bareRequest("GET", paths::meetingRoomHostRecordingFile(roomId, recordingId));
    request.responseType = network::ResponseType::bytes;
    request.cancelToken = std::move(cancel);
    request.bodySink = [file, head](QByteArrayView piece) {
        // Collects the first four bytes however the stream is cut. With pieces of 3 and 10 bytes
        // the first call adds 3 and the second min(10, 4 - 3) = 1; later pieces add nothing.
        if (head->size() < 4)
            head->append(piece.first(std::min<qsizetype>(piece.size(), 4 - head->size())));
        // Opened at the first piece, so a reply that brings none creates no temporary file.
        if (!file->isOpen() && !file->open(QIODevice::WriteOnly))
            return false;
        // A short write counts as a failure too. The sink can only answer false; the reason stays
        // in the file's error, which is read after the request.
        return file->write(piece.data(), piece.size()) == piece.size();
    };
    std::exception_ptr failure;
    try {
        auto sending = client->send(std::move(request));
        co_await std::move(sending);
    } catch (...) {
        // Held back and not passed on at once, because the file's own error has to be looked at
        // first.
        failure = std::current_exception();
    }
    // When the disk is full, for example, the sink refuses a piece and the request may fail as a
    // consequence. The file's error names the cause, so it goes ahead of the request's failure.
    if (file->error() != QFileDevice::NoError)
        throw MeetingStateError(QStringLiteral("cannot write %1: %2").arg(targetPath, file->errorString()));
    // Rethrown unchanged, so a cancelled download and an HTTP error reach the caller with their
    // own types.
    if (failure)
        std::rethrow_exception(failure);
    // Must come before the signature check, which an empty reply would fail.
    if (head->isEmpty())
        co_return 0;
    if (!looksLikeZip(*head))
        throw MeetingStateError(QStringLiteral("invalid recording file"));
    // Read before the commit, which closes the file.
    const qint64 written = file->size();
    // The only step that changes the target. It can still fail after every piece was accepted, so
    // its result decides whether the download succeeded.
    if (!file->commit())
        throw MeetingStateError(QStringLiteral("cannot write %1: %2").arg(targetPath, file->errorString()));
    co_return written;
}

QCoro::Task<> MeetingRepository::joinMicQueue(qint64 roomId) const
{
    return sendForSuccess(m_client, bareRequest("POST", paths::meetingRoomMeMicQueue(roomId)));
}

QCoro::Task<> MeetingRepository::leaveMicQueue(qint64 roomId) const
{
    return sendForSuccess(m_client, bareRequest("DELETE", paths::meetingRoomMeMicQueue(roomId)));
}

QCoro::Task<> MeetingRepository::hostMicQueueNext(qint64 roomId) const
{
    return sendForSuccess(m_client, bareRequest("POST", paths::meetingRoomHostMicQueueNext(roomId)));
}

QCoro::Task<> MeetingRepository::hostClearMicQueue(qint64 roomId) const
{
    return sendForSuccess(m_client, bareRequest("POST", paths::meetingRoomHostMicQueueClear(roomId)));
}

// Both directions use the same POST, with the flag in the body, unlike the POST and DELETE pairs
// above.
QCoro::Task<> MeetingRepository::hostSetMicQueueMode(qint64 roomId, bool enabled) const
{
    json::OrderedJsonObject body;
    body.insert("enabled", enabled);
    return sendForSuccess(m_client, jsonBodyRequest("POST", paths::meetingRoomHostMicQueueMode(roomId), body));
}

// The ids go out in the caller's order, which is the order being asked for. They are not compared
// with the current queue here, so repeated or unknown ids reach the service as given.
QCoro::Task<> MeetingRepository::hostReorderMicQueue(qint64 roomId, QList<qint64> userIds) const
{
    json::OrderedJsonObject body;
    body.insert("user_ids", json::arrayOf(userIds));
    return sendForSuccess(m_client, jsonBodyRequest("POST", paths::meetingRoomHostMicQueueReorder(roomId), body));
}

QCoro::Task<> MeetingRepository::hostRemoveMicQueueMember(qint64 roomId, qint64 userId) const
{
    return sendForSuccess(m_client, bareRequest("DELETE", paths::meetingRoomHostMicQueueMember(roomId, userId)));
}

QCoro::Task<QList<MeetingChatMessageRow>> MeetingRepository::listMeetingChatMessages(qint64 roomId, qint64 sinceId) const
{
    const auto client = m_client;
    QUrlQuery query;
    // With `sinceId` 120 the query is since_id=120 and limit=80; with 0 or a negative number only
    // the limit is sent.
    if (sinceId > 0)
        query.addQueryItem(QStringLiteral("since_id"), QString::number(sinceId));
    query.addQueryItem(QStringLiteral("limit"), QString::number(kChatPageSize));
    auto sending = client->send(bareRequest("GET", paths::meetingRoomChatMessages(roomId), query));
    const HttpResponse response = co_await std::move(sending);
    co_return listOf(response.data, "messages", &MeetingChatMessageRow::id);
}

QCoro::Task<MeetingChatMessageRow> MeetingRepository::sendMeetingChatMessage(qint64 roomId, QString clientMsgId,
                                                                             QString content) const
{
    const auto client = m_client;
    json::OrderedJsonObject body;
    // The text goes as given, with its spaces, and the message id is the caller's: none is made up
    // here.
    body.insert("content", content);
    body.insert("client_msg_id", clientMsgId);
    auto sending = client->send(jsonBodyRequest("POST", paths::meetingRoomChatMessages(roomId), body));
    const HttpResponse response = co_await std::move(sending);
    if (!response.data.isObject())
        throw MeetingStateError(QStringLiteral("invalid chat response"));
    const QJsonValue message = response.data.toObject().value(QStringLiteral("chat_message"));
    if (!message.isObject())
        throw MeetingStateError(QStringLiteral("invalid chat_message"));
    // Unlike the messages of a list, this one is not dropped or refused for its id, so a caller
    // that relies on the id has to check it.
    co_return MeetingChatMessageRow::fromJson(message.toObject());
}

QCoro::Task<QString> MeetingRepository::startCall(qint64 roomId) const
{
    const auto client = m_client;
    auto sending = client->send(bareRequest("POST", paths::meetingRoomCalls(roomId)));
    const HttpResponse response = co_await std::move(sending);
    const QJsonValue callId = response.data.toObject().value(QStringLiteral("call_id"));
    // One test covers several cases: a reply that is not an object, a missing key, a value of
    // another type and a text made only of spaces.
    if (!callId.isString() || callId.toString().trimmed().isEmpty())
        throw MeetingStateError(QStringLiteral("invalid start call response"));
    co_return callId.toString().trimmed();
}

QCoro::Task<std::optional<webrtc::ImSfuSession>> MeetingRepository::getSfuSession(QString callId, qint64 roomId) const
{
    const auto client = m_client;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("room_id"), QString::number(roomId));
    query.addQueryItem(QStringLiteral("call_id"), callId);
    // Declared outside the try block and optional, so that it stays empty when the 503 below is
    // swallowed.
    std::optional<HttpResponse> response;
    try {
        auto sending = client->send(bareRequest("GET", QStringLiteral("/meeting/calls/sfu-session"), query));
        response = co_await std::move(sending);
    } catch (const network::HttpRequestError &error) {
        // The service has no SFU for this call right now.
        if (error.statusCode() != kServiceUnavailable)
            throw;
    }
    // `response` is empty only after a 503, since any other failure has already left the function.
    if (!response || !response->data.isObject())
        co_return std::nullopt;
    webrtc::ImSfuSession session = webrtc::ImSfuSession::fromJson(response->data.toObject());
    if (!session.isValid())
        co_return std::nullopt;
    co_return session;
}

// Watching the client makes the provider build a new repository when the client is replaced.
// Operations already under way finish on the old client, whose pointer they hold themselves.
const state::Provider<MeetingRepository> meetingRepositoryProvider([](state::Ref ref) {
    return MeetingRepository(ref.watch(network::httpClientProvider));
});

} // namespace velmora::meeting

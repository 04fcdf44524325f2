/*
 * Turns the messaging operations into HTTP requests to the service and its JSON replies into typed
 * records. Operations that need the reply are coroutines: they copy the shared client, build the
 * path, query or body, await the response and decode it. Operations that only need to know about
 * success build their request at once and return the task of sendForSuccess. A body of the wrong
 * shape gives an empty result where nothing to show is a normal answer, and an exception where the
 * caller can't go on without the record. The methods read no member but the client, so calls don't
 * depend on one another's order.
 */
#include "features/im/data/im_repository.h"

#include "core/json/json_reader.h"
#include "core/json/ordered_json.h"
#include "core/network/api_paths.h"
#include "core/network/http_request_error.h"
#include "core/network/service_request.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace velmora::im {
namespace {

using network::bareRequest;
using network::HttpResponse;
using network::jsonBodyRequest;
using network::sendForSuccess;
namespace paths = network::ApiPaths;

// Sent as both window_before and window_after, so the window is symmetric around the anchor
// message. Without an anchor neither is sent, and how much comes back is left to the service.
constexpr int kAnchorWindow = 30;
constexpr int kSearchPageSize = 20;
// An exclusive floor: parsePublicUserNo turns down 999999999 itself, and 1000000000 is the
// smallest number it accepts, so shorter decimal inputs are never taken for a public user number.
constexpr qint64 kPublicUserNoFloor = 999999999;

// QString::number ignores the user's locale, so an id such as 1234567 goes into a query without
// group separators.
QString idText(qint64 id)
{
    return QString::number(id);
}

// Items of a record: the object elements of "items" when the body is an object holding a list there;
// the empty list for any other body.
template<typename Record>
QList<Record> itemsOf(const QJsonValue &body)
{
    // toObject() gives an empty object for a body of another type, so this lookup then yields an
    // undefined value instead of failing, and the check below turns it into the empty list.
    const QJsonValue items = body.toObject().value(QStringLiteral("items"));
    if (!body.isObject() || !items.isArray())
        return {};
    return json::readObjectList(items.toArray(), [](const QJsonObject &object) { return Record::fromJson(object); });
}

// Mention ids as the service wants them: above 0, each once, ascending.
QList<qint64> cleanMentionIds(QList<qint64> ids)
{
    // Traced for 7, 0, 3, 7, -2: this leaves 7, 3, 7; sorting gives 3, 7, 7; unique and erase
    // leave 3, 7.
    ids.removeIf([](qint64 id) { return id <= 0; });
    // The sort has to come before std::unique, which only drops equal neighbours: in 7, 3, 7 it
    // would find no duplicate.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Optional fields are left out altogether when they don't apply, rather than sent as null, so the
// service never has to tell an empty value from a missing one here.
json::OrderedJsonObject sendMessageBody(qint64 conversationId, const QString &clientMsgId, const QString &content,
                                        const QString &contentType, std::optional<qint64> replyToMessageId,
                                        const QList<qint64> &mentionedUserIds, bool mentionAll)
{
    json::OrderedJsonObject body;
    body.insert("conversation_id", conversationId);
    body.insert("client_msg_id", clientMsgId);
    body.insert("content", content);
    body.insert("content_type", contentType);
    // A reply id of 0 or less counts as no reply, the same as an absent one.
    if (replyToMessageId && *replyToMessageId > 0)
        body.insert("reply_to_message_id", *replyToMessageId);
    // Mentioning everyone wins over single mentions: when mentionAll is set, mentionedUserIds is
    // ignored and the two fields never go out together.
    if (mentionAll) {
        body.insert("mention_all", true);
    } else {
        const QList<qint64> ids = cleanMentionIds(mentionedUserIds);
        // Checked after the cleaning, so a list holding only ids of 0 or less also sends no field
        // at all.
        if (!ids.isEmpty())
            body.insert("mentioned_user_ids", json::arrayOf(ids));
    }
    return body;
}

// The conversation the service stored a sent message in: its "conversation_id" when that is a number
// that fits an id, else the one the message was sent to. (Reading the value by the strict integer rule
// would turn a stored message into a failure over a text id, and the outbox would send it again.)
qint64 sentConversationId(const QJsonValue &body, qint64 fallback)
{
    const QJsonValue value = body.toObject().value(QStringLiteral("conversation_id"));
    if (!body.isObject() || !value.isDouble())
        return fallback;
    // Drops a fraction toward zero, so 42.9 is read as conversation 42 and not as a reason to use
    // the fallback.
    const double number = std::trunc(value.toDouble());
    // The bounds lie just inside the qint64 range (about 9.22e18 either way), because converting a
    // double outside that range to an integer is undefined behaviour. NaN needs the isfinite test,
    // as it would pass both comparisons.
    if (!std::isfinite(number) || number < -9.2e18 || number > 9.2e18)
        return fallback;
    return static_cast<qint64>(number);
}

// The part's file name: without control characters (a CR or LF would start a header line of its
// own), trimmed, and "upload.jpg" when nothing is left. Quotes are escaped where the part is written.
QString attachmentFileName(QString name)
{
    // Control characters go first and the trimming second: for "a.png", a space and a BEL
    // character, trimming first would stop at the BEL and leave the space at the end. Tabs are
    // control characters too, so one inside the name disappears without a replacement.
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("upload.jpg") : name;
}

// Builds the upload form with its single part, "file". The path says which local file to send,
// while the cleaned name is only what the service is told; the two need not match.
network::MultipartBody attachmentForm(const ImUploadFile &file)
{
    network::MultipartBody::File part;
    part.name = QStringLiteral("file");
    part.filePath = file.path;
    part.fileName = attachmentFileName(file.name);
    // Matches by extension alone, without opening the file. It uses the cleaned name, so a file
    // whose name came out empty is typed by the extension of "upload.jpg".
    const QMimeType type = QMimeDatabase().mimeTypeForFile(part.fileName, QMimeDatabase::MatchExtension);
    // An unknown extension gives the default type, which says nothing about the content;
    // contentType then keeps its initial value.
    if (type.isValid() && !type.isDefault())
        part.contentType = type.name().toUtf8();
    network::MultipartBody body;
    body.files.append(part);
    return body;
}

// Writes the fields that are set and leaves out the others, so a patch names only what is to
// change. The tests ask whether an optional holds a value, not what the value is: muteAll holding
// false sends "mute_all": false, and a TTL of 0 is sent as 0. Texts are trimmed, so a name of only
// spaces goes out as an empty string. A new patch field needs a line here, or it is silently not
// sent.
json::OrderedJsonObject groupPatchBody(const ImGroupPatch &patch)
{
    json::OrderedJsonObject body;
    if (patch.name)
        body.insert("name", patch.name->trimmed());
    if (patch.announcement)
        body.insert("announcement", patch.announcement->trimmed());
    if (patch.muteAll)
        body.insert("mute_all", *patch.muteAll);
    if (patch.allowMemberInvite)
        body.insert("allow_member_invite", *patch.allowMemberInvite);
    if (patch.allowViewMemberContact)
        body.insert("allow_view_member_contact", *patch.allowViewMemberContact);
    if (patch.avatarUrl)
        body.insert("avatar_url", patch.avatarUrl->trimmed());
    if (patch.albumCoverUrl)
        body.insert("album_cover_url", patch.albumCoverUrl->trimmed());
    if (patch.messageTtlSeconds)
        body.insert("message_ttl_seconds", *patch.messageTtlSeconds);
    return body;
}

// True when the text has at least one character and accept takes all of them. The emptiness test
// matters because std::all_of is true for an empty range, which would let a bare "0x" or "+"
// through as digits.
bool allOf(QStringView text, bool (*accept)(QChar))
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), accept);
}

} // namespace

ImRepository::ImRepository(std::shared_ptr<network::HttpClient> client)
    : m_client(std::move(client))
{
}

// Each operation keeps its own reference to the client, so the repository may be dropped meanwhile.
// Requests are built outside the coroutines and awaited as named tasks (GCC 12 mishandles temporaries
// inside co_await expressions).
// Operations that only wait for the service's success hand back network::sendForSuccess's task, which
// holds its own reference too.

QCoro::Task<QList<ImConversation>> ImRepository::listConversations() const
{
    const auto client = m_client;
    // Members are read only before the wait: once the coroutine is suspended the repository may be
    // gone, so code after a co_await must use locals such as client and never m_client.
    auto sending = client->send(bareRequest("GET", QStringLiteral("/im/conversations")));
    const HttpResponse response = co_await std::move(sending);
    co_return itemsOf<ImConversation>(response.data);
}

QCoro::Task<ImMessagesPage> ImRepository::listMessages(qint64 conversationId, std::optional<qint64> anchorMessageId) const
{
    const auto client = m_client;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("conversation_id"), idText(conversationId));
    // An anchor of 0 or less is treated like none, and the request then asks for the
    // conversation's messages without a position.
    if (anchorMessageId && *anchorMessageId > 0) {
        query.addQueryItem(QStringLiteral("anchor_message_id"), idText(*anchorMessageId));
        query.addQueryItem(QStringLiteral("window_before"), QString::number(kAnchorWindow));
        query.addQueryItem(QStringLiteral("window_after"), QString::number(kAnchorWindow));
    }
    auto sending = client->send(bareRequest("GET", QStringLiteral("/im/messages"), query));
    const HttpResponse response = co_await std::move(sending);
    // A body without an "items" list gives an empty page, so fromJson only sees objects that hold
    // one. A failed request is different: its exception passes through to the caller.
    if (!response.data.isObject() || !response.data.toObject().value(QStringLiteral("items")).isArray())
        co_return ImMessagesPage{};
    co_return ImMessagesPage::fromJson(response.data.toObject());
}

// Gives back the conversation the message was stored in, not the message's id. That can differ
// from the one asked for, so a caller should go on with the returned id.
QCoro::Task<qint64> ImRepository::sendMessage(qint64 conversationId, QString clientMsgId, QString content,
                                              QString contentType, std::optional<qint64> replyToMessageId,
                                              QList<qint64> mentionedUserIds, bool mentionAll) const
{
    const auto client = m_client;
    auto sending = client->send(jsonBodyRequest("POST", QStringLiteral("/im/messages"),
                                                sendMessageBody(conversationId, clientMsgId, content, contentType,
                                                                replyToMessageId, mentionedUserIds, mentionAll)));
    const HttpResponse response = co_await std::move(sending);
    co_return sentConversationId(response.data, conversationId);
}

// Searches one conversation by text, by content type or by both, a page of kSearchPageSize at a
// time. For older results a caller passes a message id as beforeId; an id of 0 or less starts
// without a bound.
QCoro::Task<ImSearchMessagesResult> ImRepository::searchMessages(qint64 conversationId, std::optional<QString> query,
                                                                 std::optional<qint64> beforeId,
                                                                 std::optional<QString> contentType) const
{
    const QString text = query.value_or(QString()).trimmed();
    const QString kind = contentType.value_or(QString()).trimmed();
    // Absent and blank filters look the same after the trimming. With neither filter left, the
    // result is empty and no request is made, so clearing a search box costs nothing on the
    // network.
    if (text.isEmpty() && kind.isEmpty())
        co_return ImSearchMessagesResult{};
    const auto client = m_client;
    QUrlQuery parameters;
    parameters.addQueryItem(QStringLiteral("conversation_id"), idText(conversationId));
    parameters.addQueryItem(QStringLiteral("limit"), QString::number(kSearchPageSize));
    if (!text.isEmpty())
        parameters.addQueryItem(QStringLiteral("q"), text);
    if (beforeId && *beforeId > 0)
        parameters.addQueryItem(QStringLiteral("before_id"), idText(*beforeId));
    if (!kind.isEmpty())
        parameters.addQueryItem(QStringLiteral("content_type"), kind);
    auto sending = client->send(bareRequest("GET", QStringLiteral("/im/messages/search"), parameters));
    const HttpResponse response = co_await std::move(sending);
    if (!response.data.isObject())
        co_return ImSearchMessagesResult{};
    co_return ImSearchMessagesResult::fromJson(response.data.toObject());
}

// The message ids go out as given: unlike mention ids they are not sorted, filtered or freed of
// duplicates here, and an empty list is still sent.
QCoro::Task<> ImRepository::forwardMessages(qint64 fromConversationId, QList<qint64> messageIds,
                                            qint64 toConversationId) const
{
    json::OrderedJsonObject body;
    body.insert("from_conversation_id", fromConversationId);
    body.insert("to_conversation_id", toConversationId);
    body.insert("message_ids", json::arrayOf(messageIds));
    // Not a coroutine: the body is finished before this returns, so the task depends on neither
    // the arguments nor the repository.
    return sendForSuccess(m_client, jsonBodyRequest("POST", QStringLiteral("/im/messages/forward"), body));
}

QCoro::Task<> ImRepository::recallMessage(qint64 messageId) const
{
    return sendForSuccess(m_client, bareRequest("POST", paths::imMessageRecall(messageId)));
}

QCoro::Task<> ImRepository::markConversationRead(qint64 conversationId) const
{
    return sendForSuccess(m_client, bareRequest("POST", paths::imConversationRead(conversationId)));
}

QCoro::Task<> ImRepository::clearConversationHistory(qint64 conversationId) const
{
    // The {} is an empty JSON object passed as the body, where recallMessage and
    // markConversationRead send a bare request. hideConversationFromList does the same.
    return sendForSuccess(m_client, jsonBodyRequest("POST", paths::imConversationClearHistory(conversationId), {}));
}

QCoro::Task<> ImRepository::hideConversationFromList(qint64 conversationId) const
{
    return sendForSuccess(m_client, jsonBodyRequest("POST", paths::imConversationHideFromList(conversationId), {}));
}

// Sends the wanted state rather than a toggle, so this one call both pins and unpins.
QCoro::Task<> ImRepository::setConversationPinned(qint64 conversationId, bool pinned) const
{
    json::OrderedJsonObject body;
    body.insert("pinned", pinned);
    return sendForSuccess(m_client, jsonBodyRequest("PATCH", paths::imConversationPin(conversationId), body));
}

// The number of seconds is passed on unchecked, so the service decides which values it accepts. A
// group patch can carry the same field, but goes to the group's own path.
QCoro::Task<> ImRepository::patchConversationMessageTtl(qint64 conversationId, qint64 seconds) const
{
    json::OrderedJsonObject body;
    body.insert("message_ttl_seconds", seconds);
    return sendForSuccess(m_client, jsonBodyRequest("PATCH", paths::imConversationMessageTtl(conversationId), body));
}

QCoro::Task<ImOpenDirectConversationResult> ImRepository::openOrCreateDirectConversation(qint64 peerUserId) const
{
    const auto client = m_client;
    json::OrderedJsonObject body;
    body.insert("peer_user_id", peerUserId);
    auto sending = client->send(jsonBodyRequest("POST", QStringLiteral("/im/conversations/open-direct"), body));
    const HttpResponse response = co_await std::move(sending);
    // There is no empty result that would do here: the caller needs a conversation to open, so a
    // body that isn't an object is an error.
    if (!response.data.isObject())
        throw ImStateError(QStringLiteral("invalid open-direct response"));
    co_return ImOpenDirectConversationResult::fromJson(response.data.toObject());
}

// Checks the size, uploads the file as a form and gives back a result whose url is never empty. As
// this is a coroutine, its errors, the size check included, reach the caller when the task is
// awaited and not from the call itself.
QCoro::Task<ImAttachmentUploadResult> ImRepository::uploadImAttachment(ImUploadFile file) const
{
    const QFileInfo info(file.path);
    // A file of exactly kMaxAttachmentBytes still passes. QFileInfo gives a size of 0 for a file
    // that doesn't exist, so a missing file isn't caught here and goes on to the upload. The
    // message shows the limit in whole units of 1024 * 1024 bytes.
    if (info.size() > kMaxAttachmentBytes)
        throw ImArgumentError(QStringLiteral("文件过大：附件不能超过 %1 MB").arg(kMaxAttachmentBytes / (1024 * 1024)));
    const auto client = m_client;
    auto sending = client->upload(QStringLiteral("/im/attachments"), attachmentForm(file));
    const HttpResponse response = co_await std::move(sending);
    if (!response.data.isObject())
        throw ImFormatError(QStringLiteral("Invalid /im/attachments response"));
    ImAttachmentUploadResult result = ImAttachmentUploadResult::fromJson(response.data.toObject());
    // An attachment without a url can't be referred to in a message, so it is reported with the
    // same error as an unreadable body.
    if (result.url.isEmpty())
        throw ImFormatError(QStringLiteral("Invalid /im/attachments response"));
    co_return result;
}

// Gives no session in three cases: the service answers 503, the body isn't an object, or the
// session lacks its address or token. Other failures are thrown, so a caller can tell "no SFU for
// this call" from a request that went wrong.
QCoro::Task<std::optional<webrtc::ImSfuSession>> ImRepository::getImCallSfuSession(qint64 conversationId, QString callId) const
{
    const auto client = m_client;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("conversation_id"), idText(conversationId));
    query.addQueryItem(QStringLiteral("call_id"), callId);
    // Declared outside the try block so that it outlives it. It stays empty when the 503 is
    // caught, and the check after the handler then covers that case together with an unusable
    // body.
    std::optional<HttpResponse> response;
    try {
        auto sending = client->send(bareRequest("GET", QStringLiteral("/im/calls/sfu-session"), query));
        response = co_await std::move(sending);
    } catch (const network::HttpRequestError &error) {
        // The service has no SFU for this call right now.
        if (error.statusCode() != 503)
            throw;
    }
    if (!response || !response->data.isObject())
        co_return std::nullopt;
    webrtc::ImSfuSession session = webrtc::ImSfuSession::fromJson(response->data.toObject());
    // Both parts are needed to connect, so a session with only one of them counts as none.
    if (session.wsUrl.isEmpty() || session.token.isEmpty())
        co_return std::nullopt;
    co_return session;
}

// Passes one call signal on without looking into it: kind and payload go out as the caller built
// them. Without a target above 0 the field is left out and the signal names no single recipient.
QCoro::Task<> ImRepository::postCallSignal(qint64 conversationId, QString callId, QString kind, json::OrderedJsonObject payload,
                                           std::optional<qint64> targetUserId) const
{
    json::OrderedJsonObject body;
    body.insert("conversation_id", conversationId);
    body.insert("call_id", callId);
    body.insert("kind", kind);
    body.insert("payload", payload);
    if (targetUserId && *targetUserId > 0)
        body.insert("target_user_id", *targetUserId);
    return sendForSuccess(m_client, jsonBodyRequest("POST", QStringLiteral("/im/calls/signal"), body));
}

QCoro::Task<QList<ImFriend>> ImRepository::listFriends() const
{
    const auto client = m_client;
    auto sending = client->send(bareRequest("GET", QStringLiteral("/im/friends")));
    const HttpResponse response = co_await std::move(sending);
    co_return itemsOf<ImFriend>(response.data);
}

QCoro::Task<ImFriend> ImRepository::getFriend(qint64 userId) const
{
    const auto client = m_client;
    auto sending = client->send(bareRequest("GET", paths::imFriendByUserId(userId)));
    const HttpResponse response = co_await std::move(sending);
    // One friend was asked for, so a wrong body throws here, while listFriends would answer it
    // with an empty list.
    if (!response.data.isObject())
        throw ImStateError(QStringLiteral("invalid friend response"));
    co_return ImFriend::fromJson(response.data.toObject());
}

// A blank remark is not skipped: after trimming it is sent as an empty string.
QCoro::Task<> ImRepository::patchFriendRemark(qint64 userId, QString remark) const
{
    json::OrderedJsonObject body;
    body.insert("friend_remark", remark.trimmed());
    return sendForSuccess(m_client, jsonBodyRequest("PATCH", paths::imFriendRemark(userId), body));
}

QCoro::Task<> ImRepository::deleteFriend(qint64 userId) const
{
    // The same path as getFriend; only the HTTP method tells reading a friend from deleting one,
    // so the two must not be mixed up.
    return sendForSuccess(m_client, bareRequest("DELETE", paths::imFriendByUserId(userId)));
}

QCoro::Task<> ImRepository::blockFriend(qint64 userId) const
{
    return sendForSuccess(m_client, bareRequest("POST", paths::imFriendBlock(userId)));
}

// Uses the path of blockFriend with DELETE in place of POST.
QCoro::Task<> ImRepository::unblockFriend(qint64 userId) const
{
    return sendForSuccess(m_client, bareRequest("DELETE", paths::imFriendBlock(userId)));
}

QCoro::Task<QList<ImBlockedUser>> ImRepository::listBlockedFriends() const
{
    const auto client = m_client;
    auto sending = client->send(bareRequest("GET", QStringLiteral("/im/friends/blocked")));
    const HttpResponse response = co_await std::move(sending);
    co_return itemsOf<ImBlockedUser>(response.data);
}

// Needs at least one way to name the person. With a number of 0 and a login id of only spaces it
// throws without sending; with 1000000001 and no login id only the number goes out; with both
// given, both are sent and the service chooses.
QCoro::Task<> ImRepository::sendFriendRequest(QString remark, QString targetLoginId, qint64 targetPublicUserNo) const
{
    const QString loginId = targetLoginId.trimmed();
    if (targetPublicUserNo <= 0 && loginId.isEmpty())
        throw ImArgumentError(QStringLiteral("targetLoginId or targetPublicUserNo required"));
    const auto client = m_client;
    json::OrderedJsonObject body;
    body.insert("remark", remark.trimmed());
    if (targetPublicUserNo > 0)
        body.insert("target_public_user_no", targetPublicUserNo);
    if (!loginId.isEmpty())
        body.insert("target_login_id", loginId);
    auto sending = client->send(jsonBodyRequest("POST", QStringLiteral("/im/friends/request"), body));
    // Only the outcome counts: the reply's body is not read, and a failed request throws from this
    // wait.
    co_await std::move(sending);
}

QCoro::Task<QList<ImFriendRequestItem>> ImRepository::listFriendRequests() const
{
    const auto client = m_client;
    auto sending = client->send(bareRequest("GET", QStringLiteral("/im/friends/requests")));
    const HttpResponse response = co_await std::move(sending);
    co_return itemsOf<ImFriendRequestItem>(response.data);
}

QCoro::Task<QList<ImSentFriendRequestItem>> ImRepository::listMySentFriendRequests() const
{
    const auto client = m_client;
    auto sending = client->send(bareRequest("GET", QStringLiteral("/im/friends/requests/sent")));
    const HttpResponse response = co_await std::move(sending);
    co_return itemsOf<ImSentFriendRequestItem>(response.data);
}

QCoro::Task<> ImRepository::acceptFriendRequest(qint64 requestId) const
{
    return sendForSuccess(m_client, bareRequest("POST", paths::imFriendRequestAccept(requestId)));
}

QCoro::Task<> ImRepository::rejectFriendRequest(qint64 requestId) const
{
    return sendForSuccess(m_client, bareRequest("POST", paths::imFriendRequestReject(requestId)));
}

// Asks the parser itself, so text that passes here is sure to give a number in parsePublicUserNo.
bool ImRepository::inputLooksLikePublicUserNo(const QString &text) { return parsePublicUserNo(text).has_value(); }

// Reads a public user number typed as decimal or as hexadecimal with a 0x prefix, with spaces
// around it and one leading sign allowed. "+1000000000" and "0x3B9ACA00" both give 1000000000;
// "999999999" gives nothing, as it isn't above the floor.
std::optional<qint64> ImRepository::parsePublicUserNo(const QString &text)
{
    QString digits = text.trimmed();
    QString sign;
    // The sign is set aside so that the prefix test and the digit tests see the bare number. Only
    // one is taken off: in "+-5" the minus stays behind and fails the digit test.
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))) {
        sign = digits.left(1);
        digits = digits.mid(1);
    }
    bool ok = false;
    qint64 value = 0;
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString hex = digits.mid(2);
        if (!allOf(hex, [](QChar c) { return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'); }))
            return std::nullopt;
        // The prefix is gone and the base given explicitly, so the sign can stand directly before
        // the digits: "-0x10" is converted as "-10" in base 16. Such a negative value parses, then
        // fails the floor test.
        value = (sign + hex).toLongLong(&ok, 16);
    } else {
        // Plain ASCII digits only, so input with separators, such as "1,000,000,000", is turned
        // down before the conversion.
        if (!allOf(digits, [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return std::nullopt;
        value = (sign + digits).toLongLong(&ok, 10);
    }
    // ok is false when the digits don't fit a qint64: 9223372036854775808, one above the largest
    // value, gives nothing instead of a wrapped number.
    if (!ok || value <= kPublicUserNoFloor)
        return std::nullopt;
    return value;
}

// The name is trimmed and may be empty, and the member ids go out as given; neither is checked
// here. A reply that isn't an object throws, as the caller would have no group to go on with.
QCoro::Task<ImCreateGroupResult> ImRepository::createGroup(QList<qint64> memberIds, QString name) const
{
    const auto client = m_client;
    json::OrderedJsonObject body;
    body.insert("name", name.trimmed());
    body.insert("member_ids", json::arrayOf(memberIds));
    auto sending = client->send(jsonBodyRequest("POST", QStringLiteral("/im/groups"), body));
    const HttpResponse response = co_await std::move(sending);
    if (!response.data.isObject())
        throw ImFormatError(QStringLiteral("Invalid create group response"));
    co_return ImCreateGroupResult::fromJson(response.data.toObject());
}

QCoro::Task<std::optional<ImGroupDetail>> ImRepository::getGroupDetail(qint64 conversationId) const
{
    // An id of 0 or less can't name a conversation, so it is answered without a request. The
    // caller sees the same empty result as for a body that isn't an object, while a failed request
    // still throws.
    if (conversationId <= 0)
        co_return std::nullopt;
    const auto client = m_client;
    auto sending = client->send(bareRequest("GET", paths::imConversationGroup(conversationId)));
    const HttpResponse response = co_await std::move(sending);
    if (!response.data.isObject())
        co_return std::nullopt;
    co_return ImGroupDetail::fromJson(response.data.toObject());
}

QCoro::Task<> ImRepository::patchGroup(qint64 conversationId, ImGroupPatch patch) const
{
    // With nothing to change the task completes at once and no PATCH with an empty body is sent.
    if (patch.isEmpty())
        co_return;
    const auto client = m_client;
    auto sending = client->send(jsonBodyRequest("PATCH", paths::imConversationGroup(conversationId), groupPatchBody(patch)));
    co_await std::move(sending);
}

// A group patch with one field set, so the announcement is trimmed in groupPatchBody like one sent
// through patchGroup directly.
QCoro::Task<> ImRepository::updateGroupAnnouncement(qint64 conversationId, QString announcement) const
{
    ImGroupPatch patch;
    patch.announcement = std::move(announcement);
    // The patch is moved into patchGroup's own parameter, and that coroutine takes its own
    // reference to the client, so the wait below needs nothing from this object.
    auto patching = patchGroup(conversationId, std::move(patch));
    co_await std::move(patching);
}

QCoro::Task<> ImRepository::joinGroupByInviteLink(qint64 conversationId, qint64 inviterUserId) const
{
    json::OrderedJsonObject body;
    body.insert("inviter_user_id", inviterUserId);
    return sendForSuccess(m_client, jsonBodyRequest("POST", paths::imConversationGroupJoinInvite(conversationId), body));
}

QCoro::Task<> ImRepository::leaveGroup(qint64 conversationId) const
{
    return sendForSuccess(m_client, bareRequest("POST", paths::imConversationGroupLeave(conversationId)));
}

QCoro::Task<> ImRepository::dissolveGroup(qint64 conversationId) const
{
    return sendForSuccess(m_client, bareRequest("POST", paths::imConversationGroupDissolve(conversationId)));
}

QCoro::Task<> ImRepository::transferGroupOwner(qint64 conversationId, qint64 newOwnerUserId) const
{
    json::OrderedJsonObject body;
    body.insert("new_owner_user_id", newOwnerUserId);
    return sendForSuccess(m_client, jsonBodyRequest("POST", paths::imConversationGroupTransferOwner(conversationId), body));
}

QCoro::Task<> ImRepository::addGroupMembers(qint64 conversationId, QList<qint64> memberIds) const
{
    json::OrderedJsonObject body;
    body.insert("member_ids", json::arrayOf(memberIds));
    return sendForSuccess(m_client, jsonBodyRequest("POST", paths::imConversationGroupMembers(conversationId), body));
}

QCoro::Task<> ImRepository::removeGroupMember(qint64 conversationId, qint64 userId) const
{
    // The same member path as setGroupMemberRole: DELETE removes the member, PATCH changes the
    // role.
    return sendForSuccess(m_client, bareRequest("DELETE", paths::imConversationGroupMember(conversationId, userId)));
}

// Carries the wanted state, so muting and unmuting are both a POST to the same path with a
// different flag.
QCoro::Task<> ImRepository::setGroupMemberMuted(qint64 conversationId, qint64 userId, bool muted) const
{
    json::OrderedJsonObject body;
    body.insert("muted", muted);
    return sendForSuccess(m_client, jsonBodyRequest("POST", paths::imConversationGroupMemberMute(conversationId, userId), body));
}

// The role text is passed on as it is, neither trimmed nor compared with a list of known roles.
QCoro::Task<> ImRepository::setGroupMemberRole(qint64 conversationId, qint64 userId, QString role) const
{
    json::OrderedJsonObject body;
    body.insert("role", role);
    return sendForSuccess(m_client, jsonBodyRequest("PATCH", paths::imConversationGroupMember(conversationId, userId), body));
}

// Builds the repository on the client that httpClientProvider gives. Replacing it doesn't cut off
// requests under way, since they hold the client they started with.
const state::Provider<ImRepository> imRepositoryProvider([](state::Ref ref) {
    return ImRepository(ref.watch(network::httpClientProvider));
});

} // namespace velmora::im

/*
 * Serves a REST API, WebSocket endpoints and the control calls that steer them, all on one port. A
 * request enters at handleRequest(), which sorts out handshakes and control calls, then logs it
 * and applies an outage or a rule before route() picks the handler. Upgraded sockets arrive later
 * in acceptWebSockets(), which hands them on by path. The constructor ties chat, meetings and SFU
 * together with callbacks, so a change in one reaches the others without their knowing each other.
 * Delayed answers hold their own copy of the request and a guarded pointer to the socket.
 */
#include "test_service.h"

#include "multipart_form.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>

#include <unistd.h>

namespace velmora::testservice {
namespace {

constexpr QLatin1StringView kControlPrefix("/_control/");
// The event records keep the newest entries up to these limits; older ones fall off the front.
constexpr qsizetype kMaxImEvents = 1000;
constexpr qsizetype kMaxMeetingEvents = 1000;
constexpr QLatin1StringView kSfuPath("/sfu/ws");

// Goes down through arrays and objects and changes numbers only: {"id": 7, "tags": [1.5, true]}
// becomes {"id": "7", "tags": ["1.5", true]}.
QJsonValue numbersAsText(const QJsonValue &value)
{
    // 17 significant digits tell any two doubles apart. Whole numbers stay plain ("42"), but 0.1
    // comes out as "0.10000000000000001".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &element : value.toArray())
            array.append(numbersAsText(element));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        // Assigning through the iterator replaces the value under an existing key, so the
        // iteration stays valid.
        for (auto it = object.begin(); it != object.end(); ++it)
            *it = numbersAsText(*it);
        return object;
    }
    return value;
}

// The usual answer reshaped by a rule's transform (see Rule).
HttpReply transformed(HttpReply reply, const QString &transform)
{
    if (transform == u"non_object") {
        // A JSON string: the body still parses, but is no object. Status and headers stay as they
        // were.
        reply.body = "\"OK\"";
    } else if (transform == u"break_types") {
        // A body that is no JSON leaves an empty document, which takes the array branch and comes
        // out as an empty array.
        const QJsonDocument document = QJsonDocument::fromJson(reply.body);
        const QJsonValue value = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        // Only the body is taken from the new reply, so the headers of the usual answer are kept.
        reply.body = jsonReply(reply.status, numbersAsText(value)).body;
    }
    return reply;
}

QJsonObject imEventJson(const ImEvent &event)
{
    QJsonArray recipients;
    for (qint64 userId : event.recipients)
        recipients.append(userId);
    return QJsonObject{{"event", event.name}, {"data", event.data}, {"recipients", recipients}};
}

QJsonObject meetingEventJson(const MeetingEvent &event)
{
    QJsonArray recipients;
    for (qint64 userId : event.recipients)
        recipients.append(userId);
    return QJsonObject{{"event", event.name}, {"room_id", event.roomId}, {"data", event.data}, {"recipients", recipients}};
}

// The handlers compare these upper-case names exactly; "UNKNOWN" equals none of the methods they
// ask for.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

// An empty body, broken JSON and a JSON array all give none, so callers cannot tell them apart.
std::optional<QJsonObject> jsonObjectBody(const IncomingRequest &request)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// A string field of a request body: none when it is missing; `ok` turns false when it is of another type.
std::optional<QString> stringField(const QJsonObject &object, const char *key, bool *ok)
{
    // A JSON null counts as missing, while an empty string is a value. `ok` is not set back to
    // true here, so one flag can gather the outcome of several calls and be checked once after the
    // last.
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString()) {
        *ok = false;
        return std::nullopt;
    }
    return value.toString();
}

HttpReply invalidBody(const QString &message)
{
    return errorReply(422, QStringLiteral("invalid_body"), message);
}

HttpReply tokensReply(const Tokens &tokens)
{
    // "expires_in" is a fixed seven days in seconds, 604800; it is not worked out from `tokens`.
    return jsonReply(200, QJsonObject{{"access_token", tokens.accessToken},
                                      {"refresh_token", tokens.refreshToken},
                                      {"token_type", "bearer"},
                                      {"expires_in", 7 * 24 * 3600}});
}

// A control rule from its JSON form.
std::optional<Rule> ruleFromJson(const QJsonObject &object)
{
    Rule rule;
    rule.path = object.value("path").toString();
    // The path is the one field a rule must have: a missing one reads as an empty string and fails
    // here.
    if (!rule.path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    // Upper-cased to agree with methodName(), so a rule may say "post".
    rule.method = object.value("method").toString().toUpper().toLatin1();
    rule.transform = object.value("transform").toString();
    // Left unset when the field is missing, because handleRequest() tells by it whether the rule
    // replaces the answer or only delays or reshapes the usual one.
    if (object.contains("status"))
        rule.status = object.value("status").toInt();
    rule.delayMs = object.value("delay_ms").toInt(0);
    rule.remaining = object.value("times").toInt(-1);
    // The reply gets a number even without a status, while rule.status stays empty.
    rule.reply.status = rule.status.value_or(200);
    rule.reply.reason = object.value("reason").toString().toLatin1();
    if (object.contains("body")) {
        // jsonReply() makes a whole new reply, so the reason set above is carried over by hand. A
        // "body" wins over a "body_text" given with it.
        rule.reply = [&] {
            HttpReply reply = jsonReply(rule.reply.status, object.value("body"));
            reply.reason = rule.reply.reason;
            return reply;
        }();
    } else if (object.contains("body_text")) {
        rule.reply.body = object.value("body_text").toString().toUtf8();
        rule.reply.contentType = "text/plain; charset=utf-8";
    } else {
        // Without a body no content type is named either, unless "content_type" below gives one.
        rule.reply.contentType.clear();
    }
    if (object.contains("content_type"))
        rule.reply.contentType = object.value("content_type").toString().toLatin1();
    // Has to come before the bodies below, which copy these headers. A value that is no string
    // becomes an empty one.
    const QJsonObject headers = object.value("headers").toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it)
        rule.reply.headers.append({it.key().toLatin1(), it.value().toString().toUtf8()});
    // Bodies given in turn, each with the status, reason, content type and headers of the rule.
    for (const QJsonValue &body : object.value("bodies").toArray()) {
        HttpReply reply = jsonReply(rule.reply.status, body);
        reply.reason = rule.reply.reason;
        // Copied only when the rule names a type: otherwise rule.reply may hold none, or that of
        // "body_text", and the JSON type from jsonReply() has to stay.
        if (object.contains("content_type"))
            reply.contentType = rule.reply.contentType;
        reply.headers = rule.reply.headers;
        rule.replies.append(reply);
    }
    return rule;
}

} // namespace

TestService::TestService(QObject *parent)
    : QAbstractHttpServer(parent)
{
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &TestService::acceptWebSockets);
    // An event goes to the sockets first and then into the record, whether or not anyone is
    // connected; the 1001st entry pushes out the first.
    m_im.setEventSink([this](const ImEvent &event) {
        m_eventSocket.publish(event);
        m_imEvents.append(event);
        if (m_imEvents.size() > kMaxImEvents)
            m_imEvents.removeFirst();
    });
    m_meetings.setEventSink([this](const MeetingEvent &event) {
        m_meetingSocket.publish(event);
        m_meetingEvents.append(event);
        if (m_meetingEvents.size() > kMaxMeetingEvents)
            m_meetingEvents.removeFirst();
    });
    // Asked anew at each use, so presence follows the open sockets without a copy that could fall
    // behind.
    m_im.setPresence([this](qint64 userId) { return m_eventSocket.connectionCount(userId) > 0; });
    // A member is in her room while its event socket or her SFU session of its call is there.
    m_meetingSocket.onConnection = [this](qint64 roomId, qint64 userId, bool open) {
        open ? m_meetings.presence().opened(roomId, userId) : m_meetings.presence().closed(roomId, userId);
    };
    m_sfu.onPresence = [this](qint64 userId, const QString &sfuRoom, bool present, bool awayJudged) {
        // A room name that yields 0 belongs to no meeting, so such a session leaves the meetings'
        // presence alone.
        if (const qint64 roomId = MeetingState::roomOfSfuRoom(sfuRoom))
            present ? m_meetings.presence().opened(roomId, userId)
                    : m_meetings.presence().closed(roomId, userId, awayJudged);
    };
    m_sfu.onBot = [this](qint64 userId, const QString &sfuRoom, bool present) {
        m_meetings.botInCall(sfuRoom, userId, present);
    };
    // Chat and meetings draw their call tokens from the same m_sfu that later receives them on its
    // sockets.
    m_im.setSfuTokenIssuer([this](qint64 userId, const QString &room) { return m_sfu.issueToken(userId, room); });
    m_meetings.setSfuTokenIssuer([this](qint64 userId, const QString &room) { return m_sfu.issueToken(userId, room); });
    // The other direction: a call that the meetings end is closed in the SFU as well.
    m_meetings.setSfuCallEnder([this](const QString &room) { m_sfu.endRoom(room); });
}

TestService::~TestService() = default;

quint16 TestService::start(quint16 port)
{
    // Bound to the loopback address, so other machines cannot reach it. With port 0 the system
    // chooses one, and the result tells which. A result of 65535, which is -1 as quint16, is
    // turned into 0 for the caller.
    const quint16 bound = listen(QHostAddress::LocalHost, port);
    return bound == quint16(-1) ? 0 : bound;
}

// True means the request is dealt with, or that a handshake may be upgraded; false sends it on to
// missingHandler(). An ordinary request ends in true, even when its answer comes later or not at
// all.
bool TestService::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // A WebSocket handshake: the server upgrades the connection once this returns true, and
    // acceptWebSockets() takes it from there; nothing may be written then. A rule with a status for its path
    // or the SFU's faults may turn it down.
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
        const QString path = request.url().path();
        // A handshake is a GET on the wire, so rules for it are looked up under that method.
        std::optional<Rule> rule = m_state.takeRule("GET", path);
        // A rule that only delays or transforms has no answer to refuse with, so it is dropped and
        // the upgrade goes on.
        if (rule && !rule->status)
            rule.reset();
        if (!rule && (path != kSfuPath || !(m_sfu.refusesHandshake() || m_sfu.stallsHandshake())))
            return true;
        // Logged here because a handshake turned down does not get as far as acceptWebSockets(),
        // which logs the upgraded ones; either way it is logged once.
        m_state.record({"WEBSOCKET", path, request.url().query(QUrl::FullyDecoded), request.headers(), {}});
        if (rule) {
            // A rule goes before the SFU's own faults. Without keep-alive, write() ends the
            // connection after the answer.
            write(QPointer<QTcpSocket>(socket), rule->reply, false);
        } else if (m_sfu.refusesHandshake()) {
            write(QPointer<QTcpSocket>(socket),
                  errorReply(403, QStringLiteral("handshake_refused"), QStringLiteral("Handshake refused")), false);
        } else {
            // The server closes a handshake it does not upgrade; a second descriptor of the connection keeps
            // it open, unanswered, until a reset.
            auto held = std::make_shared<QTcpSocket>();
            held->setSocketDescriptor(::dup(int(socket->socketDescriptor())), QAbstractSocket::ConnectedState,
                                      QIODevice::ReadOnly);
            m_stalled.append(std::move(held));
        }
        // The false below leads to missingHandler(), which would otherwise add a 404 to an answer
        // already sent or held back on purpose.
        m_handshakeHandled = true;
        return false;
    }

    IncomingRequest incoming;
    incoming.method = methodName(request.method());
    incoming.path = request.url().path();
    incoming.query = request.url().query(QUrl::FullyDecoded);
    // The encoded form is kept for splitting: "q=a%26b" is one item, but decoded it reads "q=a&b"
    // and would split into two.
    incoming.encodedQuery = request.url().query(QUrl::FullyEncoded);
    incoming.headers = request.headers();
    incoming.body = request.body();
    // Connections stay open unless the client says "close", as HTTP/1.1 has it; a missing header
    // keeps them open too.
    incoming.keepAlive = headerValue(incoming.headers, "connection").toLower() != "close";
    // Turns null when the socket is deleted, which write() checks before a late answer.
    const QPointer<QTcpSocket> peer(socket);

    // Ahead of the log, the outage and the rules: a control call can end an outage, cannot be
    // caught by a rule, and leaves no trace among the requests of the client under test.
    if (incoming.path.startsWith(kControlPrefix)) {
        write(peer, control(incoming), incoming.keepAlive);
        return true;
    }

    // Before the outage check, so the log also shows requests that got no answer.
    m_state.record({incoming.method, incoming.path, incoming.query, incoming.headers, incoming.body});
    if (m_down) {
        // Gone away: the connection ends without an answer (after this call returns, so the server is
        // done with the socket).
        QTimer::singleShot(0, this, [peer] {
            if (peer)
                peer->abort();
        });
        return true;
    }
    std::optional<Rule> rule = m_state.takeRule(incoming.method, incoming.path);
    if (!rule) {
        respond(peer, incoming);
        return true;
    }
    // Captures copies, since it may run after `request` is gone. With a status the rule's reply is
    // sent and route() does not run, so the request changes nothing; with a transform route() does
    // its work and only the answer is reshaped; with neither the usual answer goes out.
    const auto answer = [this, peer, incoming, rule = *rule] {
        if (rule.status)
            write(peer, rule.reply, incoming.keepAlive);
        else if (!rule.transform.isEmpty())
            write(peer, transformed(route(incoming), rule.transform), incoming.keepAlive);
        else
            respond(peer, incoming);
    };
    // The delay comes before the handling, not just before the sending: a token revoked during a
    // wait of 500 ms is already refused when the answer is made.
    if (rule->delayMs > 0)
        QTimer::singleShot(rule->delayMs, this, answer);
    else
        answer();
    return true;
}

// Reading the flag also clears it, so it excuses just one call; the next request that nobody
// handles gets its 404.
void TestService::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    // An SFU handshake refused or stalled above has been dealt with already.
    if (std::exchange(m_handshakeHandled, false))
        return;
    write(QPointer<QTcpSocket>(socket), errorReply(404, QStringLiteral("not_found"), QStringLiteral("Not found")),
          false);
}

void TestService::respond(const QPointer<QTcpSocket> &socket, const IncomingRequest &request)
{
    write(socket, route(request), request.keepAlive);
}

void TestService::write(const QPointer<QTcpSocket> &socket, const HttpReply &reply, bool keepAlive)
{
    // The client may have given up (a time-out, a cancel) while the answer was held back.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(serializeReply(reply, keepAlive));
    // Closes after the bytes still waiting have been written; abort() would throw them away.
    if (!keepAlive)
        socket->disconnectFromHost();
}

// Picks the handler by path, then by method: a known account path with a wrong method gives 405, a
// path that nothing takes gives 404. Handlers do their real work here, also when a rule reshapes
// the answer afterwards.
HttpReply TestService::route(const IncomingRequest &request)
{
    const QString &path = request.path;
    const QByteArray &method = request.method;
    if (path == QLatin1String("/auth/login"))
        return method == "POST" ? login(request) : errorReply(405, "method_not_allowed", "Method not allowed");
    if (path == QLatin1String("/auth/register"))
        return method == "POST" ? registerUser(request) : errorReply(405, "method_not_allowed", "Method not allowed");
    if (path == QLatin1String("/me")) {
        if (method == "GET")
            return me(request);
        if (method == "PUT")
            return updateMe(request);
        return errorReply(405, "method_not_allowed", "Method not allowed");
    }
    if (path == QLatin1String("/me/avatar"))
        return method == "POST" ? uploadAvatar(request) : errorReply(405, "method_not_allowed", "Method not allowed");
    // The token is checked before the routes see the request, so they can rely on a user id.
    // Without a valid token even an unknown path below theirs gives 401, not 404.
    if (ImRoutes::handles(path)) {
        HttpReply refusal;
        const auto userId = authorizedUser(request, &refusal);
        return userId ? m_imRoutes.handle(request, *userId) : refusal;
    }
    if (MeetingRoutes::handles(path)) {
        HttpReply refusal;
        const auto userId = authorizedUser(request, &refusal);
        return userId ? m_meetingRoutes.handle(request, *userId) : refusal;
    }
    // Asks for no token, so a picture loads from its plain URL. A name that is not stored, or
    // another method, falls through to the 404.
    if (path.startsWith(QLatin1String("/media/")) && method == "GET") {
        if (const auto media = m_state.media(path)) {
            HttpReply reply;
            reply.contentType = media->first;
            reply.body = media->second;
            return reply;
        }
    }
    return errorReply(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
}

// Gives the user, or none with the reason in `refusal`, which is left untouched on success. The
// two codes differ: "not_authenticated" when no bearer token was sent, "token_invalid" when the
// one sent names nobody.
std::optional<qint64> TestService::authorizedUser(const IncomingRequest &request, HttpReply *refusal) const
{
    const QByteArray authorization = headerValue(request.headers, "authorization");
    if (!authorization.startsWith("Bearer ")) {
        *refusal = errorReply(401, QStringLiteral("not_authenticated"), QStringLiteral("Not authenticated"));
        return std::nullopt;
    }
    // "Bearer " is seven characters, so "Bearer abc" leaves "abc". The comparison above is
    // case-sensitive.
    const auto userId = m_state.userIdForAccessToken(QString::fromLatin1(authorization.mid(7)));
    if (!userId)
        *refusal = errorReply(401, QStringLiteral("token_invalid"), QStringLiteral("Session expired, please sign in again"));
    return userId;
}

HttpReply TestService::login(const IncomingRequest &request)
{
    const auto body = jsonObjectBody(request);
    if (!body)
        return invalidBody(QStringLiteral("Request body must be a JSON object"));
    bool ok = true;
    const auto identifier = stringField(*body, "identifier", &ok);
    const auto password = stringField(*body, "password", &ok);
    // A wrong type, a missing field and an empty one share this answer, so a 401 below means that
    // both were given and did not fit.
    if (!ok || !identifier || !password || identifier->isEmpty() || password->isEmpty())
        return invalidBody(QStringLiteral("identifier and password are required"));
    const auto userId = m_state.authenticate(*identifier, *password);
    if (!userId)
        return errorReply(401, QStringLiteral("invalid_credentials"), QStringLiteral("Wrong account or password"));
    return tokensReply(m_state.issueTokens(*userId));
}

// The checks run in a fixed order and the first that fails decides the answer: a password of five
// characters with an e-mail already in use gives 422, not 409. Nothing is stored until all have
// passed.
HttpReply TestService::registerUser(const IncomingRequest &request)
{
    const auto body = jsonObjectBody(request);
    if (!body)
        return invalidBody(QStringLiteral("Request body must be a JSON object"));
    bool ok = true;
    User user;
    // Missing fields become empty strings, so the checks below treat absent and empty alike.
    user.fullName = stringField(*body, "full_name", &ok).value_or(QString());
    user.companyName = stringField(*body, "company_name", &ok).value_or(QString());
    user.email = stringField(*body, "email", &ok).value_or(QString());
    user.phone = stringField(*body, "phone", &ok).value_or(QString());
    user.password = stringField(*body, "password", &ok).value_or(QString());
    if (!ok)
        return invalidBody(QStringLiteral("Fields must be strings"));
    if (user.fullName.isEmpty())
        return invalidBody(QStringLiteral("Full name is required"));
    if (user.email.isEmpty() && user.phone.isEmpty())
        return invalidBody(QStringLiteral("E-mail or phone is required"));
    // size() counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // counts as two.
    if (user.password.size() < 6)
        return invalidBody(QStringLiteral("Password must have at least 6 characters"));
    if (m_state.contactInUse(user.email, user.phone))
        return errorReply(409, QStringLiteral("already_registered"), QStringLiteral("E-mail or phone already registered"));
    // The e-mail is preferred as user name; the check above makes sure that one of the two is
    // there.
    user.userName = user.email.isEmpty() ? user.phone : user.email;
    user.userType = QStringLiteral("personal");
    user.status = QStringLiteral("active");
    const qint64 id = m_state.addUser(user);
    // Registering also signs in: the answer has the same form as that of login().
    return tokensReply(m_state.issueTokens(id));
}

HttpReply TestService::me(const IncomingRequest &request)
{
    HttpReply refusal;
    const auto userId = authorizedUser(request, &refusal);
    if (!userId)
        return refusal;
    // Relies on each id that a valid access token yields having a user in m_state, as the pointer
    // is used without a check.
    return jsonReply(200, m_state.user(*userId)->toJson());
}

// A partial update: a field that is missing or null keeps its value, while an empty string
// replaces it. The answer is the whole user as stored afterwards.
HttpReply TestService::updateMe(const IncomingRequest &request)
{
    HttpReply refusal;
    const auto userId = authorizedUser(request, &refusal);
    if (!userId)
        return refusal;
    const auto body = jsonObjectBody(request);
    if (!body)
        return invalidBody(QStringLiteral("Request body must be a JSON object"));
    bool ok = true;
    const auto fullName = stringField(*body, "full_name", &ok);
    const auto companyName = stringField(*body, "company_name", &ok);
    const auto avatarUrl = stringField(*body, "avatar_url", &ok);
    const auto email = stringField(*body, "email", &ok);
    const auto phone = stringField(*body, "phone", &ok);
    // Checked before the first assignment, so one field of a wrong type leaves the user entirely
    // unchanged.
    if (!ok)
        return invalidBody(QStringLiteral("Fields must be strings"));
    User *user = m_state.user(*userId);
    user->fullName = fullName.value_or(user->fullName);
    user->companyName = companyName.value_or(user->companyName);
    user->avatarUrl = avatarUrl.value_or(user->avatarUrl);
    user->email = email.value_or(user->email);
    user->phone = phone.value_or(user->phone);
    return jsonReply(200, user->toJson());
}

HttpReply TestService::uploadAvatar(const IncomingRequest &request)
{
    HttpReply refusal;
    const auto userId = authorizedUser(request, &refusal);
    if (!userId)
        return refusal;
    const auto parts = parseMultipartForm(headerValue(request.headers, "content-type"), request.body);
    if (!parts)
        return errorReply(415, QStringLiteral("not_multipart"), QStringLiteral("Expected a multipart/form-data body"));
    for (const FormPart &part : *parts) {
        // Takes the first part that is named "file" and carries a file name; a plain text field of
        // that name is passed over. If that part is empty the request fails, whatever parts
        // follow.
        if (part.name != QLatin1String("file") || !part.fileName)
            continue;
        if (part.data.isEmpty())
            return invalidBody(QStringLiteral("The file is empty"));
        const QString path = m_state.storeAvatar(*userId, *part.fileName, part.contentType, part.data);
        User *user = m_state.user(*userId);
        const QByteArray host = headerValue(request.headers, "host");
        // Built from the Host header, so the URL leads back by the host and port through which the
        // client reached the service.
        user->avatarUrl = QStringLiteral("http://") + QString::fromLatin1(host) + path;
        return jsonReply(200, user->toJson());
    }
    return invalidBody(QStringLiteral("A file part named \"file\" is required"));
}

// Matches the path after the prefix together with the method; what no branch answers ends in the
// 404 at the bottom. A missing or malformed body counts as an empty object, so its fields take
// their defaults.
HttpReply TestService::control(const IncomingRequest &request)
{
    // "/_control/im/events" becomes "im/events" here, and imControl() gets "events".
    const QString what = request.path.mid(kControlPrefix.size());
    const QByteArray &method = request.method;
    const QJsonObject body = jsonObjectBody(request).value_or(QJsonObject());

    if (what == QLatin1String("reset") && method == "POST") {
        m_state.reset();
        m_eventSocket.closeAll();
        m_im.reset();
        // Cleared after m_im.reset(), as m_meetingEvents is after its own sources, so that nothing
        // published during the reset is left in the record for the next test.
        m_imEvents.clear();
        m_meetings.reset();
        m_meetingSocket.reset();
        m_meetingEvents.clear();
        m_proxy.reset();
        m_sfu.reset();
        // Closing the second descriptor is what ends these handshakes for the client.
        for (const auto &stalled : std::as_const(m_stalled))
            stalled->abort();
        m_stalled.clear();
        m_down = false;
        return jsonReply(200, QJsonObject{{"ok", true}});
    }
    if (what == QLatin1String("outage") && method == "POST") {
        // A missing "down" reads as false and so ends the outage.
        m_down = body.value("down").toBool();
        // Nobody is taken out of a meeting for connections the outage closed.
        m_meetings.presence().setHeld(m_down);
        // Presence has to be held before the sockets close, since their closing is reported to it
        // through onConnection. SFU sockets already open stay open; during the outage only new
        // ones are cut off.
        if (m_down) {
            m_eventSocket.closeAll();
            m_meetingSocket.closeAll();
        }
        return jsonReply(200, QJsonObject{{"down", m_down}});
    }
    if (what == QLatin1String("rules")) {
        if (method == "DELETE") {
            m_state.clearRules();
            return jsonReply(200, QJsonObject{{"ok", true}});
        }
        if (method == "POST") {
            auto rule = ruleFromJson(body);
            if (!rule)
                return invalidBody(QStringLiteral("A rule needs a path beginning with /"));
            m_state.addRule(std::move(*rule));
            return jsonReply(200, QJsonObject{{"ok", true}});
        }
    }
    if (what == QLatin1String("revoke") && method == "POST") {
        int revoked = 0;
        // A "token" goes before a "user_id" given with it; with neither, nothing is revoked and
        // the count is 0.
        if (body.contains("token"))
            revoked = m_state.revokeToken(body.value("token").toString()) ? 1 : 0;
        else if (body.contains("user_id"))
            revoked = m_state.revokeTokensOfUser(body.value("user_id").toInteger());
        return jsonReply(200, QJsonObject{{"revoked", revoked}});
    }
    // Any method but DELETE reads the log. Control calls are not in it, so reading does not alter
    // what is read.
    if (what == QLatin1String("requests")) {
        if (method == "DELETE") {
            m_state.clearLog();
            return jsonReply(200, QJsonObject{{"ok", true}});
        }
        QJsonArray list;
        for (const RecordedRequest &recorded : m_state.log())
            list.append(recorded.toJson());
        return jsonReply(200, QJsonObject{{"requests", list}});
    }
    // Stands before the general "sfu/" branch, which would pass the meeting's id on without
    // finding its SFU room.
    if (what.startsWith(QLatin1String("sfu/bots")) && body.contains("meeting_room_id")) {
        // Bots for a meeting: the SFU room of its active call.
        const MeetingRoomRecord *room = m_meetings.room(body.value("meeting_room_id").toInteger());
        if (!room || room->activeCallId.isEmpty())
            return errorReply(404, QStringLiteral("not_found"), QStringLiteral("call not found"));
        QJsonObject forwarded = body;
        // Replaces a "room" that the body may have named itself.
        forwarded.insert("room", MeetingState::sfuRoom(room->id, room->activeCallId));
        return m_sfu.control(what.mid(4), method, forwarded);
    }
    // The prefixes here and below are cut by their length, 4, 3 and 8 characters:
    // "im/messages/bulk" reaches imControl() as "messages/bulk".
    if (what.startsWith(QLatin1String("sfu/")))
        return m_sfu.control(what.mid(4), method, body);
    if (what.startsWith(QLatin1String("im/")))
        return imControl(what.mid(3), method, body, request.encodedQuery);
    if (what.startsWith(QLatin1String("meeting/")))
        return meetingControl(what.mid(8), method, body);
    if (what == QLatin1String("clock") && method == "POST") {
        // Without "advance_seconds" the step is 0, so the call can serve to read the time.
        m_state.advanceClock(body.value("advance_seconds").toInteger());
        return jsonReply(200, QJsonObject{{"now", m_state.now()}});
    }
    if (what == QLatin1String("proxy")) {
        if (method == "DELETE") {
            m_proxy.reset();
            return jsonReply(200, QJsonObject{{"ok", true}});
        }
        return jsonReply(200, m_proxy.statsJson());
    }
    return errorReply(404, QStringLiteral("not_found"), QStringLiteral("Unknown control call"));
}

// `query` is the encoded text, because QUrlQuery has to split it before it is decoded. Numbers
// missing from it, or not readable as such, become 0 and are looked up like any other id.
HttpReply TestService::imControl(const QString &what, const QByteArray &method, const QJsonObject &body,
                                 const QString &query)
{
    if (what == QLatin1String("messages") && method == "GET") {
        // Everything the conversation stores, whoever sent it and whoever may see it.
        const qint64 conversationId = QUrlQuery(query).queryItemValue(QStringLiteral("conversation_id")).toLongLong();
        const ImConversationRecord *conversation = m_im.store().conversation(conversationId);
        if (!conversation)
            return errorReply(404, QStringLiteral("not_found"), QStringLiteral("Unknown conversation_id"));
        QJsonArray items;
        for (const ImStoredMessage &message : conversation->messages)
            items.append(message.toJson());
        return jsonReply(200, QJsonObject{{"items", items}});
    }
    if (what == QLatin1String("messages") && method == "POST") {
        // A message from any user, through the same rules as the user's own send.
        ImOutgoingMessage message;
        // Fields left out take neutral values: 0 for the message replied to, no mentions, and
        // "text" as content type.
        message.conversationId = body.value("conversation_id").toInteger();
        message.clientMsgId = body.value("client_msg_id").toString();
        message.content = body.value("content").toString();
        message.contentType = body.value("content_type").toString(QStringLiteral("text"));
        message.replyToMessageId = body.value("reply_to_message_id").toInteger();
        for (const QJsonValue &id : body.value("mentioned_user_ids").toArray())
            message.mentionedUserIds.append(id.toInteger());
        message.mentionAll = body.value("mention_all").toBool();
        const qint64 sender = body.value("sender_id").toInteger();
        // The sender comes from the body and not from a token, so nothing has yet shown that there
        // is such a user.
        if (!m_state.user(sender))
            return errorReply(404, QStringLiteral("not_found"), QStringLiteral("Unknown sender_id"));
        return m_im.sendMessage(sender, message);
    }
    if (what == QLatin1String("messages/bulk") && method == "POST") {
        // The ids are passed on as given, and the reply of appendBulk() is the answer.
        return m_im.appendBulk(body.value("sender_id").toInteger(), body.value("conversation_id").toInteger(),
                               body.value("count").toInt(), body.value("content").toString(),
                               body.value("content_type").toString(QStringLiteral("text")));
    }
    if (what == QLatin1String("sockets") && method == "GET") {
        const qint64 userId = QUrlQuery(query).queryItemValue(QStringLiteral("user_id")).toLongLong();
        return jsonReply(200, QJsonObject{{"open", m_eventSocket.connectionCount(userId)}});
    }
    // Closes the sockets without touching the tokens, unlike "revoke-session" below, so the client
    // can connect again with the token it has.
    if (what == QLatin1String("sockets/drop") && method == "POST") {
        const int dropped = m_eventSocket.dropUser(body.value("user_id").toInteger());
        return jsonReply(200, QJsonObject{{"dropped", dropped}});
    }
    if (what == QLatin1String("revoke-session") && method == "POST") {
        const qint64 userId = body.value("user_id").toInteger();
        // The tokens go first: a client that reconnects as soon as its socket closes then finds
        // its token refused.
        const int revoked = m_state.revokeTokensOfUser(userId);
        const int closed = m_eventSocket.revokeSession(userId, body.value("message").toString());
        return jsonReply(200, QJsonObject{{"revoked", revoked}, {"closed", closed}});
    }
    // DELETE empties only this record; conversations and their messages stay.
    if (what == QLatin1String("events")) {
        if (method == "DELETE") {
            m_imEvents.clear();
            return jsonReply(200, QJsonObject{{"ok", true}});
        }
        QJsonArray list;
        for (const ImEvent &event : std::as_const(m_imEvents))
            list.append(imEventJson(event));
        return jsonReply(200, QJsonObject{{"events", list}});
    }
    return errorReply(404, QStringLiteral("not_found"), QStringLiteral("Unknown control call"));
}

HttpReply TestService::meetingControl(const QString &what, const QByteArray &method, const QJsonObject &body)
{
    if (what == QLatin1String("sockets") && method == "GET") {
        QJsonArray connections;
        for (const MeetingEventSocket::Open &open : m_meetingSocket.openConnections())
            connections.append(QJsonObject{{"room_id", open.roomId}, {"user_id", open.userId}});
        return jsonReply(200, QJsonObject{{"connections", connections}, {"most_at_once", m_meetingSocket.mostAtOnce()}});
    }
    if (what == QLatin1String("presence") && method == "POST") {
        if (body.contains("grace_ms")) {
            // The default of -1 makes a value that is no whole number fail the range check:
            // "grace_ms": "5" gives 422, while 0 and 600000, ten minutes, are both accepted.
            const qint64 grace = body.value("grace_ms").toInteger(-1);
            if (grace < 0 || grace > 600000)
                return errorReply(422, QStringLiteral("invalid_body"), QStringLiteral("grace_ms must be 0 to 600000"));
            m_meetings.presence().setGrace(std::chrono::milliseconds(grace));
        }
        // A call without "grace_ms" changes nothing and tells the span in force.
        return jsonReply(200, QJsonObject{{"grace_ms", qint64(m_meetings.presence().grace().count())}});
    }
    if (what == QLatin1String("sockets/drop") && method == "POST") {
        const int dropped = m_meetingSocket.drop(body.value("room_id").toInteger(), body.value("user_id").toInteger());
        return jsonReply(200, QJsonObject{{"dropped", dropped}});
    }
    // Works like "events" in imControl(), on the separate record of the meetings.
    if (what == QLatin1String("events")) {
        if (method == "DELETE") {
            m_meetingEvents.clear();
            return jsonReply(200, QJsonObject{{"ok", true}});
        }
        QJsonArray list;
        for (const MeetingEvent &event : std::as_const(m_meetingEvents))
            list.append(meetingEventJson(event));
        return jsonReply(200, QJsonObject{{"events", list}});
    }
    return errorReply(404, QStringLiteral("not_found"), QStringLiteral("Unknown control call"));
}

// Judges a socket that is already upgraded, so a refusal goes through m_meetingSocket with its
// reason and not as an HTTP status. Token, room and membership are checked in that order, and the
// first failure decides. Each branch gives the socket away and has to return at once.
void TestService::acceptMeetingSocket(std::shared_ptr<QWebSocket> socket, const QUrl &url)
{
    const QUrlQuery query(url);
    // Fully decoded, so that a token with percent-encoded characters is compared in its real form.
    const auto userId = m_state.userIdForAccessToken(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded));
    if (!userId) {
        m_meetingSocket.refuse(std::move(socket), MeetingEventSocket::kRefusedToken);
        return;
    }
    const MeetingRoomRecord *room = m_meetings.room(query.queryItemValue(QStringLiteral("room_id")).toLongLong());
    // A closed room is refused with the same reason as one that does not exist.
    if (!room || room->closed) {
        m_meetingSocket.refuse(std::move(socket), MeetingEventSocket::kUnknownRoom);
        return;
    }
    if (!room->isMember(*userId)) {
        m_meetingSocket.refuse(std::move(socket), MeetingEventSocket::kNotAMember);
        return;
    }
    m_meetingSocket.accept(std::move(socket), room->id, *userId);
}

void TestService::acceptWebSockets()
{
    // Takes all that are waiting, since one signal may find several connections in the queue.
    while (hasPendingWebSocketConnections()) {
        std::shared_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
        if (!socket)
            continue;
        const QNetworkRequest handshake = socket->request();
        // The HTTP request is gone by now, so the headers for the log are rebuilt from the
        // handshake that the socket keeps.
        HeaderList headers;
        for (const QByteArray &name : handshake.rawHeaderList())
            headers.append({name, handshake.rawHeader(name)});
        const QUrl url = socket->requestUrl();
        // "WEBSOCKET" in place of the method tells a handshake in the log from a plain GET of the
        // same path.
        m_state.record({"WEBSOCKET", url.path(), url.query(QUrl::FullyDecoded), headers, QByteArray()});

        // The handshake has already succeeded, so in an outage the client sees a connection that
        // opens and drops at once. It is in the log by then.
        if (m_down) {
            socket->abort();
            continue;
        }
        // A client whose process stopped, or whose network vanished, leaves her connections open: unanswered
        // pings end them, and every hub treats that as any other drop.
        if (url.path() == kSfuPath || url.path() == QLatin1String("/im/ws") || url.path() == QLatin1String("/meeting/ws"))
            m_liveness.watch(socket.get());
        // From here on each branch moves the socket away and must end with `continue`; the watch
        // above needs the pointer before that.
        if (url.path() == kSfuPath) {
            // The token goes on as text, because the SFU issued it and judges it itself; the
            // access tokens of the other two paths are looked up in m_state.
            m_sfu.accept(std::move(socket), QUrlQuery(url).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded));
            continue;
        }
        if (url.path() == QLatin1String("/im/ws")) {
            const QString token = QUrlQuery(url).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
            // An unknown token is passed on as none, which leaves the refusal to m_eventSocket.
            m_eventSocket.accept(std::move(socket), m_state.userIdForAccessToken(token));
            continue;
        }
        if (url.path() == QLatin1String("/meeting/ws")) {
            acceptMeetingSocket(std::move(socket), url);
            continue;
        }
        // Any other path echoes what it receives.
        QWebSocket *raw = socket.get();
        // Captures the bare pointer: a shared one would sit in the socket's own connection and
        // keep the socket alive for good. With `raw` as context the connection ends with the
        // socket.
        connect(raw, &QWebSocket::textMessageReceived, raw, [raw](const QString &text) {
            raw->sendTextMessage(text);
        });
        connect(raw, &QWebSocket::disconnected, this, [this, raw] {
            m_webSockets.removeIf([raw](const std::shared_ptr<QWebSocket> &held) { return held.get() == raw; });
        });
        // Without this hold the socket would be deleted at the end of the loop's turn; the handler
        // above lets go of it on disconnect.
        m_webSockets.append(std::move(socket));
    }
}

} // namespace velmora::testservice

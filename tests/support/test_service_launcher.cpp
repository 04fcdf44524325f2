/*
 * Runs the test service as a child process and wraps its HTTP interface in coroutines. Starting it
 * reads two ports from the banner it prints and then creates the network manager that requests
 * need; stopping it drops the manager, ends the process and judges how it ended. Control methods
 * build a JSON body, pass it to one shared request coroutine that throws on a status outside 200
 * to 299, and unpack the answer's fields. Login and the SFU session request are sent separately
 * and judge their answers themselves. A request made while no service runs throws a logic error.
 */
#include "support/test_service_launcher.h"

#include "support/process_end.h"

#include <QCoro/QCoroNetworkReply>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cstdio>

#include <stdexcept>

#ifndef VELMORA_TESTSERVICE_PATH
#error "VELMORA_TESTSERVICE_PATH must name the built velmora_testservice"
#endif

namespace velmora::testing {

// Returns the first match in recorded order. HTTP header names ignore case. An absent header gives
// nullopt, which differs from a header present with an empty value.
std::optional<QByteArray> RecordedRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// Stores the options; no process exists until start().
TestServiceLauncher::TestServiceLauncher(TestServiceLauncherOptions options)
    : m_options(std::move(options))
{
}

TestServiceLauncher::~TestServiceLauncher()
{
    stop();
}

// Returns with the service running and its ports known, or throws. Calling it again while a
// process exists does nothing.
void TestServiceLauncher::start()
{
    if (m_process)
        return;
    m_process = std::make_unique<QProcess>();
    // Standard error goes to a file, which a chatty service cannot fill up as it could a pipe; it is
    // read once the service has ended.
    m_errorOutput = std::make_unique<QTemporaryFile>();
    // A QTemporaryFile has no name until it is opened, and the name is needed on the next step.
    if (!m_errorOutput->open())
        throw std::runtime_error("no file for velmora_testservice's standard error");
    m_process->setStandardErrorFile(m_errorOutput->fileName());
    const QString program =
        m_options.program.isEmpty() ? QStringLiteral(VELMORA_TESTSERVICE_PATH) : m_options.program;
    // The caller's arguments come first. Port 0 leaves the choice of a free port open, which is
    // why the real ports must be read from the banner. The last option is what lets stop() end the
    // service by closing its input.
    m_process->start(program, m_options.arguments
                                  + QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                                QStringLiteral("--proxy-port"), QStringLiteral("0"),
                                                QStringLiteral("--exit-on-stdin-eof")});
    if (!m_process->waitForStarted(10'000))
        throw std::runtime_error("velmora_testservice did not start: " + m_process->errorString().toStdString());

    // For "port=40123 proxy_port=40124" the two groups are 40123 and 40124.
    static const QRegularExpression banner(QStringLiteral(R"(port=(\d+) proxy_port=(\d+))"));
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    // Output can arrive in pieces, so matching waits for the end of a line: the pattern would
    // already accept "proxy_port=40" from a banner that goes on with "124".
    while (!output.contains('\n')) {
        // A service that has exited is noticed here at once, without waiting out the ten seconds.
        if (waited.elapsed() > 10'000 || m_process->state() != QProcess::Running) {
            // stop() comes before the throw: it passes on the service's log, which may say why it
            // failed, and clears the process so that start() can be tried again.
            stop();
            throw std::runtime_error("velmora_testservice did not report its ports");
        }
        // Waits in short slices, so the deadline and the process state are looked at about five
        // times a second.
        m_process->waitForReadyRead(200);
        output += m_process->readAllStandardOutput();
    }
    const QRegularExpressionMatch match = banner.match(QString::fromLatin1(output));
    if (!match.hasMatch()) {
        stop();
        throw std::runtime_error("unexpected banner from velmora_testservice: " + output.toStdString());
    }
    m_port = quint16(match.captured(1).toUInt());
    m_proxyPort = quint16(match.captured(2).toUInt());

    // Created last: a manager that exists means the ports are known, and the request methods test
    // for it.
    m_network = std::make_unique<QNetworkAccessManager>();
    // The control calls never go through whatever proxy rule a test installs.
    m_network->setProxy(QNetworkProxy::NoProxy);
}

// Does nothing when no process exists, so the destructor can follow an explicit stop(). Problems
// are reported, not thrown, which a destructor needs.
void TestServiceLauncher::stop()
{
    // Dropped first, so a request made from here on throws a logic error and is not sent to a
    // service that is ending.
    m_network.reset();
    if (!m_process)
        return;
    // The end of its input ends the service. Generous: a sanitized service checks its memory for leaks
    // on the way out.
    m_process->closeWriteChannel();
    bool killed = false;
    // waitForFinished() also returns false for a process that has already ended; without the state
    // check that would be taken for a refusal to stop.
    if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(30'000)) {
        report("did not stop at the end of its input");
        m_process->kill();
        m_process->waitForFinished(5'000);
        // Killing shows up as a crash exit. The flag keeps that from being reported as a second
        // problem; a sanitizer report in the log still is.
        killed = true;
    }
    // Its log goes where the test's goes, once it has ended.
    QByteArray errors;
    // Opened anew by name, so reading starts at the beginning of what the process wrote.
    if (QFile file(m_errorOutput->fileName()); file.open(QIODevice::ReadOnly))
        errors = file.readAll();
    // Written with an explicit length, so a zero byte in the log does not cut it short.
    std::fwrite(errors.constData(), 1, size_t(errors.size()), stderr);
    std::fflush(stderr);
    // Must come before the process object is dropped, as it holds the exit status and code.
    if (const std::optional<std::string> problem = processEndProblem(*m_process, errors, killed))
        report(*problem);
    m_process.reset();
    m_errorOutput.reset();
    m_port = 0;
    m_proxyPort = 0;
}

// Goes to the handler given in the options or, without one, to standard error, so that no problem
// is lost.
void TestServiceLauncher::report(const std::string &problem) const
{
    const std::string message = "velmora_testservice: " + problem;
    if (m_options.reportProblem)
        m_options.reportProblem(message);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}

// The port is 0 unless the service is running, so a URL taken before start() or after stop() leads
// nowhere, and one taken earlier does not survive a restart.
QString TestServiceLauncher::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// Sends one request and returns its JSON answer. The parameters are taken by value because they
// must live in the coroutine while it waits for the reply.
QCoro::Task<QJsonValue> TestServiceLauncher::call(QByteArray method, QString controlPath, QByteArray body,
                                                  QString accessToken)
{
    // Inside a coroutine this surfaces when the caller awaits the task.
    if (!m_network)
        throw std::logic_error("the test service is not running");
    QNetworkRequest request(QUrl(baseUrl() + controlPath));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!accessToken.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + accessToken.toUtf8());
    // The owner deletes the reply on every way out, the throw below included. A custom request
    // lets one method serve GET, POST and DELETE alike.
    std::unique_ptr<QNetworkReply> reply(m_network->sendCustomRequest(request, method, body));
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    // Without any HTTP response, such as a refused connection, the status attribute is missing and
    // reads as 0, so that case throws here too.
    if (status < 200 || status > 299)
        throw std::runtime_error(QStringLiteral("control call %1 %2 failed: %3 %4")
                                     .arg(QString::fromLatin1(method), controlPath)
                                     .arg(status)
                                     .arg(QString::fromUtf8(answer))
                                     .toStdString());
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    // An answer that is empty or not JSON becomes an empty array. Callers that turn it into an
    // object then get an empty object, and their fields fall back to defaults.
    co_return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

QCoro::Task<> TestServiceLauncher::reset()
{
    co_await call(QByteArrayLiteral("POST"), QStringLiteral("/_control/reset"));
}

namespace {

// A rule as the control API takes it.
QByteArray ruleJson(const ServiceRule &rule)
{
    QJsonObject object;
    // Path, delay and times are sent for every rule, as are the headers further down. The other
    // fields are sent only when the rule sets them, so that unset differs from zero or empty.
    object.insert(QStringLiteral("path"), rule.path);
    object.insert(QStringLiteral("delay_ms"), qint64(rule.delay.count()));
    object.insert(QStringLiteral("times"), rule.times);
    if (!rule.method.isEmpty())
        object.insert("method", QString::fromLatin1(rule.method));
    // Tested for presence, not for value: a status of 0 would still be sent.
    if (rule.status)
        object.insert("status", *rule.status);
    if (rule.body)
        object.insert("body", *rule.body);
    if (!rule.bodies.isEmpty()) {
        QJsonArray bodies;
        // Copied in order, so the service receives the sequence as the rule lists it.
        for (const QJsonValue &body : rule.bodies)
            bodies.append(body);
        object.insert("bodies", bodies);
    }
    if (rule.bodyText)
        object.insert("body_text", *rule.bodyText);
    if (rule.contentType)
        object.insert("content_type", *rule.contentType);
    if (!rule.transform.isEmpty())
        object.insert("transform", rule.transform);
    if (!rule.reason.isEmpty())
        object.insert("reason", rule.reason);
    QJsonObject headers;
    // A JSON object holds one value per name, so of two headers with the same name the later one
    // is sent.
    for (const auto &[name, value] : rule.headers)
        headers.insert(name, value);
    object.insert("headers", headers);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Not a coroutine: GCC 12 miscompiled one that took the rule by value (its copy of the rule's last member
// was left unset and destroyed).
QCoro::Task<> TestServiceLauncher::addRule(const ServiceRule &rule)
{
    // The JSON is made before the task is returned, so the caller's rule need not outlive this
    // call.
    return post(QStringLiteral("/_control/rules"), ruleJson(rule));
}

// For control calls whose answer does not matter; a failed one still throws out of the await.
QCoro::Task<> TestServiceLauncher::post(QString controlPath, QByteArray body)
{
    co_await call(QByteArrayLiteral("POST"), std::move(controlPath), std::move(body));
}

QCoro::Task<> TestServiceLauncher::clearRules()
{
    co_await call(QByteArrayLiteral("DELETE"), QStringLiteral("/_control/rules"));
}

QCoro::Task<> TestServiceLauncher::revokeToken(QString accessToken)
{
    QJsonObject object;
    object.insert(QStringLiteral("token"), accessToken);
    co_await call(QByteArrayLiteral("POST"), QStringLiteral("/_control/revoke"),
                  QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Rebuilds the recorded requests in the order the service lists them. A missing field reads as
// empty and does not fail.
QCoro::Task<QList<RecordedRequest>> TestServiceLauncher::requests()
{
    const QJsonValue answer = co_await call(QByteArrayLiteral("GET"), QStringLiteral("/_control/requests"));
    QList<RecordedRequest> list;
    for (const QJsonValue &item : answer.toObject().value("requests").toArray()) {
        const QJsonObject object = item.toObject();
        RecordedRequest request;
        request.method = object.value("method").toString().toLatin1();
        request.path = object.value("path").toString();
        request.query = object.value("query").toString();
        // Headers come as an array of name and value pairs, which keeps repeated names and their
        // order; a JSON object could not.
        for (const QJsonValue &header : object.value("headers").toArray()) {
            const QJsonArray pair = header.toArray();
            request.headers.append({pair.at(0).toString().toLatin1(), pair.at(1).toString().toUtf8()});
        }
        // The body travels as Base64 because JSON text cannot carry arbitrary bytes.
        request.body = QByteArray::fromBase64(object.value("body_base64").toString().toLatin1());
        list.append(std::move(request));
    }
    co_return list;
}

QCoro::Task<> TestServiceLauncher::clearRequests()
{
    co_await call(QByteArrayLiteral("DELETE"), QStringLiteral("/_control/requests"));
}

QCoro::Task<ProxyStats> TestServiceLauncher::proxyStats()
{
    // The parentheses make toObject() apply to the awaited answer and not to the task.
    const QJsonObject answer = (co_await call(QByteArrayLiteral("GET"), QStringLiteral("/_control/proxy"))).toObject();
    ProxyStats stats;
    stats.httpRequests = answer.value("http_requests").toInt();
    stats.tunnels = answer.value("tunnels").toInt();
    for (const QJsonValue &item : answer.value("entries").toArray()) {
        const QJsonObject entry = item.toObject();
        // The values fill the entry by position, so their order must match the order of its
        // members.
        stats.entries.append({entry.value("kind").toString(), entry.value("target").toString(),
                              entry.value("method").toString(), entry.value("path").toString()});
    }
    co_return stats;
}

// The count is passed on in a single request, so a long history costs one round trip instead of
// one per message.
QCoro::Task<QJsonObject> TestServiceLauncher::appendImMessages(qint64 senderId, qint64 conversationId, int count,
                                                               QString content, QString contentType)
{
    const QJsonObject object{{"sender_id", senderId}, {"conversation_id", conversationId}, {"count", count},
                             {"content", content}, {"content_type", contentType}};
    const QJsonValue answer = co_await call(QByteArrayLiteral("POST"), QStringLiteral("/_control/im/messages/bulk"),
                                            QJsonDocument(object).toJson(QJsonDocument::Compact));
    co_return answer.toObject();
}

QCoro::Task<QJsonObject> TestServiceLauncher::sendImMessageAs(qint64 senderId, qint64 conversationId, QString content,
                                                              QString contentType, QString clientMsgId)
{
    QJsonObject object;
    object.insert(QStringLiteral("sender_id"), senderId);
    object.insert(QStringLiteral("conversation_id"), conversationId);
    object.insert(QStringLiteral("content"), content);
    object.insert(QStringLiteral("content_type"), contentType);
    // Left out when empty, so the service sees no id at all and not an empty one.
    if (!clientMsgId.isEmpty())
        object.insert(QStringLiteral("client_msg_id"), clientMsgId);
    const QJsonValue answer = co_await call(QByteArrayLiteral("POST"), QStringLiteral("/_control/im/messages"),
                                            QJsonDocument(object).toJson(QJsonDocument::Compact));
    co_return answer.toObject();
}

// The id is a number, so it can go into the query without percent-encoding.
QCoro::Task<QList<QJsonObject>> TestServiceLauncher::storedImMessages(qint64 conversationId)
{
    const QJsonValue answer = co_await call(QByteArrayLiteral("GET"),
                                            QStringLiteral("/_control/im/messages?conversation_id=%1").arg(conversationId));
    QList<QJsonObject> messages;
    for (const QJsonValue &item : answer.toObject().value(QStringLiteral("items")).toArray())
        messages.append(item.toObject());
    co_return messages;
}

// Sends the wanted state, not a toggle: true begins the outage and false ends it.
QCoro::Task<> TestServiceLauncher::setOutage(bool down)
{
    const QJsonObject object{{QStringLiteral("down"), down}};
    co_await call(QByteArrayLiteral("POST"), QStringLiteral("/_control/outage"),
                  QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QCoro::Task<QList<ServiceImEvent>> TestServiceLauncher::imEvents()
{
    const QJsonValue answer = co_await call(QByteArrayLiteral("GET"), QStringLiteral("/_control/im/events"));
    QList<ServiceImEvent> events;
    for (const QJsonValue &item : answer.toObject().value("events").toArray()) {
        const QJsonObject object = item.toObject();
        ServiceImEvent event;
        event.name = object.value("event").toString();
        event.data = object.value("data").toObject();
        // Recipients are read as 64-bit integers; toInt() would turn an id beyond the 32-bit range
        // into 0.
        for (const QJsonValue &recipient : object.value("recipients").toArray())
            event.recipients.append(recipient.toInteger());
        events.append(std::move(event));
    }
    co_return events;
}

QCoro::Task<> TestServiceLauncher::clearImEvents()
{
    co_await call(QByteArrayLiteral("DELETE"), QStringLiteral("/_control/im/events"));
}

// A missing field reads as 0, the same as no open socket.
QCoro::Task<int> TestServiceLauncher::openImSockets(qint64 userId)
{
    const QJsonValue answer = co_await call(QByteArrayLiteral("GET"), QStringLiteral("/_control/im/sockets?user_id=%1").arg(userId));
    co_return answer.toObject().value(QStringLiteral("open")).toInt();
}

// Returns how many sockets the service says it dropped, so a test can tell a drop that hit nothing
// (0) from one that worked.
QCoro::Task<int> TestServiceLauncher::dropImSockets(qint64 userId)
{
    const QJsonObject object{{QStringLiteral("user_id"), userId}};
    const QJsonValue answer = co_await call(QByteArrayLiteral("POST"), QStringLiteral("/_control/im/sockets/drop"),
                                            QJsonDocument(object).toJson(QJsonDocument::Compact));
    co_return answer.toObject().value(QStringLiteral("dropped")).toInt();
}

QCoro::Task<> TestServiceLauncher::revokeImSession(qint64 userId, QString message)
{
    const QJsonObject object{{QStringLiteral("user_id"), userId}, {QStringLiteral("message"), message}};
    co_await call(QByteArrayLiteral("POST"), QStringLiteral("/_control/im/revoke-session"),
                  QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The open connections are those at the moment of the answer. The peak comes from the service,
// since a brief overlap between two calls would not show in the list.
QCoro::Task<MeetingSocketCounts> TestServiceLauncher::meetingSockets()
{
    const QJsonValue answer = co_await call(QByteArrayLiteral("GET"), QStringLiteral("/_control/meeting/sockets"));
    MeetingSocketCounts counts;
    for (const QJsonValue &item : answer.toObject().value("connections").toArray())
        counts.open.append({item.toObject().value("room_id").toInteger(), item.toObject().value("user_id").toInteger()});
    counts.mostAtOnce = answer.toObject().value("most_at_once").toInt();
    co_return counts;
}

// Both ids are sent as given. The result is the service's own count of dropped sockets.
QCoro::Task<int> TestServiceLauncher::dropMeetingSockets(qint64 roomId, qint64 userId)
{
    const QJsonObject object{{QStringLiteral("room_id"), roomId}, {QStringLiteral("user_id"), userId}};
    const QJsonValue answer = co_await call(QByteArrayLiteral("POST"), QStringLiteral("/_control/meeting/sockets/drop"),
                                            QJsonDocument(object).toJson(QJsonDocument::Compact));
    co_return answer.toObject().value(QStringLiteral("dropped")).toInt();
}

// Any whole chrono duration converts to milliseconds on the way in: a grace of 2s is sent as 2000.
QCoro::Task<> TestServiceLauncher::setMeetingAbsenceGrace(std::chrono::milliseconds grace)
{
    const QJsonObject object{{QStringLiteral("grace_ms"), qint64(grace.count())}};
    co_await call(QByteArrayLiteral("POST"), QStringLiteral("/_control/meeting/presence"),
                  QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QCoro::Task<> TestServiceLauncher::advanceClock(qint64 seconds)
{
    QJsonObject object;
    object.insert(QStringLiteral("advance_seconds"), seconds);
    co_await call(QByteArrayLiteral("POST"), QStringLiteral("/_control/clock"),
                  QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Judged by the token and not by the status: a refused login, an unreachable service and an answer
// that is not JSON all leave it empty and throw.
QCoro::Task<QString> TestServiceLauncher::login(QString identifier, QString password)
{
    if (!m_network)
        throw std::logic_error("the test service is not running");
    QNetworkRequest request(QUrl(baseUrl() + QStringLiteral("/auth/login")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QJsonObject credentials;
    credentials.insert(QStringLiteral("identifier"), identifier);
    credentials.insert(QStringLiteral("password"), password);
    // Serialized into a local before the request is made, so the body is complete when the wait
    // begins.
    const QByteArray body = QJsonDocument(credentials).toJson(QJsonDocument::Compact);
    std::unique_ptr<QNetworkReply> reply(m_network->post(request, body));
    co_await reply.get();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    const QString token = answer.value("access_token").toString();
    if (token.isEmpty())
        throw std::runtime_error("login at the test service failed");
    co_return token;
}

QCoro::Task<QJsonObject> TestServiceLauncher::sfuSession(QString accessToken, qint64 conversationId, QString callId)
{
    if (!m_network)
        throw std::logic_error("the test service is not running");
    QUrl url(baseUrl() + QStringLiteral("/im/calls/sfu-session"));
    // The call id is encoded because it could hold characters with a meaning in a query: "a&b"
    // becomes "a%26b" and stays one value. It is inserted last, since a sequence such as %2F in it
    // could be taken for a place marker by a later arg().
    url.setQuery(QStringLiteral("conversation_id=%1&call_id=%2")
                     .arg(conversationId)
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(callId))));
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + accessToken.toLatin1());
    std::unique_ptr<QNetworkReply> reply(m_network->get(request));
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    // Stricter than call(): any status other than 200 throws, with the answer's text in the
    // message.
    if (status != 200)
        throw std::runtime_error("sfu-session " + std::to_string(status) + ": " + answer.toStdString());
    co_return QJsonDocument::fromJson(answer).object();
}

// The object is passed on unchanged, so its keys must be those the service knows.
QCoro::Task<> TestServiceLauncher::setSfuFaults(QJsonObject faults)
{
    co_await call(QByteArrayLiteral("POST"), QStringLiteral("/_control/sfu/faults"),
                  QJsonDocument(faults).toJson(QJsonDocument::Compact));
}

// `what` becomes the end of the path as it stands, so it must already be fit for a URL.
QCoro::Task<QJsonObject> TestServiceLauncher::sfuControl(QString what, QJsonObject body)
{
    const QJsonValue answer = co_await call(QByteArrayLiteral("POST"), QStringLiteral("/_control/sfu/") + what,
                                            QJsonDocument(body).toJson(QJsonDocument::Compact));
    co_return answer.toObject();
}

QCoro::Task<QList<QJsonObject>> TestServiceLauncher::sfuSessions()
{
    const QJsonValue answer = co_await call(QByteArrayLiteral("GET"), QStringLiteral("/_control/sfu/sessions"));
    QList<QJsonObject> sessions;
    for (const QJsonValue &session : answer.toObject().value("sessions").toArray())
        sessions.append(session.toObject());
    co_return sessions;
}

// Reads the same answer as sfuSessions(). A missing or non-numeric count gives -1, which a test
// can tell from a real count of 0.
QCoro::Task<int> TestServiceLauncher::sfuPipelines()
{
    const QJsonValue answer = co_await call(QByteArrayLiteral("GET"), QStringLiteral("/_control/sfu/sessions"));
    co_return answer.toObject().value("pipelines").toInt(-1);
}

// Keeps the order of the service's record, on which the index-based counting in sfu_wire.h relies:
// frameCounts() and offersSince() match sockets by position.
QCoro::Task<QList<QJsonObject>> TestServiceLauncher::sfuSockets()
{
    // The task is made before the wait: GCC 12 destroys temporaries inside a co_await expression twice.
    auto reading = call(QByteArrayLiteral("GET"), QStringLiteral("/_control/sfu/sockets"));
    const QJsonValue answer = co_await reading;
    QList<QJsonObject> sockets;
    for (const QJsonValue &socket : answer.toObject().value("sockets").toArray())
        sockets.append(socket.toObject());
    co_return sockets;
}

// Gives 0 when there is no process, before start() and after stop().
qint64 TestServiceLauncher::processId() const
{
    return m_process ? m_process->processId() : 0;
}

// Reaches any path of the service with a user's token, under the same rule for failures as the
// control calls. An empty object is sent as no body at all, not as "{}".
QCoro::Task<QJsonValue> TestServiceLauncher::callAs(QString accessToken, QByteArray method, QString path, QJsonObject body)
{
    const QByteArray json = body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    co_return co_await call(std::move(method), std::move(path), json, std::move(accessToken));
}

} // namespace velmora::testing

/*
 * Builds the service's HTTP replies and turns them into bytes. errorReply() shapes its body and
 * hands it to jsonReply(), which fills an HttpReply; serializeReply() then writes status line,
 * headers and body, taking the phrase from standardReason() when the reply has none of its own.
 * The functions share no state.
 */
#include "http_wire.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>

namespace velmora::testservice {

QByteArray standardReason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // A code outside the table still gets a phrase, so the status line is never left without one.
    default: return "Status";
    }
}

QByteArray serializeReply(const HttpReply &reply, bool keepAlive)
{
    QByteArray out;
    out.reserve(256 + reply.body.size());
    out += "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
           + (reply.reason.isEmpty() ? standardReason(reply.status) : reply.reason) + "\r\n";
    if (!reply.contentType.isEmpty())
        out += "Content-Type: " + reply.contentType + "\r\n";
    // The size in bytes, which tells a client on a kept connection where this reply ends.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    out += reply.body;
    return out;
}

// QJsonDocument holds only an object or an array, so any other value is wrapped in an array and
// the brackets are cut off again: 5 becomes [5], mid(1) leaves 5] and chopped(1) leaves 5.
HttpReply jsonReply(int status, const QJsonValue &body)
{
    HttpReply reply;
    reply.status = status;
    if (body.isObject())
        reply.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        reply.body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    else
        reply.body = QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return reply;
}

HttpReply errorReply(int status, const QString &code, const QString &message)
{
    return jsonReply(status, QJsonObject{{"message", message}, {"code", code}});
}

QByteArray headerValue(const HeaderList &headers, QByteArrayView name)
{
    // The first match wins when a header is repeated. One sent with an empty value looks the same
    // as an absent one.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

} // namespace velmora::testservice

#pragma once

#include "core/network/cancel_token.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace velmora::network {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;
// Takes the pieces of a response body in order; false when it cannot keep one.
using BodySink = std::function<bool(QByteArrayView)>;

// The header's value (case-insensitive name), none when absent.
std::optional<QByteArray> headerValue(const HttpHeaders &headers, QByteArrayView name);
// Replaces every header of that name with one of the value.
void setHeaderValue(HttpHeaders &headers, const QByteArray &name, const QByteArray &value);
void removeHeader(HttpHeaders &headers, QByteArrayView name);

// How a successful response body is handed back.
enum class ResponseType {
    json, // decoded when the response says it is JSON, else the text as a JSON string
    // Bounded and timed as JSON, but handed back undecoded, for the caller to decode with
    // decodeJsonResponse (http_client.h) on a worker thread when it may run to megabytes.
    undecodedJson,
    text,
    bytes, // raw bytes only
};

// A JSON body, already encoded (json::OrderedJsonObject::toJson() or QJsonDocument::toJson()).
struct JsonBody
{
    QByteArray encoded;
};

struct BytesBody
{
    QByteArray data;
    QByteArray contentType = "application/octet-stream";
};

// A multipart/form-data body. File parts are streamed from their files while the request is sent;
// a file is never read into memory as a whole.
struct MultipartBody
{
    struct Field
    {
        QString name;
        QString value;
    };
    struct File
    {
        QString name; // the form field, e.g. "file"
        QString filePath;
        QString fileName; // sent as the part's file name
        QByteArray contentType = "application/octet-stream";
    };
    QList<Field> fields;
    QList<File> files;
};

using HttpBody = std::variant<std::monostate, JsonBody, BytesBody, MultipartBody>;

struct HttpRequest
{
    QByteArray method = "GET";
    // A path under the base URL ("/me"), or an absolute http(s) URL.
    QString pathOrUrl;
    QUrlQuery query;
    HttpBody body;
    HttpHeaders headers;
    ResponseType responseType = ResponseType::json;
    std::shared_ptr<CancelToken> cancelToken;
    // The largest body this request accepts, in place of the client's limit for JSON and text; byte
    // responses are bound only by it. A larger body fails as it arrives.
    std::optional<qint64> maxResponseBytes;
    // Where the body of a successful (2xx) response goes, piece by piece as it arrives, in place of
    // HttpResponse::body (which then stays empty), so that a large download is never held in memory. A
    // false answer (the piece could not be kept) ends the request with a failure.
    BodySink bodySink;

    // The URL the request goes to, set by the client before the interceptors run (and, after a
    // redirect, the URL of the hop that failed).
    QUrl url;

    std::optional<QByteArray> header(QByteArrayView name) const { return headerValue(headers, name); }
    void setHeader(const QByteArray &name, const QByteArray &value) { setHeaderValue(headers, name, value); }
};

struct HttpResponse
{
    int status = 0;
    QByteArray reason;
    HttpHeaders headers;
    QUrl url;
    // The body as received.
    QByteArray body;
    // The decoded body: the JSON value when the response is JSON, else the text as a JSON string; null
    // for an empty body; undefined for byte and undecoded JSON responses.
    QJsonValue data = QJsonValue(QJsonValue::Undefined);

    std::optional<QByteArray> header(QByteArrayView name) const { return headerValue(headers, name); }
    QString text() const { return QString::fromUtf8(body); }
};

} // namespace velmora::network

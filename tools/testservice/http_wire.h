#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace velmora::testservice {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One HTTP response as the service writes it on the wire.
struct HttpReply
{
    int status = 200;
    QByteArray reason; // empty: the standard phrase of the status
    QByteArray contentType = "application/json";
    QByteArray body;
    HeaderList headers;
};

QByteArray standardReason(int status);

// The response head and body, with Content-Length and the Connection header.
QByteArray serializeReply(const HttpReply &reply, bool keepAlive);

HttpReply jsonReply(int status, const QJsonValue &body);
// The service's error body: {"message": ..., "code": ...}.
HttpReply errorReply(int status, const QString &code, const QString &message);

// A request copied out of the server's parser, so that it can be answered later.
struct IncomingRequest
{
    QByteArray method;
    QString path;
    QString query; // decoded, as the request log shows it
    QString encodedQuery; // as sent, for reading the parameters
    HeaderList headers;
    QByteArray body;
    bool keepAlive = true;
};

// The value of a header, case-insensitive; empty when absent.
QByteArray headerValue(const HeaderList &headers, QByteArrayView name);

} // namespace velmora::testservice

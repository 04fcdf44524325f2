#pragma once

// What the REST routes share: reading a path id, a typed JSON body, and the refusals of the wire
// (405, 404, 422).

#include "http_wire.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velmora::testservice {

HttpReply methodNotAllowed();
HttpReply unknownPath();
// A 422 "invalid_body" with the message.
HttpReply invalidValue(const QString &message);

// A positive decimal id of a path segment or query value; none otherwise.
std::optional<qint64> positiveId(const QString &text);

// "http://host:port" as the request named the service, for URLs the answer hands out.
QString originOf(const IncomingRequest &request);

// Reads the typed values of a JSON object body; the first value of a wrong type is kept as the error.
// An empty body reads as an empty object; null counts as absent.
class BodyReader
{
public:
    explicit BodyReader(const IncomingRequest &request);

    const QString &error() const { return m_error; }
    bool failed() const { return !m_error.isEmpty(); }

    std::optional<qint64> integer(const char *key);
    std::optional<QString> text(const char *key);
    std::optional<bool> flag(const char *key);
    std::optional<QJsonObject> object(const char *key);
    // A list of ids above 0.
    std::optional<QList<qint64>> ids(const char *key);

    // The refusal for a required value that is missing.
    HttpReply missing(const char *key) const;
    // The refusal for the first value of a wrong type.
    HttpReply refusal() const { return invalidValue(m_error); }

private:
    // The value, or undefined when it is absent or null.
    QJsonValue present(const char *key) const;
    void fail(const char *key, const char *what);

    QJsonObject m_object;
    QString m_error;
};

} // namespace velmora::testservice

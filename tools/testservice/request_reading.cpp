#include "request_reading.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace velmora::testservice {

HttpReply methodNotAllowed()
{
    return errorReply(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed"));
}

HttpReply unknownPath()
{
    return errorReply(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
}

HttpReply invalidValue(const QString &message)
{
    return errorReply(422, QStringLiteral("invalid_body"), message);
}

std::optional<qint64> positiveId(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value <= 0 || text.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return value;
}

QString originOf(const IncomingRequest &request)
{
    return QStringLiteral("http://") + QString::fromLatin1(headerValue(request.headers, "host"));
}

BodyReader::BodyReader(const IncomingRequest &request)
{
    if (request.body.trimmed().isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        m_error = QStringLiteral("Request body must be a JSON object");
    else
        m_object = document.object();
}

std::optional<qint64> BodyReader::integer(const char *key)
{
    const QJsonValue value = present(key);
    if (value.isUndefined())
        return std::nullopt;
    const double number = value.toDouble();
    if (!value.isDouble() || !std::isfinite(number) || std::trunc(number) != number || std::abs(number) > 9.0e15) {
        fail(key, "an integer");
        return std::nullopt;
    }
    return value.toInteger();
}

std::optional<QString> BodyReader::text(const char *key)
{
    const QJsonValue value = present(key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isString()) {
        fail(key, "a text");
        return std::nullopt;
    }
    return value.toString();
}

std::optional<bool> BodyReader::flag(const char *key)
{
    const QJsonValue value = present(key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isBool()) {
        fail(key, "a boolean");
        return std::nullopt;
    }
    return value.toBool();
}

std::optional<QJsonObject> BodyReader::object(const char *key)
{
    const QJsonValue value = present(key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isObject()) {
        fail(key, "an object");
        return std::nullopt;
    }
    return value.toObject();
}

std::optional<QList<qint64>> BodyReader::ids(const char *key)
{
    const QJsonValue value = present(key);
    if (value.isUndefined())
        return std::nullopt;
    QList<qint64> list;
    for (const QJsonValue &element : value.toArray()) {
        const double number = element.toDouble();
        if (!element.isDouble() || std::trunc(number) != number || number <= 0 || number > 9.0e15) {
            fail(key, "a list of ids");
            return std::nullopt;
        }
        list.append(element.toInteger());
    }
    if (!value.isArray()) {
        fail(key, "a list of ids");
        return std::nullopt;
    }
    return list;
}

HttpReply BodyReader::missing(const char *key) const
{
    return invalidValue(QStringLiteral("%1 is required").arg(QLatin1StringView(key)));
}

QJsonValue BodyReader::present(const char *key) const
{
    const QJsonValue value = m_object.value(QLatin1StringView(key));
    return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

void BodyReader::fail(const char *key, const char *what)
{
    if (m_error.isEmpty())
        m_error = QStringLiteral("%1 must be %2").arg(QLatin1StringView(key), QLatin1StringView(what));
}

} // namespace velmora::testservice

/*
 * Decodes a message content to a JSON object and picks usable values from it, answering unusable
 * input with an empty result instead of an error.
 */
#include "features/im/content/content_object.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace velmora::im {

std::optional<QJsonObject> imContentObject(const QString &content)
{
    const QString trimmed = content.trimmed();
    // Plain text stops here without being converted and parsed, and so does a JSON array such as
    // "[1]".
    if (!trimmed.startsWith(QLatin1Char('{')))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QString> imNonBlankText(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QJsonValue imFirstPresent(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue value = object.value(QLatin1StringView(key));
        // Only null and a missing key are passed over; an empty text, 0 or false counts as present
        // and ends the search.
        if (!value.isNull() && !value.isUndefined())
            return value;
    }
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace velmora::im

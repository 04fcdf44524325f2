#pragma once

// The common start of every reader of a message content: the content, trimmed, is an object only when
// it begins with "{" and decodes to a JSON object.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <initializer_list>
#include <optional>

namespace velmora::im {

std::optional<QJsonObject> imContentObject(const QString &content);

// The value trimmed when it is a JSON text with something besides white space; none otherwise.
std::optional<QString> imNonBlankText(const QJsonValue &value);

// The first value of the keys that is neither null nor absent (undefined when there is none).
QJsonValue imFirstPresent(const QJsonObject &object, std::initializer_list<const char *> keys);

} // namespace velmora::im

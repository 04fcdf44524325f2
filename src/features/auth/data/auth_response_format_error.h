#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <stdexcept>

namespace velmora::auth {

// An answer of the account endpoints whose body is not a JSON object ("Invalid /me response"). The
// sign-in screens tell it apart from a field of the wrong type (json::JsonReadError).
class AuthResponseFormatError : public std::runtime_error
{
public:
    explicit AuthResponseFormatError(const QString &message);

    QString message() const { return QString::fromUtf8(what()); }
};

// The body when it is a JSON object; anything else (a list, a text, null) throws
// AuthResponseFormatError with `failureText`.
QJsonObject requireAuthResponseObject(const QJsonValue &body, const QString &failureText);

} // namespace velmora::auth

/*
 * Guards the step from a raw response body to the reading of its fields.
 */
#include "features/auth/data/auth_response_format_error.h"

namespace velmora::auth {

AuthResponseFormatError::AuthResponseFormatError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QJsonObject requireAuthResponseObject(const QJsonValue &body, const QString &failureText)
{
    // Without this test toObject would turn a list or null into an empty object, and the failure
    // would go unnoticed here.
    if (!body.isObject())
        throw AuthResponseFormatError(failureText);
    return body.toObject();
}

} // namespace velmora::auth

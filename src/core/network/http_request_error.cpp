/*
 * Builds the exception for a failed request and its text form. The constructor moves its arguments
 * into the members, then renders description() once into m_what, so that what() only hands out a
 * pointer. description() takes the type's name from httpErrorTypeName() and prefers the status
 * from statusCode() to the message.
 */
#include "core/network/http_request_error.h"

namespace velmora::network {

QString httpErrorTypeName(HttpErrorType type)
{
    switch (type) {
    case HttpErrorType::connectionTimeout: return QStringLiteral("connectionTimeout");
    case HttpErrorType::sendTimeout: return QStringLiteral("sendTimeout");
    case HttpErrorType::receiveTimeout: return QStringLiteral("receiveTimeout");
    case HttpErrorType::badCertificate: return QStringLiteral("badCertificate");
    case HttpErrorType::badResponse: return QStringLiteral("badResponse");
    case HttpErrorType::cancel: return QStringLiteral("cancel");
    case HttpErrorType::connectionError: return QStringLiteral("connectionError");
    case HttpErrorType::unknown: return QStringLiteral("unknown");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("unknown");
}

HttpRequestError::HttpRequestError(HttpErrorType type, QString message, HttpRequest request,
                                   std::optional<HttpResponse> response, std::exception_ptr cause)
    : m_type(type)
    , m_message(std::move(message))
    , m_request(std::move(request))
    , m_response(std::move(response))
    , m_cause(std::move(cause))
{
    m_what = description().toUtf8();
}

std::optional<int> HttpRequestError::statusCode() const
{
    // A response whose status is still the default 0 counts as having none.
    if (m_response && m_response->status > 0)
        return m_response->status;
    return std::nullopt;
}

QString HttpRequestError::description() const
{
    // The path only: a query may carry something secret.
    const QString path = m_request.url.isValid() ? m_request.url.path() : m_request.pathOrUrl.section(QLatin1Char('?'), 0, 0);
    // One arg() call fills all three places in a single pass, so the %20 in a path such as /a%20b
    // is not taken for a place marker.
    QString text = QStringLiteral("HttpRequestError [%1] %2 %3")
                       .arg(httpErrorTypeName(m_type), QString::fromLatin1(m_request.method), path);
    // statusCode() gives a value only when m_response is set, so it can be dereferenced here.
    if (const auto status = statusCode()) {
        text += QStringLiteral(": status %1").arg(*status);
        if (!m_response->reason.isEmpty())
            text += QLatin1Char(' ') + QString::fromLatin1(m_response->reason);
    } else if (!m_message.isEmpty()) {
        text += QStringLiteral(": ") + m_message;
    }
    return text;
}

} // namespace velmora::network

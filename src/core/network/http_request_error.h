#pragma once

#include "core/network/http_request.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace velmora::network {

enum class HttpErrorType {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse, // the service answered with a status outside 200 to 299
    cancel,
    connectionError,
    unknown,
};

QString httpErrorTypeName(HttpErrorType type);

// A failed request: why, the request as it was last sent, and the response when the service answered.
class HttpRequestError : public std::exception
{
public:
    HttpRequestError(HttpErrorType type, QString message, HttpRequest request,
                     std::optional<HttpResponse> response = std::nullopt, std::exception_ptr cause = nullptr);

    HttpErrorType type() const { return m_type; }
    // May be empty.
    const QString &message() const { return m_message; }
    const HttpRequest &request() const { return m_request; }
    const std::optional<HttpResponse> &response() const { return m_response; }
    std::optional<int> statusCode() const;
    // What made the request fail before it was sent (an interceptor's failure), if anything.
    std::exception_ptr cause() const { return m_cause; }

    // The text form: "HttpRequestError [badResponse] GET /me: status 401 Unauthorized".
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    HttpErrorType m_type;
    QString m_message;
    HttpRequest m_request;
    std::optional<HttpResponse> m_response;
    std::exception_ptr m_cause;
    QByteArray m_what;
};

} // namespace velmora::network

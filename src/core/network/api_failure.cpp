/*
 * Reduces an HTTP error to a small value the user interface can show, and separately digs the
 * service's own error text out of a decoded JSON body. toApiFailure sorts the error types into
 * four kinds and keeps a message for two of them; localizedMessage later prefers that message over
 * its fixed text for the same two kinds. parseApiErrorMessage stands alone: nothing here feeds its
 * result into a failure.
 */
#include "core/network/api_failure.h"

#include "core/network/http_request_error.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velmora::network {

QString apiFailureKindName(ApiFailureKind kind)
{
    switch (kind) {
    case ApiFailureKind::timedOut: return QStringLiteral("timedOut");
    case ApiFailureKind::badResponse: return QStringLiteral("badResponse");
    case ApiFailureKind::cancelled: return QStringLiteral("cancelled");
    case ApiFailureKind::network: return QStringLiteral("network");
    }
    // Reached only by a value outside the enumerators, since the switch has no default.
    return QStringLiteral("network");
}

QString ApiFailure::toString() const
{
    // The multi-argument arg fills all markers in one pass, so a "%1" inside the path or message
    // stays as it is.
    return QStringLiteral("ApiFailure(ApiFailureKind.%1, %2 %3): %4")
        .arg(apiFailureKindName(kind),
             statusCode ? QString::number(*statusCode) : QStringLiteral("null"),
             path,
             message.value_or(QString()));
}

QString ApiFailure::localizedMessage(bool chinese) const
{
    switch (kind) {
    case ApiFailureKind::timedOut:
        return chinese ? QStringLiteral("请求超时") : QStringLiteral("Request timed out");
    case ApiFailureKind::badResponse:
        // A kept message is shown as it came, whichever language is active.
        if (message)
            return *message;
        return chinese ? QStringLiteral("服务异常") : QStringLiteral("Server error");
    case ApiFailureKind::cancelled:
        return chinese ? QStringLiteral("请求已取消") : QStringLiteral("Request cancelled");
    case ApiFailureKind::network:
        if (message)
            return *message;
        return chinese ? QStringLiteral("网络错误") : QStringLiteral("Network error");
    }
    return {};
}

ApiFailure toApiFailure(const HttpRequestError &error)
{
    ApiFailure failure;
    failure.statusCode = error.statusCode();
    failure.path = error.request().pathOrUrl;
    switch (error.type()) {
    case HttpErrorType::connectionTimeout:
    case HttpErrorType::sendTimeout:
    case HttpErrorType::receiveTimeout:
        failure.kind = ApiFailureKind::timedOut;
        break;
    case HttpErrorType::badResponse:
        failure.kind = ApiFailureKind::badResponse;
        // The text is the response's reason, not its body; an empty one leaves message unset, so
        // localizedMessage falls back to its fixed text.
        if (error.response() && !error.response()->reason.isEmpty())
            failure.message = QString::fromUtf8(error.response()->reason);
        break;
    case HttpErrorType::cancel:
        failure.kind = ApiFailureKind::cancelled;
        break;
    case HttpErrorType::badCertificate:
    case HttpErrorType::connectionError:
    case HttpErrorType::unknown:
        failure.kind = ApiFailureKind::network;
        if (!error.message().isEmpty()) // an empty text would leave the user with nothing to read
            failure.message = error.message();
        break;
    }
    return failure;
}

std::optional<QString> parseApiErrorMessage(const QJsonValue &body)
{
    if (!body.isObject())
        return std::nullopt;
    const QJsonObject object = body.toObject();
    // The order decides: {"message":null,"msg":"Busy"} gives "Busy", while
    // {"message":5,"msg":"Busy"} stops at the 5 and goes on to "errors".
    for (const char *key : {"message", "msg", "error", "detail"}) {
        const QJsonValue value = object.value(QLatin1StringView(key));
        if (value.isUndefined() || value.isNull())
            continue;
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
        break; // a present value that is no usable text ends the search among these keys
    }
    const QJsonValue errors = object.value(QLatin1StringView("errors"));
    if (errors.isArray() && !errors.toArray().isEmpty()) {
        // Later items are not looked at: [{"code":1},"Taken"] gives none.
        const QJsonValue first = errors.toArray().first();
        if (first.isString())
            return first.toString();
        if (first.isObject() && first.toObject().value(QLatin1StringView("message")).isString())
            return first.toObject().value(QLatin1StringView("message")).toString();
    }
    return std::nullopt;
}

} // namespace velmora::network

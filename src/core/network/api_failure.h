#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace velmora::network {

class HttpRequestError;

enum class ApiFailureKind { timedOut, badResponse, cancelled, network };

QString apiFailureKindName(ApiFailureKind kind);

// A failed request reduced to what the user is told.
struct ApiFailure
{
    ApiFailureKind kind = ApiFailureKind::network;
    std::optional<QString> message;
    std::optional<int> statusCode;
    QString path; // as the caller gave it, without the base URL

    // "ApiFailure(ApiFailureKind.badResponse, 500 /me): Internal Server Error"
    QString toString() const;
    // The text for the user: Chinese when the active language is Chinese, else English.
    QString localizedMessage(bool chinese) const;

    bool operator==(const ApiFailure &) const = default;
};

ApiFailure toApiFailure(const HttpRequestError &error);

// The service's own error text in a decoded response body, or none: the first non-null of "message",
// "msg", "error", "detail" when it is a non-empty text (a present value that is not stops the search
// among those keys); else the first item of a non-empty "errors" list when it is a text, or that item's
// "message" when the item is an object holding a text there.
std::optional<QString> parseApiErrorMessage(const QJsonValue &body);

} // namespace velmora::network

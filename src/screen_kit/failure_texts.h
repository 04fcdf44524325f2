#pragma once

// What a screen says about a failure. unwrapFailure is the one place that takes a failure apart; every
// text here is made from its parts, and a caller that needs a part (the failed request, the service's own
// words) reads it there.

#include "core/network/http_request_error.h"
#include "l10n/app_localizations.h"

#include <QString>

#include <exception>
#include <optional>

namespace velmora::kit {

// A failure taken apart.
struct FailureParts
{
    // The failed request, when the failure is one.
    std::optional<network::HttpRequestError> request;
    // The service's own error text of a failed request that came back with a body
    // (network::parseApiErrorMessage); empty otherwise, and when that text is blank.
    QString serviceText;
    // What the failure says of itself: a plug-in's failure (platform::PlatformException) its message, or its
    // code when the message is empty; any other exception its what(), read as UTF-8 (a failed request's
    // text form too); none for a failure that is no exception and for no failure at all.
    std::optional<QString> ownText;
};

FailureParts unwrapFailure(std::exception_ptr failure);

// What a failure says of itself (FailureParts::ownText); `fallback` when it says nothing.
QString failureText(std::exception_ptr failure, const QString &fallback = {});

// `prefix` followed by the service's own text of a failed request, when it gave one; `otherwise` when not.
QString serviceTextOr(std::exception_ptr failure, const QString &prefix, const QString &otherwise);

// The text of an action the service refused: its own text, else "网络错误 (<status>)" ("?" without a
// response); any other failure's own text; empty when nothing says anything.
QString serviceTextOrStatus(std::exception_ptr failure);

// The text of a failed load or save: a failed request's message (HttpRequestError::message) when it is
// not empty, else "网络错误 (<status>)" ("?" without a response); any other failure's own text; "未知错误"
// when nothing says anything.
QString requestErrorMessage(std::exception_ptr failure);

// The reason a failed action gives the user: the service's own text, else what the request's failure
// means (network::ApiFailure, in Chinese), else the failure's own text; "未知错误" when nothing says
// anything.
QString actionFailureReason(std::exception_ptr failure);

// What a user reads of a failure, in `localizations`' language; never the service's or an exception's own
// words, which are logged instead ("[velmorax] [screen_kit] failureShown status=.. service=.. reason=.."):
// a refused request by its status (400 and 422, 401, 403, 404, 409, 429, 500 to 599); a time-out, a
// cancel or a network failure as network::ApiFailure says them; anything else (another status, a failure
// that is no request's) `fallback`, or "操作失败，请稍后重试" / "Something went wrong. Try again later."
// when that is empty. A feature with refusals of its own puts its texts before these.
QString localizedFailureText(const l10n::AppLocalizations &localizations, std::exception_ptr failure,
                             const QString &fallback = {});

} // namespace velmora::kit

#pragma once

// What a screen says about a failure. unwrapFailure is the one place that takes a failure apart; every
// text here is made from its parts, and a caller that needs a part (the failed request, the service's own
// words) reads it there.
//
// One rule for a failure that says nothing (no failure, one that is no exception, or one whose text is
// blank) holds for every text here: the caller's `fallback`, or, when it gives none, "操作失败，请稍后重试" /
// "Something went wrong. Try again later." in the active language (shownFailureText: in `localizations`').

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
    // The "message" of a failed request's response body when that body is an object: a string, a number
    // or a boolean written as text, trimmed; empty otherwise. The meeting service says why it refused here.
    QString serviceMessage;
    // What the failure says of itself: a plug-in's failure (platform::PlatformException) its message, or its
    // code when the message is empty; any other exception its what(), read as UTF-8 (a failed request's
    // text form too); none for a failure that is no exception and for no failure at all.
    std::optional<QString> ownText;
};

FailureParts unwrapFailure(std::exception_ptr failure);

// What a failure says of itself (FailureParts::ownText).
QString failureText(std::exception_ptr failure, const QString &fallback = {});

// `prefix` followed by the service's own text of a failed request, when it gave one; any other failure,
// and a request the service gave no text for, says nothing here.
QString serviceTextOr(std::exception_ptr failure, const QString &prefix, const QString &fallback);

// The text of an action the service refused: its own text, else "网络错误 (<status>)" ("?" without a
// response); any other failure's own text.
QString serviceTextOrStatus(std::exception_ptr failure, const QString &fallback = {});

// The text of a failed load or save: a failed request's message (HttpRequestError::message) when it is
// not empty, else "网络错误 (<status>)" ("?" without a response); any other failure's own text.
QString requestErrorMessage(std::exception_ptr failure, const QString &fallback = {});

// The reason a failed action gives the user: the service's own text, else what the request's failure
// means (network::ApiFailure, in Chinese), else the failure's own text.
QString actionFailureReason(std::exception_ptr failure, const QString &fallback = {});

// The text a screen shows for a failure, in `localizations`' language where the words are the client's own.
// A failed request: the service's message (FailureParts::serviceMessage), else the request's own message
// (HttpRequestError::message), else, for a request that carries no text at all, what its status says (400
// and 422, 401, 403, 404, 409, 429, 500 to 599) or how it failed (a time-out, a cancel, the network, as
// network::ApiFailure says them); a request with none of these says nothing. Any other failure: what it
// says of itself (FailureParts::ownText). A request's text form (method and path) only goes to the log
// ("[velmorax] [screen_kit] failureShown status=.. reason=.."). Shown as plain text, never as markup.
QString shownFailureText(const l10n::AppLocalizations &localizations, std::exception_ptr failure,
                         const QString &fallback = {});

// The same in the active language.
QString shownFailureText(std::exception_ptr failure, const QString &fallback = {});

} // namespace velmora::kit

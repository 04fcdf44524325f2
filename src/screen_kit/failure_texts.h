#pragma once

// What a screen says about a failure. failureText and requestFailure are the only places that unwrap a
// failure; every other text here is made from them.

#include "core/network/http_request_error.h"
#include "l10n/app_localizations.h"

#include <QString>

#include <exception>
#include <optional>

namespace velmora::kit {

// What a failure says of itself: an exception's own text (what(), read as UTF-8); `fallback` for
// anything else and for no failure at all.
QString failureText(std::exception_ptr failure, const QString &fallback = {});

// The failed request, when the failure is one.
std::optional<network::HttpRequestError> requestFailure(std::exception_ptr failure);

// The service's own error text of a failed request that came back with a body; empty otherwise.
QString serviceErrorText(std::exception_ptr failure);

// The reason a failed action gives the user: the service's own text, else what the request's failure
// says, else the error's text; "未知错误" when nothing says anything.
QString actionFailureReason(std::exception_ptr failure);

// The text of a failed load or save: a request failure's own message, else "网络错误 (<status>)" ("?"
// without a response); any other failure's text; "未知错误" when nothing says anything.
QString requestErrorMessage(std::exception_ptr failure);

// The text of an action the service refused: its own message when it gave a non-blank one, else
// "网络错误 (<status>)" ("?" without a response); any other failure's text; empty when nothing says
// anything.
QString serviceTextOrStatus(std::exception_ptr failure);

// What a user reads of a failure, in `localizations`' language; never the service's or an exception's own
// words, which are logged instead ("[velmorax] [screen_kit] failureShown status=.. service=.. reason=.."):
// a refused request by its status (400 and 422, 401, 403, 404, 409, 429, 500 to 599); a time-out, a
// cancel or a network failure as network::ApiFailure says them; anything else (another status, a failure
// that is no request's) `fallback`, or "操作失败，请稍后重试" / "Something went wrong. Try again later."
// when that is empty. A feature with refusals of its own puts its texts before these.
QString localizedFailureText(const l10n::AppLocalizations &localizations, std::exception_ptr failure,
                             const QString &fallback = {});

} // namespace velmora::kit

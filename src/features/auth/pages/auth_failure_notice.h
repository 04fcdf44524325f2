#pragma once

#include <QString>

#include <exception>

namespace velmora::auth {

// The notice of a failed sign-in or registration, from what the attempt threw:
// - a failed request: the prefix, ": " and the service's own error text when the answer carries one
//   (kit::FailureParts::serviceText), otherwise the failure's localized text ("请求超时", ...);
// - anything else (an answer that is not a JSON object, tokens that could not be stored, a field of the
//   wrong type): the prefix alone, so the user learns that the attempt failed instead of seeing nothing;
//   what it said goes to the log.
QString authFailureNotice(const QString &prefix, std::exception_ptr failure, bool chinese);

} // namespace velmora::auth

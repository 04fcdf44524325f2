#pragma once

// What a screen says about a failed request.

#include <QString>

#include <exception>

namespace velmora::kit {

// The service's own error text of a failed request that came back with a body; empty otherwise.
QString serviceErrorText(std::exception_ptr failure);

// The reason a failed action gives the user: the service's own text, else what the request's failure
// says, else the error's text.
QString actionFailureReason(std::exception_ptr failure);

// The text of a failed load or save: a request failure's own message, else "网络错误 (<status>)" ("?"
// without a response); any other failure's text.
QString requestErrorMessage(std::exception_ptr failure);

} // namespace velmora::kit

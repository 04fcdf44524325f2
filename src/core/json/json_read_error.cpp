/*
 * Keeps the message as UTF-8, which message() decodes again.
 */
#include "core/json/json_read_error.h"

namespace velmora::json {

JsonReadError::JsonReadError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

} // namespace velmora::json

#pragma once

#include <QString>

#include <stdexcept>

namespace velmora::json {

// A JSON value that does not fit what its reader expects: a present value of the wrong JSON type, a
// number that does not fit a 64-bit integer, or a body of the wrong shape. The message names where the
// value sits, e.g. `"user_id": expected a number, got a string` or `"items"[3]: "id": ...`.
class JsonReadError : public std::runtime_error
{
public:
    explicit JsonReadError(const QString &message);

    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace velmora::json

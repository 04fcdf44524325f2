#pragma once

// The failures that ImRepository raises itself; request failures stay network::HttpRequestError and
// fields of the wrong type json::JsonReadError.

#include <QString>

#include <stdexcept>

namespace velmora::im {

// A call that cannot be made with the arguments given; raised before any request.
class ImArgumentError : public std::invalid_argument
{
public:
    explicit ImArgumentError(const QString &message)
        : std::invalid_argument(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

// An answer that leaves the call without the record it needs ("invalid friend response").
class ImStateError : public std::runtime_error
{
public:
    explicit ImStateError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

// An answer whose body does not have the shape of the call's record ("Invalid create group response").
class ImFormatError : public std::runtime_error
{
public:
    explicit ImFormatError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace velmora::im

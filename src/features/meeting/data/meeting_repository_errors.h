#pragma once

// The failure that MeetingRepository raises itself; request failures stay network::HttpRequestError and
// fields of the wrong type json::JsonReadError.

#include <QString>

#include <stdexcept>

namespace velmora::meeting {

// An answer that leaves the call without what it needs ("invalid meeting room response").
class MeetingStateError : public std::runtime_error
{
public:
    explicit MeetingStateError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace velmora::meeting

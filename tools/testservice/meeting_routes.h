#pragma once

#include "http_wire.h"

namespace velmora::testservice {

class MeetingState;

// The REST paths under /meeting/: reads the path, the query and the body, and hands the call to
// MeetingState. A value of the wrong type is a 422, an unknown path a 404 and a known path with another
// method a 405.
class MeetingRoutes
{
public:
    explicit MeetingRoutes(MeetingState &meetings);

    static bool handles(const QString &path) { return path.startsWith(QLatin1String("/meeting/")); }
    // Answers the request of the signed-in `viewer`.
    HttpReply handle(const IncomingRequest &request, qint64 viewer);

private:
    HttpReply rooms(const IncomingRequest &request, qint64 viewer);
    HttpReply room(const IncomingRequest &request, qint64 roomId, const QStringList &segments, qint64 viewer);
    HttpReply own(const IncomingRequest &request, qint64 roomId, const QString &what, qint64 viewer);
    HttpReply host(const IncomingRequest &request, qint64 roomId, const QStringList &segments, qint64 viewer);
    HttpReply micQueue(const IncomingRequest &request, qint64 roomId, const QStringList &segments, qint64 viewer);

    MeetingState &m_meetings;
};

} // namespace velmora::testservice

#pragma once

#include "http_wire.h"

namespace velmora::testservice {

class ImState;
class ServiceState;

// The REST paths under /im/: reads the path, the query and the body, and hands the call to ImState
// (or stores an attachment). A value of the wrong type is a 422, an unknown path a 404 and a known path
// with another method a 405.
class ImRoutes
{
public:
    ImRoutes(ImState &im, ServiceState &accounts);

    static bool handles(const QString &path) { return path.startsWith(QLatin1String("/im/")); }
    // Answers the request of the signed-in `viewer`.
    HttpReply handle(const IncomingRequest &request, qint64 viewer);

    // Attachments larger than this are refused with a 413.
    static constexpr qsizetype kMaxAttachmentBytes = 20 * 1024 * 1024;

private:
    HttpReply conversations(const IncomingRequest &request, const QStringList &segments, qint64 viewer);
    HttpReply group(const IncomingRequest &request, qint64 conversationId, const QStringList &segments, qint64 viewer);
    HttpReply messages(const IncomingRequest &request, const QStringList &segments, qint64 viewer);
    HttpReply friends(const IncomingRequest &request, const QStringList &segments, qint64 viewer);
    HttpReply calls(const IncomingRequest &request, const QStringList &segments, qint64 viewer);
    HttpReply uploadAttachment(const IncomingRequest &request);

    ImState &m_im;
    ServiceState &m_accounts;
};

} // namespace velmora::testservice

/*
 * Builds the paths of a negotiation's pages; the public functions differ just in the last segment
 * they pass to negotiationPath().
 */
#include "features/workspace/negotiations/negotiation_locations.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

QString negotiationPath(const QString &negotiationId, QLatin1StringView page)
{
    // The id "a/b" gives "/negotiations/a%2Fb/room". Percent-encoded output is plain ASCII, so
    // fromLatin1 loses nothing.
    return u"/negotiations/"_s + QString::fromLatin1(QUrl::toPercentEncoding(negotiationId)) + u'/' + page;
}

} // namespace

QString negotiationRoomLocation(const QString &negotiationId)
{
    return negotiationPath(negotiationId, "room"_L1);
}

QString negotiationSummaryLocation(const QString &negotiationId)
{
    return negotiationPath(negotiationId, "summary"_L1);
}

} // namespace velmora::workspace

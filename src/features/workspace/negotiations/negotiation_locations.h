#pragma once

#include <QString>

namespace velmora::workspace {

// The locations of one negotiation's pages. The id is percent-encoded as one path segment, so an id
// holding "/", "?", "#" or "%" still names that negotiation and cannot lead to another route; the
// router decodes it back into the page's id.
QString negotiationRoomLocation(const QString &negotiationId);
QString negotiationSummaryLocation(const QString &negotiationId);

} // namespace velmora::workspace

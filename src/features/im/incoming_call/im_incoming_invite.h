#pragma once

#include <QString>

namespace velmora::im {

// One incoming call offered to the user.
struct ImIncomingInvite
{
    qint64 conversationId = 0;
    QString chatTitle; // trimmed, may be empty
    QString callId;
    bool isVideo = false;
    qint64 fromUserId = 0;
    bool isGroup = false;

    bool operator==(const ImIncomingInvite &) const = default;
};

} // namespace velmora::im

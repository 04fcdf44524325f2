#pragma once

#include "core/state/family.h"
#include "core/state/providers.h"

#include <QJsonObject>

namespace velmora::meeting {

// The events of one room's event socket "/meeting/ws", keyed by room id: each a JSON object {"event",
// "data"} as the service sent it ("meeting_closed", "meeting_recording", "meeting_members",
// "meeting_room", "meeting_chat"; consumers ignore other names). Every watcher of a room shares one
// socket; it goes when the last one leaves. Rebuilt with the account session: signed out (or for a room
// id not above 0) nothing opens and no value comes; a new token means a new socket. Failures never reach
// the watchers: the socket reconnects 2 s after any close, and the pages reload what they show when it
// does.
extern const state::Family<qint64, state::StreamProvider<QJsonObject>> meetingRoomRealtimeStreamProvider;

} // namespace velmora::meeting

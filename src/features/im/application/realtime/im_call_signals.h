#pragma once

// The running calls as the realtime dispatcher reaches them: a call registers for the signals of its
// call, and the dispatcher, the one consumer of the event socket, hands each "call_signal" on once it
// has read it and decided who may send it: the other side, never the signed-in user. A call never
// listens to the socket itself.

#include "core/realtime/event_listeners.h"
#include "core/state/providers.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

namespace velmora::im {

// One "call_signal" as the dispatcher read it.
struct ImCallSignal
{
    qint64 conversationId = 0;
    QString callId;
    QString kind; // "invite", "bye", "decline", ...
    // Who sent it: "from_user_id" when at least 1, else "sender_id"; 0 when it names nobody (the
    // service itself).
    qint64 senderId = 0;
    // Sent by the signed-in user, from this client or another of theirs.
    bool fromMe = false;
    QJsonObject data; // the event's data as it came
};

using ImCallSignalListeners = realtime::EventListeners<ImCallSignal>;

// One list per container; the dispatcher notifies it.
extern const state::Provider<std::shared_ptr<ImCallSignalListeners>> imCallSignalListenersProvider;

// Hears the other side's signals of the call `callId` in the conversation, in arrival order, until the
// registration goes: none sent by the signed-in user. A signal that arrived before the registration is
// not replayed.
[[nodiscard]] realtime::Registration imListenToCallSignals(state::ProviderContainer &container, qint64 conversationId,
                                                           QString callId,
                                                           std::function<void(const ImCallSignal &)> listener);

} // namespace velmora::im

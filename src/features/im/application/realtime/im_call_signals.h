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
#include <optional>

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

// The calls' registrations, one per container.
class ImCallSignals
{
public:
    using Listener = std::function<void(const ImCallSignal &)>;

    // By the dispatcher: the other side's signal, to the calls it is for.
    void handOn(const ImCallSignal &signal);
    // Hears the signals of the call `callId` in the conversation, in arrival order, until the
    // registration goes; the last signal handed on is heard at once when it is of this call (its other
    // side may have ended it while the call was being opened).
    [[nodiscard]] realtime::Registration listen(qint64 conversationId, QString callId, Listener listener);

private:
    realtime::EventListeners<ImCallSignal> m_listeners;
    std::optional<ImCallSignal> m_last;
};

extern const state::Provider<std::shared_ptr<ImCallSignals>> imCallSignalsProvider;

// The other side's signals of the call (ImCallSignals::listen): none sent by the signed-in user.
[[nodiscard]] realtime::Registration imListenToCallSignals(state::ProviderContainer &container, qint64 conversationId,
                                                           QString callId, ImCallSignals::Listener listener);

} // namespace velmora::im

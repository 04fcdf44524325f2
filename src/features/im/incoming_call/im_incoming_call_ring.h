#pragma once

#include "core/state/providers.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace velmora::im {

// Rings for the offered incoming call: one ringer per process (imIncomingCallRingProvider).
class ImIncomingCallRing
{
public:
    virtual ~ImIncomingCallRing() = default;

    // Starts ringing for the call unless it already rings for it; returns at once.
    virtual void start(const QString &callId, state::ProviderContainer &container, qint64 conversationId) = 0;
    // Stops any ringing.
    virtual QCoro::Task<> stop() = 0;
};

// Plays nothing and only remembers what it was asked, in order: the ringer of tests that look only at
// what was asked of it.
class ImRecordingCallRing : public ImIncomingCallRing
{
public:
    struct Request
    {
        enum class Kind { start, stop } kind;
        QString callId; // empty for stop
        qint64 conversationId = 0;

        bool operator==(const Request &) const = default;
    };

    void start(const QString &callId, state::ProviderContainer &container, qint64 conversationId) override;
    QCoro::Task<> stop() override;

    const QList<Request> &requests() const { return m_requests; }
    void clear() { m_requests.clear(); }

private:
    QList<Request> m_requests;
};

// The application's ringer, which plays the ring tone (ImPlayingCallRing, defined beside the call engine
// in application/call_engine because it declines and writes the call log).
std::shared_ptr<ImIncomingCallRing> imMakeIncomingCallRing();

extern const state::StateProvider<std::shared_ptr<ImIncomingCallRing>> imIncomingCallRingProvider;

} // namespace velmora::im

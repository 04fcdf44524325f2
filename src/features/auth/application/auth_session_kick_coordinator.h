#pragma once

#include "core/state/providers.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmora::auth {

// Kicks closer together than this (on the monotonic clock) count as one.
inline constexpr qint64 kKickWindowMs = 3000;

// The kick notice: the base text in Chinese or English, then a line break and the service's message
// trimmed, when that is not empty.
QString composeKickNotice(const std::optional<QString> &message, bool chinese);

// Where a kick sends the user: the root view sets a function that closes the sheets and dialogs open
// over its pages and goes to a location. Until it does, a kick ends the session without navigating.
using KickNavigate = std::function<void(const QString &location)>;
extern const state::StateProvider<KickNavigate> authKickNavigateProvider;

// Ends the session when the service revokes it, whether the HTTP client noticed (401/403) or the IM
// realtime channel reported it, and tells the user why. One instance for the life of the container.
class AuthSessionKickCoordinator : public std::enable_shared_from_this<AuthSessionKickCoordinator>
{
public:
    explicit AuthSessionKickCoordinator(state::Ref ref);

    // The one way to end a session from outside a screen. A call within 3 s of the last accepted one
    // does nothing. Otherwise, after the current event: signs out, invalidates the profile, and on the
    // next turn goes to "/login" and shows the notice on the root messenger (when there is one).
    //
    // When the tokens cannot be deleted the session still ends in memory, the user still goes to
    // "/login" with the notice, and the storage failure is thrown at the end.
    QCoro::Task<> onKicked(std::optional<QString> message);

private:
    QString _composeMessage(const std::optional<QString> &message) const;
    void finishOnScreen(const QString &notice);

    state::Ref m_ref; // the container it was created in
    std::optional<qint64> m_lastAcceptedMs; // monotonic
    QObject m_context; // ends the queued screen step with the coordinator
};

extern const state::Provider<std::shared_ptr<AuthSessionKickCoordinator>> authSessionKickCoordinatorProvider;

// Hands the HTTP client's revoked sessions to the coordinator of `container` (read at each call).
// Called once at start-up.
void installAuthSessionKickHandler(state::ProviderContainer &container);

} // namespace velmora::auth

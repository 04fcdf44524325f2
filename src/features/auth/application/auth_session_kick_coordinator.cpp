/*
 * Turns reports of a revoked session into one sign-out followed by a notice. The installed handler
 * passes each report to the coordinator, which drops close repeats, composes the notice, signs
 * out, invalidates the profile and queues the screen step. That step runs apart from the
 * coroutine, so navigation and notice still happen when the sign-out failure is thrown to the
 * caller.
 */
#include "features/auth/application/auth_session_kick_coordinator.h"

#include "features/auth/application/auth_profile.h"
#include "features/auth/application/auth_session.h"

#include "core/async/deferral.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/network/api_client.h"
#include "design_system/components/snack_bar_messenger.h"
#include "l10n/locale_settings.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <chrono>

namespace velmora::auth {
namespace {

using namespace std::chrono_literals;

// The shared pointer parameter lives in the coroutine frame and holds the coordinator until the
// kick is done.
QCoro::Task<> runKick(std::shared_ptr<AuthSessionKickCoordinator> coordinator, std::optional<QString> message)
{
    co_await coordinator->onKicked(std::move(message));
}

} // namespace

QString composeKickNotice(const std::optional<QString> &message, bool chinese)
{
    QString notice = chinese ? QStringLiteral("您的账号已在其他设备登录，当前会话已退出。")
                             : QStringLiteral("Your account signed in on another device. This session was signed out.");
    const QString detail = message ? message->trimmed() : QString();
    // A message of blanks only trims to empty and adds no second line.
    if (!detail.isEmpty())
        notice += u'\n' + detail;
    return notice;
}

AuthSessionKickCoordinator::AuthSessionKickCoordinator(state::Ref ref)
    : m_ref(std::move(ref))
{
}

QCoro::Task<> AuthSessionKickCoordinator::onKicked(std::optional<QString> message)
{
    // Needs the coordinator to be owned by a shared_ptr, as its provider creates it. Held here, it
    // outlasts the waits even if the container lets go of it.
    const auto keepAlive = shared_from_this();
    // The monotonic clock: a wall clock set back by the user must not reopen or stretch the window.
    const qint64 now = async::timeSource().monotonicMs();
    // After a kick accepted at 10000 ms, one at 12999 is dropped and one at 13000 is accepted. A
    // dropped kick does not move the window. The first kick finds no earlier time and passes.
    if (m_lastAcceptedMs && now - *m_lastAcceptedMs < kKickWindowMs) {
        log::write(u"auth", u"kick_dropped", {{QStringLiteral("sinceLastMs"), now - *m_lastAcceptedMs}});
        co_return;
    }
    // Recorded before any wait, so a second kick arriving during the waits is dropped.
    m_lastAcceptedMs = now;
    log::write(u"auth", u"kick_accepted", {{QStringLiteral("hasMessage"), message.has_value()}});

    // Let the current event finish first.
    {
        QTimer turn;
        turn.setSingleShot(true);
        // A zero timer fires when control is back in the event loop, not within this call.
        turn.start(0ms);
        co_await turn;
    }

    const QString notice = _composeMessage(message);
    // Kept until the end, so that the profile and the screen are dealt with before the caller sees
    // the failure.
    std::exception_ptr signOutFailure;
    try {
        co_await m_ref.container().notifier(authSessionProvider).signOut();
    } catch (const state::ProviderDisposedError &) {
        co_return; // the container is gone: nobody to sign out
    } catch (...) {
        signOutFailure = std::current_exception();
    }

    // Asked for again because the container may have been disposed of while the sign-out waited.
    state::ProviderContainer *container = nullptr;
    try {
        container = &m_ref.container();
    } catch (const state::ProviderDisposedError &) {
        co_return;
    }
    if (signOutFailure) {
        // The service has revoked the session already: whatever secure storage did, it is over here.
        log::write(u"auth", u"kick_token_clear_failed");
        container->notifier(authSessionProvider).endSessionInMemory();
    }
    // A failure here is swallowed so that the screen step below is still queued.
    try {
        container->invalidate(authProfileProvider);
    } catch (...) {
    }

    // The notice is captured by value, since this coroutine's locals may be gone when the step
    // runs.
    async::defer(&m_context, [this, notice] { finishOnScreen(notice); });

    if (signOutFailure)
        std::rethrow_exception(signOutFailure);
}

void AuthSessionKickCoordinator::finishOnScreen(const QString &notice)
{
    // A navigation that throws is logged and does not hold back the notice. An empty function is
    // skipped.
    try {
        if (const KickNavigate navigate = m_ref.read(authKickNavigateProvider))
            navigate(QStringLiteral("/login"));
    } catch (...) {
        log::write(u"auth", u"kick_navigation_failed");
    }
    design::SnackBarMessenger *messenger = design::appRootScaffoldMessengerKey().currentState();
    if (!messenger)
        return;
    messenger->hideCurrentSnackBar();
    messenger->showPlain(notice);
}

QString AuthSessionKickCoordinator::_composeMessage(const std::optional<QString> &message) const
{
    // The user's forced choice, else the platform's current locale (not the interface's resolution).
    std::optional<l10n::AppLocale> locale;
    // If this lookup throws before a locale is found, the notice is in English.
    try {
        state::ProviderContainer &container = m_ref.container();
        locale = container.notifier(l10n::localeSettingsProvider).resolveLocale();
        if (!locale) {
            const QList<l10n::AppLocale> platform = container.read(l10n::platformLocalesProvider);
            if (!platform.isEmpty())
                locale = platform.first();
        }
    } catch (...) {
    }
    // Only the language code counts, so Chinese of any region or script gets the Chinese text.
    const bool chinese = locale && locale->languageCode == QLatin1StringView("zh");
    return composeKickNotice(message, chinese);
}

void installAuthSessionKickHandler(state::ProviderContainer &container)
{
    // The container is captured by reference, so it must outlive every call of the handler.
    container.set(network::sessionInvalidatedHandlerProvider, [&container](std::optional<QString> message) {
        return runKick(container.read(authSessionKickCoordinatorProvider), std::move(message));
    });
}

// Starts as an empty function, which the screen step tests before calling.
const state::StateProvider<KickNavigate> authKickNavigateProvider([](state::Ref) {
    return KickNavigate();
});

const state::Provider<std::shared_ptr<AuthSessionKickCoordinator>> authSessionKickCoordinatorProvider(
    [](state::Ref ref) {
        return std::make_shared<AuthSessionKickCoordinator>(ref);
    });

} // namespace velmora::auth

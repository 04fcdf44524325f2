/*
 * Posts state changes to the event loop as zero-delay timers and turns their exceptions into log
 * entries, because Qt does not support exceptions passing through its event loop.
 */
#include "core/state/deferred_updates.h"

#include "core/log/log.h"

#include <QCoreApplication>
#include <QTimer>

#include <exception>

namespace velmora::state {
namespace {

// `area` is kept as a bare pointer until the action runs, so pass a string literal.
void runLater(std::function<void()> action, const char *area)
{
    // If the application object is destroyed first, the action is dropped.
    QTimer::singleShot(0, QCoreApplication::instance(), [action = std::move(action), area] {
        try {
            action();
        } catch (const std::exception &e) {
            log::write(u"state", u"deferred update failed", {{QStringLiteral("area"), area},
                                                             {QStringLiteral("error"), e.what()}});
        } catch (...) {
            log::write(u"state", u"deferred update failed", {{QStringLiteral("area"), area},
                                                             {QStringLiteral("error"), "unknown"}});
        }
    });
}

} // namespace

void scheduleSafeProviderUiUpdate(std::function<void()> action)
{
    runLater(std::move(action), "ui_update");
}

} // namespace velmora::state

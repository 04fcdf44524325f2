/*
 * Rethrows a task's exception to learn its type and writes one log entry for it: the text of a
 * std::exception, or "unknown" for whatever else was thrown.
 */
#include "core/async/fire_and_forget.h"

#include "core/log/log.h"

namespace velmora::async::detail {

void logTaskFailure(const char *area, std::exception_ptr failure) noexcept
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        log::write(u"async", u"task failed", {{QStringLiteral("area"), area}, {QStringLiteral("error"), e.what()}});
    } catch (...) {
        log::write(u"async", u"task failed", {{QStringLiteral("area"), area}, {QStringLiteral("error"), "unknown"}});
    }
}

} // namespace velmora::async::detail
